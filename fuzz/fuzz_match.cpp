// SPDX-License-Identifier: MIT
// The match file reader and "Open A Match": a file is taken whole onto a board that can hold it,
// or it changes nothing.
#include <cstring>
#include <memory>
#include <string>

#include "fuzz_support.h"
#include "records/history.h"
#include "records/matchfile.h"
#include "records/settings.h"
#include "rules/board.h"
#include "rules/random.h"
#include "rules/shell.h"
#include "session/globals.h"
#include "session/play.h"

namespace {

bool IsPlayable(const CBoard& board) {
  // The size is tested first, so CellCount() serves as a limit only for a valid board. A
  // pendingTarget of -1 means no target is pending; otherwise it must index a cell.
  if (!IsValidBoardSize(board.size) ||
      (board.sideToMove != SIDE_PLAYER && board.sideToMove != SIDE_OPPONENT) ||
      board.pendingTarget < -1 || board.pendingTarget >= board.CellCount()) {
    return false;
  }
  for (int i = 0; i < board.CellCount(); ++i) {
    if (board.cells[i] < CELL_EMPTY || board.cells[i] > CELL_EVENTUAL) {
      return false;
    }
  }
  return true;
}

// A connected peer: every record it is sent is a board of the opened size.
class CPeerShell : public CShell {
 public:
  bool IsConnected() override { return true; }
  void Send(const CPosition& record) override {
    // The size is compared with the live board, so OpenMatch must have replaced g_board before it
    // sends the record.
    Check(record.type == MSG_NEW_GAME && record.size == g_board->size && record.HasValidBoard());
    ++sent;
  }
  void ShowScoreCard(const char* text) override { Check(IsTerminated(text)); }
  int sent = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = FuzzPath("match.Mat");
  static const std::string settingsPath = FuzzPath(CSettings::FILE_NAME);
  WriteInput(path, data, size);

  // The file is first read directly, which gives the verdict and the image that OpenMatch is held
  // to below.
  CPosition record(MSG_NONE, nullptr, "");
  const bool read = ReadMatchFile(path.c_str(), record).ok();
  // One way only: a file of full length may still be refused, but a shorter one must never be
  // read.
  Check(!read || size >= CPosition::IMAGE_SIZE);

  // A fixed seed makes the same input repeat the same run.
  SetRandomSeed(1);
  CCoreObjects core(settingsPath.c_str());
  core.SetBoard(std::make_unique<CBoard>(8));
  g_clientSize = SIZE{400, 300};
  CPeerShell peer;
  InstallShell(&peer);
  const bool opened = OpenMatch(path.c_str()).ok();
  // The peer is a local destroyed before core, so the shell is cleared while the peer still
  // exists.
  InstallShell(nullptr);

  Check(opened == read);
  Check(IsPlayable(*g_board));
  Check(IsValidBoardSize(g_settings->boardSize) && g_settings->boardSize == g_board->size);
  Check(IsKnownOpponentMode(g_settings->opponentMode));
  Check(IsTerminated(g_settings->playerName) && IsTerminated(g_settings->opponentName));
  if (opened) {
    Check(g_history->Count() == 1 && peer.sent == 1 && g_replayIndex == -1);
    Check(std::memcmp(g_history->Last()->Image(), record.Image(), CPosition::IMAGE_SIZE) == 0);
  } else {
    // Size 8 is that of the board set above.
    Check(g_history->Count() == 0 && peer.sent == 0 && g_board->size == 8);
  }
  return 0;
}
