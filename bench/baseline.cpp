// SPDX-License-Identifier: MIT
#include "bench/baseline.h"

#include <algorithm>
#include <chrono>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Scores stay on one scale: a win is kWin less its ply, so with plies up to 64 it lies above
// kDecided (kWin - 1024), while piece and frontier scores stay far below it. kInfinity exceeds
// them all and can still be negated in an int.
constexpr int kInfinity = 1 << 30;
constexpr int kWin = 1 << 20;
constexpr int kDecided = kWin - 1024;
constexpr int kMaxPly = 64;

struct Entry {
  uint64_t key = 0;
  SearchMove move;
  int32_t score = 0;
  // Searches probe the table at depth 1 or more, so a fresh slot's -1 never supplies a score.
  int8_t depth = -1;
  int8_t bound = 0;  // 0 exact, 1 lower, 2 upper
};

// Run deepens the root search one ply at a time and Search does the rest by negamax, both making
// and unmaking moves on the one board. The table carries best moves from one depth to the next,
// and stopped unwinds the recursion once the deadline passes.
class CBaseline {
 public:
  CBaseline(const CSearchBoard& start, int budgetMs)
      : board(start),
        begin(Clock::now()),
        deadline(begin + std::chrono::milliseconds(budgetMs - std::min(20, budgetMs / 10))),
        table(size_t{1} << 18),
        lists(kMaxPly + 1) {}

  ExpertChoice Run() {
    ExpertChoice choice;
    std::vector<SearchMove> root;
    board.GenerateMoves(root);
    if (root.empty()) {
      return Done(choice);
    }
    Sort(root, SearchMove{});
    // Stands as the answer if time runs out before any root move is scored, or if it is the only
    // move.
    choice.move = root.front();
    for (int depth = 1; depth <= kMaxPly && root.size() > 1; ++depth) {
      int alpha = -kInfinity;
      int bestIndex = -1;
      for (size_t i = 0; i < root.size(); ++i) {
        CSearchBoard::Undo undo;
        board.Make(root[i], undo);
        const int score = -Search(depth - 1, -kInfinity, -alpha, 1);
        board.Unmake(undo);
        if (stopped) {
          break;
        }
        if (score > alpha) {
          alpha = score;
          bestIndex = static_cast<int>(i);
        }
      }
      // A cut-short depth still counts here: the previous best was searched first, so a later move
      // wins only by beating it.
      if (bestIndex >= 0) {
        // Brings the best move to the front and keeps the others in order: A B C D with best index
        // 2 becomes C A B D.
        std::rotate(root.begin(), root.begin() + bestIndex, root.begin() + bestIndex + 1);
        choice.move = root.front();
        choice.score = alpha;
      }
      if (stopped) {
        break;
      }
      choice.depth = depth;
      if (alpha > kDecided || alpha < -kDecided) {
        break;
      }
    }
    return Done(choice);
  }

 private:
  ExpertChoice Done(ExpertChoice& choice) const {
    choice.nodes = nodes;
    choice.elapsedMs = std::chrono::duration<double, std::milli>(Clock::now() - begin).count();
    return choice;
  }

  int Evaluate() const {
    const int s = board.SideToMove();
    const CSearchBoard::Features f = board.Measure();
    return 100 * (board.Count(s) - board.Count(s ^ 1)) + 10 * (f.frontier[s] - f.frontier[s ^ 1]);
  }

  void Sort(std::vector<SearchMove>& list, SearchMove first) const {
    std::stable_sort(list.begin(), list.end(), [&](SearchMove a, SearchMove b) {
      const int ka = a == first ? 100 : board.Conversions(a.to);
      const int kb = b == first ? 100 : board.Conversions(b.to);
      return ka > kb;
    });
  }

  int Search(int depth, int alpha, int beta, int ply) {
    if ((++nodes & 63) == 0 && Clock::now() >= deadline) {
      stopped = true;
    }
    if (stopped) {
      return 0;
    }
    if (board.IsGameOver()) {
      const int s = board.SideToMove();
      const int diff = board.Count(s) - board.Count(s ^ 1);
      return diff > 0 ? kWin - ply : diff < 0 ? -(kWin - ply) : 0;
    }
    if (depth <= 0 || ply >= kMaxPly) {
      return Evaluate();
    }
    // The reference outlives the recursion below because the table never grows, though deeper
    // nodes may overwrite the slot.
    Entry& entry = table[board.Hash() & (table.size() - 1)];
    SearchMove known;
    if (entry.key == board.Hash()) {
      known = entry.move;
      if (entry.depth >= depth && (entry.bound == 0 || (entry.bound == 1 && entry.score >= beta) ||
                                   (entry.bound == 2 && entry.score <= alpha))) {
        return entry.score;
      }
    }
    // One list per ply, so a child cannot overwrite the moves its parent is still looping over.
    std::vector<SearchMove>& list = lists[ply];
    board.GenerateMoves(list);
    Sort(list, known);
    const int originalAlpha = alpha;
    int best = -kInfinity;
    SearchMove bestMove = list.front();
    for (const SearchMove m : list) {
      CSearchBoard::Undo undo;
      board.Make(m, undo);
      const int score = -Search(depth - 1, -beta, -alpha, ply + 1);
      board.Unmake(undo);
      // Tested after Unmake, so the board is restored and the meaningless 0 is dropped.
      if (stopped) {
        return 0;
      }
      if (score > best) {
        best = score;
        bestMove = m;
        alpha = std::max(alpha, score);
        if (alpha >= beta) {
          break;
        }
      }
    }
    // Won scores are stored as they are: the depth-first table keeps them close enough.
    if (best < -kDecided || best > kDecided) {
      // Leaves the slot untouched: the score counts plies from this root.
      return best;
    }
    // With a window of 100 to 200, a best of 90 is an upper bound, 250 a lower one and 150 exact.
    entry = Entry{board.Hash(), bestMove, best, static_cast<int8_t>(depth),
                  static_cast<int8_t>(best <= originalAlpha ? 2
                                      : best >= beta        ? 1
                                                            : 0)};
    return best;
  }

  CSearchBoard board;
  Clock::time_point begin;
  Clock::time_point deadline;
  std::vector<Entry> table;
  std::vector<std::vector<SearchMove>> lists;
  int64_t nodes = 0;
  bool stopped = false;
};

}  // namespace

ExpertChoice ChooseBaselineMove(const CSearchBoard& board, int budgetMs) {
  return CBaseline(board, std::max(1, budgetMs)).Run();
}
