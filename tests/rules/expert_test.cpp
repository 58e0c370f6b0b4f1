// SPDX-License-Identifier: MIT
// The Expert: it always takes a move that wins at once when there is one, never picks an
// illegal move, says so when the side to move has none, and hands its answer over from its
// worker thread only for the position it was asked about.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "rules/board.h"
#include "rules/expert.h"
#include "rules/random.h"
#include "rules/searchboard.h"
#include "support/core_fixture.h"

namespace {

// Plays a move on a copy of the board with the rules and tells whether it ends the game with
// the mover ahead.
bool WinsAtOnce(const CBoard& board, int from, int to) {
  CBoard copy(board);
  const int mover = copy.sideToMove;
  copy.SelectPiece(from, true);
  copy.MovePiece(to, true);
  copy.sideToMove = mover == SIDE_PLAYER ? SIDE_OPPONENT : SIDE_PLAYER;
  copy.EndTurn();
  const int own = mover == SIDE_PLAYER ? copy.playerCount : copy.opponentCount;
  const int other = mover == SIDE_PLAYER ? copy.opponentCount : copy.playerCount;
  return copy.gameOver && own > other;
}

bool IsLegalForRules(const CBoard& board, int from, int to) {
  return from >= 0 && from < board.CellCount() && to >= 0 && to < board.CellCount() &&
         board.cells[from] == board.sideToMove && board.cells[to] == CELL_EMPTY &&
         board.IsTargetPlain(from, to);
}

TEST(ExpertTest, TakesAMoveThatWinsAtOnce) {
  struct Case {
    const char* name;
    std::vector<std::string> rows;
    int side;
  };
  const Case cases[] = {
      // Converting the other side's last pieces ends the game.
      {"the last pieces",
       {"........", "........", "........", "........", "...OO...", "...O....", ".....P..",
        "P......."},
       SIDE_PLAYER},
      // The same for the computer's side, reached only by a jump: a clone converts one.
      {"the last pieces by a jump",
       {".....PP.", "......P.", "........", ".....O..", "........", "........", "........",
        "........"},
       SIDE_OPPONENT},
      // Two squares are left: filling the one beside the other side's pieces leaves it no move
      // while the mover is ahead; the other square lets the game go on.
      {"the last free squares",
       {"PPPPPPP.", "PPPPPPPP", "PPPPPPPP", "PPPPPPPP", "PPP.PPPP", "OOOOOOOO", "OOOOOOOO",
        "OOOOOOOO"},
       SIDE_PLAYER},
      // A jump into the only way out of a pocket converts three and walls in the other two;
      // the clone beside the pocket converts one and leaves the way out open.
      {"walling in the rest",
       {"OO#.....", "OO#.....", "O.#.....", "#.##....", ".P......", "........", "........",
        "........"},
       SIDE_PLAYER},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto board = BoardFromPicture(c.rows, c.side);
    // The position is as its case says: some move wins at once and some other move does not.
    int winning = 0;
    int other = 0;
    for (int from = 0; from < board->CellCount(); ++from) {
      for (int to = 0; to < board->CellCount(); ++to) {
        if (IsLegalForRules(*board, from, to)) {
          (WinsAtOnce(*board, from, to) ? winning : other) += 1;
        }
      }
    }
    ASSERT_GT(winning, 0);
    ASSERT_GT(other, 0);
    const ExpertChoice choice = ChooseExpertMove(CSearchBoard(*board), 100);
    ASSERT_TRUE(IsLegalForRules(*board, choice.move.from, choice.move.to));
    EXPECT_TRUE(WinsAtOnce(*board, choice.move.from, choice.move.to))
        << choice.move.from << " -> " << choice.move.to;
  }
}

TEST(ExpertTest, PicksLegalMovesThroughoutSeededGames) {
  std::mt19937 pick(5);
  for (int n : {8, 12, 20, 32}) {
    SetRandomSeed(static_cast<uint32_t>(n));
    CBoard board(n);
    board.EndTurn();
    // Random moves, with the Expert asked in between for whichever side is to move.
    for (int ply = 0; !board.gameOver && ply < 400; ++ply) {
      std::vector<std::pair<int, int>> legal;
      for (int from = 0; from < board.CellCount(); ++from) {
        if (board.cells[from] != board.sideToMove) {
          continue;
        }
        for (int to = std::max(0, from - 2 * n - 2);
             to < std::min(board.CellCount(), from + 2 * n + 3); ++to) {
          if (IsLegalForRules(board, from, to)) {
            legal.push_back({from, to});
          }
        }
      }
      ASSERT_FALSE(legal.empty());
      auto [from, to] = legal[pick() % legal.size()];
      if (ply % 25 == 0) {
        SCOPED_TRACE(testing::Message() << "size " << n << " move " << ply);
        const ExpertChoice choice = ChooseExpertMove(CSearchBoard(board), 5);
        ASSERT_TRUE(IsLegalForRules(board, choice.move.from, choice.move.to));
        from = choice.move.from;
        to = choice.move.to;
      }
      board.SelectPiece(from, true);
      board.MovePiece(to, true);
      board.sideToMove = board.sideToMove == SIDE_PLAYER ? SIDE_OPPONENT : SIDE_PLAYER;
      board.EndTurn();
    }
  }
}

TEST(ExpertTest, SaysSoWhenTheSideToMoveHasNoMove) {
  const struct {
    const char* name;
    std::vector<std::string> rows;
  } cases[] = {
      {"no pieces",
       {"P.......", "........", "........", "........", "........", "........", "........",
        "......#."}},
      {"walled in",
       {"O#......", "##......", "........", "....P...", "........", "........", "........",
        "........"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto board = BoardFromPicture(c.rows, SIDE_OPPONENT);
    const ExpertChoice choice = ChooseExpertMove(CSearchBoard(*board), 20);
    EXPECT_EQ(choice.move.from, -1);
    EXPECT_EQ(choice.move.to, -1);
  }
}

// Mutual waiting: each side has a pocket to enter (whoever enters first has its piece turned by
// the other's answer) and a corridor where one piece can jump back and forth for ever, and
// nothing else. Shuffling in the corridors is the obvious draw for a search that knows no
// history.
const std::vector<std::string> kWaiting8{"P..#####", "########", "#P##O##P", "##..#..#",
                                         "#P##O##P", "########", "######OO", "O..#####"};
const std::vector<std::string> kWaiting12{
    "P..#########", "############", "#P##O#######", "##..########", "#P##O#######", "############",
    "#P##O#######", "##..########", "#P##O#######", "############", "O..#########", "############"};

struct ShuffleRun {
  int plies = 0;
  bool over = false;
  int mostComings = 0;
};

// The Expert against itself from a position, for at most `cap` plies, with or without the
// game's history.
ShuffleRun PlayItself(const CSearchBoard& start, ExpertRequest request, bool history, int cap) {
  CSearchBoard board(start);
  std::vector<uint64_t> hashes{board.Hash()};
  std::map<uint64_t, int> comings{{board.Hash(), 1}};
  ShuffleRun run;
  for (; run.plies < cap && !board.IsGameOver(); ++run.plies) {
    request.history = history ? hashes : std::vector<uint64_t>{};
    const ExpertChoice choice = ChooseExpertMove(board, request);
    EXPECT_TRUE(board.IsLegal(choice.move.from, choice.move.to));
    CSearchBoard::Undo undo;
    board.Make(choice.move, undo);
    hashes.push_back(board.Hash());
    run.mostComings = std::max(run.mostComings, ++comings[board.Hash()]);
  }
  run.over = board.IsGameOver();
  return run;
}

TEST(ExpertTest, EndsAShuffleThatIsTheObviousDrawWithinAHundredPlies) {
  constexpr int kBound = 100;
  const struct {
    const char* name;
    const std::vector<std::string>& rows;
    int side;
  } cases[] = {
      {"8 x 8, the player first", kWaiting8, SIDE_PLAYER},
      {"8 x 8, the opponent first", kWaiting8, SIDE_OPPONENT},
      {"12 x 12", kWaiting12, SIDE_PLAYER},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const CSearchBoard start(*BoardFromPicture(c.rows, c.side));
    ExpertRequest deep;
    deep.maxMs = EXPERT_ANALYSIS_MAX_MS;
    deep.budgetMs = 2000;  // far more than depth 7 takes here
    deep.maxDepth = 7;
    // Without the history the search shuffles: positions come again and again.
    const ShuffleRun blind = PlayItself(start, deep, false, kBound);
    EXPECT_FALSE(blind.over);
    EXPECT_GE(blind.mostComings, 10);
    // With it, the game ends, at a fixed depth and on the clock.
    ExpertRequest timed;
    timed.budgetMs = 50;
    for (const ExpertRequest& request : {deep, timed}) {
      SCOPED_TRACE(request.maxDepth > 0 ? "depth 7" : "50 ms");
      const ShuffleRun seeing = PlayItself(start, request, true, kBound);
      EXPECT_TRUE(seeing.over) << seeing.plies;
      EXPECT_LE(seeing.mostComings, EXPERT_GIVE_UP_COMINGS + 1);
    }
  }
}

TEST(ExpertTest, ThinkerAnswersOnlyForThePositionItWasGiven) {
  SetRandomSeed(3);
  CBoard board(12);
  const CSearchBoard position(board);
  CSearchBoard other(board);
  other.SetSideToMove(CSearchBoard::OPPONENT);
  ASSERT_NE(position.Hash(), other.Hash());
  CExpertThinker thinker;
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    thinker.Start(position, 30);
    while (thinker.IsThinking()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // The answer for another position is dropped; it is not there to take afterwards either.
    if (round == 1) {
      EXPECT_FALSE(thinker.Take(other.Hash()).has_value());
      EXPECT_FALSE(thinker.Take(position.Hash()).has_value());
      continue;
    }
    const std::optional<ExpertChoice> answer = thinker.Take(position.Hash());
    ASSERT_TRUE(answer.has_value());
    EXPECT_TRUE(IsLegalForRules(board, answer->move.from, answer->move.to));
    EXPECT_FALSE(thinker.Take(position.Hash()).has_value());  // taken once
  }
  // A search abandoned before its end leaves nothing to take.
  thinker.Start(position, EXPERT_MAX_MS);
  thinker.Cancel();
  EXPECT_FALSE(thinker.IsThinking());
  EXPECT_FALSE(thinker.Take(position.Hash()).has_value());
}

}  // namespace
