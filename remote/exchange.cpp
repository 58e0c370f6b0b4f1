// SPDX-License-Identifier: MIT
#include "remote/exchange.h"

#include <algorithm>
#include <memory>
#include <string>

#include "records/history.h"
#include "records/position.h"
#include "records/settings.h"
#include "rules/board.h"
#include "session/scoring.h"

// ---- Crossings ----

namespace {

bool IsNewGame(int32_t type) {
  return type == MSG_NEW_GAME || type == MSG_GAME_OVER;
}

bool IsHistoryStep(int32_t type) {
  return type == MSG_GOTO_MOVE || type == MSG_SHOW_MOVE;
}

}  // namespace

void CExchange::Reset() {
  unseen.clear();
  sharedCursor = -1;
  peerGreeted = false;
}

void CExchange::NoteSent(int32_t type, const char* text, uint32_t seq) {
  if (IsNewGame(type) || type == MSG_MOVE) {
    unseen.push_back({seq, type, -1});
  } else if (IsHistoryStep(type)) {
    // The sender's own cursor, which it writes in decimal.
    unseen.push_back({seq, type, std::atoi(text)});
  }
}

CArrival CExchange::Arrive(int32_t type, uint32_t taken, bool isHost) {
  // The records the sender had taken are common ground now: its cursor followed them.
  while (!unseen.empty() && unseen.front().seq <= taken) {
    sharedCursor = unseen.front().cursor;
    unseen.pop_front();
  }
  const auto crossed = [&](auto kind) {
    return std::any_of(unseen.begin(), unseen.end(), [&](const CSent& s) { return kind(s.type); });
  };
  const bool crossedNew = crossed(IsNewGame);
  const bool crossedMove = crossed([](int32_t t) { return t == MSG_MOVE; });
  const bool crossedStep = crossed(IsHistoryStep);
  CArrival arrival;
  if (IsNewGame(type)) {
    // The sender drops whatever this machine sent that it had not seen, unless this machine
    // hosts and sent a new game of its own: then the sender follows that one.
    if (crossedNew && isHost) {
      arrival.act = false;
      return arrival;
    }
    arrival.from = crossedStep ? sharedCursor : CArrival::kSameCursor;
    unseen.clear();
    sharedCursor = -1;
    return arrival;
  }
  if (type == MSG_MOVE) {
    if (crossedNew) {
      arrival.act = false;  // a move of the game that this machine's new game ended
      return arrival;
    }
    if (crossedStep) {
      // Played from where the sender stood; the sender drops this machine's history steps.
      arrival.from = sharedCursor;
      std::erase_if(unseen, [](const CSent& s) { return IsHistoryStep(s.type); });
    }
    sharedCursor = -1;
    return arrival;
  }
  if (IsHistoryStep(type)) {
    if (crossedNew || crossedMove || (crossedStep && isHost)) {
      arrival.act = false;
      return arrival;
    }
    // The host's step wins over this machine's own.
    std::erase_if(unseen, [](const CSent& s) { return IsHistoryStep(s.type); });
  }
  return arrival;
}

// ---- The rules' verdicts ----

int32_t MirroredCell(int32_t code) {
  switch (code) {
    case CELL_PLAYER:
      return CELL_OPPONENT;
    case CELL_PLAYER_SELECTED:
      return CELL_OPPONENT_SELECTED;
    case CELL_OPPONENT:
      return CELL_PLAYER;
    case CELL_OPPONENT_SELECTED:
      return CELL_PLAYER_SELECTED;
    default:
      return code;
  }
}

namespace {

// The record's cells, mirrored, are those of the board (of the same size).
bool SameCells(const CPosition& record, const CBoard& board) {
  if (record.size != board.size) {
    return false;
  }
  const int count = board.CellCount();
  for (int i = 0; i < count; ++i) {
    if (MirroredCell(record.cells[i]) != board.cells[i]) {
      return false;
    }
  }
  return true;
}

bool SameSetUp(const CPosition& record, const CSettings& s) {
  return record.matchType == s.matchType && record.bestOf == s.bestOf && record.upTo == s.upTo;
}

// The tallies after this machine scores the finished game on `board`, on a copy of the
// settings.
CTallies ScoredTallies(const CBoard& board) {
  auto scratch = std::make_unique<CSettings>(*g_settings);
  std::string text;
  ScoreFinishedGame(board, *scratch, text);
  return CTallies::Of(*scratch);
}

// The record's tallies, seen from here, are this machine's; or, when `board`'s game is over,
// what scoring it here gives.
bool TalliesAsHere(const CPosition& record, const CBoard& board) {
  const CTallies received = CTallies::Of(record).Mirrored();
  return received == (board.gameOver ? ScoredTallies(board) : CTallies::Of(*g_settings));
}

}  // namespace

bool IsOneStepOfOpponent(const CPosition& record) {
  if (!g_board || !g_settings || g_board->gameOver || g_board->sideToMove != SIDE_OPPONENT ||
      record.size != g_board->size || record.pendingTarget != -1 ||
      !SameSetUp(record, *g_settings)) {
    return false;
  }
  // The clicks of the side to move that change the board: one of its pieces (a selection) or
  // a marked square (the move, its conversions and the end of the turn), each tried on a copy.
  // A record with a selected piece can only be the click on that piece; one without, a move.
  const int count = g_board->CellCount();
  int selected = -1;
  for (int i = 0; i < count && selected < 0; ++i) {
    selected = MirroredCell(record.cells[i]) == CELL_OPPONENT_SELECTED ? i : -1;
  }
  auto trial = std::make_unique<CBoard>();
  for (int i = 0; i < count; ++i) {
    const int32_t code = g_board->cells[i];
    if (selected >= 0 ? (i != selected || code != CELL_OPPONENT) : code != CELL_AVAILABLE) {
      continue;
    }
    trial->CopyFrom(*g_board);
    if (code == CELL_OPPONENT) {
      trial->SelectPiece(i, true);
      trial->RecountPieces();
    } else {
      trial->MovePiece(i, true);
      trial->sideToMove = SIDE_PLAYER;
      trial->EndTurn();
    }
    if (SameCells(record, *trial) && (record.gameOver != 0) == trial->gameOver &&
        record.playerCount == trial->opponentCount && record.opponentCount == trial->playerCount) {
      return TalliesAsHere(record, *trial);
    }
  }
  return false;
}

bool ShowsOwnEntry(const CPosition& record, int n) {
  const CPosition* entry = g_history && n >= 1 ? g_history->At(n) : nullptr;
  if (!entry) {
    return false;
  }
  auto board = std::make_unique<CBoard>();
  entry->PutOnBoard(*board);
  return SameCells(record, *board);
}

bool IsOpponentsForfeit(const CPosition& record) {
  // A game in progress (a step made since its start) on the other side's turn.
  if (!g_board || !g_settings || !g_history || g_board->gameOver || g_history->Count() <= 1 ||
      g_board->sideToMove != SIDE_OPPONENT || record.gameOver == 0 ||
      !SameCells(record, *g_board) || !SameSetUp(record, *g_settings)) {
    return false;
  }
  auto ended = std::make_unique<CBoard>(*g_board);
  ended->gameOver = true;
  return TalliesAsHere(record, *ended);
}
