// SPDX-License-Identifier: MIT
// A position image from outside (a remote message, a match file): placed into a record, it
// never reaches past an array, and a record with a valid board goes back onto a board.
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "fuzz_support.h"
#include "records/history.h"
#include "records/position.h"
#include "records/settings.h"
#include "rules/board.h"
#include "rules/random.h"
#include "session/globals.h"
#include "session/play.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string settingsPath = FuzzPath(CSettings::FILE_NAME);
  uint8_t image[CPosition::IMAGE_SIZE] = {};
  std::memcpy(image, data, std::min(size, sizeof image));

  CPosition record(MSG_NONE, nullptr, "");
  record.SetImage(image);
  Check(IsTerminated(record.text) && IsTerminated(record.playerName) &&
        IsTerminated(record.opponentName));
  Check(record.CellCount() >= 0 && record.CellCount() <= MAX_CELLS);
  Check(record.padding[0] == 0 && record.padding[1] == 0 && record.padding[2] == 0);
  for (int i = record.CellCount(); i < MAX_CELLS; ++i) {
    Check(record.cells[i] == 0);
  }
  // Placing the image again changes nothing.
  CPosition again(MSG_NONE, nullptr, "");
  again.SetImage(record.Image());
  Check(std::memcmp(again.Image(), record.Image(), CPosition::IMAGE_SIZE) == 0);

  if (!record.HasValidBoard()) {
    return 0;
  }
  Check(IsValidBoardSize(record.size));
  Check(record.pendingTarget >= -1 && record.pendingTarget < record.size * record.size);

  // Any board that fits goes onto a board without reaching past its cells.
  CBoard scratch;
  record.PutOnBoard(scratch);
  Check(scratch.size == record.size && scratch.pendingTarget == record.pendingTarget);
  Check(std::memcmp(scratch.cells, record.cells, sizeof(int32_t) * record.CellCount()) == 0);

  // The history holds only boards the rules made, which a debug build checks as it restores
  // them: those are restored onto the live board.
  if (scratch.IsConsistent()) {
    SetRandomSeed(1);
    CCoreObjects core(settingsPath.c_str());
    core.SetBoard(std::make_unique<CBoard>(8));
    g_clientSize = SIZE{333, 222};
    RestoreEntry(record);
    Check(g_board->size == record.size && g_settings->boardSize == record.size);
    Check(g_board->pendingTarget == record.pendingTarget);
    Check(std::memcmp(g_board->cells, record.cells, sizeof(int32_t) * record.CellCount()) == 0);
  }

  // A copy is the same image.
  const CPosition copy(record);
  Check(std::memcmp(copy.Image(), record.Image(), CPosition::IMAGE_SIZE) == 0);
  return 0;
}
