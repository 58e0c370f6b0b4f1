// SPDX-License-Identifier: MIT
// Every position of the current game, oldest first, with the replay cursor g_replayIndex
// (session/globals.h): -1 live, n >= 1 while entry n is shown, 0 only after stepping back on an
// empty history.
#pragma once

#include <list>
#include <memory>

#include "records/position.h"

class CMoveHistory {
 public:
  CMoveHistory() = default;
  CMoveHistory(const CMoveHistory&) = delete;
  CMoveHistory& operator=(const CMoveHistory&) = delete;
  ~CMoveHistory();

  // Cuts the tail first when replaying, then takes ownership of `position` at the end and makes
  // the state live. False (and the record dropped) when the list cannot grow.
  bool Append(std::unique_ptr<CPosition> position);
  // Deletes every entry after entry g_replayIndex.
  void CutTail();
  int Count() const { return static_cast<int>(positions.size()); }
  void Clear();
  // Entry 1 (or null); the walk cursor moves to entry 2.
  CPosition* First();
  // The entry at the walk cursor (or null at the end); the cursor advances.
  CPosition* Next();
  CPosition* Last();
  // Entry n, 1-based; null for n <= 0 or n > Count().
  CPosition* At(int n);
  // Unlinks the node that holds this record and hands the record back.
  std::unique_ptr<CPosition> Remove(const CPosition* position);

 private:
  std::list<std::unique_ptr<CPosition>> positions;
  std::list<std::unique_ptr<CPosition>>::iterator cursor = positions.end();
};

// Builds a record of this type from the board and g_settings and appends it to g_history.
void AppendPosition(int32_t type, const CBoard* board, const char* text);

// Puts a record's board on g_board (laid out with g_clientSize) and its board size and match
// set-up into g_settings. The names, the kind of opponent and the tallies stay: the tallies are
// those of every game scored so far, whichever position is shown.
void PutEntryOnBoard(const CPosition& entry);
// PutEntryOnBoard, then a repaint of the whole view: the history's restore.
void RestoreEntry(const CPosition& entry);

// The entry that the board shows: entry g_replayIndex while replaying, else the newest; null
// when there is none.
const CPosition* ShownEntry();

// True when the newest entry is the end of a game: its result is scored, whichever entry the
// board shows.
bool GameWasScored();

// The replay commands "Forward A Move" and "Backward A Move".
void MoveForward();
void MoveBackward();

// Whether a move of this machine starts at the entry: nothing is selected and the player is to
// move (with two players at this machine, either side).
bool IsOwnMoveStart(const CPosition& entry);
// "Undo Move" and "Redo Move": Backward (or Forward) as often as it takes to reach the
// previous (or next) entry where this machine's move starts, else the oldest (or newest) entry,
// each step with everything that the step does.
void UndoMove();
void RedoMove();
