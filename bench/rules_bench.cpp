// SPDX-License-Identifier: MIT
// Speed of the rules: the computer's choice step, the end of turn and whole computer-against-
// computer games, each next to two reference loops on the same board, both with a table of
// offsets on a board padded with posts:
// - BM_Reference: for every opponent piece and each of its twelve candidate squares, count the
//   player's pieces among the candidate's eight neighbours, occupied candidates included;
// - BM_ReferenceEmptyOnly: the same, but a candidate that is not empty is passed over before
//   its neighbours are counted. An occupied square can never be a move, so no chooser needs to
//   count around it: this is the closer bound on the work a correct chooser does.
// The ratios to both are printed at the end of the run.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/medianreporter.h"
#include "records/history.h"
#include "rules/board.h"
#include "rules/random.h"
#include "rules/searchboard.h"
#include "session/globals.h"
#include "support/selfplay.h"

namespace {

// A board in the middle of a seeded game: about a third of the way to its end.
struct MidGame {
  std::unique_ptr<CCoreObjects> core;
  std::unique_ptr<CBoard> board;
};

const CBoard& MidGameBoard(int n) {
  static std::map<int, MidGame> boards;
  MidGame& mid = boards[n];
  if (!mid.board) {
    mid.core = std::make_unique<CCoreObjects>("");
    mid.board = std::make_unique<CBoard>(n);
    const int total = static_cast<int>(PlaySelfGame(7, n).moves.size());
    g_history->Clear();
    PlaySelfGame(7, n, total / 3, mid.board.get());
    g_history->Clear();
  }
  return *mid.board;
}

// The reference: the board with a border of two posts, so that the offsets never leave it.
struct PaddedBoard {
  int stride;
  std::vector<int> cells;
  std::vector<int> opponents;  // interior squares, scanned like the board
  int jumps[4];
  int steps[8];
};

PaddedBoard Pad(const CBoard& board) {
  const int n = board.size;
  PaddedBoard p;
  p.stride = n + 4;
  p.cells.assign(p.stride * p.stride, CELL_POST);
  for (int r = 0; r < n; ++r) {
    for (int c = 0; c < n; ++c) {
      p.cells[(r + 2) * p.stride + c + 2] = board.cells[r * n + c];
    }
  }
  const int s = p.stride;
  const int jumps[4] = {-2 * s, -2, 2 * s, 2};
  const int steps[8] = {-s + 1, -s - 1, -s, s + 1, s - 1, s, -1, 1};
  std::copy(std::begin(jumps), std::end(jumps), p.jumps);
  std::copy(std::begin(steps), std::end(steps), p.steps);
  return p;
}

template <bool kEmptyOnly>
int ReferenceScan(const PaddedBoard& p) {
  const int* cells = p.cells.data();
  int total = 0;
  const int n = p.stride - 4;
  for (int r = 0; r < n; ++r) {
    for (int c = 0; c < n; ++c) {
      const int i = (r + 2) * p.stride + c + 2;
      if (cells[i] != CELL_OPPONENT) {
        continue;
      }
      for (int pass = 0; pass < 2; ++pass) {
        const int* offsets = pass == 0 ? p.jumps : p.steps;
        const int count = pass == 0 ? 4 : 8;
        for (int k = 0; k < count; ++k) {
          const int t = i + offsets[k];
          if (kEmptyOnly && cells[t] != CELL_EMPTY) {
            continue;
          }
          int neighbours = 0;
          for (int d : p.steps) {
            neighbours += cells[t + d] == CELL_PLAYER;
          }
          total += neighbours;
        }
      }
    }
  }
  return total;
}

void BM_Reference(benchmark::State& state) {
  const PaddedBoard padded = Pad(MidGameBoard(static_cast<int>(state.range(0))));
  for (auto _ : state) {
    benchmark::DoNotOptimize(ReferenceScan<false>(padded));
  }
}

void BM_ReferenceEmptyOnly(benchmark::State& state) {
  const PaddedBoard padded = Pad(MidGameBoard(static_cast<int>(state.range(0))));
  for (auto _ : state) {
    benchmark::DoNotOptimize(ReferenceScan<true>(padded));
  }
}

// The choice step as the end of turn runs it, on a scratch board whose cells are restored from
// the mid-game board before each step (a 4 KB copy, about 1% of the step).
void BM_ChoiceStep(benchmark::State& state) {
  const CBoard& mid = MidGameBoard(static_cast<int>(state.range(0)));
  CBoard scratch(mid);
  for (auto _ : state) {
    std::copy(mid.cells, mid.cells + mid.CellCount(), scratch.cells);
    scratch.pendingTarget = -1;
    scratch.gameOver = false;
    scratch.ComputerMove(true);
    benchmark::DoNotOptimize(scratch.pendingTarget);
  }
}

void BM_EndTurn(benchmark::State& state) {
  CBoard board(MidGameBoard(static_cast<int>(state.range(0))));
  for (auto _ : state) {
    board.gameOver = false;
    board.EndTurn();
    benchmark::DoNotOptimize(board.gameOver);
  }
}

void BM_WholeGame(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  CCoreObjects core("");
  size_t moves = 0;
  for (auto _ : state) {
    g_history->Clear();
    moves = PlaySelfGame(11, n).moves.size();
  }
  state.counters["moves"] = static_cast<double>(moves);
}

// The search board on the same mid-game position: generating the moves of the side to move, a
// make and unmake of every one of them, and the choice step of the greedy rule on it (the move
// converting the most, from neighbour counts taken 32 squares at a time).
void BM_SearchGenerate(benchmark::State& state) {
  CBoard mid(MidGameBoard(static_cast<int>(state.range(0))));
  mid.sideToMove = SIDE_OPPONENT;
  const CSearchBoard board(mid);
  std::vector<SearchMove> moves;
  for (auto _ : state) {
    board.GenerateMoves(moves);
    benchmark::DoNotOptimize(moves.data());
  }
  state.counters["moves"] = static_cast<double>(moves.size());
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(moves.size()));
}

