// SPDX-License-Identifier: MIT
#include "records/history.h"

#include <cassert>
#include <new>
#include <string>

#include "records/settings.h"
#include "rules/board.h"
#include "session/globals.h"
#include "session/shell.h"

CMoveHistory::~CMoveHistory() {
  Clear();
}

bool CMoveHistory::Append(std::unique_ptr<CPosition> position) {
  if (g_replayIndex != -1) {
    CutTail();
  }
  try {
    positions.push_back(std::move(position));
  } catch (const std::bad_alloc&) {
    return false;
  }
  g_replayIndex = -1;
  NotifyHistoryAppended(*positions.back());
  return true;
}

void CMoveHistory::CutTail() {
  // Keep entries 1 to g_replayIndex; a cursor past the end (or 0) deletes nothing.
  if (g_replayIndex < 1 || g_replayIndex >= Count()) {
    return;
  }
  auto keepEnd = positions.begin();
  std::advance(keepEnd, g_replayIndex);
  positions.erase(keepEnd, positions.end());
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
    if (count == n) {
      return entry;
    }
  }
  return nullptr;
}

std::unique_ptr<CPosition> CMoveHistory::Remove(const CPosition* position) {
  for (auto it = positions.begin(); it != positions.end(); ++it) {
    if (it->get() == position) {
      std::unique_ptr<CPosition> record = std::move(*it);
      if (cursor == it) {
        ++cursor;
      }
      positions.erase(it);
      return record;
    }
  }
  return nullptr;
}

void AppendPosition(int32_t type, const CBoard* board, const char* text) {
  if (g_history) {
    g_history->Append(std::make_unique<CPosition>(type, board, text));
  }
}

void PutEntryOnBoard(const CPosition& entry) {
  if (g_board) {
    // The board as the entry holds it, laid out for the view.
    entry.PutOnBoard(*g_board);
    g_board->LayoutCells(g_clientSize.cx, g_clientSize.cy);
    assert(g_board->IsConsistent());
  }
  // The match set-up follows the entry. The names and the kind of opponent stay, and so do the
  // tallies: they hold every result scored so far, which stepping to an older position must neither
  // lose nor let count again.
  if (g_settings) {
    CSettings& s = *g_settings;
    s.boardSize = entry.size;
    s.matchType = entry.matchType;
    s.bestOf = entry.bestOf;
    s.upTo = entry.upTo;
  }
}

void RestoreEntry(const CPosition& entry) {
  PutEntryOnBoard(entry);
  RepaintWholeView();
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

namespace {

// The end of both replay commands: show the entry, tell the peer, show a final result.
void ShowReplayEntry(const CPosition& entry) {
  RestoreEntry(entry);
  if (SessionIsConnected()) {
    SessionSend(CPosition(MSG_GOTO_MOVE, g_board, std::to_string(g_replayIndex).c_str()));
  }
  if (g_board && g_board->gameOver) {
    ShowScoreCard(entry.text);
  }
}

}  // namespace

void MoveForward() {
  if (!g_history || g_replayIndex == -1 || g_replayIndex >= g_history->Count()) {
    return;
  }
  ++g_replayIndex;
  if (const CPosition* entry = g_history->At(g_replayIndex)) {
    ShowReplayEntry(*entry);
  }
}

void MoveBackward() {
  if (!g_history) {
    return;
  }
  if (g_replayIndex == -1) {
    g_replayIndex = g_history->Count();
  }
  if (g_replayIndex <= 0) {
    return;
  }
  --g_replayIndex;
  if (g_replayIndex == 0) {
    // Entry 1 is the oldest position that can be shown.
    g_replayIndex = 1;
    return;
  }
  if (const CPosition* entry = g_history->At(g_replayIndex)) {
    ShowReplayEntry(*entry);
  }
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

void UndoMove() {
  if (!g_history) {
    return;
  }
  const int shown = g_replayIndex == -1 ? g_history->Count() : g_replayIndex;
  int target = 1;
  for (int k = shown - 1; k > 1; --k) {
    if (const CPosition* entry = g_history->At(k); entry && IsOwnMoveStart(*entry)) {
      target = k;
      break;
    }
  }
  for (int steps = shown - target; steps > 0; --steps) {
    MoveBackward();
  }
}

void RedoMove() {
  if (!g_history || g_replayIndex == -1) {
    return;
  }
  const int count = g_history->Count();
  int target = count;
  for (int k = g_replayIndex + 1; k < count; ++k) {
    if (const CPosition* entry = g_history->At(k); entry && IsOwnMoveStart(*entry)) {
      target = k;
      break;
    }
  }
  for (int steps = target - g_replayIndex; steps > 0; --steps) {
    MoveForward();
  }
}
