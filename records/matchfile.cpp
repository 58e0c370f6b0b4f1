// SPDX-License-Identifier: MIT
#include "records/matchfile.h"

#include <cassert>
#include <memory>
#include <string>

#include "records/datafile.h"
#include "records/settings.h"
#include "rules/board.h"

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
    return file.Status().ok() ? CFileResult::Failure(path, EFileProblem::NOT_MATCH_FILE)
                              : file.Status();
  }
  CPosition read(MSG_NONE, nullptr, "");
  read.SetImage(image);
  // Step 1. No board the game has: not a match at all.
  if (!IsValidBoardSize(read.size)) {
    return CFileResult::Failure(path, EFileProblem::NOT_MATCH_FILE);
  }
  // Step 2. A board that the rules could never have left: the file is damaged. The counts are
  // taken from the cells.
  if (!TakeReachableBoard(read)) {
    return CFileResult::Failure(path, EFileProblem::DAMAGED);
  }
  // Step 3. The kind of opponent picks the player of the next games: one that does not exist falls
  // back to the default, as in the settings file. Only the computer chooses a square before it
  // moves. The tallies are held where scoring can add to them.
  if (!IsKnownOpponentMode(read.opponentMode)) {
    read.opponentMode = OPP_BEGINNER;
  }
  if (read.pendingTarget != -1 && !IsComputerOpponent(read.opponentMode)) {
    return CFileResult::Failure(path, EFileProblem::DAMAGED);
  }
  CTallies::Of(read).Clamped().PutInto(read);
  record = read;
  return CFileResult::Success(path);
}

CFileResult WriteMatchFile(const char* path, const CPosition& record) {
  CDataFile file(path, kWriteFlags);
  const bool saved = file.Write(record.Image(), CPosition::IMAGE_SIZE) && file.Close();
  assert(saved == file.Status().ok());
  static_cast<void>(saved);  // Status() says why, with the path
  return file.Status();
}
