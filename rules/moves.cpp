// SPDX-License-Identifier: MIT
// The rules of play: targets, selection, clone and jump, conversions, end of turn and clicks.

#include <cassert>

#include "rules/board.h"
#include "rules/shell.h"

namespace {

// Row and column by truncating division, so that an index off the board (the computer probes
// i - 2N and the like) gets a row and column that no relation of a square on the board matches.
struct Place {
  int row;
  int column;
};

Place PlaceOf(int index, int n) {
  const int row = index / n;
  return Place{row, index - row * n};
}

int Abs(int v) {
  return v < 0 ? -v : v;
}

}  // namespace

int CBoard::StepKind(int from, int to) const {
  // The index difference always equals (row difference) * N + (column difference), so the
  // relation is decided by the row and column differences alone: no step wraps at a row end.
  const Place a = PlaceOf(from, size);
  const Place b = PlaceOf(to, size);
  const int dr = b.row - a.row;
  const int dc = b.column - a.column;
  if (Abs(dr) <= 1 && Abs(dc) <= 1) {
    return (dr == 0 && dc == 0) ? STEP_NONE : STEP_ADJACENT;
  }
  if ((Abs(dr) == 2 && dc == 0) || (dr == 0 && Abs(dc) == 2)) {
    return STEP_JUMP;
  }
  return STEP_NONE;
}

bool CBoard::IsTarget(int from, int to) const {
  const int kind = StepKind(from, to);
  if (kind != STEP_JUMP) {
    return kind == STEP_ADJACENT;
  }
  const int middle = (from + to) / 2;
  if (middle < 0 || middle >= CellCount()) {
    return false;
  }
  // Targets are marked in ascending order: the middle square of a jump down or right was
  // examined before the target and carries the mark exactly when it was empty; that of a jump
  // up or left comes later and is still plain.
  const int wanted = to > from ? CELL_AVAILABLE : CELL_EMPTY;
  return cells[middle] == wanted;
}

bool CBoard::IsTargetPlain(int from, int to) const {
  const int kind = StepKind(from, to);
  if (kind != STEP_JUMP) {
    return kind == STEP_ADJACENT;
  }
  const int middle = (from + to) / 2;
  return middle >= 0 && middle < CellCount() && cells[middle] == CELL_EMPTY;
}

void CBoard::SelectPiece(int index, bool silent) {
  const int count = CellCount();
  // Step 1. Clear the old selection and its marks.
  for (int i = 0; i < count; ++i) {
    const int code = cells[i];
    int plain = code;
    if (code == CELL_PLAYER_SELECTED) {
      plain = CELL_PLAYER;
    } else if (code == CELL_OPPONENT_SELECTED) {
      plain = CELL_OPPONENT;
    } else if (code == CELL_AVAILABLE) {
      plain = CELL_EMPTY;
    }
    if (plain != code) {
      cells[i] = plain;
      if (!silent) {
        AddSquare(i);
      }
    }
  }
  // Step 2. Select the piece; the selection and the cleared marks show at once.
  if (index >= 0 && index < count) {
    if (cells[index] == CELL_PLAYER) {
      cells[index] = CELL_PLAYER_SELECTED;
    } else if (cells[index] == CELL_OPPONENT) {
      cells[index] = CELL_OPPONENT_SELECTED;
    }
  }
  if (!silent) {
    if (index >= 0 && index < count) {
      AddSquare(index);
    }
    InvalidateAndUpdate();
  }
  // Step 3. Mark the targets in ascending index order. Only the twelve squares within two rows and
  // two columns can be targets, so only those are examined, in the same order.
  bool found = false;
  if (index >= 0 && index < count) {
    const int n = size;
    const int around[12] = {-2 * n, -n - 1, -n, -n + 1, -2, -1, 1, 2, n - 1, n, n + 1, 2 * n};
    for (int offset : around) {
      const int i = index + offset;
      if (i < 0 || i >= count) {
        continue;
      }
      if (cells[i] == CELL_EMPTY && IsTarget(index, i)) {
        cells[i] = CELL_AVAILABLE;
        if (!silent) {
          AddSquare(i);
          found = true;
        }
      }
    }
  }
  // Step 4. The sound tells whether the piece can go anywhere.
  if (!silent) {
    PlayWave(found ? "Selected.Wav" : "Blocked.Wav", false);
  }
  assert(IsConsistent());
}

