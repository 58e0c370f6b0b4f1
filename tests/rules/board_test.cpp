// SPDX-License-Identifier: MIT
// The board record: the generator, the random set-up, copies, layout and hit test.
#include <gtest/gtest.h>

#include <array>

#include "rules/random.h"
#include "support/core_fixture.h"
#include "support/reference_random.h"

namespace {

// Tallies the squares by cell code. The checked at() throws on a code outside 0 to 7, so a corrupt
// square fails the test instead of writing past the array.
std::array<int, 8> CountCodes(const CBoard& board) {
  std::array<int, 8> counts{};
  for (int i = 0; i < board.CellCount(); ++i) {
    ++counts.at(board.cells[i]);
  }
  return counts;
}

class BoardTest : public CoreTest {};

TEST_F(BoardTest, GeneratorGivesTheKnownSequence) {
  SetRandomSeed(1);
  EXPECT_EQ(Random(), 41);
  EXPECT_EQ(Random(), 18467);
  EXPECT_EQ(Random(), 6334);
  EXPECT_EQ(Random(), 26500);
  // The largest 32-bit seed, compared draw by draw with the reference generator, so that a
  // difference shows at the draw where it starts.
  SetRandomSeed(0xFFFFFFFFu);
  CReferenceRandom reference{0xFFFFFFFFu};
  for (int i = 0; i < 1000; ++i) {
    const int value = Random();
    ASSERT_EQ(value, reference.Next());
    ASSERT_GE(value, 0);
    ASSERT_LE(value, 32767);
  }
}

TEST_F(BoardTest, SetUpPlacesExactlyNOfEachKind) {
  for (int n : {8, 10, 12, 20, 32}) {
    SCOPED_TRACE(n);
    SetRandomSeed(1234 + n);
    CBoard board(n);
    const auto counts = CountCodes(board);
    EXPECT_EQ(counts[CELL_POST], n);
    EXPECT_EQ(counts[CELL_PLAYER], n);
    EXPECT_EQ(counts[CELL_OPPONENT], n);
    // Three kinds with n squares each leave, for n = 8, 64 - 24 = 40 squares empty.
    EXPECT_EQ(counts[CELL_EMPTY], n * n - 3 * n);
    EXPECT_EQ(board.playerCount, n);
    EXPECT_EQ(board.opponentCount, n);
    EXPECT_EQ(board.pendingTarget, -1);
    EXPECT_FALSE(board.gameOver);
    EXPECT_EQ(board.sideToMove, SIDE_PLAYER);
    EXPECT_TRUE(board.IsConsistent());
  }
}

// Each placement draws until a value masked to the next power of two lands on an empty square.
TEST_F(BoardTest, SetUpDrawsWithThePowerOfTwoMask) {
  // The mask is the smallest 2^k - 1 that covers the last square: 10 x 10 has squares 0 to 99, so
  // 127. For 8 and 32 the mask fits exactly and no draw falls outside the board; for 10 and 12
  // some do and are thrown away.
  for (auto [n, mask] : {std::pair{8, 63}, {10, 127}, {12, 255}, {32, 1023}}) {
    SCOPED_TRACE(n);
    const uint32_t seed = 77 + n;
    SetRandomSeed(seed);
    CBoard board(n);
    CReferenceRandom reference{seed};
    std::vector<int> expected(n * n, CELL_EMPTY);
    // The kinds share one stream of draws and take squares from each other, so placing them in
    // another order would give another board.
    for (int code : {CELL_POST, CELL_PLAYER, CELL_OPPONENT}) {
      for (int placed = 0; placed < n;) {
        const int r = reference.Next() & mask;
        // A draw off the board or on a taken square is used up but places nothing. The range test
        // must come first, as it guards the index.
        if (r < n * n && expected[r] == CELL_EMPTY) {
          expected[r] = code;
          ++placed;
        }
      }
    }
    EXPECT_EQ(std::vector<int>(board.cells, board.cells + n * n), expected);
    // Equal boards can't reveal a draw made after the last placement; the generator's state can.
    EXPECT_EQ(RandomState(), reference.state) << "no draw more or less than the set-up needs";
  }
}

TEST_F(BoardTest, SameSeedSameBoardAndTheAdvancedDrawComesFirst) {
  SetRandomSeed(2024);
  CBoard a(8);
  SetRandomSeed(2024);
  CBoard b(8);
  EXPECT_EQ(PictureOf(a), PictureOf(b));
  // The Expert draws no starting side: its set-up is the Beginner's.
  SetRandomSeed(2024);
  CBoard expert(8, OPP_EXPERT);
  EXPECT_EQ(PictureOf(a), PictureOf(expert));
  EXPECT_EQ(expert.sideToMove, SIDE_PLAYER);

  SetRandomSeed(2024);
  // The Advanced set-up spends its first draw on the starting side, an even value giving the
  // opponent the start. The placements then begin one draw later, which is why the board differs
  // for the same seed.
  CBoard c(8, OPP_ADVANCED);
  EXPECT_NE(PictureOf(a), PictureOf(c));
  CReferenceRandom reference{2024};
  EXPECT_EQ(c.sideToMove, reference.Next() % 2 == 0 ? SIDE_OPPONENT : SIDE_PLAYER);
}

TEST_F(BoardTest, AdvancedStartsAboutHalfTheGamesOthersNever) {
  for (int mode :
       {OPP_BEGINNER, OPP_INTERMEDIATE, OPP_ADVANCED, OPP_LOCAL, OPP_REMOTE, OPP_EXPERT}) {
    int computerStarts = 0;
    // The seeds are fixed, so the count is the same on every run. About 200 of 400 is expected,
    // and the limits leave 60 either way.
    for (uint32_t seed = 0; seed < 400; ++seed) {
      SetRandomSeed(seed * 7919u);
      computerStarts += CBoard(8, mode).sideToMove == SIDE_OPPONENT;
    }
    if (mode == OPP_ADVANCED) {
      EXPECT_GT(computerStarts, 140);
      EXPECT_LT(computerStarts, 260);
    } else {
      EXPECT_EQ(computerStarts, 0) << mode;
    }
  }
}

TEST_F(BoardTest, LayoutCentresWholePixelSquares) {
  SetRandomSeed(5);
  CBoard board(8);
  // 805 / 8 gives squares 100 wide with 5 pixels over, of which 5 / 2 = 2 go to the left; 600 / 8
  // = 75 leaves nothing over. Square 63, in column 7 and row 7, therefore starts at 2 + 700 and
  // 525.
  board.LayoutCells(805, 600);
  EXPECT_EQ(board.cellRects[0], (RECT{2, 0, 102, 75}));
  EXPECT_EQ(board.cellRects[63], (RECT{702, 525, 802, 600}));
  EXPECT_EQ(board.cellRects[9], (RECT{102, 75, 202, 150}));

  EXPECT_EQ(board.HitTest(101, 10), 0);
  EXPECT_EQ(board.HitTest(102, 10), 1) << "the right edge belongs to the next square";
  EXPECT_EQ(board.HitTest(1, 10), -1) << "the centring margin is no square";
  EXPECT_EQ(board.HitTest(2, 0), 0);
  // The last column ends at 2 + 8 * 100 = 802, and that edge is already outside, as is y = 600
  // below.
  EXPECT_EQ(board.HitTest(802, 599), -1);
  EXPECT_EQ(board.HitTest(801, 599), 63);
  EXPECT_EQ(board.HitTest(400, 600), -1);
}

TEST_F(BoardTest, LayoutOfANonSquareAreaAndTheLargestBoard) {
  SetRandomSeed(5);
  CBoard board(32);
  board.LayoutCells(1000, 500);  // 31 x 15 pixels, 8 and 20 left over
  EXPECT_EQ(board.cellRects[0], (RECT{4, 10, 35, 25}));
  EXPECT_EQ(board.cellRects[1023], (RECT{4 + 31 * 31, 10 + 31 * 15, 4 + 32 * 31, 10 + 32 * 15}));
}

TEST_F(BoardTest, CopiesAreIndependentAndCarryTheRectangles) {
  SetRandomSeed(3);
  CBoard source(10);
  source.LayoutCells(500, 500);
  source.pendingTarget = 17;
  source.sideToMove = SIDE_OPPONENT;
  CBoard copy(source);
  EXPECT_EQ(PictureOf(copy), PictureOf(source));
  EXPECT_EQ(copy.cellRects[99], source.cellRects[99]);
  EXPECT_EQ(copy.pendingTarget, 17);
  EXPECT_EQ(copy.sideToMove, SIDE_OPPONENT);
  // Every square of the copy is overwritten next, so cells shared between the two boards would
  // change this picture.
  const auto before = PictureOf(source);
  for (int i = 0; i < copy.CellCount(); ++i) {
    copy.cells[i] = CELL_POST;
  }
  EXPECT_EQ(PictureOf(source), before);

  // The target starts with fewer squares than the source, so CopyFrom has to take over the size as
  // well as the 100 cells.
  CBoard smaller(8);
  smaller.CopyFrom(source);
  EXPECT_EQ(smaller.size, 10);
  EXPECT_EQ(PictureOf(smaller), before);
}

TEST_F(BoardTest, ConsistencyCheckFindsBrokenInvariants) {
  auto board = BoardFromPicture({"P.......", "........", "........", "........", "........",
                                 "........", "........", ".......O"});
  EXPECT_TRUE(board->IsConsistent());
  board->cells[5] = CELL_AVAILABLE;
  EXPECT_FALSE(board->IsConsistent()) << "a mark without a selection";
  // Square 5 is five columns away from the selected piece, yet the board passes: the check asks
  // for a selection to go with the mark, not for the mark to be in reach.
  board->cells[0] = CELL_PLAYER_SELECTED;
  EXPECT_TRUE(board->IsConsistent());
  board->cells[63] = CELL_OPPONENT_SELECTED;
  EXPECT_FALSE(board->IsConsistent()) << "two selections";
  // This leaves one selection again, so the failure no longer comes from having two.
  board->cells[63] = CELL_EVENTUAL;
  EXPECT_FALSE(board->IsConsistent());
}

}  // namespace
