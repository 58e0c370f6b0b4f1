// SPDX-License-Identifier: MIT
// A move in words: clone or jump, the squares counted from 1, and the other side's pieces the
// move turns, selected ones among them; nothing for what is not a move of a piece.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rules/board.h"
#include "rules/movetext.h"
#include "support/core_fixture.h"

namespace {

const std::vector<std::string> kBoard{"P.O.....", "..OO....", "........", "........",
                                      "........", "........", "......#.", ".......O"};

TEST(MoveTextTest, SaysTheKindTheSquaresAndThePiecesTurned) {
  auto board = BoardFromPicture(kBoard, SIDE_PLAYER);
  const struct {
    int from;
    int to;
    const char* said;
  } cases[] = {
      {0, 9, "Clone from row 1, column 1 to row 2, column 2: turns 2 pieces"},
      {0, 1, "Clone from row 1, column 1 to row 1, column 2: turns 2 pieces"},
      {0, 16, "Jump from row 1, column 1 to row 3, column 1: turns no pieces"},
      {2, 3, "Clone from row 1, column 3 to row 1, column 4: turns no pieces"},
      {2, 1, "Clone from row 1, column 3 to row 1, column 2: turns 1 piece"},
      {63, 61, "Jump from row 8, column 8 to row 8, column 6: turns no pieces"},
      // Not a move of a piece: an empty source, a post's square, too far, off the board.
      {4, 5, ""},
      {54, 46, ""},
      {0, 3, ""},
      {0, 64, ""},
      {-1, 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.from) + " -> " + std::to_string(c.to));
    EXPECT_EQ(DescribeMove(*board, c.from, c.to), c.said);
  }
  // A selected piece moves and is turned like any other.
  board->cells[0] = CELL_PLAYER_SELECTED;
  board->cells[10] = CELL_OPPONENT_SELECTED;
  EXPECT_EQ(DescribeMove(*board, 0, 9),
            "Clone from row 1, column 1 to row 2, column 2: turns 2 pieces");
}

}  // namespace
