// SPDX-License-Identifier: MIT
#include "rules/board.h"

#include <initializer_list>

#include "rules/random.h"
#include "rules/shell.h"

CBoard* g_board = nullptr;

CBoard::CBoard(int n, int opponentMode) {
  gameOver = false;
  // Only the advanced computer may start: one draw decides, even for the computer.
  sideToMove = SIDE_PLAYER;
  if (opponentMode == OPP_ADVANCED) {
    sideToMove = (Random() % 2 == 0) ? SIDE_OPPONENT : SIDE_PLAYER;
  }
  playerCount = n;
  opponentCount = n;
  size = n;
  ClearCells();
  pendingTarget = -1;
  PlacePostsAndPieces();
}

CBoard::CBoard(const CBoard& other) {
  CopyFrom(other);
}

CBoard& CBoard::operator=(const CBoard& other) {
  if (this != &other) {
    CopyFrom(other);
  }
  return *this;
}

void CBoard::CopyFrom(const CBoard& other) {
  CopyCellsFrom(other);
  const int count = CellCount();
  for (int i = 0; i < count; ++i) {
    cellRects[i] = other.cellRects[i];
  }
}

void CBoard::CopyCellsFrom(const CBoard& other) {
  gameOver = other.gameOver;
  sideToMove = other.sideToMove;
  pendingTarget = other.pendingTarget;
  size = other.size;
  playerCount = other.playerCount;
  opponentCount = other.opponentCount;
  const int count = CellCount();
  for (int i = 0; i < count; ++i) {
    cells[i] = other.cells[i];
  }
}

void CBoard::ClearCells() {
  const int count = CellCount();
  for (int i = 0; i < count; ++i) {
    cells[i] = CELL_EMPTY;
  }
}

void CBoard::PlacePostsAndPieces() {
  // Step 1. The mask: the smallest power of two not below N * N, minus one.
  const int count = CellCount();
  int p = 1;
  while (p < count) {
    p *= 2;
  }
  const int mask = p - 1;
  // Step 2. N posts, then N pieces of each side; draws off the board or on a filled square are
  // discarded.
  for (int code : {CELL_POST, CELL_PLAYER, CELL_OPPONENT}) {
    int placed = 0;
    while (placed < size) {
      const int r = Random() & mask;
      if (r < count && cells[r] == CELL_EMPTY) {
        cells[r] = code;
        ++placed;
      }
    }
  }
}

void CBoard::LayoutCells(int cx, int cy) {
  if (size <= 0) {
    return;
  }
  const int w = cx / size;
  const int h = cy / size;
  // The leftover pixels are split to centre the grid.
  const int dx = (cx % size) / 2;
  const int dy = (cy % size) / 2;
  for (int i = 0; i < size; ++i) {
    for (int j = 0; j < size; ++j) {
      cellRects[i * size + j] = RECT{j * w + dx, i * h + dy, (j + 1) * w + dx, (i + 1) * h + dy};
    }
  }
}

int CBoard::HitTest(int x, int y) const {
  const int count = CellCount();
  for (int i = 0; i < count; ++i) {
    if (cellRects[i].Contains(x, y)) {
      return i;
    }
  }
  return -1;
}

bool CBoard::IsConsistent() const {
  if (size < 3 || size > MAX_BOARD_SIZE) {
    return false;
  }
  const int count = CellCount();
  int selected = 0;
  int available = 0;
  for (int i = 0; i < count; ++i) {
    const int code = cells[i];
    if (code < CELL_EMPTY || code > CELL_AVAILABLE) {
      return false;  // CELL_EVENTUAL never survives an operation
    }
    if (code == CELL_PLAYER_SELECTED || code == CELL_OPPONENT_SELECTED) {
      ++selected;
    }
    if (code == CELL_AVAILABLE) {
      ++available;
    }
  }
  if (selected > 1 || (available > 0 && selected == 0)) {
    return false;
  }
  if (pendingTarget < -1 || pendingTarget >= count) {
    return false;
  }
  return sideToMove == SIDE_PLAYER || sideToMove == SIDE_OPPONENT;
}

CBoard::PieceCounts CBoard::CountPieces() const {
  PieceCounts counts{0, 0};
  const int count = CellCount();
  for (int i = 0; i < count; ++i) {
    counts.players += cells[i] == CELL_PLAYER || cells[i] == CELL_PLAYER_SELECTED;
    counts.opponents += cells[i] == CELL_OPPONENT || cells[i] == CELL_OPPONENT_SELECTED;
  }
  return counts;
}

void CBoard::RecountPieces() {
  const PieceCounts counts = CountPieces();
  playerCount = counts.players;
  opponentCount = counts.opponents;
}

bool CBoard::CountsMatchCells() const {
  const PieceCounts counts = CountPieces();
  return counts.players == playerCount && counts.opponents == opponentCount;
}

bool CBoard::IsReachable() const {
  if (!IsConsistent()) {
    return false;
  }
  // Step 1. The counts follow the cells.
  if (!CountsMatchCells()) {
    return false;
  }
  CBoard scratch;
  scratch.CopyCellsFrom(*this);
  // Step 2. Only the side to move selects, and selecting marks every target of the piece.
  const int count = CellCount();
  int selected = -1;
  for (int i = 0; i < count; ++i) {
    if (cells[i] == CELL_PLAYER_SELECTED || cells[i] == CELL_OPPONENT_SELECTED) {
      selected = i;
    }
  }
  if (selected >= 0) {
    const int own = sideToMove == SIDE_PLAYER ? CELL_PLAYER_SELECTED : CELL_OPPONENT_SELECTED;
    if (cells[selected] != own) {
      return false;
    }
    scratch.SelectPiece(selected, true);
    for (int i = 0; i < count; ++i) {
      if (scratch.cells[i] != cells[i]) {
        return false;
      }
    }
  }
  // Step 3. The computer's chosen square is a target of its selected piece.
  if (pendingTarget != -1) {
    if (selected < 0 || cells[selected] != CELL_OPPONENT_SELECTED ||
        cells[pendingTarget] != CELL_AVAILABLE) {
      return false;
    }
  }
  return true;
}

void CBoard::AddSquare(int index) const {
  AddDirtyRect(cellRects[index]);
}
