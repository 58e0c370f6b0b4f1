// SPDX-License-Identifier: MIT
#include "records/boardstyle.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <vector>

namespace {

// Assembles the value from the highest byte down, so the byte at offset ends up lowest: 40 00 80
// 00 reads as 0x00800040. The shifts are done unsigned, and at() throws on an offset past the end
// instead of reading stray memory.
int32_t I32At(const std::vector<uint8_t>& bytes, size_t offset) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) {
    v = v << 8 | bytes.at(offset + i);
  }
  return static_cast<int32_t>(v);
}

// The inverse of I32At, lowest byte first, so -1 becomes four 0xFF bytes. The vector must already
// be long enough: at() throws rather than growing it.
void PutI32(std::vector<uint8_t>& bytes, size_t offset, int32_t value) {
  uint32_t v = static_cast<uint32_t>(value);
  for (int i = 0; i < 4; ++i) {
    bytes.at(offset + i) = static_cast<uint8_t>(v >> (8 * i));
  }
}

// GetBytes gets a bare pointer and no length, so the buffer has to be sized to BLOCK_SIZE before
// the call.
std::vector<uint8_t> BytesOf(const CStyleBlock& block) {
  std::vector<uint8_t> bytes(CStyleBlock::BLOCK_SIZE);
  block.GetBytes(bytes.data());
  return bytes;
}

// Two 4-byte shapes come first, then entries of 72 bytes: material 4, colour 4 and 16 custom
// colours of 4. Kind 5 starts at 8 + 360 = 368, and the eighth entry ends at 584.
size_t EntryOffset(int kind) {
  return 8 + 72 * static_cast<size_t>(kind);
}

// The built-in look: (material, colour) of each kind.
constexpr int32_t kDefaultMaterial[8] = {-1, 4, -1, 4, 4, 0, 3, 4};
// The red byte is the lowest, so 0x000080 is a dark red. Kinds 0 and 2 have no tile and show their
// own colour; the kinds with a tile carry the neutral 0xC0C0C0.
constexpr uint32_t kDefaultColor[8] = {0x800040, 0xC0C0C0, 0x000080, 0xC0C0C0,
                                       0xC0C0C0, 0xC0C0C0, 0xC0C0C0, 0xC0C0C0};

TEST(BoardStyle, FreshRecordIsTheBuiltInLook) {
  CBoardStyle style;
  EXPECT_EQ(style.playerShape, SHAPE_ROUND);
  EXPECT_EQ(style.opponentShape, SHAPE_CUBE);
  for (int k = 0; k < STYLE_ENTRY_COUNT; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(style.entries[k].material, kDefaultMaterial[k]);
    EXPECT_EQ(style.entries[k].color, kDefaultColor[k]);
    for (uint32_t slot : style.entries[k].customColors) {
      EXPECT_EQ(slot, 0u);
    }
  }
}

TEST(BoardStyle, FreshBlockBytesAreExact) {
  // Starting from zeros makes the comparison cover the custom colour slots too: a byte not set
  // below must be 0 in the block.
  std::vector<uint8_t> expected(CStyleBlock::BLOCK_SIZE, 0);
  PutI32(expected, 0, 0);
  PutI32(expected, 4, 1);
  for (int k = 0; k < 8; ++k) {
    PutI32(expected, EntryOffset(k), kDefaultMaterial[k]);
    PutI32(expected, EntryOffset(k) + 4, static_cast<int32_t>(kDefaultColor[k]));
  }
  EXPECT_EQ(BytesOf(CBoardStyle()), expected);

  // A few bytes spelt out: shapes 0 and 1, entry 0 = (-1, violet), entry 5 at 368 = tile 0.
  std::vector<uint8_t> bytes = BytesOf(CBoardStyle());
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 16),
            (std::vector<uint8_t>{0, 0, 0, 0, 1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0x40, 0x00, 0x80,
                                  0x00}));
  EXPECT_EQ(I32At(bytes, 80), 4);
  EXPECT_EQ(I32At(bytes, 84), 0xC0C0C0);
  EXPECT_EQ(I32At(bytes, 152), -1);
  EXPECT_EQ(I32At(bytes, 156), 0x000080);
  EXPECT_EQ(I32At(bytes, 368), 0);
  EXPECT_EQ(I32At(bytes, 440), 3);
  EXPECT_EQ(I32At(bytes, 512), 4);
  // The last custom slot of the last entry: 512 + 8 + 4 * 15 = 580, which are the final four bytes
  // of the block.
  EXPECT_EQ(I32At(bytes, 580), 0);
}

