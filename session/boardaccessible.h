// SPDX-License-Identifier: MIT
// What a screen reader is told of the board: the view is a table of N x N cells, each named
// by its row, its column and what is on it; the focus square is the accessible focus; and each
// move is announced, with the pieces it converted and whose turn it is now.
#pragma once

#include <string>
#include <vector>

#include "rules/board.h"

class CVantorelView;
class QObject;

// The name of a square: "row 3, column 5, your piece, selected", "row 1, column 2, empty, a
// move for the selected piece". Rows and columns count from 1, top left.
std::string CellName(const CBoard& board, int index);

// What a screen reader says after a change of the board: the move (who moved where, clone or
// jump, how many pieces changed sides), then whose turn it is, or the end of the game. Empty
// when no piece moved: a selection, or a step back through the history (the cells' names tell
// the position then).
struct CBoardSnapshot {
  int size = 0;
  std::vector<int32_t> cells;
  int32_t sideToMove = SIDE_PLAYER;
  bool gameOver = false;
};
CBoardSnapshot SnapshotOf(const CBoard& board);
std::string MoveAnnouncement(const CBoardSnapshot& before, const CBoard& after);

// Gives Qt's accessibility the board's table for every view; called once at start.
void InstallBoardAccessibility();
// The view's focus square moved or the view took the focus: the screen reader follows it.
void NotifyFocusSquare(CVantorelView* view, int index);
// The board changed: the cells' names are told anew, and the announcement, when there is one,
// becomes the board's description.
void NotifyBoardChanged(CVantorelView* view, const std::string& announcement);
