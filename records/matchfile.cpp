// SPDX-License-Identifier: MIT
#include "records/matchfile.h"

#include <memory>

#include "records/datafile.h"
#include "records/history.h"
#include "records/settings.h"
#include "rules/board.h"
#include "session/globals.h"
#include "session/shell.h"

namespace {

constexpr unsigned READ_FLAGS = CDataFile::modeRead | CDataFile::shareDenyNone;
constexpr unsigned WRITE_FLAGS =
    CDataFile::modeCreate | CDataFile::modeWrite | CDataFile::shareDenyNone;

// Beyond a board that fits: every cell holds one of the game's codes and one of the two sides
// is to move, so that nothing that reads the board meets a value it has no case for.
bool HasPlayableBoard(const CPosition& record) {
  if (!record.HasValidBoard()) {
    return false;
  }
  if (record.sideToMove != SIDE_PLAYER && record.sideToMove != SIDE_OPPONENT) {
    return false;
  }
  for (int i = 0; i < record.CellCount(); ++i) {
    if (record.cells[i] < CELL_EMPTY || record.cells[i] > CELL_EVENTUAL) {
      return false;
    }
  }
  return true;
}

}  // namespace

bool ReadMatchFile(const char* path, CPosition& record) {
  CDataFile file(path, READ_FLAGS);
  if (!file.isOpen) {
    return false;
  }
  uint8_t image[CPosition::IMAGE_SIZE];
  if (!file.ReadExact(image, sizeof image)) {
    return false;
  }
  CPosition read(MSG_NONE, nullptr, "");
  read.SetImage(image);
  if (!HasPlayableBoard(read)) {
    return false;
  }
  // The kind of opponent picks the player of the next games: one that does not exist falls
  // back to the default, as in the settings file.
  if (read.opponentMode < OPP_REMOTE || read.opponentMode > OPP_LOCAL) {
    read.opponentMode = OPP_BEGINNER;
  }
  record = read;
  return true;
}

bool WriteMatchFile(const char* path, const CPosition& record) {
  CDataFile file(path, WRITE_FLAGS);
  bool ok = file.Write(record.Image(), CPosition::IMAGE_SIZE);
  return file.Close() && ok;
}

bool SaveMatch(const char* path) {
  CDataFile file(path, WRITE_FLAGS);
  bool ok = file.isOpen;
  // 1. The entry the board shows; without one the file stays empty.
  if (const CPosition* entry = ShownEntry(); ok && entry != nullptr) {
    ok = file.Write(entry->Image(), CPosition::IMAGE_SIZE);
  }
  // 2. Repaint, 3. the file takes its place.
  RepaintWholeView();
  return file.Close() && ok;
}

bool OpenMatch(const char* path) {
  CPosition record(MSG_NONE, nullptr, "");
  bool taken = g_board != nullptr && g_settings != nullptr && g_history != nullptr &&
               ReadMatchFile(path, record);
  if (taken) {
    // 1. The board, laid out for the view, with the board size, tallies and match set-up; an
    // opened match also brings its names and its kind of opponent.
    PutEntryOnBoard(record);
    CopyTextField(g_settings->playerName, record.playerName);
    CopyTextField(g_settings->opponentName, record.opponentName);
    g_settings->opponentMode = record.opponentMode;

    // 3. A new history holding this position alone; the state is live.
    g_history->Clear();
    g_history->Append(std::make_unique<CPosition>(record));

    // 4. The other machine takes it as a new game.
    if (SessionIsConnected()) {
      SessionSend(CPosition(MSG_NEW_GAME, g_board, ""));
    }
    // 5. A finished game shows its result.
    if (g_board->gameOver) {
      ShowScoreCard(record.text);
    }
  }
  RepaintWholeView();
  return taken;
}
