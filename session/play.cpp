// SPDX-License-Identifier: MIT
#include "session/play.h"

#include <algorithm>
#include <cassert>
#include <memory>
#include <string>

#include "records/datafile.h"
#include "records/history.h"
#include "records/matchfile.h"
#include "records/position.h"
#include "records/settings.h"
#include "rules/board.h"
#include "rules/searchboard.h"
#include "rules/shell.h"
#include "session/globals.h"
#include "session/scoring.h"

// ---- Steps of play ----

namespace {

// The guards that the rules do not know: the turn this machine plays and a scored replay.
bool TakesClicks(const CBoard& board) {
  if (g_replayIndex != -1 && GameWasScored()) {
    return false;
  }
  // Against the computer or a remote player only the player's turn takes clicks.
  const int mode = g_settings ? g_settings->opponentMode : OPP_BEGINNER;
  return board.sideToMove != SIDE_OPPONENT || IsTwoAtThisMachine(mode);
}

}  // namespace

void PlayClick(int x, int y) {
  if (g_board) {
    PlayClickSquare(g_board->HitTest(x, y));
  }
}

void PlayClickSquare(int index) {
  if (!g_board || !TakesClicks(*g_board)) {
    return;
  }
  if (g_board->ClickSquare(index)) {
    RecordStep(true);
  }
}

void PlayComputerMove() {
  if (!g_board || g_board->gameOver) {
    return;
  }
  // A board without a chosen square takes the choice step, which chooses one unless the game
  // is over; a board with one takes the move step.
  const bool choosing = g_board->pendingTarget == -1;
  g_board->ComputerMove(false);
  if (!choosing) {
    RecordStep(false);
  } else if (g_board->pendingTarget != -1) {
    AppendPosition(MSG_MOVE, g_board, "");
  }
}

void PlayChosenMove(int source, int target) {
  if (!g_board) {
    return;
  }
  g_board->ChooseMove(source, target, false);
  if (g_board->pendingTarget != -1) {
    AppendPosition(MSG_MOVE, g_board, "");
  }
}

void RecordStep(bool send) {
  if (!g_board->gameOver) {
    AppendPosition(MSG_MOVE, g_board, "");
    if (send && SessionIsConnected()) {
      SessionSend(CPosition(MSG_MOVE, g_board, ""));
    }
    return;
  }
  CloseFinishedGame(*g_board, true, send ? MSG_MOVE : MSG_NONE);
}

void CloseFinishedGame(const CBoard& board, bool appendEntry, int32_t sendType) {
  std::string text;
  const bool matchOver = ScoreFinishedGame(text);
  if (appendEntry) {
    AppendPosition(MSG_MOVE, &board, text.c_str());
  }
  if (sendType != MSG_NONE && SessionIsConnected()) {
    SessionSend(CPosition(sendType, &board, text.c_str()));
  }
  ShowScoreCard(text.c_str());
  if (matchOver) {
    ResetMatchTallies();
  }
}

void RecordRemoteStep(int32_t type, const char* text, bool matchDecided) {
  AppendPosition(type, g_board, text);
  RepaintWholeView();
  RefreshStatusPanes();
  ShowRemoteResult(text, matchDecided);
}

void ShowRemoteResult(const char* text, bool matchDecided) {
  if (!g_board->gameOver) {
    return;
  }
  ShowScoreCard(text);
  if (matchDecided) {
    ResetMatchTallies();
  }
}

// ---- The history ----

void AppendPosition(int32_t type, const CBoard* board, const char* text) {
  if (g_history) {
    AppendEntry(std::make_unique<CPosition>(type, board, text));
  }
}

void AppendEntry(std::unique_ptr<CPosition> entry) {
  if (g_history) {
    g_history->Append(std::move(entry));
    NotifyHistoryAppended(*g_history->Last());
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

// ---- Match files ----

CFileResult SaveMatch(const char* path) {
  CDataFile file(path, CDataFile::modeCreate | CDataFile::modeWrite | CDataFile::shareDenyNone);
  // Step 1. The entry the board shows; without one the file stays empty.
  if (const CPosition* entry = ShownEntry(); file.isOpen && entry != nullptr) {
    file.Write(entry->Image(), CPosition::IMAGE_SIZE);
  }
  // Step 2. Repaint; step 3. the file takes its place.
  RepaintWholeView();
  file.Close();
  return file.Status();
}

CFileResult OpenMatch(const char* path, const std::function<void()>& taken) {
  CPosition record(MSG_NONE, nullptr, "");
  CFileResult result = CFileResult::Failure(path ? path : "", EFileProblem::NOT_MATCH_FILE);
  if (g_board != nullptr && g_settings != nullptr && g_history != nullptr) {
    result = ReadMatchFile(path, record);
  }
  if (result) {
    // Step 1. The board, laid out for the view, with the board size and match set-up; an opened
    // match also brings its tallies, its names and its kind of opponent.
    PutEntryOnBoard(record);
    CSettings& s = *g_settings;
    CTallies::Of(record).PutInto(s);
    CopyTextField(s.playerName, record.playerName);
    CopyTextField(s.opponentName, record.opponentName);
    s.opponentMode = record.opponentMode;

    // Step 2. A new history holding this position alone; the state is live.
    g_history->Clear();
    AppendEntry(std::make_unique<CPosition>(record));
    // The panes show the opened names, counts and side to move at once, however the file
    // was opened.
    RefreshStatusPanes();
    if (taken) {
      taken();
    }

    // Step 3. The other machine takes it as a new game. A match saved against the computer may
    // hold the square it chose; the other machine has no computer to make that move.
    if (SessionIsConnected()) {
      CPosition start(MSG_NEW_GAME, g_board, "");
      start.pendingTarget = -1;
      SessionSend(start);
    }
    // Step 4. A finished game shows its result.
    if (g_board->gameOver) {
      ShowScoreCard(record.text);
    }
    assert(g_board->IsConsistent() && g_board->CountsMatchCells());
  }
  RepaintWholeView();
  return result;
}

std::vector<uint64_t> GamePositionHashes() {
  std::vector<uint64_t> hashes;
  if (!g_history) {
    return hashes;
  }
  const int last =
      g_replayIndex > 0 ? std::min(g_replayIndex, g_history->Count()) : g_history->Count();
  for (int i = 1; i <= last; ++i) {
    const CPosition* entry = g_history->At(i);
    if (!entry || !entry->HasValidBoard()) {
      continue;
    }
    CSearchBoard board(entry->size);
    for (int cell = 0; cell < entry->CellCount(); ++cell) {
      const int32_t code = entry->cells[cell];
      board.Set(cell, code == CELL_PLAYER_SELECTED     ? CELL_PLAYER
                      : code == CELL_OPPONENT_SELECTED ? CELL_OPPONENT
                      : code == CELL_PLAYER || code == CELL_OPPONENT || code == CELL_POST
                          ? code
                          : CELL_EMPTY);
    }
    board.SetSideToMove(entry->sideToMove == SIDE_OPPONENT ? CSearchBoard::OPPONENT
                                                           : CSearchBoard::PLAYER);
    if (hashes.empty() || hashes.back() != board.Hash()) {
      hashes.push_back(board.Hash());
    }
  }
  return hashes;
}
