// SPDX-License-Identifier: MIT
#include "records/boardstyle.h"

#include <bit>
#include <cstring>
#include <initializer_list>
#include <type_traits>

// Holds the board's look as one fixed-layout block and moves it between memory and raw bytes.
// SetBytes repairs whatever it is given, IsDesignable only judges it, and GetBytes copies the
// block out unchanged. The constructor fills the tile table and the entries, then lets SetDefaults
// apply the built-in look through SetColor and SetMaterial. Those two setters keep material and
// colour in step, so an entry shows either a tile or its solid colour.
CBoardStyle* g_style = nullptr;

// The stored block is copied to and from files as it lies in memory; its layout must not move.
static_assert(std::endian::native == std::endian::little, "the block is little-endian on disk");
static_assert(std::is_trivially_copyable_v<CStyleBlock> && std::is_standard_layout_v<CStyleBlock>);
static_assert(sizeof(StyleEntry) == 72);
static_assert(offsetof(StyleEntry, material) == 0);
static_assert(offsetof(StyleEntry, color) == 4);
static_assert(offsetof(StyleEntry, customColors) == 8);
static_assert(sizeof(CStyleBlock) == CStyleBlock::BLOCK_SIZE);
static_assert(offsetof(CStyleBlock, playerShape) == 0);
static_assert(offsetof(CStyleBlock, opponentShape) == 4);
static_assert(offsetof(CStyleBlock, entries) == 8);
// The last entry starts at 8 + 7 * 72 = 512 and ends at 584, the block's size, so there is no
// padding between entries or after them.
static_assert(offsetof(CStyleBlock, entries) + 7 * sizeof(StyleEntry) == 512);

namespace {

// The square kinds are not one range: kind 2, a piece, lies between squares 1 and 3.
bool IsSquareKind(int kind) {
  return kind == STYLE_PLAYER_SQUARE ||
         (kind >= STYLE_OPPONENT_SQUARE && kind <= STYLE_EVENTUAL_MOVE);
}

bool IsStoredMaterial(int32_t material) {
  return material >= MATERIAL_NONE && material < MATERIAL_COUNT;
}

bool IsPieceKind(int kind) {
  return kind == STYLE_PLAYER_PIECE || kind == STYLE_OPPONENT_PIECE;
}

bool IsShape(int32_t shape) {
  return shape >= SHAPE_ROUND && shape <= SHAPE_HIDE;
}

constexpr uint32_t kColourBits = 0x00FFFFFF;

}  // namespace

// Reads exactly BLOCK_SIZE bytes, at any alignment. Repairs are made in a local copy, and the
// object changes only in the final assignment.
void CStyleBlock::SetBytes(const uint8_t* bytes) {
  CStyleBlock block;
  std::memcpy(static_cast<void*>(&block), bytes, BLOCK_SIZE);
  // A tile that does not exist would be looked up past the tile table: show the colour.
  for (int kind = 0; kind < STYLE_ENTRY_COUNT; ++kind) {
    StyleEntry& entry = block.entries[kind];
    if (!IsStoredMaterial(entry.material) || IsPieceKind(kind)) {
      entry.material = MATERIAL_NONE;
    }
    entry.color &= kColourBits;
    for (uint32_t& custom : entry.customColors) {
      custom &= kColourBits;
    }
  }
  for (int32_t* shape : {&block.playerShape, &block.opponentShape}) {
    if (!IsShape(*shape)) {
      *shape = SHAPE_HIDE;
    }
  }
  *this = block;
}

bool CStyleBlock::IsDesignable(const uint8_t* bytes) {
  CStyleBlock block;
  std::memcpy(static_cast<void*>(&block), bytes, BLOCK_SIZE);
  if (!IsShape(block.playerShape) || !IsShape(block.opponentShape)) {
    return false;
  }
  for (int kind = 0; kind < STYLE_ENTRY_COUNT; ++kind) {
    const StyleEntry& entry = block.entries[kind];
    // Stricter for pieces: material 5 passes for a square but fails for a piece, which must hold
    // exactly -1.
    const bool material =
        IsPieceKind(kind) ? entry.material == MATERIAL_NONE : IsStoredMaterial(entry.material);
    if (!material || (entry.color & ~kColourBits) != 0) {
      return false;
    }
    for (const uint32_t custom : entry.customColors) {
      if ((custom & ~kColourBits) != 0) {
        return false;
      }
    }
  }
  return true;
}

void CStyleBlock::GetBytes(uint8_t* bytes) const {
  std::memcpy(bytes, static_cast<const void*>(this), BLOCK_SIZE);
}

CBoardStyle::CBoardStyle() : CStyleBlock{} {
  // Tile 8, for example, has column 8 % 6 = 2 and row 8 / 6 = 1, so it starts at (480, 240).
  for (int32_t m = 0; m < MATERIAL_COUNT; ++m) {
    tileRects[m] = TileRect{kTileSize * (m % kTileColumns), kTileSize * (m / kTileColumns),
                            kTileSize, kTileSize};
  }
  // The zeroed base would leave material 0, which is a real tile, so "no material" has to be
  // written explicitly.
  for (StyleEntry& entry : entries) {
    entry.material = MATERIAL_NONE;
    entry.color = 0;
    std::memset(entry.customColors, 0, sizeof entry.customColors);
  }
  SetDefaults();
}

void CBoardStyle::SetDefaults() {
  // Blue is the high byte here: blue 0x80, green 0, red 0x40.
  SetColor(STYLE_PLAYER_PIECE, 0x800040);  // violet
  SetMaterial(STYLE_PLAYER_SQUARE, 4);
  SetColor(STYLE_OPPONENT_PIECE, 0x000080);  // dark red
  SetMaterial(STYLE_OPPONENT_SQUARE, 4);
  SetMaterial(STYLE_EMPTY_SQUARE, 4);
  SetMaterial(STYLE_POST_SQUARE, 0);
  SetMaterial(STYLE_AVAILABLE_MOVE, 3);
  SetMaterial(STYLE_EVENTUAL_MOVE, 4);
  playerShape = SHAPE_ROUND;
  opponentShape = SHAPE_CUBE;
}

// Works for pieces and squares, and drops any tile the entry used. The colour is stored unmasked,
// and IsDesignable accepts it only with a zero top byte.
void CBoardStyle::SetColor(int kind, uint32_t colour) {
  if (kind < 0 || kind >= STYLE_ENTRY_COUNT) {
    return;
  }
  entries[kind].material = MATERIAL_NONE;
  entries[kind].color = colour;
}

// Pieces have no material, and a tile that does not exist is never taken: both calls change
// nothing.
void CBoardStyle::SetMaterial(int kind, int32_t material) {
  if (!IsSquareKind(kind) || !IsStoredMaterial(material)) {
    return;
  }
  entries[kind].material = material;
  // This overwrites the entry's solid colour, so returning from a tile to a colour needs SetColor
  // with the colour wanted.
  entries[kind].color = MATERIAL_COLOR;
}
