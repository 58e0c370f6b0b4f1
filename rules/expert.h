// SPDX-License-Identifier: MIT
// The Expert: a search that looks several moves ahead within a time budget. Principal variation
// search (negamax with alpha-beta) over the search board, iterative deepening stopped by the
// clock with aspiration windows, a transposition table, reductions for late quiet moves (none
// once few empty squares are left, where the end is searched whole), and moves ordered by the
// table's move, by what they gain, by killer moves and by history.
// A position is weighed by its pieces, the squares each side can clone to, the squares only one
// side can reach, the pieces the other side could convert next and the side to move's best
// swing. A finished game is worth a win or a loss beyond any count, sooner wins first.
//
// The game has no limit on repetitions, so the Expert keeps count of the positions the game
// has been through: it avoids a move into a position that has come before when it is ahead or
// level, and it lets a position come a third time only when every other move is clearly worse
// (EXPERT_CLEARLY_WORSE), a fourth time only when they are twice as clearly worse, and so on;
// a ninth time never while it has another move (EXPERT_GIVE_UP_COMINGS).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <thread>
#include <vector>

#include "rules/searchboard.h"

// The time the Expert thinks by default, and never more in a game, whatever it is asked for.
constexpr int EXPERT_DEFAULT_MS = 400;
constexpr int EXPERT_MAX_MS = 900;
// The longest analysis a tool may ask for (vantorel-engine --movetime).
constexpr int EXPERT_ANALYSIS_MAX_MS = 60000;

// Scores are in hundredths of a piece, for the side to move.
constexpr int EXPERT_PIECE = 100;
// A move that does not repeat is "clearly worse" than one that brings a position the third time
// when the search finds it more than one and a half pieces worse (a lost game is always clearly
// worse); against a fourth coming, more than three pieces worse, and so on.
constexpr int EXPERT_CLEARLY_WORSE = 150;
// A position that has come this often already is never brought again while another move
// exists, even a losing one: in a shuffle where whoever stops loses, a game that never ends
// would be the only other way.
constexpr int EXPERT_GIVE_UP_COMINGS = 8;
// How much the Expert, ahead or level, prefers a new position to one the game has seen.
constexpr int EXPERT_PREFER_NEW = 30;

// The weights of the evaluation, per square or piece, in hundredths of a piece, tuned by
// self-play (bench/expert_bench --opponent self --weights ...). The side to move's swing counts
// for more on the larger boards, where more of the board is open at once.
struct ExpertWeights {
  int frontier = 6;     // an empty square the side can clone to
  int alone = 10;       // an empty square only the side can reach
  int exposed = 12;     // a piece the other side could convert next (counted against)
  int swing = 20;       // one unit of the side to move's best immediate swing, on 8 x 8
  int swingLarge = 40;  // the same from 10 x 10 up
};

struct ExpertChoice {
  SearchMove move;    // from -1 when the side to move has no move
  int score = 0;      // for the side to move
  int depth = 0;      // the deepest search that finished
  int64_t nodes = 0;  // positions visited
  double elapsedMs = 0;
};

// What the Expert reports after each finished depth.
struct ExpertDepthReport {
  int depth = 0;
  int score = 0;
  int64_t nodes = 0;
  double elapsedMs = 0;
  std::vector<SearchMove> line;  // the best line, from the table
};

struct ExpertRequest {
  int budgetMs = EXPERT_DEFAULT_MS;
  // The longest budget taken: EXPERT_MAX_MS in a game, up to EXPERT_ANALYSIS_MAX_MS for a tool.
  int maxMs = EXPERT_MAX_MS;
  // Stops at this depth when it is above 0: the same answer on every machine, for tests.
  int maxDepth = 0;
  // The hashes of the game's positions, oldest first; the position searched may end it.
  std::vector<uint64_t> history;
  ExpertWeights weights;
  const std::atomic<bool>* cancel = nullptr;
  // Called after each finished depth, on the searching thread.
  std::function<void(const ExpertDepthReport&)> onDepth;
};

// The Expert's move for the side to move. Thinks for the budget (clamped to 1 to maxMs) unless
// `cancel` is set first, or a win or the only move is found sooner.
ExpertChoice ChooseExpertMove(const CSearchBoard& board, const ExpertRequest& request);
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

  // Starts thinking about a copy of `board`, with the hashes of the game's positions so far;
  // a search under way is abandoned first.
  void Start(const CSearchBoard& board, int budgetMs, std::vector<uint64_t> history = {});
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
