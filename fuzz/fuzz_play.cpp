// SPDX-License-Identifier: MIT
// A match file from outside, then play on it: the first 4548 bytes are the file, every byte
// after them is one step (a click on a square, a computer tick, backward, forward, or save and
// reopen). After every step the live board is one the rules can reach, the tallies are in
// range, and every match the game saves opens again.
#include <cstring>
#include <memory>
#include <string>

#include "fuzz_support.h"
#include "records/history.h"
#include "records/matchfile.h"
#include "records/settings.h"
#include "rules/board.h"
#include "rules/expert.h"
#include "rules/random.h"
#include "rules/searchboard.h"
#include "session/globals.h"
#include "session/play.h"

namespace {

constexpr int kMaxSteps = 300;

void CheckState() {
  Check(g_board->IsConsistent());
  Check(g_board->IsReachable());
  Check(IsValidBoardSize(g_settings->boardSize) && g_settings->boardSize == g_board->size);
  const CSettings& s = *g_settings;
  Check(!CTallies::Of(s).AnyNegative());
  Check(g_history->Count() >= 1);
}

// The computer's tick, as the view gives it: only on its turn, live, against the computer. The
// Expert's choice is made here at once, with a short budget, where the view takes it from its
// worker on a later tick.
void ComputerTick() {
  const int mode = g_settings->opponentMode;
  if (g_board->sideToMove == SIDE_PLAYER || g_replayIndex != -1 || !IsComputerOpponent(mode)) {
    return;
  }
  if (mode == OPP_EXPERT && g_board->pendingTarget == -1 && !g_board->gameOver) {
    const ExpertChoice choice = ChooseExpertMove(CSearchBoard(*g_board), 1);
    // A legal move by the rules, on the board without its selection.
    CBoard plain(*g_board);
    plain.SelectPiece(-1, true);
    Check(choice.move.from < 0 || (plain.cells[choice.move.from] == CELL_OPPONENT &&
                                   plain.cells[choice.move.to] == CELL_EMPTY &&
                                   plain.IsTargetPlain(choice.move.from, choice.move.to)));
    PlayChosenMove(choice.move.from, choice.move.to);
    return;
  }
  PlayComputerMove();
}

void ClickSquare(int index) {
  const RECT& r = g_board->cellRects[index % g_board->CellCount()];
  PlayClick((r.left + r.right) / 2, (r.top + r.bottom) / 2);
}

// "Save A Match", then "Open A Match" of the saved file: it must be taken, and it puts back the
// position that was shown.
void SaveAndReopen(const std::string& path) {
  const CPosition* shown = ShownEntry();
  Check(shown != nullptr);
  const CPosition saved = *shown;
  Check(SaveMatch(path.c_str()).ok());
  Check(OpenMatch(path.c_str()).ok());
  Check(g_history->Count() == 1);
  Check(std::memcmp(g_history->Last()->Image(), saved.Image(), CPosition::IMAGE_SIZE) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = FuzzPath("play.Mat");
  static const std::string savedPath = FuzzPath("saved.Mat");
  static const std::string settingsPath = FuzzPath(CSettings::FILE_NAME);
  const size_t fileSize = size < CPosition::IMAGE_SIZE ? size : CPosition::IMAGE_SIZE;
  WriteInput(path, data, fileSize);

  SetRandomSeed(1);
  CCoreObjects core(settingsPath.c_str());
  core.SetBoard(std::make_unique<CBoard>(8));
  g_clientSize = SIZE{320, 320};
  g_board->LayoutCells(g_clientSize.cx, g_clientSize.cy);
  AppendPosition(MSG_MOVE, g_board, "");
  // A file that is refused leaves the new game to play on.
  static_cast<void>(OpenMatch(path.c_str()));
  CheckState();

  const uint8_t* steps = data + fileSize;
  const size_t count = size - fileSize;
  for (size_t i = 0; i < count && i < kMaxSteps; ++i) {
    const uint8_t step = steps[i];
    switch (step % 8) {
      case 0:
        MoveBackward();
        break;
      case 1:
        MoveForward();
        break;
      case 2:
        SaveAndReopen(savedPath);
        break;
      case 3:
      case 4:
        ComputerTick();
        break;
      default:
        // The square: the step's upper bits and the next step's byte.
        ClickSquare((step >> 3) + 32 * (i + 1 < count ? steps[i + 1] : 0));
        break;
    }
    CheckState();
  }
  return 0;
}
