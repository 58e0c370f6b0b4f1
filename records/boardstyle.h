// SPDX-License-Identifier: MIT
// How the board looks: a solid colour or one of the 18 texture tiles for each kind of square,
// the colours of the pieces and the piece shape of each side.
#pragma once

#include <cstddef>
#include <cstdint>

// Entry kinds: the index of a StyleEntry.
enum : int32_t {
  STYLE_PLAYER_PIECE = 0,
  STYLE_PLAYER_SQUARE = 1,
  STYLE_OPPONENT_PIECE = 2,
  STYLE_OPPONENT_SQUARE = 3,
  STYLE_EMPTY_SQUARE = 4,
  STYLE_POST_SQUARE = 5,
  STYLE_AVAILABLE_MOVE = 6,
  STYLE_EVENTUAL_MOVE = 7,
  STYLE_ENTRY_COUNT = 8,
};

enum : int32_t {
  SHAPE_ROUND = 0,
  SHAPE_CUBE = 1,
  SHAPE_HIDE = 2,
};

constexpr int32_t MATERIAL_NONE = -1;
constexpr int32_t MATERIAL_COUNT = 18;
// The texture atlas holds the materials' tiles, squares of this many pixels, in six columns.
constexpr int32_t kTileSize = 240;
constexpr int32_t kTileColumns = 6;
constexpr uint32_t MATERIAL_COLOR = 0xC0C0C0;  // the colour an entry holds while it uses a tile

// Colours are 0x00BBGGRR references.
struct StyleEntry {
  int32_t material;  // tile 0 to 17, or MATERIAL_NONE for the solid colour
  uint32_t color;
  uint32_t customColors[16];  // the colour chooser's custom slots of this entry
};

// The stored block, 584 bytes, the same in memory and on disk:
//
//   offset     width field
//        0         4 playerShape
//        4         4 opponentShape
//   8 + 72k        4 material of entry k (k = 0 to 7)
//  12 + 72k        4 color of entry k
//  16 + 72k       64 customColors of entry k
struct CStyleBlock {
  static constexpr size_t BLOCK_SIZE = 584;

  int32_t playerShape;
  int32_t opponentShape;
  StyleEntry entries[STYLE_ENTRY_COUNT];

  // Reads a block from outside (the settings file) as the look it shows, in values the
  // designer can make: a material outside -1 to 17, and any material of a piece, becomes
  // MATERIAL_NONE (the entry shows its solid colour); a shape other than Round and Cube, which
  // draws no piece, becomes SHAPE_HIDE; the unused top byte of every colour reference is
  // cleared. A look taken in this way always saves as a design that opens again.
  void SetBytes(const uint8_t* bytes);
  // True when every field of the 584 bytes is one the designer can make: shapes 0 to 2, no
  // material for the pieces, materials -1 to 17 for the squares, colour references (custom
  // slots included) with their top byte zero.
  static bool IsDesignable(const uint8_t* bytes);
  void GetBytes(uint8_t* bytes) const;
};

// A tile's place in the texture bitmap: x, y, width, height.
struct TileRect {
  int32_t x;
  int32_t y;
  int32_t width;
  int32_t height;
};

class CBoardStyle : public CStyleBlock {
 public:
  // Tiles, entries with no material and colour 0, then the built-in look.
  CBoardStyle();
  ~CBoardStyle() = default;

  // The built-in look and shapes Round and Cube; custom colours are left as they are.
  void SetDefaults();
  void SetColor(int kind, uint32_t colour);
  // For the six square kinds only.
  void SetMaterial(int kind, int32_t material);

  TileRect tileRects[MATERIAL_COUNT];  // tile m at (240 (m mod 6), 240 (m div 6)), 240 x 240
};

// The board's look for this run, owned by CCoreObjects (session/globals.h); null outside a run.
extern CBoardStyle* g_style;
