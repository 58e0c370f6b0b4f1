// SPDX-License-Identifier: MIT
// A move in words, as the hint and a screen reader tell it.
#pragma once

#include <string>

class CBoard;

// What the move of the piece on `from` to `to` does: "Clone from row 3, column 5 to row 4,
// column 6: turns 3 pieces", "Jump from row 1, column 1 to row 1, column 3: turns 1 piece",
// "...: turns no pieces". Rows and columns count from 1, top left; the pieces turned are the
// other side's around the target. Empty when `from` holds no piece or the two squares are not
// a clone's or a jump's.
std::string DescribeMove(const CBoard& board, int from, int to);
