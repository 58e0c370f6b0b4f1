// SPDX-License-Identifier: MIT
// The 4548-byte position record.
#include <gtest/gtest.h>

#include <cstring>

#include "records/position.h"
#include "rules/random.h"
#include "support/core_fixture.h"

namespace {

// Pins the byte layout and the input checks of CPosition against literal offsets, so a field that
// moves or changes width is noticed. The layout tests build a record from a message type, an
// optional board and a text, while names, match rules and scores come from the global g_settings,
// which has to be filled before the record is built. IntAt and TextAt then read the raw image;
// IntAt copies its four bytes, so the offset needs no alignment. The later tests cut and repair
// texts, or pass altered bytes through SetImage and look at the public fields.
int32_t IntAt(const CPosition& record, size_t offset) {
  int32_t value;
  std::memcpy(&value, record.Image() + offset, 4);
  return value;
}

// Stops at the first zero byte, so the offset must point at a text the record has terminated;
// otherwise the read would run on into the next field.
std::string TextAt(const CPosition& record, size_t offset) {
  return std::string(reinterpret_cast<const char*>(record.Image() + offset));
}

class PositionTest : public CoreTest {};

TEST_F(PositionTest, ARecordWithoutABoardHoldsTheEmptyValues) {
  CPosition record(MSG_DISCONNECT, nullptr, "");
  EXPECT_EQ(IntAt(record, 0), MSG_DISCONNECT);
  EXPECT_EQ(IntAt(record, 4236), 0) << "size";
  EXPECT_EQ(IntAt(record, 4228), 0) << "sideToMove";
  // No target is -1 and not 0, because 0 is the index of the first cell.
  EXPECT_EQ(IntAt(record, 4504), -1) << "pendingTarget";
  EXPECT_EQ(TextAt(record, 4240), "Player");
  EXPECT_EQ(TextAt(record, 4368), "Opponent");
  EXPECT_EQ(IntAt(record, 4508), MATCH_BEST_OF);
  EXPECT_EQ(IntAt(record, 4512), 3);
  EXPECT_EQ(IntAt(record, 4516), 50);
  EXPECT_EQ(IntAt(record, 4520), OPP_BEGINNER);
  // The six score counters fill 4524 to 4547, the end of the record.
  for (size_t offset = 4524; offset < 4548; offset += 4) {
    EXPECT_EQ(IntAt(record, offset), 0) << offset;
  }
  for (int i = 0; i < MAX_CELLS; ++i) {
    ASSERT_EQ(IntAt(record, 132 + 4 * i), 0);
  }
}

TEST_F(PositionTest, EveryFieldSitsAtItsOffset) {
  // The picture is read row by row from the top left: row 7, column 1 is cell 7 * 8 + 1 = 57, and
  // the last corner is cell 63.
  auto board = BoardFromPicture({"P.......", "........", "........", "........", "........",
                                 "........", "........", ".#.....O"},
                                SIDE_OPPONENT);
  board->pendingTarget = 17;
  board->gameOver = true;
  // Every value differs from its default, so a field left unfilled or swapped with its neighbour
  // fails below.
  CSettings& s = *g_settings;
  CopyTextField(s.playerName, "Ann");
  CopyTextField(s.opponentName, "Bob");
  s.matchType = MATCH_UP_TO;
  s.bestOf = 5;
  s.upTo = 120;
  s.opponentMode = OPP_LOCAL;
  s.playerMatches = 11;
  s.opponentMatches = 12;
  s.playerGames = 13;
  s.opponentGames = 14;
  s.playerPoints = 15;
  s.opponentPoints = 16;
  CPosition record(MSG_MOVE, board.get(), "Ann Wins Game");

  EXPECT_EQ(IntAt(record, 0), MSG_MOVE);
  EXPECT_EQ(TextAt(record, 4), "Ann Wins Game");
  EXPECT_EQ(IntAt(record, 132), CELL_PLAYER);
  EXPECT_EQ(IntAt(record, 132 + 4 * 57), CELL_POST);
  EXPECT_EQ(IntAt(record, 132 + 4 * 63), CELL_OPPONENT);
  EXPECT_EQ(IntAt(record, 4228), SIDE_OPPONENT);
  EXPECT_EQ(record.Image()[4232], 1);
  // gameOver takes one byte; the three after it pad size to a multiple of four and must be zero,
  // not leftover memory.
  EXPECT_EQ(record.Image()[4233] | record.Image()[4234] | record.Image()[4235], 0);
  EXPECT_EQ(IntAt(record, 4236), 8);
  EXPECT_EQ(TextAt(record, 4240), "Ann");
  EXPECT_EQ(TextAt(record, 4368), "Bob");
  // The 13 integers from 4496 to the end, in order. The third, at 4496 + 4 * 2 = 4504, is
  // pendingTarget.
  const int32_t tail[] = {1, 1, 17, MATCH_UP_TO, 5, 120, OPP_LOCAL, 11, 12, 13, 14, 15, 16};
  for (size_t k = 0; k < std::size(tail); ++k) {
    EXPECT_EQ(IntAt(record, 4496 + 4 * k), tail[k]) << "offset " << 4496 + 4 * k;
  }
  // Cells past the board are zero.
  for (int i = 64; i < MAX_CELLS; ++i) {
    ASSERT_EQ(IntAt(record, 132 + 4 * i), 0) << i;
  }
}

TEST_F(PositionTest, TheLargestBoardFillsEveryCell) {
  SetRandomSeed(8);
  CBoard board(32);
  CPosition record(MSG_NEW_GAME, &board, "");
  // 32 * 32 cells of 4 bytes are 4096 bytes, so the cells run from 132 right up to sideToMove at
  // 4228.
  EXPECT_EQ(std::memcmp(record.Image() + 132, board.cells, 4096), 0);
  EXPECT_EQ(record.CellCount(), 1024);
}

TEST_F(PositionTest, TextsAreCutTo127Characters) {
  const std::string longText(200, 'x');
  CPosition record(MSG_CHAT, nullptr, longText.c_str());
  EXPECT_EQ(std::string(record.text), longText.substr(0, 127));
  EXPECT_EQ(record.text[127], '\0');
}

// The cut at 127 bytes falls between UTF-8 characters: one that it would split is left out.
TEST_F(PositionTest, TextsAreCutAtAWholeCharacter) {
  const std::string u = "\xC3\xBC";             // ü, two bytes
  const std::string euro = "\xE2\x82\xAC";      // €, three bytes
  const std::string clef = "\xF0\x9D\x84\x9E";  // four bytes
  struct Case {
    std::string text;
    std::string kept;
  };
  // At most 127 bytes fit before the terminator. 125 letters and a two-byte character make exactly
  // 127 and stay whole; 125 and a three-byte one make 128, so the whole character goes.
  const Case cases[] = {
      {std::string(126, 'a') + u + u, std::string(126, 'a')},
      {std::string(125, 'a') + u + u, std::string(125, 'a') + u},
      {std::string(125, 'a') + euro, std::string(125, 'a')},
      {std::string(124, 'a') + euro + "b", std::string(124, 'a') + euro},
      {std::string(124, 'a') + clef, std::string(124, 'a')},
      {std::string(123, 'a') + clef + "b", std::string(123, 'a') + clef},
      {std::string(127, 'a') + u, std::string(127, 'a')},
      // Stray continuation bytes are not a character to keep whole: a plain cut.
      {std::string(120, 'a') + std::string(10, '\x80'),
       std::string(120, 'a') + std::string(7, '\x80')},
  };
  for (const Case& c : cases) {
    CPosition record(MSG_CHAT, nullptr, c.text.c_str());
    EXPECT_EQ(std::string(record.text), c.kept) << c.text.size();
  }
}

TEST_F(PositionTest, BrokenUtf8IsReplacedAndTheResultCutAtAWholeCharacter) {
  const std::string bad = "\xEF\xBF\xBD";
  struct Case {
    std::string text;
    std::string made;
  };
  // Each offending byte becomes its own three-byte U+FFFD, so a surrogate yields three. As the
  // text grows, it is cut again: 120 + 3 + 3 = 126 bytes fit, a third replacement would need 129.
  // The literal after \xFF is split because b would otherwise be read as another hex digit.
  const Case cases[] = {
      {"Gus, h\xC3\xBC ok", "Gus, h\xC3\xBC ok"},  // valid: unchanged
      {"a\xFF"
       "b",
       "a" + bad + "b"},                            // a byte no text has
      {"a\xC3", "a" + bad},                         // a character cut short
      {"\x80\x80x", bad + bad + "x"},               // stray continuations
      {"\xC0\xAF", bad + bad},                      // an overlong form
      {"\xED\xA0\x80", bad + bad + bad},            // a surrogate
      {"\xF4\x90\x80\x80", bad + bad + bad + bad},  // past U+10FFFF
      {std::string(120, 'a') + std::string(7, '\xFF'), std::string(120, 'a') + bad + bad},
  };
  for (const Case& c : cases) {
    char field[TEXT_FIELD_SIZE];
    CopyTextField(field, c.text.c_str());
    MakeTextFieldUtf8(field);
    EXPECT_EQ(std::string(field), c.made) << c.text;
    EXPECT_EQ(field[TEXT_FIELD_SIZE - 1], '\0');
  }
}

TEST_F(PositionTest, AnImageFromOutsideIsTerminatedAndItsBoardChecked) {
  SetRandomSeed(8);
  CBoard board(10);
  CPosition source(MSG_MOVE, &board, "hello");
  std::vector<uint8_t> bytes(source.Image(), source.Image() + CPosition::IMAGE_SIZE);
  std::memset(bytes.data() + 4, 'a', 128);     // text without a terminator
  std::memset(bytes.data() + 4240, 'b', 128);  // player name without one
  bytes[4233] = 0x55;                          // padding
  const int32_t junk = 77;
  // A 10 x 10 board uses cells 0 to 99, so index 100 is the first one that SetImage has to clear.
  std::memcpy(bytes.data() + 132 + 4 * 100, &junk, 4);  // a cell past the 10 x 10 board

  CPosition record(MSG_NONE, nullptr, "");
  record.SetImage(bytes.data());
  EXPECT_EQ(std::strlen(record.text), 127u);
  EXPECT_EQ(std::strlen(record.playerName), 127u);
  EXPECT_EQ(record.padding[0], 0);
  EXPECT_EQ(record.cells[100], 0);
  // 100 cells of 4 bytes: clearing the unused ones must leave the board's own untouched.
  EXPECT_EQ(std::memcmp(record.cells, board.cells, 400), 0);
  EXPECT_TRUE(record.HasValidBoard());

  struct Case {
    int32_t size;
    int32_t pendingTarget;
    bool valid;
  };
  // A valid size is even and from 8 to 32, and the target is -1 or a cell of that board: 63 is the
  // last for size 8, 1023 for size 32. Size -8 has to be refused by itself, since its square is a
  // plausible 64.
  const Case cases[] = {{8, -1, true},   {32, 1023, true}, {32, 1024, false}, {8, 64, false},
                        {8, -2, false},  {7, -1, false},   {9, -1, false},    {6, -1, false},
                        {34, -1, false}, {0, -1, false},   {-8, -1, false},   {8, 63, true}};
  for (const Case& c : cases) {
    record.size = c.size;
    record.pendingTarget = c.pendingTarget;
    EXPECT_EQ(record.HasValidBoard(), c.valid) << c.size << " " << c.pendingTarget;
    // Holds for refused sizes too: 34 * 34 would be 1156, more than the cell array has.
    EXPECT_LE(record.CellCount(), MAX_CELLS);
  }
}

}  // namespace
