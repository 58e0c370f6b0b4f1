// SPDX-License-Identifier: MIT
// The computer opponent: its choice (scan order, tie rule, random fallback) and its two steps.
#include <gtest/gtest.h>

#include <random>
#include <set>

#include "rules/random.h"
#include "support/core_fixture.h"
#include "support/reference_random.h"

namespace {

using Lines = std::vector<std::string>;

// The choice step written out plainly from the rules, square by square, for comparison with the
// game's faster scan.
class ReferenceChooser {
 public:
  explicit ReferenceChooser(const CBoard& board) : b(board), n(board.size) {}

  // Both fields stay -1 when no opponent piece has a legal move, which is how the tests recognise
  // that the game must be over.
  struct Choice {
    int source = -1;
    int target = -1;
  };

  // Scores each legal move by the pieces it would convert and keeps the last of the best. If
  // nothing converts, or no move exists, it draws one random number and looks for a plain step
  // from there on. When that search finds none, the last legal move of the first scan stands.
  Choice Choose(CReferenceRandom& random) const {
    int best = 0;
    Choice c;
    // The order decides ties within one piece: the four jumps come first and the step right last,
    // so a step beats a jump of equal score.
    const int offsets[12] = {-2 * n, -2, 2 * n, 2, -n + 1, -n - 1, -n, n + 1, n - 1, n, -1, 1};
    for (int i = 0; i < n * n; ++i) {
      if (b.cells[i] != CELL_OPPONENT) {
        continue;
      }
      for (int off : offsets) {
        const int score = Evaluate(i, i + off);
        // With >= a later move replaces an equal earlier one. Illegal moves score -1 and can't
        // pass, while a legal move converting nothing scores 0 and is still recorded, so the
        // target stays -1 only if no move is legal.
        if (score >= best) {
          best = score;
          c = {i, i + off};
        }
      }
    }
    if (c.target == -1 || best == 0) {
      // A target of -1 has all its bits set and leaves the draw unmasked, but then no step is
      // legal either and the search below finds nothing. Otherwise the start can't exceed the
      // target, so it lies on the board.
      const int r = random.Next() & c.target;
      const int steps[8] = {-n + 1, -n - 1, -n, n + 1, n - 1, n, -1, 1};
      for (int e = r; e < n * n; ++e) {
        if (b.cells[e] != CELL_OPPONENT) {
          continue;
        }
        for (int off : steps) {
          if (Evaluate(e, e + off) >= 0) {
            return {e, e + off};
          }
        }
      }
    }
    return c;
  }

 private:
  // Classifies a move by its index difference and also by its row and column differences, because
  // the index alone can't tell a neighbour from a wrap. On an 8 x 8 board 16 to 15 differs by -1
  // like a step left, but the row changes from 2 to 1, so it is STEP_NONE. Both squares must be on
  // the board.
  int Kind(int from, int to) const {
    const int rf = from / n, cf = from - rf * n, rt = to / n, ct = to - rt * n;
    struct Rel {
      int d, dr, dc, kind;
    };
    const Rel table[] = {
        {-n, -1, 0, STEP_ADJACENT},     {-2 * n, -2, 0, STEP_JUMP},
        {-n + 1, -1, 1, STEP_ADJACENT}, {-n - 1, -1, -1, STEP_ADJACENT},
        {n, 1, 0, STEP_ADJACENT},       {2 * n, 2, 0, STEP_JUMP},
        {n - 1, 1, -1, STEP_ADJACENT},  {n + 1, 1, 1, STEP_ADJACENT},
        {-1, 0, -1, STEP_ADJACENT},     {-2, 0, -2, STEP_JUMP},
        {1, 0, 1, STEP_ADJACENT},       {2, 0, 2, STEP_JUMP},
    };
    for (const Rel& r : table) {
      if (to - from == r.d && rt - rf == r.dr && ct - cf == r.dc) {
        return r.kind;
      }
    }
    return STEP_NONE;
  }

