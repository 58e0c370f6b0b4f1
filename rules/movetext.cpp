// SPDX-License-Identifier: MIT
#include "rules/movetext.h"

#include "rules/board.h"

namespace {

// The side whose piece a cell holds, selected or not; 0 for any other cell.
int SideOfCell(int32_t code) {
  if (code == CELL_PLAYER || code == CELL_PLAYER_SELECTED) {
    return SIDE_PLAYER;
  }
  if (code == CELL_OPPONENT || code == CELL_OPPONENT_SELECTED) {
    return SIDE_OPPONENT;
  }
  return 0;
}

// Turns a zero-based index into one-based words: on a board 8 wide, index 21 gives "row 3, column
// 6".
std::string Square(int index, int n) {
  return "row " + std::to_string(index / n + 1) + ", column " + std::to_string(index % n + 1);
}

}  // namespace

std::string DescribeMove(const CBoard& board, int from, int to) {
  const int count = board.CellCount();
  // This test comes first because StepKind and Square divide by the size and the cells are read by
  // index.
  if (board.size <= 0 || from < 0 || from >= count || to < 0 || to >= count) {
    return std::string();
  }
  const int mover = SideOfCell(board.cells[from]);
  const int kind = board.StepKind(from, to);
  // Only the distance and the piece at the source are tested. Whether the target, or the middle
  // square of a jump, is empty is left to the caller.
  if (mover == 0 || (kind != STEP_ADJACENT && kind != STEP_JUMP)) {
    return std::string();
  }
  const int n = board.size;
  int turned = 0;
  for (int dr = -1; dr <= 1; ++dr) {
    for (int dc = -1; dc <= 1; ++dc) {
      const int r = to / n + dr;
      const int c = to % n + dc;
      // Testing row and column instead of the index keeps a target in column 0 from counting the
      // last square of the row above.
      if ((dr != 0 || dc != 0) && r >= 0 && r < n && c >= 0 && c < n) {
        const int side = SideOfCell(board.cells[r * n + c]);
        turned += side != 0 && side != mover;
      }
    }
  }
  return std::string(kind == STEP_ADJACENT ? "Clone" : "Jump") + " from " + Square(from, n) +
         " to " + Square(to, n) + ": turns " +
         (turned == 0   ? std::string("no pieces")
          : turned == 1 ? std::string("1 piece")
                        : std::to_string(turned) + " pieces");
}
