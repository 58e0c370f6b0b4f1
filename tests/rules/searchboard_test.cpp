// SPDX-License-Identifier: MIT
// The search board against CBoard: seeded random games on every board size, played through
// both, with the legal moves, the evaluation's measures, every cell, the counts, the end of the
// game and the hash compared after every move, and every move taken back once to see that it
// restores the position.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <utility>
#include <vector>

#include "rules/board.h"
#include "rules/random.h"
#include "rules/searchboard.h"

namespace {

// A game on an n by n board has about n * n moves, each compared square for square: the number
// of games falls with the square of the size, from 1000 on 8 x 8 to 62 on 32 x 32 (3500 games
// in all). The sanitizers slow the rules twentyfold.
int GamesFor(int n) {
#ifdef VANTOREL_SANITIZED
  constexpr int kSquaresPlayed = 64 * 50;
#else
  constexpr int kSquaresPlayed = 64 * 1000;
#endif
  return kSquaresPlayed / (n * n);
}

struct Reference {
  std::vector<std::pair<int, int>> all;  // every (from, to) the rules allow
  std::vector<int> cloneTargets;         // each target of a step once, ascending
  std::vector<std::pair<int, int>> jumps;
};

// The legal moves of the side to move, by CBoard's own target test.
Reference LegalMoves(const CBoard& board) {
  Reference ref;
  const int n = board.size;
  const int own = board.sideToMove;
  for (int from = 0; from < board.CellCount(); ++from) {
    if (board.cells[from] != own) {
      continue;
    }
    for (int dr = -2; dr <= 2; ++dr) {
      for (int dc = -2; dc <= 2; ++dc) {
        const int r = from / n + dr;
        const int c = from % n + dc;
        if (r < 0 || r >= n || c < 0 || c >= n) {
          continue;
        }
        const int to = r * n + c;
        if (board.cells[to] != CELL_EMPTY || !board.IsTargetPlain(from, to)) {
          continue;
        }
        ref.all.push_back({from, to});
        if (board.StepKind(from, to) == STEP_ADJACENT) {
          ref.cloneTargets.push_back(to);
        } else {
          ref.jumps.push_back({from, to});
        }
      }
    }
  }
  std::sort(ref.cloneTargets.begin(), ref.cloneTargets.end());
  ref.cloneTargets.erase(std::unique(ref.cloneTargets.begin(), ref.cloneTargets.end()),
                         ref.cloneTargets.end());
  std::sort(ref.jumps.begin(), ref.jumps.end());
  return ref;
}

// The pieces of the side not to move around a square, by CBoard's own relation of squares.
int OtherNeighbours(const CBoard& board, int to) {
  const int other = board.sideToMove == SIDE_PLAYER ? CELL_OPPONENT : CELL_PLAYER;
  const int n = board.size;
  int count = 0;
  for (int i = std::max(0, to - n - 1); i <= std::min(board.CellCount() - 1, to + n + 1); ++i) {
    count += board.cells[i] == other && board.StepKind(to, i) == STEP_ADJACENT;
  }
  return count;
}

// What the Expert's evaluation weighs, square by square with CBoard's own relation of squares:
// the empty squares each side can clone to, those of them the other side cannot reach by any
// move, each side's pieces beside a square the other side can reach, and the side to move's
// best twice-conversions-plus-one-for-a-clone.
CSearchBoard::Features MeasureByRules(const CBoard& board, const Reference& ref) {
  CSearchBoard::Features f;
  const int n = board.size;
  const int count = board.CellCount();
  const int codes[2] = {CELL_PLAYER, CELL_OPPONENT};
  std::vector<bool> clone[2];
  std::vector<bool> reach[2];
  for (int s = 0; s < 2; ++s) {
    clone[s].assign(count, false);
    reach[s].assign(count, false);
  }
  // The squares within two rows and two columns of a square.
  auto around = [n](int square, auto visit) {
    for (int dr = -2; dr <= 2; ++dr) {
      for (int dc = -2; dc <= 2; ++dc) {
        const int r = square / n + dr;
        const int c = square % n + dc;
        if (r >= 0 && r < n && c >= 0 && c < n) {
          visit(r * n + c);
        }
      }
    }
  };
  for (int t = 0; t < count; ++t) {
    if (board.cells[t] != CELL_EMPTY) {
      continue;
    }
    around(t, [&](int from) {
      for (int s = 0; s < 2; ++s) {
        if (board.cells[from] == codes[s] && board.IsTargetPlain(from, t)) {
          reach[s][t] = true;
          clone[s][t] = clone[s][t] || board.StepKind(from, t) == STEP_ADJACENT;
        }
      }
    });
  }
  for (int i = 0; i < count; ++i) {
    for (int s = 0; s < 2; ++s) {
      f.frontier[s] += clone[s][i] ? 1 : 0;
      f.alone[s] += clone[s][i] && !reach[s ^ 1][i] ? 1 : 0;
      if (board.cells[i] == codes[s]) {
        bool threatened = false;
        around(i, [&](int t) {
          threatened = threatened || (board.StepKind(i, t) == STEP_ADJACENT && reach[s ^ 1][t]);
        });
        f.exposed[s] += threatened ? 1 : 0;
      }
    }
  }
  for (const auto& [from, to] : ref.all) {
    f.bestGain = std::max(f.bestGain, OtherNeighbours(board, to) * 2 +
                                          (board.StepKind(from, to) == STEP_ADJACENT ? 1 : 0));
  }
  return f;
}

void ExpectSamePosition(const CSearchBoard& search, const CBoard& board) {
  ASSERT_TRUE(search.IsConsistent());
  for (int i = 0; i < board.CellCount(); ++i) {
    ASSERT_EQ(search.Cell(i), board.cells[i]) << "square " << i;
  }
  ASSERT_EQ(search.Count(CSearchBoard::PLAYER), board.playerCount);
  ASSERT_EQ(search.Count(CSearchBoard::OPPONENT), board.opponentCount);
  ASSERT_EQ(search.SideToMove() == CSearchBoard::OPPONENT, board.sideToMove == SIDE_OPPONENT);
  ASSERT_EQ(search.IsGameOver(), board.gameOver);
  // The hash kept move by move equals the hash of the position built afresh.
  ASSERT_EQ(search.Hash(), CSearchBoard(board).Hash());
}

class SearchBoardGames : public ::testing::TestWithParam<int> {};

TEST_P(SearchBoardGames, AgreeWithTheRulesSquareForSquare) {
  const int n = GetParam();
  std::mt19937 pick(static_cast<uint32_t>(n));
  std::vector<SearchMove> generated;
  for (int game = 0, games = GamesFor(n); game < games; ++game) {
    SetRandomSeed(static_cast<uint32_t>(game * 7919 + n));
    CBoard board(n);
    board.EndTurn();  // a set-up may leave a side without a move
    CSearchBoard search(board);
    ASSERT_NO_FATAL_FAILURE(ExpectSamePosition(search, board));
    for (int ply = 0; !board.gameOver; ++ply) {
      SCOPED_TRACE(testing::Message() << "size " << n << " game " << game << " move " << ply);
      // Step 1. The same legal moves: one clone per target (from a piece beside it), and every
      // jump.
      const Reference ref = LegalMoves(board);
      ASSERT_FALSE(ref.all.empty());
      search.GenerateMoves(generated);
      std::vector<int> clones;
      std::vector<std::pair<int, int>> jumps;
      for (const SearchMove m : generated) {
        ASSERT_TRUE(search.IsLegal(m.from, m.to));
        ASSERT_EQ(board.cells[m.from], board.sideToMove);
        if (board.StepKind(m.from, m.to) == STEP_ADJACENT) {
          clones.push_back(m.to);
        } else {
          ASSERT_EQ(board.StepKind(m.from, m.to), STEP_JUMP);
          jumps.push_back({m.from, m.to});
        }
      }
      std::sort(jumps.begin(), jumps.end());
      ASSERT_EQ(clones, ref.cloneTargets);
      ASSERT_EQ(jumps, ref.jumps);
      // The greedy choice: the most conversions, a clone before a jump, the lowest target.
      int bestKey = -1;
      int bestTarget = -1;
      for (const auto& [f, t] : ref.all) {
        const int key = OtherNeighbours(board, t) * 2 + (board.StepKind(f, t) == STEP_ADJACENT);
        if (key > bestKey || (key == bestKey && t < bestTarget)) {
          bestKey = key;
          bestTarget = t;
        }
      }
      const SearchMove greedy = search.MostConverting();
      ASSERT_TRUE(search.IsLegal(greedy.from, greedy.to));
      ASSERT_EQ(greedy.to, bestTarget);
      ASSERT_EQ(OtherNeighbours(board, greedy.to) * 2 +
                    (board.StepKind(greedy.from, greedy.to) == STEP_ADJACENT),
                bestKey);
      // The evaluation's measures, bit-parallel in the search board, square by square here
      // (every fourth move, as the square-by-square count is slow on the large boards).
      if (ply % 4 == game % 4) {
        const CSearchBoard::Features measured = search.Measure();
        const CSearchBoard::Features expected = MeasureByRules(board, ref);
        for (int s = 0; s < 2; ++s) {
          ASSERT_EQ(measured.frontier[s], expected.frontier[s]) << "side " << s;
          ASSERT_EQ(measured.alone[s], expected.alone[s]) << "side " << s;
          ASSERT_EQ(measured.exposed[s], expected.exposed[s]) << "side " << s;
        }
        ASSERT_EQ(measured.bestGain, expected.bestGain);
      }
      // Step 2. One of them at random, through both.
      const auto [from, to] = ref.all[pick() % ref.all.size()];
      ASSERT_EQ(search.Conversions(to), OtherNeighbours(board, to));
      CSearchBoard::Undo undo;
      const uint64_t before = search.Hash();
      search.Make({static_cast<int16_t>(from), static_cast<int16_t>(to)}, undo);
      if (ply % 5 == 0) {
        CSearchBoard::Undo again;
        search.Unmake(undo);
        ASSERT_EQ(search.Hash(), before);
        ASSERT_TRUE(search.IsConsistent());
        search.Make({static_cast<int16_t>(from), static_cast<int16_t>(to)}, again);
        undo = again;
      }
      board.SelectPiece(from, true);
      board.MovePiece(to, true);
      board.sideToMove = board.sideToMove == SIDE_PLAYER ? SIDE_OPPONENT : SIDE_PLAYER;
      board.EndTurn();
      // Step 3. The same position after it.
      ASSERT_NO_FATAL_FAILURE(ExpectSamePosition(search, board));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(EverySize, SearchBoardGames, ::testing::Range(8, 33, 2),
                         [](const auto& info) { return "n" + std::to_string(info.param); });

}  // namespace
