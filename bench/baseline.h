// SPDX-License-Identifier: MIT
// The yardstick for the Expert: a plain search as anyone would write it in a weekend. Negamax
// with alpha-beta, iterative deepening stopped by the clock, a transposition table whose move is
// tried first (then the moves that convert most), and a position worth its pieces and its room
// to clone: 100 a piece, 10 a square the side can clone to, for the side to move.
#pragma once

#include "rules/expert.h"
#include "rules/searchboard.h"

// The baseline's move for the side to move, thinking for budgetMs.
ExpertChoice ChooseBaselineMove(const CSearchBoard& board, int budgetMs);
