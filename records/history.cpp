// SPDX-License-Identifier: MIT
#include "records/history.h"

#include "records/settings.h"

// Keeps the game's positions in a list, with two separate places in it: g_replayIndex, the 1-based
// entry shown, and the walk cursor that First and Next move. Append drops what follows the shown
// entry before it adds, so play resumed from an earlier entry replaces the old continuation. At
// walks with First and Next, and ShownEntry uses At while replaying, so neither may be called in
// the middle of another walk.
CMoveHistory* g_history = nullptr;
int g_replayIndex = -1;

CMoveHistory::~CMoveHistory() {
  Clear();
}

void CMoveHistory::Append(std::unique_ptr<CPosition> position) {
  if (g_replayIndex != -1) {
    CutTail();
  }
  positions.push_back(std::move(position));
  g_replayIndex = -1;
}

void CMoveHistory::CutTail() {
  // Keep entries 1 to g_replayIndex; a cursor past the end (or 0) deletes nothing.
  if (g_replayIndex < 1 || g_replayIndex >= Count()) {
    return;
  }
  // With five entries and index 2, keepEnd is entry 3, and entries 3 to 5 are deleted.
  auto keepEnd = positions.begin();
  std::advance(keepEnd, g_replayIndex);
  positions.erase(keepEnd, positions.end());
  // The cursor may have stood on a deleted node; the list's end stays valid.
  cursor = positions.end();
}

void CMoveHistory::Clear() {
  positions.clear();
  cursor = positions.end();
}

CPosition* CMoveHistory::First() {
  if (positions.empty()) {
    cursor = positions.end();
    return nullptr;
  }
  cursor = std::next(positions.begin());
  return positions.front().get();
}

CPosition* CMoveHistory::Next() {
  if (cursor == positions.end()) {
    return nullptr;
  }
  CPosition* entry = cursor->get();
  ++cursor;
  return entry;
}

CPosition* CMoveHistory::Last() {
  return positions.empty() ? nullptr : positions.back().get();
}

CPosition* CMoveHistory::At(int n) {
  int count = 1;
  for (CPosition* entry = First(); entry; entry = Next(), ++count) {
    // Counting starts at 1, so an n of 0 or less never matches and the walk runs out to null.
    if (count == n) {
      return entry;
    }
  }
  return nullptr;
}

std::unique_ptr<CPosition> CMoveHistory::Remove(const CPosition* position) {
  for (auto it = positions.begin(); it != positions.end(); ++it) {
    if (it->get() == position) {
      // Ownership leaves the node before the erase, which would otherwise delete the record.
      std::unique_ptr<CPosition> record = std::move(*it);
      // Steps off the node first, so that a walk in progress goes on with the following entry.
      if (cursor == it) {
        ++cursor;
      }
      positions.erase(it);
      return record;
    }
  }
  return nullptr;
}

const CPosition* ShownEntry() {
  if (!g_history) {
    return nullptr;
  }
  return g_replayIndex >= 1 ? g_history->At(g_replayIndex) : g_history->Last();
}

bool GameWasScored() {
  const CPosition* newest = g_history ? g_history->Last() : nullptr;
  return newest != nullptr && newest->gameOver != 0;
}

bool IsOwnMoveStart(const CPosition& entry) {
  const bool both = g_settings && g_settings->opponentMode == OPP_LOCAL;
  if (entry.sideToMove != SIDE_PLAYER && !both) {
    return false;
  }
  if (!IsValidBoardSize(entry.size)) {
    return false;
  }
  const int count = entry.size * entry.size;
  for (int i = 0; i < count; ++i) {
    if (entry.cells[i] == CELL_PLAYER_SELECTED || entry.cells[i] == CELL_OPPONENT_SELECTED) {
      return false;
    }
  }
  return true;
}
