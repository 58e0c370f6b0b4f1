// SPDX-License-Identifier: MIT
#include "records/designfile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "records/boardstyle.h"
#include "support/core_fixture.h"
#include "support/file_bytes.h"

namespace {

// Looks are compared through their blocks, which covers shapes, materials, colours and custom
// slots in one step. The tile rectangles are not part of it.
std::vector<uint8_t> BytesOf(const CStyleBlock& block) {
  std::vector<uint8_t> bytes(CStyleBlock::BLOCK_SIZE);
  block.GetBytes(bytes.data());
  return bytes;
}

// A look unlike the built-in one in every field.
CBoardStyle CustomLook() {
  CBoardStyle style;
  style.playerShape = SHAPE_HIDE;
  style.opponentShape = SHAPE_ROUND;
  // One setter call per kind: SetColor clears the tile and SetMaterial resets the colour, so a
  // second call would undo the first.
  style.SetColor(STYLE_PLAYER_PIECE, 0x00FF00);
  style.SetColor(STYLE_PLAYER_SQUARE, 0x102030);
  style.SetColor(STYLE_OPPONENT_PIECE, 0x0000FF);
  style.SetMaterial(STYLE_OPPONENT_SQUARE, 17);
  style.SetMaterial(STYLE_EMPTY_SQUARE, 11);
  style.SetColor(STYLE_POST_SQUARE, 0x404040);
  style.SetMaterial(STYLE_AVAILABLE_MOVE, 0);
  style.SetMaterial(STYLE_EVENTUAL_MOVE, 6);
  for (int k = 0; k < STYLE_ENTRY_COUNT; ++k) {
    for (int slot = 0; slot < 16; ++slot) {
      // Counts down from white by 0x0101 for each slot, which makes the 128 values distinct. The
      // last is 0xFFFFFF - 0x7F7F = 0xFF8080, so the top byte stays 0, as opening the file
      // requires.
      style.entries[k].customColors[slot] = 0x00FFFFFFu - 0x0101u * (16 * k + slot);
    }
  }
  return style;
}

class DesignFileTest : public CoreTest {
 protected:
  // Only a path; no file exists until a test writes one. The base class is built first, so dir is
  // ready for this initializer.
  std::filesystem::path file = dir / "look.Brd";
};

TEST_F(DesignFileTest, SavingTheBuiltInLookGivesItsBlock) {
  ASSERT_TRUE(SaveDesignFile(file.c_str(), CBoardStyle()));
  std::vector<uint8_t> bytes = ReadBytes(file);
  // 8 bytes of shapes plus 8 entries of 72. This is an ASSERT because the fixed indexes below need
  // the full length.
  ASSERT_EQ(bytes.size(), 584u);
  EXPECT_EQ(bytes, BytesOf(CBoardStyle()));
  EXPECT_EQ(bytes[4], 1);      // opponent shape Cube
  EXPECT_EQ(bytes[8], 0xFF);   // player pieces: solid colour
  EXPECT_EQ(bytes[12], 0x40);  // violet 0x800040, red byte first
  EXPECT_EQ(bytes[14], 0x80);
  EXPECT_EQ(bytes[368], 0);  // posts: tile 0
  EXPECT_EQ(bytes[440], 3);  // available moves: tile 3
}

TEST_F(DesignFileTest, SaveThenOpenRestoresEveryFieldAndNotTheBoardSize) {
  const CBoardStyle custom = CustomLook();
  ASSERT_TRUE(SaveDesignFile(file.c_str(), custom));
  // Changed between saving and opening, so a board size stored in the file or reset by opening
  // would show.
  g_settings->boardSize = 12;

  // Starts as the built-in look, so the custom values found below must have come from the file.
  CBoardStyle style;
  ASSERT_TRUE(OpenDesignFile(file.c_str(), style));
  EXPECT_EQ(BytesOf(style), BytesOf(custom));
  EXPECT_EQ(style.playerShape, SHAPE_HIDE);
  EXPECT_EQ(style.entries[STYLE_OPPONENT_SQUARE].material, 17);
  EXPECT_EQ(style.entries[STYLE_POST_SQUARE].color, 0x404040u);
  // Slot 15 of kind 7 is number 16 * 7 + 15 = 127 in CustomLook's count.
  EXPECT_EQ(style.entries[7].customColors[15], 0x00FFFFFFu - 0x0101u * 127);
  EXPECT_EQ(g_settings->boardSize, 12);
}

// A match (4548 bytes), a settings file (1036), 700 bytes of anything: only a design's size
// opens, and a file that does not leaves the look as it was.
TEST_F(DesignFileTest, OnlyAFileOfExactlyADesignsSizeOpens) {
  for (size_t length :
       {size_t{0}, size_t{8}, size_t{583}, size_t{585}, size_t{700}, size_t{1036}, size_t{4548}}) {
    SCOPED_TRACE(length);
    std::vector<uint8_t> bytes = BytesOf(CBoardStyle());
    // Cuts or zero-pads a valid block. In the longer files the first 584 bytes are still a good
    // design, so the length alone must cause the refusal.
    bytes.resize(length, 0);
    WriteBytes(file, bytes);
    CBoardStyle style = CustomLook();
    const CFileResult result = OpenDesignFile(file.c_str(), style);
    EXPECT_EQ(result.Reason(), "not a board design file");
    EXPECT_EQ(BytesOf(style), BytesOf(CustomLook()));
    EXPECT_EQ(ReadBytes(file), bytes);  // the file is left as it is
  }
}

TEST_F(DesignFileTest, AMissingFileChangesNothing) {
  CBoardStyle style = CustomLook();
  // The temporary path lives until the end of the whole expression, so the pointer from c_str()
  // stays valid during the call.
  EXPECT_FALSE(OpenDesignFile((dir / "none.Brd").c_str(), style));
  EXPECT_FALSE(OpenDesignFile(dir.c_str(), style));  // a folder reads nothing
  EXPECT_EQ(BytesOf(style), BytesOf(CustomLook()));
}

// One field no design has, in a block of the right size, refuses the whole file.
TEST_F(DesignFileTest, AFieldTheDesignerCannotMakeRefusesTheWholeFile) {
  // The offsets follow the block layout: 8 + 72 * kind is the material, 12 + 72 * kind the colour,
  // and the custom slots start at 16 + 72 * kind. Negative values are given as unsigned bit
  // patterns, 0xFFFFFFFE for -2.
  const struct {
    const char* what;
    size_t offset;
    uint32_t value;
  } cases[] = {
      {"player shape 3", 0, 3},
      {"opponent shape -1", 4, 0xFFFFFFFFu},
      {"a tile for the player's pieces", 8 + 72 * STYLE_PLAYER_PIECE, 4},
      {"a tile for the opponent's pieces", 8 + 72 * STYLE_OPPONENT_PIECE, 0},
      {"tile 18", 8 + 72 * STYLE_EMPTY_SQUARE, 18},
      {"material -2", 8 + 72 * STYLE_POST_SQUARE, 0xFFFFFFFEu},
      {"a colour with its top byte set", 12 + 72 * STYLE_PLAYER_PIECE, 0x01800040u},
      {"a square colour with its top byte set", 12 + 72 * STYLE_EVENTUAL_MOVE, 0xFF000000u},
      {"a custom colour with its top byte set", 16 + 72 * STYLE_AVAILABLE_MOVE + 4 * 15,
       0x80000000u},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh valid block for each case, so the one patched field is the sole reason to refuse it.
    std::vector<uint8_t> bytes = BytesOf(CBoardStyle());
    PutI32(bytes, c.offset, static_cast<int32_t>(c.value));
    WriteBytes(file, bytes);
    CBoardStyle style = CustomLook();
    // Opening is stricter than SetBytes, which would turn these same values into designable ones.
    EXPECT_EQ(OpenDesignFile(file.c_str(), style).Reason(), "not a board design file");
    EXPECT_EQ(BytesOf(style), BytesOf(CustomLook()));
  }
}

// The edges of every range open: Hide, tile 17, the solid colour, white.
TEST_F(DesignFileTest, TheLastValueOfEveryRangeOpens) {
  CBoardStyle edge;
  edge.playerShape = SHAPE_HIDE;
  edge.SetMaterial(STYLE_EMPTY_SQUARE, MATERIAL_COUNT - 1);
  edge.SetColor(STYLE_POST_SQUARE, 0x00FFFFFF);
  edge.entries[STYLE_PLAYER_PIECE].customColors[15] = 0x00FFFFFF;
  ASSERT_TRUE(SaveDesignFile(file.c_str(), edge));
  CBoardStyle style;
  ASSERT_TRUE(OpenDesignFile(file.c_str(), style));
  // The edge values must come back unchanged, not merely be accepted.
  EXPECT_EQ(BytesOf(style), BytesOf(edge));
}

TEST_F(DesignFileTest, SavingOverAFileReplacesItAndLeavesNothingElse) {
  // Longer than a design, so old bytes left after the first 584 would be noticed.
  WriteBytes(file, std::vector<uint8_t>(3000, 0x55));
  ASSERT_TRUE(SaveDesignFile(file.c_str(), CustomLook()));
  EXPECT_EQ(ReadBytes(file), BytesOf(CustomLook()));
  int entries = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir)) {
    ++entries;
  }
  // The single entry is look.Brd itself; a leftover temporary file would make it two.
  EXPECT_EQ(entries, 1);
}

TEST_F(DesignFileTest, SavingIntoAMissingFolderFails) {
  EXPECT_FALSE(SaveDesignFile((dir / "no" / "look.Brd").c_str(), CBoardStyle()));
  // Saving does not create the folders missing from the path.
  EXPECT_FALSE(std::filesystem::exists(dir / "no"));
}

}  // namespace
