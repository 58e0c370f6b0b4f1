// SPDX-License-Identifier: MIT
// What a screen reader is told of the board: the view is a table of N x N squares, each a button
// named by its row, its column and what is on it; the focus square is the accessible focus; and
// each move, selection, hint, step through the history and new game is told once, by a
// notification of the main window, which a screen reader says whatever object it follows.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "rules/board.h"

class CVantorelView;
class QAccessibleInterface;
class QObject;

// Who the sides are in what is said: "you" and "opponent", or the players' own names when two
// people play at this machine (and both have a name, and not the same one).
struct CSideNames {
  std::string player;    // empty: "you"
  std::string opponent;  // empty: "opponent"
};
CSideNames SideNamesOf(int32_t opponentMode, const std::string& playerName,
                       const std::string& opponentName);

// The name of a square: "row 3, column 5, your piece, selected", "row 1, column 2, empty, a
// move for the selected piece", "row 2, column 2, Ann's piece". Rows and columns count from 1,
// top left.
std::string CellName(const CBoard& board, int index, const CSideNames& sides = {});

// What a screen reader says after a change of the board: the move (who moved where, clone or
// jump, how many pieces changed sides), then the counts and whose turn it is, or the end of the
// game; or a new selection with its number of moves.
// Empty for anything else, such as a step back through the history.
struct CBoardSnapshot {
  int size = 0;
  std::vector<int32_t> cells;
  int32_t sideToMove = SIDE_PLAYER;
  bool gameOver = false;
};
CBoardSnapshot SnapshotOf(const CBoard& board);
std::string MoveAnnouncement(const CBoardSnapshot& before, const CBoard& after,
                             const CSideNames& sides = {});
// The position in a few words: "You 3, opponent 2. Your turn." or "Game over: you 5, opponent
// 3."
std::string BoardState(const CBoard& board, const CSideNames& sides = {});
// A hint, in the status bar's words: "Hint: Clone from row 3, column 5 to row 4, column 6:
// turns 3 pieces." Empty when the move is not one of `board`'s.
std::string HintAnnouncement(const CBoard& board, int from, int to);

// Gives Qt's accessibility the board's table for every view; called once at start.
void InstallBoardAccessibility();
// The view's focus square moved or the view took the focus: the screen reader follows it.
void NotifyFocusSquare(CVantorelView* view, int index);
// The board changed since before: the announcement, when there is one, is told by the board's
// notification, then the squares whose contents changed are named anew and the board's
// description (the position in a few words) is told to have changed.
void NotifyBoardChanged(CVantorelView* view, const CBoardSnapshot& before,
                        const std::string& announcement);
// A test sees each announcement as it is told: the hook gets the object that tells it (the
// notification) while it does. An empty hook ends that.
using TellingHook = std::function<void(QAccessibleInterface* teller)>;
void SetTellingHook(TellingHook hook);
