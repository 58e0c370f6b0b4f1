// SPDX-License-Identifier: MIT
// The Expert: a search that looks several moves ahead within a time budget. Negamax with
// alpha-beta pruning over the search board, iterative deepening stopped by the clock, a
// transposition table, and moves ordered by the table's move, then by conversions (a clone before
// a jump when they convert as many). A position is worth the side to move's pieces minus the
// other side's; a finished game is worth a win or a loss beyond any count, sooner wins first.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <thread>

#include "rules/searchboard.h"

// The time the Expert thinks by default, and never more, whatever it is asked for.
constexpr int EXPERT_DEFAULT_MS = 400;
constexpr int EXPERT_MAX_MS = 900;

struct ExpertChoice {
  SearchMove move;    // from -1 when the side to move has no move
  int score = 0;      // for the side to move
  int depth = 0;      // the deepest search that finished
  int64_t nodes = 0;  // positions visited
  double elapsedMs = 0;
};

// The Expert's move for the side to move. Thinks for budgetMs (clamped to 1 to EXPERT_MAX_MS)
// unless `cancel` is set first, or a win or the only move is found sooner.
ExpertChoice ChooseExpertMove(const CSearchBoard& board, int budgetMs,
                              const std::atomic<bool>* cancel = nullptr);

// The Expert on a worker thread: it thinks on its own copy of a position while the caller's
// thread goes on, and the caller takes the answer when it is ready.
class CExpertThinker {
 public:
  CExpertThinker() = default;
  CExpertThinker(const CExpertThinker&) = delete;
  CExpertThinker& operator=(const CExpertThinker&) = delete;
  // Stops a search under way and waits for its thread.
  ~CExpertThinker();

  // Starts thinking about a copy of `board`; a search under way is abandoned first.
  void Start(const CSearchBoard& board, int budgetMs);
  // True from Start until the answer is ready.
  bool IsThinking() const;
  // The answer, once ready, if it was thought for the position with this hash; a finished
  // answer for another position is dropped. Nothing while thinking.
  std::optional<ExpertChoice> Take(uint64_t hash);
  // Abandons a search under way and drops any answer.
  void Cancel();

 private:
  std::thread worker;
  std::atomic<bool> cancel{false};
  std::atomic<bool> done{false};
  uint64_t startedHash = 0;
  ExpertChoice answer;  // written by the worker before `done`, read after it
};
