// SPDX-License-Identifier: MIT
// Computer against computer: both sides choose with the computer's rules, from one seed. The
// opponent side plays through the real two-step move; the player side plays on a copy with the
// colours swapped, silently, followed by the live end of turn.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct SelfPlayMove {
  int side;  // SIDE_PLAYER or SIDE_OPPONENT
  int from;
  int to;
};

struct SelfPlayGame {
  std::vector<SelfPlayMove> moves;
  int playerCount = 0;
  int opponentCount = 0;
};

class CBoard;

// Needs the core objects (CCoreObjects); sets g_board to the game's board while it plays.
// With `stopAfter` >= 0 the game stops after that many moves; `last` (if given) receives the
// board as it was left.
SelfPlayGame PlaySelfGame(uint32_t seed, int n, int stopAfter = -1, CBoard* last = nullptr);

// One line per move: "P 12 20" or "O 40 33", then "end <player> <opponent>".
std::string FormatSelfGame(const SelfPlayGame& game);

// Swaps the two sides' codes, counts and turn.
void SwapSides(CBoard& board);

// The computer's move for the player's side: chosen and made on the board with the colours
// swapped, then the live end of turn. False (with gameOver set) when the player has no move;
// `made`, if given, receives the move.
bool PlayerComputerMove(CBoard& board, SelfPlayMove* made = nullptr);