TEST(BoardStyle, BlockOffsetsOfEveryField) {
  CBoardStyle style;
  style.playerShape = SHAPE_HIDE;
  style.opponentShape = SHAPE_ROUND;
  for (int k = 0; k < 8; ++k) {
    for (int slot = 0; slot < 16; ++slot) {
      // Gives each slot a value that names its place, such as 0x030005 for kind 3, slot 5, so two
      // swapped slots or entries cannot go unnoticed.
      style.entries[k].customColors[slot] = 0x010000u * k + slot;
    }
  }
  std::vector<uint8_t> bytes = BytesOf(style);
  EXPECT_EQ(I32At(bytes, 0), SHAPE_HIDE);
  EXPECT_EQ(I32At(bytes, 4), SHAPE_ROUND);
  for (int k = 0; k < 8; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(I32At(bytes, 8 + 72 * k), kDefaultMaterial[k]);
    EXPECT_EQ(static_cast<uint32_t>(I32At(bytes, 12 + 72 * k)), kDefaultColor[k]);
    for (int slot = 0; slot < 16; ++slot) {
      // Kind 3, slot 5 is expected at 16 + 216 + 20 = 252.
      EXPECT_EQ(I32At(bytes, 16 + 72 * k + 4 * slot), 0x010000 * k + slot);
    }
  }
}

TEST(BoardStyle, TileRects) {
  CBoardStyle style;
  // Returns the four numbers as a vector so that one comparison checks them together and a failure
  // prints them.
  auto at = [&](int m) {
    const TileRect& r = style.tileRects[m];
    return std::vector<int32_t>{r.x, r.y, r.width, r.height};
  };
  EXPECT_EQ(at(0), (std::vector<int32_t>{0, 0, 240, 240}));
  EXPECT_EQ(at(5), (std::vector<int32_t>{1200, 0, 240, 240}));
  // Tiles run six to a row: tile 6 wraps to x 0 on the second row, and tile 17 is column 5 of row
  // 2, at (5 * 240, 2 * 240).
  EXPECT_EQ(at(6), (std::vector<int32_t>{0, 240, 240, 240}));
  EXPECT_EQ(at(7), (std::vector<int32_t>{240, 240, 240, 240}));
  EXPECT_EQ(at(17), (std::vector<int32_t>{1200, 480, 240, 240}));
}

TEST(BoardStyle, SetMaterialThenSetColorLeavesTheColour) {
  CBoardStyle style;
  style.SetMaterial(STYLE_EMPTY_SQUARE, 9);
  // The later call wins: choosing a colour drops the tile 9 set just before, because an entry
  // shows either a tile or a solid colour.
  style.SetColor(STYLE_EMPTY_SQUARE, 0x123456);
  EXPECT_EQ(style.entries[STYLE_EMPTY_SQUARE].material, MATERIAL_NONE);
  EXPECT_EQ(style.entries[STYLE_EMPTY_SQUARE].color, 0x123456u);
}

TEST(BoardStyle, SetColorThenSetMaterialLeavesTheMaterial) {
  CBoardStyle style;
  style.SetColor(STYLE_POST_SQUARE, 0x123456);
  style.SetMaterial(STYLE_POST_SQUARE, 17);
  EXPECT_EQ(style.entries[STYLE_POST_SQUARE].material, 17);
  // SetMaterial also overwrites the colour, so 0x123456 does not survive behind the tile.
  EXPECT_EQ(style.entries[STYLE_POST_SQUARE].color, MATERIAL_COLOR);
}

TEST(BoardStyle, SetColorWorksForEveryKind) {
  CBoardStyle style;
  for (int k = 0; k < STYLE_ENTRY_COUNT; ++k) {
    // Kind 0 gets colour 0, so black has to count as a real colour and not as an unset one.
    style.SetColor(k, 0x000100u * k);
    EXPECT_EQ(style.entries[k].material, MATERIAL_NONE);
    EXPECT_EQ(style.entries[k].color, 0x000100u * k);
  }
}

TEST(BoardStyle, PiecesTakeNoMaterialAndNoTileOutsideTheTable) {
  CBoardStyle style;
  const std::vector<uint8_t> before = BytesOf(style);
  style.SetMaterial(STYLE_PLAYER_PIECE, 3);
  style.SetMaterial(STYLE_OPPONENT_PIECE, 3);
  // 18 is the first number past the last tile, and -2 lies just below MATERIAL_NONE. The kinds -1
  // and 8 further down sit on either side of the valid 0 to 7. A refused call must leave the whole
  // block as it was.
  style.SetMaterial(STYLE_EMPTY_SQUARE, 18);
  style.SetMaterial(STYLE_EMPTY_SQUARE, -2);
  style.SetMaterial(-1, 3);
  style.SetMaterial(8, 3);
  style.SetColor(-1, 0x111111);
  style.SetColor(8, 0x111111);
  EXPECT_EQ(BytesOf(style), before);
}

TEST(BoardStyle, SetDefaultsKeepsTheCustomColours) {
  CBoardStyle style;
  style.entries[3].customColors[15] = 0xABCDEF;
  style.SetColor(STYLE_PLAYER_SQUARE, 0x0000FF);
  style.playerShape = SHAPE_HIDE;
  style.SetDefaults();
  // Custom colours are the user's palette and outlive a reset, while shapes, materials and colours
  // go back to the built-in look.
  EXPECT_EQ(style.entries[3].customColors[15], 0xABCDEFu);
  EXPECT_EQ(style.entries[STYLE_PLAYER_SQUARE].material, 4);
  EXPECT_EQ(style.entries[STYLE_PLAYER_SQUARE].color, MATERIAL_COLOR);
  EXPECT_EQ(style.playerShape, SHAPE_ROUND);
}

