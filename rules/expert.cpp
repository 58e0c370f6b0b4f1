// SPDX-License-Identifier: MIT
#include "rules/expert.h"

#include <algorithm>
#include <chrono>
#include <unordered_map>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kInfinity = 1 << 30;
constexpr int kWin = 1 << 20;          // a won game, less the plies it takes
constexpr int kDecided = kWin - 1024;  // scores beyond this are won or lost games
constexpr int kMaxPly = 64;
constexpr int kTableBits = 18;          // 256 K entries of 16 bytes
constexpr int kAnalysisTableBits = 21;  // 2 M entries for budgets of seconds
constexpr int64_t kClockInterval = 64;  // nodes between looks at the clock
constexpr int kAspiration = 40;         // the first window around the last depth's score
constexpr size_t kShortList = 64;       // move lists up to this long are sorted by insertion
// With this few empty squares left the search prunes and reduces nothing: the end of the game
// is near enough to be searched whole, and one missed jump there decides it.
constexpr int kWholeEndEmpties = 12;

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

bool IsDecided(int score) {
  return score > kDecided || score < -kDecided;
}

class CSearch {
 public:
  CSearch(const CSearchBoard& start, const ExpertRequest& request, int budgetMs)
      : board(start),
        request(request),
        w(request.weights),
        begin(Clock::now()),
        // A little before the budget: the last nodes, the way back out of the search and a
        // busy machine's scheduling take their time.
        deadline(begin + std::chrono::milliseconds(budgetMs - std::min(20, budgetMs / 10))),
        table(size_t{1} << (budgetMs > 2000 ? kAnalysisTableBits : kTableBits)),
        moves(kMaxPly + 1),
        orderKeys(kMaxPly + 1),
        history(2 * MAX_CELLS * 25, 0) {
    for (uint64_t h : request.history) {
      ++seen[h];
    }
    if (request.history.empty() || request.history.back() != board.Hash()) {
      ++seen[board.Hash()];
    }
  }

  ExpertChoice Run() {
    ExpertChoice choice;
    board.GenerateMoves(root);
    if (root.empty()) {
      return Finish(choice);
    }
    Order(root, SearchMove{}, 0);
    rootRepeats.clear();
    for (const SearchMove m : root) {
      CSearchBoard::Undo undo;
      board.Make(m, undo);
      const auto it = seen.find(board.Hash());
      rootRepeats.push_back(it == seen.end() ? 0 : it->second);
      board.Unmake(undo);
    }
    // The greedy move stands until a search has looked further.
    choice.move = board.MostConverting();
    if (root.size() == 1) {
      choice.move = root.front();
      return Finish(choice);  // nothing to choose between
    }
    int empties = 0;
    for (int i = 0; i < board.Size() * board.Size(); ++i) {
      empties += board.Cell(i) == CELL_EMPTY ? 1 : 0;
    }
    wholeEnd = empties <= kWholeEndEmpties;
    const int s = board.SideToMove();
    int last = (board.Count(s) - board.Count(s ^ 1)) * EXPERT_PIECE;
    // Iterative deepening: each finished depth puts its best move first for the next one, and
    // the clock ends the search, not a depth.
    const int maxDepth = request.maxDepth > 0 ? std::min(request.maxDepth, kMaxPly) : kMaxPly;
    for (int depth = 1; depth <= maxDepth; ++depth) {
      aheadOrLevel = last >= -EXPERT_PIECE / 2;
      int alpha = -kInfinity;
      int beta = kInfinity;
      if (depth >= 3 && !IsDecided(last)) {
        alpha = last - kAspiration;
        beta = last + kAspiration;
      }
      int score = 0;
      for (;;) {
        score = SearchRoot(depth, alpha, beta);
        if (stopped) {
          break;
        }
        if (score <= alpha && alpha > -kInfinity) {
          alpha = -kInfinity;  // failed low: look again with the whole range below
        } else if (score >= beta && beta < kInfinity) {
          beta = kInfinity;
        } else {
          break;
        }
      }
      // An unfinished depth still counts for the moves it did search: the first of them is the
      // best of the depth before, so anything that beat it is better.
      if (candidate > 0) {
        std::rotate(root.begin(), root.begin() + candidate, root.begin() + candidate + 1);
        std::rotate(rootRepeats.begin(), rootRepeats.begin() + candidate,
                    rootRepeats.begin() + candidate + 1);
      }
      choice.move = root.front();
      if (stopped) {
        break;
      }
      last = score;
      choice.score = score;
      choice.depth = depth;
      if (request.onDepth) {
        request.onDepth(ExpertDepthReport{depth, score, nodes, ElapsedMs(), Line(depth)});
      }
      if (IsDecided(score)) {
        break;  // the game's end is in sight: looking deeper changes nothing
      }
    }
    return Finish(choice);
  }

