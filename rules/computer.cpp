// SPDX-License-Identifier: MIT
// The computer opponent: a one-ply greedy player that takes the move converting the most of the
// player's pieces, with a fixed scan order deciding ties and a random clone when nothing can be
// converted. It moves in two steps: it selects (choice step), and on the next tick it moves.
#include <cassert>
#include <initializer_list>

#include "rules/board.h"
#include "rules/random.h"
#include "rules/shell.h"

namespace {

// Candidate moves of one piece, in scan order: the four jumps, then the eight steps.
struct Offset {
  int dr;
  int dc;
};
constexpr Offset kCandidates[12] = {
    {-2, 0}, {0, -2},  {2, 0},  {0, 2},  // two up, two left, two down, two right
    {-1, 1}, {-1, -1}, {-1, 0},          // up right, up left, up
    {1, 1},  {1, -1},  {1, 0},           // down right, down left, down
    {0, -1}, {0, 1},                     // left, right
};
// The fallback's steps, in its order (the last eight of the candidates).
constexpr int kFirstStep = 4;

}  // namespace

int CBoard::CountPlayerNeighbours(int index) const {
  // The squares adjacent to `index` are exactly its neighbours inside the grid.
  const int row = index / size;
  const int column = index - row * size;
  int count = 0;
  for (int r = row - 1; r <= row + 1; ++r) {
    if (r < 0 || r >= size) {
      continue;
    }
    for (int c = column - 1; c <= column + 1; ++c) {
      if (c < 0 || c >= size || (r == row && c == column)) {
        continue;
      }
      if (cells[r * size + c] == CELL_PLAYER) {
        ++count;
      }
    }
  }
  return count;
}

int CBoard::EvaluateMove(int from, int to) const {
  if (to < 0 || to >= CellCount() || !IsTargetPlain(from, to) || cells[to] != CELL_EMPTY) {
    return -1;
  }
  return CountPlayerNeighbours(to);
}

// EvaluateMove of (from, from + dr * N + dc) for a piece at (row, column), without divisions.
// On boards of four or more columns a target off the grid is never a legal relation, whatever
// square its index falls on; smaller boards take the general path.
int CBoard::ScoreCandidate(int from, int row, int column, int dr, int dc) const {
  const int to = from + dr * size + dc;
  if (size < 4) {
    return EvaluateMove(from, to);
  }
  const int r = row + dr;
  const int c = column + dc;
  if (r < 0 || r >= size || c < 0 || c >= size || cells[to] != CELL_EMPTY) {
    return -1;
  }
  if ((dr == 2 || dr == -2 || dc == 2 || dc == -2) &&
      cells[from + (dr / 2) * size + dc / 2] != CELL_EMPTY) {
    return -1;  // a jump needs an empty middle square
  }
  int count = 0;
  const int* up = r > 0 ? cells + to - size : nullptr;
  const int* down = r + 1 < size ? cells + to + size : nullptr;
  const int* same = cells + to;
  const bool left = c > 0;
  const bool right = c + 1 < size;
  for (const int* line : {up, down}) {
    if (line) {
      count += (line[0] == CELL_PLAYER) + (left && line[-1] == CELL_PLAYER) +
               (right && line[1] == CELL_PLAYER);
    }
  }
  count += (left && same[-1] == CELL_PLAYER) + (right && same[1] == CELL_PLAYER);
  return count;
}

void CBoard::ComputerMove(bool silent) {
  if (gameOver) {
    return;
  }
  if (pendingTarget == -1) {
    ChoiceStep(silent);
  } else {
    MoveStep(silent);
  }
}

void CBoard::ChoiceStep(bool silent) {
  // Step 1. No choice yet.
  int best = 0;
  int source = -1;
  int target = -1;
  // Step 2. Every candidate of every computer piece in ascending square order; an equal score
  // replaces the choice, so the last candidate with the highest score wins: a later piece over
  // an earlier one, and for one piece a step over a jump.
  const int count = CellCount();
  for (int row = 0, i = 0; row < size; ++row) {
    for (int column = 0; column < size; ++column, ++i) {
      if (cells[i] != CELL_OPPONENT) {
        continue;
      }
      for (const Offset& o : kCandidates) {
        const int score = ScoreCandidate(i, row, column, o.dr, o.dc);
        if (score >= best) {
          best = score;
          source = i;
          target = i + o.dr * size + o.dc;
        }
      }
    }
  }
  // Step 3. Nothing converts anything: clone from the first piece at or after a random square that
  // can clone. The mask is the current target itself (all bits when there is none).
  if (target == -1 || best == 0) {
    const int r = Random() & target;
    if (r < count) {
      bool found = false;
      for (int e = r; e < count && !found; ++e) {
        if (cells[e] != CELL_OPPONENT) {
          continue;
        }
        const int row = e / size;
        const int column = e - row * size;
        for (int k = kFirstStep; k < 12; ++k) {
          const Offset& o = kCandidates[k];
          if (ScoreCandidate(e, row, column, o.dr, o.dc) >= 0) {
            source = e;
            target = e + o.dr * size + o.dc;
            found = true;
            break;
          }
        }
      }
    }
  }
  ChooseMove(source, target, silent);
}

void CBoard::ChooseMove(int source, int target, bool silent) {
  if (source < 0 || target < 0) {
    gameOver = true;
    assert(IsConsistent());
    return;
  }
  // Step 4. Select the piece and show its targets and remember the square for the next tick;
  // the caller records the step.
  SelectPiece(source, silent);
  pendingTarget = target;
  assert(IsConsistent());
}

void CBoard::MoveStep(bool silent) {
  // Step 1. The target shows in its eventual-move look for one repaint.
  if (pendingTarget >= 0 && pendingTarget < CellCount()) {
    cells[pendingTarget] = CELL_EVENTUAL;
    if (!silent) {
      AddSquare(pendingTarget);
      InvalidateAndUpdate();
    }
    cells[pendingTarget] = CELL_AVAILABLE;
  }
  // Step 2. Clone or jump with the conversions, and the turn passes to the player.
  MovePiece(pendingTarget, silent);
  pendingTarget = -1;
  sideToMove = SIDE_PLAYER;
  // Checked before the record: a finished game's score card is a dialog, after which the board
  // is not looked at again.
  assert(IsConsistent());
  // Step 3. The end of the turn; the caller records it.
  if (!silent) {
    EndTurn();
  }
}
