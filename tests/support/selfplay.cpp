// SPDX-License-Identifier: MIT
#include "support/selfplay.h"

#include <memory>

#include "rules/board.h"
#include "rules/random.h"
#include "session/globals.h"
#include "session/play.h"

// Plays whole games of the computer against itself and writes them out as text. The computer's
// rules move only the opponent's pieces, so a player move swaps the colours, runs both steps of
// the computer move and swaps back. PlaySelfGame alternates the sides on a board it owns, which is
// also g_board while the game lasts. A move is noted between its two steps, while the selection
// and the target are still on the board.
void SwapSides(CBoard& board) {
  const int count = board.CellCount();
  for (int i = 0; i < count; ++i) {
    switch (board.cells[i]) {
      case CELL_PLAYER:
        board.cells[i] = CELL_OPPONENT;
        break;
      case CELL_OPPONENT:
        board.cells[i] = CELL_PLAYER;
        break;
      case CELL_PLAYER_SELECTED:
        board.cells[i] = CELL_OPPONENT_SELECTED;
        break;
      case CELL_OPPONENT_SELECTED:
        board.cells[i] = CELL_PLAYER_SELECTED;
        break;
      default:
        break;
    }
  }
  // The counts follow the colours; pendingTarget is a square number and needs no swap.
  std::swap(board.playerCount, board.opponentCount);
  board.sideToMove = board.sideToMove == SIDE_PLAYER ? SIDE_OPPONENT : SIDE_PLAYER;
}

namespace {

int SelectedSquare(const CBoard& board) {
  for (int i = 0; i < board.CellCount(); ++i) {
    if (board.cells[i] == CELL_OPPONENT_SELECTED) {
      return i;
    }
  }
  return -1;
}

}  // namespace

bool PlayerComputerMove(CBoard& board, SelfPlayMove* made) {
  SwapSides(board);
  board.ComputerMove(true);
  if (board.gameOver) {
    // The colours are put back on this path too, so the caller finds the final position in its own
    // terms.
    SwapSides(board);
    return false;
  }
  if (made) {
    made->from = SelectedSquare(board);
    made->to = board.pendingTarget;
  }
  board.ComputerMove(true);
  SwapSides(board);  // the silent move handed the turn to its "player": the opponent
  // Runs after the colours are back, so the turn ends on the real position.
  board.EndTurn();
  return true;
}

SelfPlayGame PlaySelfGame(uint32_t seed, int n, int stopAfter, CBoard* last) {
  SetRandomSeed(seed);
  auto owned = std::make_unique<CBoard>(n, g_settings->opponentMode);
  CBoard& board = *owned;
  CBoard* previous = g_board;
  g_board = &board;
  board.LayoutCells(n * 10, n * 10);
  SelfPlayGame game;
  // Every move fills or keeps a square, and a full board ends the game; the bound only guards
  // against a fault in the rules.
  const int limit = stopAfter >= 0 ? stopAfter : 64 * n * n;
  // With n = 8 and no stopAfter the bound is 64 * 64 = 4096 moves; a stopAfter of 0 plays none.
  while (!board.gameOver && static_cast<int>(game.moves.size()) < limit) {
    if (board.sideToMove == SIDE_OPPONENT) {
      PlayComputerMove();
      // The first step ends the game when the opponent has no move, so there is nothing to record.
      if (board.gameOver) {
        break;
      }
      game.moves.push_back({SIDE_OPPONENT, SelectedSquare(board), board.pendingTarget});
      PlayComputerMove();
    } else {
      SelfPlayMove move{SIDE_PLAYER, -1, -1};
      if (!PlayerComputerMove(board, &move)) {
        break;
      }
      game.moves.push_back(move);
    }
  }
  if (last) {
    // The board is destroyed on return, so the caller gets a copy.
    last->CopyFrom(board);
  }
  game.playerCount = board.playerCount;
  game.opponentCount = board.opponentCount;
  // Put back before `owned` is destroyed, or g_board would be left dangling.
  g_board = previous;
  return game;
}

std::string FormatSelfGame(const SelfPlayGame& game) {
  std::string out;
  for (const SelfPlayMove& m : game.moves) {
    out += (m.side == SIDE_PLAYER ? "P " : "O ") + std::to_string(m.from) + " " +
           std::to_string(m.to) + "\n";
  }
  out +=
      "end " + std::to_string(game.playerCount) + " " + std::to_string(game.opponentCount) + "\n";
  return out;
}