 private:
  double ElapsedMs() const {
    return std::chrono::duration<double, std::milli>(Clock::now() - begin).count();
  }

  ExpertChoice Finish(ExpertChoice& choice) const {
    choice.nodes = nodes;
    choice.elapsedMs = ElapsedMs();
    return choice;
  }

  bool TimeUp() {
    if ((request.cancel && request.cancel->load(std::memory_order_relaxed)) ||
        Clock::now() >= deadline) {
      stopped = true;
    }
    return stopped;
  }

  // The penalty of a root move for the position it leads to: a third coming of a position
  // costs what makes a move clearly worse, and each coming after that as much again, so that
  // no shuffle lasts for ever; a second coming, while ahead or level, costs a little.
  int RepeatPenalty(size_t i) const {
    const int comings = rootRepeats[i];
    if (comings >= 2) {
      return EXPERT_CLEARLY_WORSE * std::min(comings - 1, 1000);
    }
    return comings >= 1 && aheadOrLevel ? EXPERT_PREFER_NEW : 0;
  }

  // One root move's score at this depth, its penalty taken off: the first with the whole
  // window, the others first with a null window (`better` tells that one beat alpha).
  int SearchRootMove(size_t i, int depth, int alpha, int beta, bool& better) {
    if (rootRepeats[i] >= EXPERT_GIVE_UP_COMINGS) {
      // Worse than any lost game: a game that never ends is no game.
      return -kWin - 1 - std::min(rootRepeats[i], 1000);
    }
    const int penalty = RepeatPenalty(i);
    CSearchBoard::Undo undo;
    board.Make(root[i], undo);
    int score;
    if (i == 0) {
      score = -Negamax(depth - 1, -beta - penalty, -alpha - penalty, 1) - penalty;
    } else {
      score = -Negamax(depth - 1, -alpha - 1 - penalty, -alpha - penalty, 1) - penalty;
      if (!stopped && score > alpha) {
        better = true;
        if (score < beta) {
          score = -Negamax(depth - 1, -beta - penalty, -alpha - penalty, 1) - penalty;
        }
      }
    }
    board.Unmake(undo);
    return score;
  }

  // One depth over the root moves, principal variation first; a move found better goes first
  // at once, so that the rest are measured against it. When the clock stops the search in the
  // middle of a better move's second look, `candidate` is its index (else -1).
  int SearchRoot(int depth, int alpha, int beta) {
    candidate = -1;
    int best = -kInfinity;
    for (size_t i = 0; i < root.size(); ++i) {
      bool better = false;
      const int score = SearchRootMove(i, depth, alpha, beta, better);
      if (stopped) {
        candidate = better ? static_cast<int>(i) : -1;
        break;
      }
      if (score > best) {
        best = score;
        if (score > alpha) {
          alpha = score;
          if (i != 0) {
            std::rotate(root.begin(), root.begin() + i, root.begin() + i + 1);
            std::rotate(rootRepeats.begin(), rootRepeats.begin() + i, rootRepeats.begin() + i + 1);
          }
          if (alpha >= beta) {
            break;
          }
        }
      }
    }
    return best;
  }

  int Evaluate() const {
    const int s = board.SideToMove();
    const int o = s ^ 1;
    const CSearchBoard::Features f = board.Measure();
    // Step 1. Pieces.
    int score = EXPERT_PIECE * (board.Count(s) - board.Count(o));
    // Step 2. Room to grow, room that is one side's alone, and pieces open to conversion.
    score += w.frontier * (f.frontier[s] - f.frontier[o]);
    score += w.alone * (f.alone[s] - f.alone[o]);
    score -= w.exposed * (f.exposed[s] - f.exposed[o]);
    // Step 3. The side to move takes its best swing first.
    score += (board.Size() > 8 ? w.swingLarge : w.swing) * f.bestGain;
    return score;
  }