void BM_SearchMakeUnmake(benchmark::State& state) {
  CBoard mid(MidGameBoard(static_cast<int>(state.range(0))));
  mid.sideToMove = SIDE_OPPONENT;
  CSearchBoard board(mid);
  std::vector<SearchMove> moves;
  board.GenerateMoves(moves);
  for (auto _ : state) {
    for (const SearchMove m : moves) {
      CSearchBoard::Undo undo;
      board.Make(m, undo);
      benchmark::DoNotOptimize(board.Hash());
      board.Unmake(undo);
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(moves.size()));
}

void BM_SearchChoice(benchmark::State& state) {
  CBoard mid(MidGameBoard(static_cast<int>(state.range(0))));
  mid.sideToMove = SIDE_OPPONENT;
  const CSearchBoard board(mid);
  for (auto _ : state) {
    benchmark::DoNotOptimize(board.MostConverting());
  }
}

BENCHMARK(BM_Reference)->Arg(8)->Arg(32);
BENCHMARK(BM_ReferenceEmptyOnly)->Arg(8)->Arg(32);
BENCHMARK(BM_ChoiceStep)->Arg(8)->Arg(32);
BENCHMARK(BM_EndTurn)->Arg(8)->Arg(32);
BENCHMARK(BM_WholeGame)->Arg(8)->Arg(32)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchGenerate)->Arg(8)->Arg(32);
BENCHMARK(BM_SearchMakeUnmake)->Arg(8)->Arg(32);
BENCHMARK(BM_SearchChoice)->Arg(8)->Arg(32);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  CMedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  auto ratio = [&](const std::string& what, const std::string& reference, const char* target) {
    double a = 0;
    double b = 0;
    if (reporter.Find(what, a) && reporter.Find(reference, b) && b > 0) {
      std::printf("ratio %-22s / %-25s = %7.2f%s\n", what.c_str(), reference.c_str(), a / b,
                  target);
    }
  };
  ratio("BM_ChoiceStep/32", "BM_Reference/32", "   (target: at most 2)");
  ratio("BM_ChoiceStep/32", "BM_ReferenceEmptyOnly/32", "");
  ratio("BM_ChoiceStep/8", "BM_Reference/8", "");
  ratio("BM_ChoiceStep/8", "BM_ReferenceEmptyOnly/8", "");
  ratio("BM_ReferenceEmptyOnly/32", "BM_Reference/32", "");
  ratio("BM_EndTurn/32", "BM_Reference/32", "");
  ratio("BM_EndTurn/8", "BM_Reference/8", "");
  ratio("BM_WholeGame/32", "BM_Reference/32", "");
  ratio("BM_WholeGame/8", "BM_Reference/8", "");
  ratio("BM_SearchChoice/32", "BM_Reference/32", "   (target: at most 0.05)");
  ratio("BM_SearchChoice/8", "BM_Reference/8", "");
  ratio("BM_SearchGenerate/32", "BM_Reference/32", "");
  benchmark::Shutdown();
  return 0;
}