TEST(StyleBlock, SetBytesRoundTripsEveryDesignableField) {
  std::vector<uint8_t> bytes(CStyleBlock::BLOCK_SIZE);
  for (size_t i = 0; i < bytes.size(); ++i) {
    // Neighbouring bytes differ, and the pattern repeats only after 256 bytes, so a field copied
    // from the wrong offset shows up.
    bytes[i] = static_cast<uint8_t>(i * 7 + 3);
  }
  PutI32(bytes, 0, SHAPE_HIDE);
  PutI32(bytes, 4, SHAPE_CUBE);
  for (int k = 0; k < 8; ++k) {
    const bool piece = k == STYLE_PLAYER_PIECE || k == STYLE_OPPONENT_PIECE;
    // Pieces must hold MATERIAL_NONE for the block to count as designable; the other kinds get odd
    // tile numbers, such as 3 for kind 1.
    PutI32(bytes, EntryOffset(k), piece ? MATERIAL_NONE : k * 2 + 1);  // tiles 3 to 15
    for (int slot = 0; slot < 17; ++slot) {  // the colour, then the 16 custom slots
      // Clears the top byte of each colour, which is its fourth byte in this order. For entry 0
      // the first one cleared is byte 15.
      bytes[EntryOffset(k) + 4 + 4 * slot + 3] = 0;
    }
  }
  // The exact round trip below holds just for designable blocks, since SetBytes alters values
  // outside the ranges.
  ASSERT_TRUE(CStyleBlock::IsDesignable(bytes.data()));
  CBoardStyle style;
  style.SetBytes(bytes.data());
  EXPECT_EQ(BytesOf(style), bytes);
  EXPECT_EQ(style.playerShape, SHAPE_HIDE);
  EXPECT_EQ(style.entries[7].material, 15);
  // Tiles are not part of the block.
  EXPECT_EQ(style.tileRects[17].x, 1200);
}

TEST(StyleBlock, SetBytesTakesAnyBlockAsTheLookItShowsInDesignableValues) {
  // Whatever is not set below reads as 0xA5A5A5A5: a negative material, or a colour with its top
  // byte set.
  std::vector<uint8_t> bytes(CStyleBlock::BLOCK_SIZE, 0xA5);
  PutI32(bytes, 0, 5);  // no shape: draws no piece, as Hide does
  PutI32(bytes, 4, -1);
  PutI32(bytes, EntryOffset(STYLE_PLAYER_PIECE), 3);  // a piece has no material
  PutI32(bytes, EntryOffset(STYLE_PLAYER_PIECE) + 4, static_cast<int32_t>(0xFF123456u));
  PutI32(bytes, EntryOffset(STYLE_EMPTY_SQUARE), 17);
  ASSERT_FALSE(CStyleBlock::IsDesignable(bytes.data()));

  CBoardStyle style;
  style.SetBytes(bytes.data());
  EXPECT_EQ(style.playerShape, SHAPE_HIDE);
  EXPECT_EQ(style.opponentShape, SHAPE_HIDE);
  EXPECT_EQ(style.entries[STYLE_PLAYER_PIECE].material, MATERIAL_NONE);
  // The top byte 0xFF is dropped and the colour itself stays.
  EXPECT_EQ(style.entries[STYLE_PLAYER_PIECE].color, 0x123456u);
  EXPECT_EQ(style.entries[STYLE_EMPTY_SQUARE].material, 17);
  EXPECT_EQ(style.entries[STYLE_EMPTY_SQUARE].customColors[9], 0xA5A5A5u);
  // What it holds now saves as a design that opens again.
  EXPECT_TRUE(CStyleBlock::IsDesignable(BytesOf(style).data()));
}

TEST(StyleBlock, MaterialOutsideTheTilesBecomesASolidColour) {
  // Kinds 5 and 6 hold the ends of the tile range, 17 and 0, which must survive; a number outside
  // it falls back to -1.
  const int32_t values[8] = {18, -2, INT_MIN, INT_MAX, -1, 17, 0, 1000};
  const int32_t expected[8] = {-1, -1, -1, -1, -1, 17, 0, -1};
  std::vector<uint8_t> bytes = BytesOf(CBoardStyle());
  for (int k = 0; k < 8; ++k) {
    PutI32(bytes, EntryOffset(k), values[k]);
    PutI32(bytes, EntryOffset(k) + 4, 0x0A0B0C + k);
  }
  CBoardStyle style;
  style.SetBytes(bytes.data());
  for (int k = 0; k < 8; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(style.entries[k].material, expected[k]);
    // Unlike SetMaterial, SetBytes leaves the colour alone even beside a valid tile: kind 5 keeps
    // 0x0A0B11 with tile 17.
    EXPECT_EQ(style.entries[k].color, 0x0A0B0Cu + k);  // the colour is kept
  }
}

}  // namespace