  // A finished game, for the side to move: won, lost or drawn by the pieces on the board.
  int Finished(int ply) const {
    const int s = board.SideToMove();
    const int diff = board.Count(s) - board.Count(s ^ 1);
    return diff > 0 ? kWin - ply : diff < 0 ? -(kWin - ply) : 0;
  }

  // Where a move's history counts: the side, the target and the step from the source.
  int HistoryIndex(SearchMove m) const {
    const int n = board.Size();
    const int fr = m.from / n;
    const int tr = m.to / n;
    const int dr = tr - fr + 2;
    const int dc = (m.to - tr * n) - (m.from - fr * n) + 2;
    return (board.SideToMove() * MAX_CELLS + m.to) * 25 + dr * 5 + dc;
  }

  static bool IsClone(SearchMove m, int n) {
    const int fr = m.from / n;
    const int tr = m.to / n;
    const int dr = tr - fr;
    const int dc = (m.to - tr * n) - (m.from - fr * n);
    return dr >= -1 && dr <= 1 && dc >= -1 && dc <= 1;
  }

  // The table's move first, then by what a move gains (twice its conversions, one more for a
  // clone); among moves of one gain the killers of this ply, then by history. Fills the
  // ply's conversions beside the sorted list.
  void Order(std::vector<SearchMove>& list, SearchMove first, int ply) {
    auto& keys = orderKeys[ply];
    keys.clear();
    const int n = board.Size();
    const SearchMove* killer = killers[std::min(ply, kMaxPly)];
    for (size_t i = 0; i < list.size(); ++i) {
      const SearchMove m = list[i];
      const int conversions = board.Conversions(m.to);
      int64_t key;
      if (m == first) {
        key = int64_t{1} << 40;
      } else {
        key = int64_t{2 * conversions + (IsClone(m, n) ? 1 : 0)} << 24;
        if (m == killer[0]) {
          key += int64_t{3} << 22;
        } else if (m == killer[1]) {
          key += int64_t{2} << 22;
        }
        key += std::min(history[HistoryIndex(m)], (1 << 22) - 1);
      }
      keys.push_back({key, m, conversions});
    }
    const auto higher = [](const OrderKey& a, const OrderKey& b) { return a.key > b.key; };
    if (keys.size() <= kShortList) {
      // A short list is sorted in place, in the order of generation where keys are equal.
      for (size_t i = 1; i < keys.size(); ++i) {
        const OrderKey k = keys[i];
        size_t j = i;
        for (; j > 0 && higher(k, keys[j - 1]); --j) {
          keys[j] = keys[j - 1];
        }
        keys[j] = k;
      }
    } else {
      std::stable_sort(keys.begin(), keys.end(), higher);
    }
    for (size_t i = 0; i < keys.size(); ++i) {
      list[i] = keys[i].move;
    }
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
    // Step 2. Every move, the promising ones first; the first with the whole window, the rest
    // with a null window that only asks whether they are better, late quiet ones a ply
    // shallower, and those that are better again with the whole window.
    std::vector<SearchMove>& list = moves[ply];
    board.GenerateMoves(list);
    Order(list, known, ply);
    const int originalAlpha = alpha;
    int best = -kInfinity;
    SearchMove bestMove = list.front();
    const auto& keys = orderKeys[ply];
    for (size_t i = 0; i < list.size(); ++i) {
      const SearchMove m = list[i];
      const bool quiet = keys[i].conversions == 0;
      const bool quietJump = quiet && !IsClone(m, board.Size());
      // A jump that converts nothing only moves a piece and leaves a hole; near the leaves it
      // is not looked at (there is always a clone: a jump's middle square is one).
      if (i > 0 && quietJump && depth <= 2 && !wholeEnd) {
        continue;
      }
      CSearchBoard::Undo undo;
      board.Make(m, undo);
      int score;
      if (i == 0) {
        score = -Negamax(depth - 1, -beta, -alpha, ply + 1);
      } else {
        int reduction = 0;
        if (depth >= 3 && i >= 3 && quiet && !wholeEnd && !(m == killers[ply][0]) &&
            !(m == killers[ply][1])) {
          reduction = (depth >= 6 && i >= 12 ? 2 : 1) + (quietJump ? 1 : 0);
        }
        score = -Negamax(depth - 1 - reduction, -alpha - 1, -alpha, ply + 1);
        if (!stopped && score > alpha && reduction > 0) {
          score = -Negamax(depth - 1, -alpha - 1, -alpha, ply + 1);
        }
        if (!stopped && score > alpha && score < beta) {
          score = -Negamax(depth - 1, -beta, -alpha, ply + 1);
        }
      }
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
            // Step 3. A move that refutes is tried early at this ply and wherever it fits.
            if (quiet && !(m == killers[ply][0])) {
              killers[ply][1] = killers[ply][0];
              killers[ply][0] = m;
            }
            int& h = history[HistoryIndex(m)];
            h = std::min(h + depth * depth, 1 << 22);
            break;
          }
        }
      }
    }
    // Step 4. What was learnt goes into the table.
    entry.key = board.Hash();
    entry.move = bestMove;
    entry.score = ToTable(best, ply);
    entry.depth = static_cast<int8_t>(depth);
    entry.bound = best <= originalAlpha ? EBound::UPPER
                  : best >= beta        ? EBound::LOWER
                                        : EBound::EXACT;
    return best;
  }

  // The best line: the root's best move, then the table's moves while they are legal.
  std::vector<SearchMove> Line(int depth) {
    std::vector<SearchMove> line{root.front()};
    std::vector<CSearchBoard::Undo> undos(1);
    board.Make(root.front(), undos.back());
    while (static_cast<int>(line.size()) < depth) {
      const TableEntry& entry = table[board.Hash() & (table.size() - 1)];
      if (entry.key != board.Hash() || !board.IsLegal(entry.move.from, entry.move.to) ||
          board.IsGameOver()) {
        break;
      }
      line.push_back(entry.move);
      undos.emplace_back();
      board.Make(entry.move, undos.back());
    }
    for (auto it = undos.rbegin(); it != undos.rend(); ++it) {
      board.Unmake(*it);
    }
    return line;
  }

  struct OrderKey {
    int64_t key;
    SearchMove move;
    int conversions;
  };

  CSearchBoard board;
  const ExpertRequest& request;
  const ExpertWeights w;
  Clock::time_point begin;
  Clock::time_point deadline;
  std::vector<TableEntry> table;
  std::vector<std::vector<SearchMove>> moves;
  std::vector<std::vector<OrderKey>> orderKeys;
  std::vector<int> history;
  SearchMove killers[kMaxPly + 1][2] = {};
  std::unordered_map<uint64_t, int> seen;  // how often the game has been in a position
  std::vector<SearchMove> root;
  std::vector<int> rootRepeats;
  bool aheadOrLevel = true;
  bool wholeEnd = false;  // few empty squares: nothing pruned or reduced
  int candidate = -1;
  int64_t nodes = 0;
  bool stopped = false;
};

}  // namespace

ExpertChoice ChooseExpertMove(const CSearchBoard& board, const ExpertRequest& request) {
  const int budget =
      std::clamp(request.budgetMs, 1, std::clamp(request.maxMs, 1, EXPERT_ANALYSIS_MAX_MS));
  return CSearch(board, request, budget).Run();
}

ExpertChoice ChooseExpertMove(const CSearchBoard& board, int budgetMs,
                              const std::atomic<bool>* cancel) {
  ExpertRequest request;
  request.budgetMs = budgetMs;
  request.cancel = cancel;
  return ChooseExpertMove(board, request);
}

CExpertThinker::~CExpertThinker() {
  Cancel();
}

void CExpertThinker::Start(const CSearchBoard& board, int budgetMs, std::vector<uint64_t> history) {
  Cancel();
  cancel = false;
  done = false;
  startedHash = board.Hash();
  worker = std::thread([this, copy = board, budgetMs, history = std::move(history)] {
    ExpertRequest request;
    request.budgetMs = budgetMs;
    request.history = history;
    request.cancel = &cancel;
    answer = ChooseExpertMove(copy, request);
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
