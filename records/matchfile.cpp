// SPDX-License-Identifier: MIT
#include "records/matchfile.h"

#include <cassert>
#include <memory>
#include <string>

#include "records/datafile.h"
#include "records/history.h"
#include "records/settings.h"
#include "rules/board.h"
#include "session/globals.h"
#include "session/shell.h"

namespace {

constexpr unsigned kReadFlags = CDataFile::modeRead | CDataFile::shareDenyNone;
constexpr unsigned kWriteFlags =
    CDataFile::modeCreate | CDataFile::modeWrite | CDataFile::shareDenyNone;

// Beyond a board that fits: every cell holds one of the game's codes and one of the two sides
// is to move, so that nothing that reads the board meets a value it has no case for.
bool HasPlayableBoard(const CPosition& record) {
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

// The record's board on a scratch board, its counts taken from its cells.
void RecountedBoard(const CPosition& record, CBoard& board) {
  record.PutOnBoard(board);
  board.RecountPieces();
}

}  // namespace

bool TakeReachableBoard(CPosition& record) {
  if (!IsValidBoardSize(record.size) || !record.HasValidBoard() || !HasPlayableBoard(record)) {
    return false;
  }
  auto board = std::make_unique<CBoard>();
  RecountedBoard(record, *board);
  if (!board->IsReachable()) {
    return false;
  }
  record.playerCount = board->playerCount;
  record.opponentCount = board->opponentCount;
  return true;
}

CFileResult ReadMatchFile(const char* filePath, CPosition& record) {
  const std::string path = filePath ? filePath : "";
  CDataFile file(path.c_str(), kReadFlags);
  if (!file.isOpen) {
    return file.Status();
  }
  uint8_t image[CPosition::IMAGE_SIZE];
  if (!file.ReadExact(image, sizeof image)) {
    return file.Status().ok() ? CFileResult::Failure(path, FileProblem::NOT_MATCH_FILE)
                              : file.Status();
  }
  CPosition read(MSG_NONE, nullptr, "");
  read.SetImage(image);
  // Step 1. No board the game has: not a match at all.
  if (!IsValidBoardSize(read.size)) {
    return CFileResult::Failure(path, FileProblem::NOT_MATCH_FILE);
  }
  // Step 2. A board that the rules could never have left: the file is damaged. The counts are
  // taken from the cells.
  if (!TakeReachableBoard(read)) {
    return CFileResult::Failure(path, FileProblem::DAMAGED);
  }
  // Step 3. The kind of opponent picks the player of the next games: one that does not exist falls
  // back to the default, as in the settings file. Only the computer chooses a square before it
  // moves. The tallies are held where scoring can add to them.
  if (!IsKnownOpponentMode(read.opponentMode)) {
    read.opponentMode = OPP_BEGINNER;
  }
  if (read.pendingTarget != -1 && !IsComputerOpponent(read.opponentMode)) {
    return CFileResult::Failure(path, FileProblem::DAMAGED);
  }
  for (int32_t* tally : {&read.playerMatches, &read.playerGames, &read.playerPoints,
                         &read.opponentMatches, &read.opponentGames, &read.opponentPoints}) {
    *tally = ClampTally(*tally);
  }
  record = read;
  return CFileResult::Success(path);
}

CFileResult WriteMatchFile(const char* path, const CPosition& record) {
  CDataFile file(path, kWriteFlags);
  file.Write(record.Image(), CPosition::IMAGE_SIZE);
  file.Close();
  return file.Status();
}

CFileResult SaveMatch(const char* path) {
  CDataFile file(path, kWriteFlags);
  // Step 1. The entry the board shows; without one the file stays empty.
  if (const CPosition* entry = ShownEntry(); file.isOpen && entry != nullptr) {
    file.Write(entry->Image(), CPosition::IMAGE_SIZE);
  }
  // Step 2. Repaint; step 3. the file takes its place.
  RepaintWholeView();
  file.Close();
  return file.Status();
}

CFileResult OpenMatch(const char* path) {
  CPosition record(MSG_NONE, nullptr, "");
  CFileResult result = CFileResult::Failure(path ? path : "", FileProblem::NOT_MATCH_FILE);
  if (g_board != nullptr && g_settings != nullptr && g_history != nullptr) {
    result = ReadMatchFile(path, record);
  }
  if (result) {
    // Step 1. The board, laid out for the view, with the board size and match set-up; an opened
    // match also brings its tallies, its names and its kind of opponent.
    PutEntryOnBoard(record);
    CSettings& s = *g_settings;
    s.playerMatches = record.playerMatches;
    s.playerGames = record.playerGames;
    s.playerPoints = record.playerPoints;
    s.opponentMatches = record.opponentMatches;
    s.opponentGames = record.opponentGames;
    s.opponentPoints = record.opponentPoints;
    CopyTextField(s.playerName, record.playerName);
    CopyTextField(s.opponentName, record.opponentName);
    s.opponentMode = record.opponentMode;

    // Step 2. A new history holding this position alone; the state is live.
    g_history->Clear();
    g_history->Append(std::make_unique<CPosition>(record));
    // The panes show the opened names, counts and side to move at once, however the file
    // was opened.
    RefreshStatusPanes();

    // Step 3. The other machine takes it as a new game.
    if (SessionIsConnected()) {
      SessionSend(CPosition(MSG_NEW_GAME, g_board, ""));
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
