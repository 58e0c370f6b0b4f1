// SPDX-License-Identifier: MIT
// The debug checks of a board's invariants, and a record put on a board.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "records/position.h"
#include "rules/random.h"
#include "support/core_fixture.h"

namespace {

class InvariantsTest : public CoreTest {};

TEST_F(InvariantsTest, CountsMatchCellsCountsASelectedPiece) {
  struct Case {
    const char* name;
    int playerDelta;
    int opponentDelta;
    bool matches;
  };
  const Case cases[] = {
      {"the picture's counts", 0, 0, true},
      {"one player piece too many", 1, 0, false},
      {"one opponent piece too few", 0, -1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A selected piece of each kind counts as a piece of its side.
    auto board = BoardFromPicture({"p*......", "**......", "........", "...P....", "........",
                                   "........", "..O.....", "O......."});
    EXPECT_EQ(board->playerCount, 2);
    EXPECT_EQ(board->opponentCount, 2);
    board->playerCount += c.playerDelta;
    board->opponentCount += c.opponentDelta;
    EXPECT_EQ(board->CountsMatchCells(), c.matches);
    board->RecountPieces();
    EXPECT_TRUE(board->CountsMatchCells());
  }
}

// Every field a record holds for the board comes back; the rectangles stay those of the board.
TEST_F(InvariantsTest, ARecordPutOnABoardGivesBackItsBoard) {
  SetRandomSeed(5);
  CBoard source(12);
  source.ComputerMove(true);  // the computer's piece selected, its targets marked, a square chosen
  source.sideToMove = SIDE_OPPONENT;
  ASSERT_NE(source.pendingTarget, -1);
  const CPosition record(MSG_MOVE, &source, "");

  SetRandomSeed(6);
  CBoard board(8);
  board.LayoutCells(80, 80);
  const RECT firstRect = board.cellRects[0];
  record.PutOnBoard(board);
  EXPECT_EQ(board.size, 12);
  EXPECT_EQ(board.sideToMove, SIDE_OPPONENT);
  EXPECT_EQ(board.gameOver, source.gameOver);
  EXPECT_EQ(board.pendingTarget, source.pendingTarget);
  EXPECT_EQ(board.playerCount, source.playerCount);
  EXPECT_EQ(board.opponentCount, source.opponentCount);
  EXPECT_EQ(PictureOf(board), PictureOf(source));
  EXPECT_EQ(board.cellRects[0], firstRect);
  EXPECT_TRUE(board.IsReachable());
}

// The largest board fills the whole array and no more; a smaller one leaves the cells past its
// squares as they were.
TEST_F(InvariantsTest, ARecordWritesOnlyTheCellsOfItsBoard) {
  for (int n : {8, 32}) {
    SCOPED_TRACE(n);
    CPosition record(MSG_MOVE, nullptr, "");
    record.size = n;
    for (int i = 0; i < MAX_CELLS; ++i) {
      record.cells[i] = CELL_POST;
    }
    CBoard board;
    for (int i = 0; i < MAX_CELLS; ++i) {
      board.cells[i] = CELL_EMPTY;
    }
    record.PutOnBoard(board);
    int posts = 0;
    for (int i = 0; i < MAX_CELLS; ++i) {
      posts += board.cells[i] == CELL_POST;
    }
    EXPECT_EQ(posts, n * n);
  }
}

#ifndef NDEBUG
// Debug builds stop at the first step that leaves a board the rules do not allow.
TEST_F(InvariantsTest, AStepThatBreaksAnInvariantStopsADebugBuild) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // A mark left over from a half-shown move survives the selection.
  auto leftover = BoardFromPicture({"P.......", "........", "........", "........", "........",
                                    "........", "........", ".......O"});
  leftover->cells[20] = CELL_EVENTUAL;
  EXPECT_DEATH(leftover->SelectPiece(0, true), "IsConsistent");
  // A turn ended with a piece still selected counts without that piece.
  auto selected = BoardFromPicture({"p*......", "**......", "........", "........", "........",
                                    "........", "........", ".......O"});
  EXPECT_DEATH(selected->EndTurn(), "CountsMatchCells");
}
#endif

}  // namespace
