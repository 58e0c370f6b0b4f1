// SPDX-License-Identifier: MIT
#include "rules/expert.h"

#include <algorithm>
#include <chrono>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kInfinity = 1 << 30;
constexpr int kWin = 1 << 20;          // a won game, less the plies it takes
constexpr int kDecided = kWin - 1024;  // scores beyond this are won or lost games
constexpr int kMaxPly = 64;
constexpr int kTableBits = 18;          // 256 K entries of 16 bytes
constexpr int64_t kClockInterval = 64;  // nodes between looks at the clock

enum class EBound : uint8_t { EXACT, LOWER, UPPER };

struct TableEntry {
  uint64_t key = 0;
  SearchMove move;
  int32_t score = 0;
  int8_t depth = -1;
  EBound bound = EBound::EXACT;
};

// Won and lost scores are kept in the table as distances from the stored position.
int ToTable(int score, int ply) {
  return score > kDecided ? score + ply : score < -kDecided ? score - ply : score;
}
int FromTable(int score, int ply) {
  return score > kDecided ? score - ply : score < -kDecided ? score + ply : score;
}

class CSearch {
 public:
  CSearch(const CSearchBoard& start, int budgetMs, const std::atomic<bool>* cancel)
      : board(start),
        cancel(cancel),
        begin(Clock::now()),
        // A little before the budget: the last nodes, the way back out of the search and a
        // busy machine's scheduling take their time.
        deadline(begin + std::chrono::milliseconds(budgetMs - std::min(20, budgetMs / 10))),
        table(size_t{1} << kTableBits),
        moves(kMaxPly + 1) {}

  ExpertChoice Run() {
    ExpertChoice choice;
    std::vector<SearchMove> root;
    board.GenerateMoves(root);
    if (root.empty()) {
      return Finish(choice);
    }
    Order(root, SearchMove{}, 0);
    // The greedy move stands until a search has looked further.
    choice.move = board.MostConverting();
    if (root.size() == 1) {
      return Finish(choice);  // nothing to choose between
    }
    // Iterative deepening: each finished depth puts its best move first for the next one, and
    // the clock ends the search, not a depth.
    for (int depth = 1; depth <= kMaxPly; ++depth) {
      int alpha = -kInfinity;
      int bestIndex = -1;
      for (size_t i = 0; i < root.size(); ++i) {
        CSearchBoard::Undo undo;
        board.Make(root[i], undo);
        const int score = -Negamax(depth - 1, -kInfinity, -alpha, 1);
        board.Unmake(undo);
        if (stopped) {
          break;
        }
        if (score > alpha) {
          alpha = score;
          bestIndex = static_cast<int>(i);
        }
      }
      // An unfinished depth still counts for the moves it did search: the first of them is the
      // best of the depth before, so anything that beat it is better.
      if (bestIndex >= 0) {
        std::rotate(root.begin(), root.begin() + bestIndex, root.begin() + bestIndex + 1);
        choice.move = root.front();
        choice.score = alpha;
      }
      if (stopped) {
        break;
      }
      choice.depth = depth;
      if (alpha > kDecided || alpha < -kDecided) {
        break;  // the game's end is in sight: looking deeper changes nothing
      }
    }
    return Finish(choice);
  }

 private:
  ExpertChoice Finish(ExpertChoice& choice) const {
    choice.nodes = nodes;
    choice.elapsedMs = std::chrono::duration<double, std::milli>(Clock::now() - begin).count();
    return choice;
  }

  bool TimeUp() {
    if ((cancel && cancel->load(std::memory_order_relaxed)) || Clock::now() >= deadline) {
      stopped = true;
    }
    return stopped;
  }

  int Evaluate() const {
    const int s = board.SideToMove();
    return board.Count(s) - board.Count(s ^ 1);
  }

  // A finished game, for the side to move: won, lost or drawn by the pieces on the board.
  int Finished(int ply) const {
    const int diff = Evaluate();
    return diff > 0 ? kWin - ply : diff < 0 ? -(kWin - ply) : 0;
  }