  // Returns -1 for an illegal move, otherwise the number of player pieces next to the target. The
  // range check comes first since it guards both the cell access and the division in Kind.
  int Evaluate(int from, int to) const {
    if (to < 0 || to >= n * n || b.cells[to] != CELL_EMPTY) {
      return -1;
    }
    const int kind = Kind(from, to);
    // A jump also needs its middle square empty: from 36 to 20 that is (36 + 20) / 2 = 28.
    if (kind == STEP_NONE || (kind == STEP_JUMP && b.cells[(from + to) / 2] != CELL_EMPTY)) {
      return -1;
    }
    int count = 0;
    // The index range spans more than the eight neighbours, 19 squares at size 8, so Kind filters
    // out the rest, including those across a row end.
    for (int i = to - n - 1; i <= to + n + 1; ++i) {
      if (i >= 0 && i < n * n && Kind(to, i) == STEP_ADJACENT && b.cells[i] == CELL_PLAYER) {
        ++count;
      }
    }
    return count;
  }

  // A reference, not a copy: the board must outlive the chooser, and Choose must run before the
  // game's own move marks a piece as selected.
  const CBoard& b;
  int n;
};

// The choice step leaves its source marked on the board, so this recovers which piece was chosen,
// or -1 if none was.
int SelectedSquare(const CBoard& board) {
  for (int i = 0; i < board.CellCount(); ++i) {
    if (board.cells[i] == CELL_OPPONENT_SELECTED) {
      return i;
    }
  }
  return -1;
}

class ComputerTest : public CoreTest {
 protected:
  // Runs the choice step silently on a board made from the picture.
  std::unique_ptr<CBoard> Choose(const Lines& picture, uint32_t seed = 1) {
    auto board = BoardFromPicture(picture, SIDE_OPPONENT);
    // Seeding follows the building of the board, so the move starts from exactly this seed
    // whatever happened before.
    SetRandomSeed(seed);
    board->ComputerMove(true);
    return board;
  }
};

TEST_F(ComputerTest, TakesTheMoveThatConvertsTheMost) {
  auto board = Choose({"........", ".PPP....", "........", "..O.....", "........", "P.......",
                       ".P......", "........"});
  EXPECT_EQ(SelectedSquare(*board), 26);
  EXPECT_EQ(board->pendingTarget, 18) << "three conversions beat the single ones at 33 and 42";
}

TEST_F(ComputerTest, ForOnePieceAStepBeatsAJumpOfTheSameScore) {
  const Lines picture{"........", "...P.P..", "........", "......P.",
                      "....O...", "....P...", "........", "........"};
  auto board = Choose(picture);
  EXPECT_EQ(SelectedSquare(*board), 36);
  // Both squares convert two: 37 touches 30 and 44, 20 touches 11 and 13.
  EXPECT_EQ(board->pendingTarget, 37) << "the step right comes after the jump up";

  Lines blocked = picture;
  blocked[4][5] = '#';
  auto jump = Choose(blocked);
  EXPECT_EQ(jump->pendingTarget, 20) << "without the step, the jump up converts two";
}

TEST_F(ComputerTest, OfTwoEqualPiecesTheLaterOneMoves) {
  auto board = Choose({"O.......", "........", "P.......", "........", "........", ".......P",
                       "........", ".......O"});
  EXPECT_EQ(SelectedSquare(*board), 63);
  // Square 54 converts the piece at 47 as well, but the step up is tried after the step up and
  // left.
  EXPECT_EQ(board->pendingTarget, 55);
}

TEST_F(ComputerTest, NoCandidateWrapsAtARowEndOrLeavesTheBoard) {
  // Squares 7, 15 and 23 at the end of the rows above would convert up to three pieces if a
  // move from column 0 could wrap to them.
  for (uint32_t seed = 0; seed < 40; ++seed) {
    auto board = Choose({"...O..P.", "......P.", "O.....P.", "......P.", "......P.", "........",
                         "........", "........"},
                        seed);
    // The best legal move is 3 to 5, converting 6 and 14. A wrapped move from 16 would convert two
    // at 7 or three at 15 or 23, and would win even the tie because 16 is scanned later.
    const std::set<int> legal16 = {0, 8, 9, 17, 18, 24, 25, 32};
    const std::set<int> legal3 = {1, 2, 4, 5, 10, 11, 12, 19};
    const int source = SelectedSquare(*board);
    ASSERT_TRUE(source == 16 || source == 3) << source;
    EXPECT_TRUE((source == 16 ? legal16 : legal3).count(board->pendingTarget))
        << board->pendingTarget;
  }
}

// Nothing converts: the mask is the last legal target, 40 = 32 + 8, so the random start is 0, 8,
// 32 or 40, and the first piece at or after it with a step makes its first step.
TEST_F(ComputerTest, FallbackStartsAtARandomSquareMaskedByTheTarget) {
  const Lines picture{".O......", "..O.....", "........", "........",
                      "O#......", "........", "........", "#.....#P"};
  std::set<int> starts;
  for (uint32_t seed = 0; seed < 64; ++seed) {
    CReferenceRandom random{seed};
    const int r = random.Next() & 40;
    starts.insert(r);
    auto board = Choose(picture, seed);
    struct Expected {
      int source;
      int target;
    };
    // From 0 the first piece is 1, whose first free step is down and left to 8. From 8 it is 10,
    // stepping to 3, and from 32 it is 32 itself, stepping to 25. No piece lies at or after 40, so
    // the last legal move of the scan, 32 to 40, stands.
    const Expected expected = r == 0    ? Expected{1, 8}
                              : r == 8  ? Expected{10, 3}
                              : r == 32 ? Expected{32, 25}
                                        : Expected{32, 40};
    EXPECT_EQ(SelectedSquare(*board), expected.source) << "start " << r;
    EXPECT_EQ(board->pendingTarget, expected.target) << "start " << r;
    EXPECT_EQ(RandomState(), random.state) << "exactly one draw";
  }
  // Proves that the 64 seeds reached every row of the table above.
  EXPECT_EQ(starts, (std::set<int>{0, 8, 32, 40}));
}

TEST_F(ComputerTest, WithoutAnyMoveTheGameIsOver) {
  // Posts at 1, 8 and 9 fill all neighbours of the corner, and they also block the jumps to 2 and
  // 16, whose middle squares are 1 and 8.
  auto& live = Live(BoardFromPicture({"O#......", "##......", "........", "........", "........",
                                      "........", "........", ".......P"},
                                     SIDE_OPPONENT));
  PlayComputerMove();
  EXPECT_TRUE(live.gameOver);
  EXPECT_EQ(SelectedSquare(live), -1);
  EXPECT_EQ(g_history->Count(), 0);
  EXPECT_TRUE(shell.effects.empty()) << "no score card, sound or repaint";
}

// The game's scan against the plain one on many boards of every density and several sizes,
// including the random draw of the fallback.
TEST_F(ComputerTest, ChoiceMatchesThePlainScanOnRandomBoards) {
  std::mt19937 generator(20261218);
  for (int round = 0; round < 3000; ++round) {
    const int n = std::array{8, 10, 16, 32}[round % 4];
    SetRandomSeed(round);
    CBoard board(n);
    std::uniform_int_distribution<int> code(0, 9);
    // Density sets how many codes give a filled square. At 0 and 1 no opponent piece appears, and
    // at 9 no square is empty, so these rounds cover the case without a move.
    const int density = round % 10;
    for (int i = 0; i < n * n; ++i) {
      const int c = code(generator);
      board.cells[i] = c > density  ? CELL_EMPTY
                       : c % 3 == 0 ? CELL_POST
                       : c % 3 == 1 ? CELL_PLAYER
                                    : CELL_OPPONENT;
    }
    board.pendingTarget = -1;
    board.gameOver = false;
    const uint32_t seed = generator();
    CReferenceRandom random{seed};
    // Must come before ComputerMove, which changes the board the chooser reads.
    const ReferenceChooser::Choice expected = ReferenceChooser(board).Choose(random);
    SetRandomSeed(seed);
    board.ComputerMove(true);
    ASSERT_EQ(board.gameOver, expected.target == -1) << "round " << round;
    if (!board.gameOver) {
      ASSERT_EQ(SelectedSquare(board), expected.source) << "round " << round;
      ASSERT_EQ(board.pendingTarget, expected.target) << "round " << round;
    }
    // Checked after a finished game too, since the plain scan draws once even when no move exists.
    ASSERT_EQ(RandomState(), random.state) << "round " << round;
  }
}

TEST_F(ComputerTest, MovesInTwoStepsEachRecorded) {
  auto& live = Live(BoardFromPicture({"........", ".PPP....", "........", "..O.....", "........",
                                      "........", "........", ".......P"},
                                     SIDE_OPPONENT));
  PlayComputerMove();
  EXPECT_EQ(live.cells[26], CELL_OPPONENT_SELECTED);
  EXPECT_EQ(live.cells[18], CELL_AVAILABLE);
  EXPECT_EQ(live.pendingTarget, 18);
  EXPECT_EQ(live.sideToMove, SIDE_OPPONENT);
  const Lines first = shell.Take();
  ASSERT_GE(first.size(), 2u);
  EXPECT_EQ(first[first.size() - 2], "wave Selected.Wav");
  EXPECT_EQ(first.back(), "history 2");

  PlayComputerMove();
  EXPECT_EQ(PictureOf(live), (Lines{"........", ".OOO....", "..O.....", "..O.....", "........",
                                    "........", "........", ".......P"}));
  EXPECT_EQ(live.pendingTarget, -1);
  EXPECT_EQ(live.sideToMove, SIDE_PLAYER);
  // A step keeps its source: 26, the new piece on 18 and the three converted ones make five.
  EXPECT_EQ(live.opponentCount, 5);
  EXPECT_EQ(live.playerCount, 1);
  const Lines second = shell.Take();
  EXPECT_EQ(Lines(second.begin(), second.begin() + 3), (Lines{"add 18", "invalidate", "update"}))
      << "the target shows in its eventual look first";
  EXPECT_EQ(std::count(second.begin(), second.end(), "wave Move.Wav wait"), 4);
  EXPECT_EQ(Lines(second.end() - 2, second.end()), (Lines{"status", "history 2"}));
  EXPECT_EQ(g_history->Count(), 2);
  EXPECT_TRUE(live.IsConsistent());
}

TEST_F(ComputerTest, AComputerMoveThatEndsTheGameIsScoredAndNeverSent) {
  shell.connected = true;
  auto& live = Live(BoardFromPicture({"........", "........", "........", "...P....", "........",
                                      "..O.....", "........", "........"},
                                     SIDE_OPPONENT));
  // The first call chooses 42 to 34 and the second plays it, converting 27. That leaves three
  // opponent pieces against none, in line with the 3 points below.
  PlayComputerMove();
  PlayComputerMove();
  EXPECT_TRUE(live.gameOver);
  EXPECT_EQ(live.playerCount, 0);
  EXPECT_EQ(Lines(shell.effects.end() - 2, shell.effects.end()),
            (Lines{"history 2 Opponent Wins Game", "scorecard Opponent Wins Game"}));
  EXPECT_TRUE(shell.Lines("send").empty());
  EXPECT_EQ(g_settings->opponentGames, 1);
  EXPECT_EQ(g_settings->opponentPoints, 3);
}

TEST_F(ComputerTest, OneMoveOfEachSideAddsFourEntries) {
  const CBoard& live = PlayOneMoveOfEachSide();
  // The computer's move accounts for two entries, its choice and its placing, which leaves two for
  // the player's.
  EXPECT_EQ(g_history->Count(), 4);
  EXPECT_EQ(live.sideToMove, SIDE_PLAYER);
}

}  // namespace
