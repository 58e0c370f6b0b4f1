// SPDX-License-Identifier: MIT
// Codes and small geometry types shared by the rules, the records and the window layer.
#pragma once

#include <cstdint>

// One signed 32-bit code per square. The same numbers are stored in position records, match
// files and remote messages.
enum : int32_t {
  CELL_EMPTY = 0,
  CELL_PLAYER = 1,
  CELL_PLAYER_SELECTED = 2,
  CELL_OPPONENT = 3,
  CELL_OPPONENT_SELECTED = 4,
  CELL_POST = 5,
  CELL_AVAILABLE = 6,
  CELL_EVENTUAL = 7,
};

// Side codes equal the codes of the two sides' pieces.
enum : int32_t {
  SIDE_PLAYER = CELL_PLAYER,
  SIDE_OPPONENT = CELL_OPPONENT,
};

// Kinds of opponent, as stored in the settings.
enum : int32_t {
  OPP_REMOTE = 0,
  OPP_BEGINNER = 1,
  OPP_INTERMEDIATE = 2,
  OPP_ADVANCED = 3,
  OPP_LOCAL = 4,
  OPP_EXPERT = 5,
};

// Two people at this machine: both sides click on their own turns. Every other mode (the
// computer at any level, remote play) takes clicks only on the player's turn.
constexpr bool IsTwoAtThisMachine(int32_t mode) {
  return mode == OPP_LOCAL;
}
// The computer plays the opponent's side: the three greedy levels and the Expert.
constexpr bool IsComputerOpponent(int32_t mode) {
  return (mode >= OPP_BEGINNER && mode <= OPP_ADVANCED) || mode == OPP_EXPERT;
}
// The modes a settings or match file may hold.
constexpr bool IsKnownOpponentMode(int32_t mode) {
  return mode >= OPP_REMOTE && mode <= OPP_EXPERT;
}

enum : int32_t {
  MATCH_BEST_OF = 0,
  MATCH_UP_TO = 1,
};

// Geometric relation of two squares.
enum : int32_t {
  STEP_NONE = 0,
  STEP_ADJACENT = 1,
  STEP_JUMP = 2,
};

constexpr int MAX_BOARD_SIZE = 32;
constexpr int MIN_BOARD_SIZE = 8;
constexpr int MAX_CELLS = MAX_BOARD_SIZE * MAX_BOARD_SIZE;

// A rectangle of view pixels; right and bottom are exclusive.
struct RECT {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;

  bool IsEmpty() const { return right <= left || bottom <= top; }
  bool Contains(int x, int y) const { return left <= x && x < right && top <= y && y < bottom; }
  friend bool operator==(const RECT&, const RECT&) = default;
};

// The union of two rectangles; an empty one contributes nothing.
RECT UnionRect(const RECT& a, const RECT& b);

struct SIZE {
  int32_t cx = 0;
  int32_t cy = 0;
};

// True for the board sizes the game produces: even, 8 to 32.
constexpr bool IsValidBoardSize(int32_t n) {
  return n >= MIN_BOARD_SIZE && n <= MAX_BOARD_SIZE && n % 2 == 0;
}