  // The table's move first, then by conversions, a clone before a jump of the same worth; the
  // generation order decides the rest.
  void Order(std::vector<SearchMove>& list, SearchMove first, int ply) {
    auto& keys = orderKeys[std::min(ply, kMaxPly)];
    keys.clear();
    const int n = board.Size();
    for (size_t i = 0; i < list.size(); ++i) {
      const SearchMove m = list[i];
      int key;
      if (m == first) {
        key = kInfinity;
      } else {
        const int fr = m.from / n;
        const int tr = m.to / n;
        const int dr = tr - fr;
        const int dc = (m.to - tr * n) - (m.from - fr * n);
        const bool clone = dr >= -1 && dr <= 1 && dc >= -1 && dc <= 1;
        key = board.Conversions(m.to) * 2 + (clone ? 1 : 0);
      }
      keys.push_back({key, static_cast<int>(i)});
    }
    std::stable_sort(keys.begin(), keys.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    auto& sorted = scratch[std::min(ply, kMaxPly)];
    sorted.clear();
    for (const auto& k : keys) {
      sorted.push_back(list[k.second]);
    }
    list.swap(sorted);
  }

  int Negamax(int depth, int alpha, int beta, int ply) {
    if ((++nodes % kClockInterval) == 0 && TimeUp()) {
      return 0;
    }
    if (stopped) {
      return 0;
    }
    if (board.IsGameOver()) {
      return Finished(ply);
    }
    if (depth <= 0 || ply >= kMaxPly) {
      return Evaluate();
    }
    // Step 1. The table may already know this position well enough.
    TableEntry& entry = table[board.Hash() & (table.size() - 1)];
    SearchMove known;
    if (entry.key == board.Hash()) {
      known = entry.move;
      if (entry.depth >= depth) {
        const int score = FromTable(entry.score, ply);
        if (entry.bound == EBound::EXACT || (entry.bound == EBound::LOWER && score >= beta) ||
            (entry.bound == EBound::UPPER && score <= alpha)) {
          return score;
        }
      }
    }
    // Step 2. Every move, the promising ones first.
    std::vector<SearchMove>& list = moves[ply];
    board.GenerateMoves(list);
    Order(list, known, ply);
    const int originalAlpha = alpha;
    int best = -kInfinity;
    SearchMove bestMove = list.front();
    for (const SearchMove m : list) {
      CSearchBoard::Undo undo;
      board.Make(m, undo);
      const int score = -Negamax(depth - 1, -beta, -alpha, ply + 1);
      board.Unmake(undo);
      if (stopped) {
        return 0;
      }
      if (score > best) {
        best = score;
        bestMove = m;
        if (score > alpha) {
          alpha = score;
          if (alpha >= beta) {
            break;
          }
        }
      }
    }
    // Step 3. What was learnt goes into the table.
    entry.key = board.Hash();
    entry.move = bestMove;
    entry.score = ToTable(best, ply);
    entry.depth = static_cast<int8_t>(depth);
    entry.bound = best <= originalAlpha ? EBound::UPPER
                  : best >= beta        ? EBound::LOWER
                                        : EBound::EXACT;
    return best;
  }

  CSearchBoard board;
  const std::atomic<bool>* cancel;
  Clock::time_point begin;
  Clock::time_point deadline;
  std::vector<TableEntry> table;
  std::vector<std::vector<SearchMove>> moves;
  std::vector<std::pair<int, int>> orderKeys[kMaxPly + 1];
  std::vector<SearchMove> scratch[kMaxPly + 1];
  int64_t nodes = 0;
  bool stopped = false;
};

}  // namespace

ExpertChoice ChooseExpertMove(const CSearchBoard& board, int budgetMs,
                              const std::atomic<bool>* cancel) {
  const int budget = std::clamp(budgetMs, 1, EXPERT_MAX_MS);
  return CSearch(board, budget, cancel).Run();
}

CExpertThinker::~CExpertThinker() {
  Cancel();
}

void CExpertThinker::Start(const CSearchBoard& board, int budgetMs) {
  Cancel();
  cancel = false;
  done = false;
  startedHash = board.Hash();
  worker = std::thread([this, copy = board, budgetMs] {
    answer = ChooseExpertMove(copy, budgetMs, &cancel);
    done.store(true, std::memory_order_release);
  });
}

bool CExpertThinker::IsThinking() const {
  return worker.joinable() && !done.load(std::memory_order_acquire);
}

std::optional<ExpertChoice> CExpertThinker::Take(uint64_t hash) {
  if (!worker.joinable() || !done.load(std::memory_order_acquire)) {
    return std::nullopt;
  }
  worker.join();
  if (hash != startedHash) {
    return std::nullopt;
  }
  return answer;
}

void CExpertThinker::Cancel() {
  cancel = true;
  if (worker.joinable()) {
    worker.join();
  }
}
