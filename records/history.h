// SPDX-License-Identifier: MIT
// Every position of the current game, oldest first, with the replay cursor g_replayIndex: -1 live,
// n >= 1 while entry n is shown, 0 only after stepping back on an empty history.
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
  // the state live (AppendEntry in session/play.h also tells the shell). No result: its one
  // allocation, a list node, fails only when memory has run out, and the program stops there
  // as at every other allocation (the record's own, just before, among them).
  void Append(std::unique_ptr<CPosition> position);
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

// The game's history, owned by CCoreObjects (session/globals.h), and its replay cursor: -1 live,
// else the 1-based entry shown.
extern CMoveHistory* g_history;
extern int g_replayIndex;

// The entry that the board shows: entry g_replayIndex while replaying, else the newest; null
// when there is none.
const CPosition* ShownEntry();

// True when the newest entry is the end of a game: its result is scored, whichever entry the
// board shows.
bool GameWasScored();

// Whether a move of this machine starts at the entry: nothing is selected and the player is to
// move (with two players at this machine, either side).
bool IsOwnMoveStart(const CPosition& entry);