void CBoard::MovePiece(int target, bool silent) {
  const int count = CellCount();
  // Step 1. Unselect the source and clear the marks.
  int source = -1;
  for (int i = 0; i < count; ++i) {
    const int code = cells[i];
    if (code == CELL_PLAYER_SELECTED) {
      cells[i] = CELL_PLAYER;
      source = i;
    } else if (code == CELL_OPPONENT_SELECTED) {
      cells[i] = CELL_OPPONENT;
      source = i;
    } else if (code == CELL_AVAILABLE) {
      cells[i] = CELL_EMPTY;
    } else {
      continue;
    }
    if (!silent) {
      AddSquare(i);
    }
  }
  if (source < 0 || target < 0 || target >= count) {
    assert(IsConsistent());
    return;
  }
  // Step 2. A clone keeps the source; a jump empties it.
  const int kind = StepKind(source, target);
  if (kind == STEP_ADJACENT) {
    cells[target] = cells[source];
  } else if (kind == STEP_JUMP) {
    cells[target] = cells[source];
    cells[source] = CELL_EMPTY;
  }
  // Step 3. The arrival shows with its own sound before the conversions.
  if (!silent) {
    AddSquare(target);
    InvalidateAndUpdate();
    PlayWave("Move.Wav", true);
  }
  // Step 4. The opposing neighbours of the target change sides.
  ConvertNeighbours(target, silent);
  assert(IsConsistent());
}

void CBoard::ConvertNeighbours(int target, bool silent) {
  const int mover = cells[target];
  int from;
  int into;
  if (mover == CELL_PLAYER) {
    from = CELL_OPPONENT;
    into = CELL_PLAYER;
  } else if (mover == CELL_OPPONENT) {
    from = CELL_PLAYER;
    into = CELL_OPPONENT;
  } else {
    return;
  }
  // The neighbours in ascending index order: up left, up, up right, left, right, down left,
  // down, down right. Each conversion shows, and sounds, on its own.
  const Place t = PlaceOf(target, size);
  for (int dr = -1; dr <= 1; ++dr) {
    const int row = t.row + dr;
    if (row < 0 || row >= size) {
      continue;
    }
    for (int dc = -1; dc <= 1; ++dc) {
      const int column = t.column + dc;
      if ((dr == 0 && dc == 0) || column < 0 || column >= size) {
        continue;
      }
      const int i = row * size + column;
      if (cells[i] != from) {
        continue;
      }
      cells[i] = into;
      if (!silent) {
        AddSquare(i);
        InvalidateAndUpdate();
        PlayWave("Move.Wav", true);
      }
    }
  }
}

void CBoard::EndTurn() {
  // Step 1. Recount on a copy with the sides swapped, so that the player's pieces carry the code
  // the computer's choice step moves.
  CBoard copy;
  copy.CopyCellsFrom(*this);
  int players = 0;
  int opponents = 0;
  const int count = CellCount();
  for (int i = 0; i < count; ++i) {
    if (copy.cells[i] == CELL_PLAYER) {
      copy.cells[i] = CELL_OPPONENT;
      ++players;
    } else if (copy.cells[i] == CELL_OPPONENT) {
      copy.cells[i] = CELL_PLAYER;
      ++opponents;
    }
  }
  playerCount = players;
  opponentCount = opponents;
  // Step 2. Can the player move? The choice step sets gameOver when it finds nothing.
  if (!copy.gameOver) {
    copy.ChoiceStep(true);
  }
  gameOver = copy.gameOver;
  // Step 3. Can the opponent move?
  if (!gameOver) {
    copy.CopyCellsFrom(*this);
    copy.ChoiceStep(true);
    gameOver = copy.gameOver;
  }
  // Step 4. The status panes show the new counts and whose turn it is.
  RefreshStatusPanes();
  // A turn ends with no selection left, so the counts taken above are all the pieces.
  assert(IsConsistent() && CountsMatchCells());
}

bool CBoard::OnClick(int x, int y) {
  return ClickSquare(HitTest(x, y));
}

bool CBoard::ClickSquare(int index) {
  if (gameOver || index < 0 || index >= CellCount()) {
    return false;
  }
  const int code = cells[index];
  if ((code == CELL_PLAYER && sideToMove == SIDE_PLAYER) ||
      (code == CELL_OPPONENT && sideToMove == SIDE_OPPONENT)) {
    SelectPiece(index, false);
    return true;
  }
  if (code == CELL_AVAILABLE) {
    cells[index] = CELL_EVENTUAL;
    AddSquare(index);
    InvalidateAndUpdate();
    cells[index] = CELL_AVAILABLE;
    MovePiece(index, false);
    sideToMove = (sideToMove == SIDE_PLAYER) ? SIDE_OPPONENT : SIDE_PLAYER;
    EndTurn();
    return true;
  }
  // A piece of the waiting side, an empty square, a post or the selected piece: nothing
  // changes, so nothing is to be recorded or sent (a message would hand the turn to the peer).
  return false;
}
