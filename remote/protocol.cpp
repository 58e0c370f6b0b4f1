// SPDX-License-Identifier: MIT
#include "remote/protocol.h"

#include <cassert>
#include <cctype>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "records/history.h"
#include "records/matchfile.h"
#include "records/position.h"
#include "records/settings.h"
#include "remote/exchange.h"
#include "remote/remotesession.h"
#include "rules/board.h"
#include "rules/shell.h"
#include "session/globals.h"
#include "session/play.h"

namespace {

bool CarriesBoard(int32_t type) {
  return type == MSG_MOVE || type == MSG_HELLO || type == MSG_NEW_GAME || type == MSG_GAME_OVER;
}

bool InRange(int32_t value, int32_t low, int32_t high) {
  return value >= low && value <= high;
}

// The board fields of a record, mirrored onto g_board: game over, pending square, size, counts
// and cells. Returns the number of selected and available squares received.
int PutMirroredBoard(const CPosition& record, bool& anySelected) {
  g_board->gameOver = record.gameOver != 0;
  g_board->pendingTarget = record.pendingTarget;
  g_board->size = record.size;
  g_board->playerCount = record.opponentCount;
  g_board->opponentCount = record.playerCount;
  int marked = 0;
  anySelected = false;
  const int count = record.CellCount();
  for (int i = 0; i < count; ++i) {
    const int32_t code = record.cells[i];
    if (code == CELL_PLAYER_SELECTED || code == CELL_OPPONENT_SELECTED) {
      anySelected = true;
      ++marked;
    } else if (code == CELL_AVAILABLE) {
      ++marked;
    }
    g_board->cells[i] = MirroredCell(code);
  }
  return marked;
}

// Layout, board size, whether the match tallies change, and the mirrored tallies.
bool TakeSizeAndTallies(const CPosition& record) {
  g_board->LayoutCells(g_clientSize.cx, g_clientSize.cy);
  g_settings->boardSize = record.size;
  // A match was decided when a match count changes: the record's counts are compared as they
  // will be stored here, mirrored, so that two sides with different match counts do not take
  // every finished game for a decided match.
  const bool changed = g_settings->playerMatches != record.opponentMatches ||
                       g_settings->opponentMatches != record.playerMatches;
  MirrorTallies(record);
  return changed;
}

// The decimal number of a text: leading blanks and a sign allowed, digits up to the first
// other character; a text without digits is 0. Nothing when the number does not fit an int.
std::optional<int> ParseNumber(const char* text) {
  const char* p = text;
  while (*p == ' ' || *p == '\t') {
    ++p;
  }
  bool negative = false;
  if (*p == '+' || *p == '-') {
    negative = *p == '-';
    ++p;
  }
  int64_t value = 0;
  for (; std::isdigit(static_cast<unsigned char>(*p)); ++p) {
    value = value * 10 + (*p - '0');
    if (value > INT32_MAX) {
      return std::nullopt;
    }
  }
  return static_cast<int>(negative ? -value : value);
}

void ShowOwnEntry(int n) {
  const CPosition* entry = g_history->At(n);
  if (!entry) {
    return;
  }
  RestoreEntry(*entry);
  RefreshStatusPanes();
  if (g_board->gameOver) {
    ShowScoreCard(entry->text);
  }
}

// The entry a history step names; nothing unless it is one of this history's entries (the
// only cursors a replay command sends).
std::optional<int> NamedEntry(const CPosition& record) {
  const std::optional<int> number = ParseNumber(record.text);
  if (!number || *number < 1 || *number > g_history->Count()) {
    return std::nullopt;
  }
  return number;
}

void OnGotoMove(int n) {
  g_replayIndex = n;
  ShowOwnEntry(n);
  g_session->Exchange().NoteShown(n);
}

void OnNewGame(const CPosition& record) {
  // Step 1. A new renderer for the new board.
  RecreateRenderer();
  // Step 2. The sender's side to move, seen from here: after a plain new game the sender
  // moves first; a game played again from a start where the other side moved first keeps that.
  g_board->sideToMove = record.sideToMove == SIDE_OPPONENT ? SIDE_PLAYER : SIDE_OPPONENT;
  // Step 3. A new history, whose first entry is the sender's board, applied as a move is.
  g_history->Clear();
  ApplyRemotePosition(record, false);
}

void OnHello(const CPosition& record) {
  g_session->Exchange().peerGreeted = true;
  CopyTextField(g_settings->opponentName, record.playerName);
  const std::string greeting = std::string("Connected To : ") + record.playerName;
  if (g_session && g_session->Role() == ROLE_GUEST) {
    RefreshStatusPanes();
    OpenChatBar();
    AppendChatLine(greeting.c_str(), true);
    return;
  }
  // The guest is a player now; the host answers with its own name and takes the guest's board
  // as the first game.
  g_session->AdmitSender();
  g_session->Send(CPosition(MSG_HELLO, g_board, g_settings->playerName));
  OpenChatBar();
  AppendChatLine(greeting.c_str(), true);
  OnNewGame(record);
}

void OnGameOver(const CPosition& record) {
  // Step 1. The final position, the side to move as it was sent.
  bool anySelected = false;
  PutMirroredBoard(record, anySelected);
  g_board->sideToMove = record.sideToMove;
  // Step 2. The layout, the board size and the tallies.
  const bool changed = TakeSizeAndTallies(record);
  // Step 3. The whole board shows.
  RepaintWholeView();
  // Step 4. The final entry keeps the result line.
  if (CPosition* last = g_history->Last()) {
    CopyTextField(last->text, record.text);
  }
  // Step 5. The panes, then the result.
  RefreshStatusPanes();
  ShowRemoteResult(record.text, changed);
  assert(g_board->IsConsistent());
}

// Leaves the session, the line readable in the chat window while Match Play asks for a new
// opponent.
void EndSession(const std::string& line) {
  OpenChatBar();
  AppendChatLine(line.c_str(), false);
  g_session->Close();
  RepaintWholeView();
  RunMatchPlay();
  // A session opened from Match Play keeps its own chat window.
  if (!g_session->IsConnected()) {
    CloseChatBar();
  }
}

void OnDisconnect() {
  if (!g_session->IsConnected()) {
    return;
  }
  // A farewell record: the other player left; one the session made up: the connection broke.
  // The other player has a name once its greeting came (a guest knows its host's from the
  // session it chose).
  const bool named = (g_session->Exchange().peerGreeted || g_session->Role() == ROLE_GUEST) &&
                     g_settings->opponentName[0] != '\0';
  const std::string name = named ? g_settings->opponentName : "the other player";
  EndSession(g_session->ConnectionWasLost()
                 ? "The connection to " + name + " was lost"
                 : (named ? name : "The other player") + " has left the game");
}

// A record that the rules do not allow: refused whole, and the session ends without a word to
// the other machine. One that comes before its sender's greeting only sends that sender away.
void RefuseRecord() {
  if (g_session->Role() == ROLE_HOST && !g_session->Exchange().peerGreeted) {
    g_session->RefuseSender();
    return;
  }
  EndSession("The other machine sent a position the rules do not allow, so the session has ended");
}

// Whether the record may be acted on: what it crossed on the wire, then the rules. A move or a
// forfeit made from another history entry than this machine shows is judged, and played, from
// that entry. Drops the record (false) or refuses it (RefuseRecord, false).
bool Admissible(const CPosition& record) {
  CExchange& exchange = g_session->Exchange();
  const bool isHost = g_session->Role() == ROLE_HOST;
  // Before the greeting only the greeting (and on the guest a farewell) is due.
  if (!exchange.peerGreeted && record.type != MSG_HELLO &&
      !(record.type == MSG_DISCONNECT && (!isHost || g_session->ConnectionWasLost()))) {
    RefuseRecord();
    return false;
  }
  if (exchange.peerGreeted && record.type == MSG_HELLO) {
    RefuseRecord();
    return false;
  }
  const CArrival arrival = exchange.Arrive(record.type, g_session->TakenByPeer(), isHost);
  if (!arrival.act) {
    return false;
  }
  if (arrival.from != CArrival::kSameCursor &&
      (record.type == MSG_MOVE || record.type == MSG_GAME_OVER)) {
    const CPosition* base = arrival.from == -1 ? g_history->Last() : g_history->At(arrival.from);
    if (!base) {
      RefuseRecord();
      return false;
    }
    PutEntryOnBoard(*base);
    g_replayIndex = arrival.from;
  }
  bool allowed = true;
  switch (record.type) {
    case MSG_MOVE:
      allowed = IsOneStepOfOpponent(record);
      break;
    case MSG_GOTO_MOVE: {
      const std::optional<int> n = NamedEntry(record);
      allowed = n && ShowsOwnEntry(record, *n);
      break;
    }
    case MSG_SHOW_MOVE:
      allowed = NamedEntry(record).has_value();
      break;
    case MSG_GAME_OVER:
      // A game ends once: a forfeit of a game already over here changes nothing.
      if (g_board->gameOver) {
        return false;
      }
      allowed = IsOpponentsForfeit(record);
      break;
    default:
      break;
  }
  if (!allowed) {
    RefuseRecord();
  }
  return allowed;
}

}  // namespace

void MirrorTallies(const CPosition& record) {
  CSettings& s = *g_settings;
  CTallies::Of(record).Mirrored().PutInto(s);
  s.matchType = record.matchType;
  s.bestOf = record.bestOf;
  s.upTo = record.upTo;
}

void ApplyRemotePosition(const CPosition& record, bool turnFromSelection) {
  // Step 1. The sender's board, mirrored, with the marked squares counted.
  bool anySelected = false;
  const int marked = PutMirroredBoard(record, anySelected);
  // Step 2. A board without a selected piece is the sender's finished move.
  if (turnFromSelection && !anySelected) {
    g_board->sideToMove = SIDE_PLAYER;
  }
  // Step 3. The sound of what the sender did: a selection, a blocked piece or a move.
  PlayWave(marked > 1 ? "Selected.Wav" : marked == 1 ? "Blocked.Wav" : "Move.Wav", false);
  // Step 4. The layout, the board size and the tallies.
  const bool changed = TakeSizeAndTallies(record);
  // Step 5. The history takes the position, as the sender's did; the whole board and the panes
  // show, and a finished game its result.
  RecordRemoteStep(record.type, record.text, changed);
  assert(g_board->IsConsistent());
}

void TakeRemoteNewGame(const CPosition& record) {
  OnNewGame(record);
}

bool AcceptRemoteRecord(CPosition& record) {
  if (!InRange(record.type, MSG_DISCONNECT, MSG_GAME_OVER)) {
    return false;
  }
  // Texts are shown, kept in the settings and the history, and sent on: broken UTF-8 from the
  // other machine goes no further than this.
  for (char* field : {record.text, record.playerName, record.opponentName}) {
    MakeTextFieldUtf8(field);
  }
  if (!CarriesBoard(record.type)) {
    return true;
  }
  // The computer never plays in remote play: no square is chosen for it.
  if (record.pendingTarget != -1 || !TakeReachableBoard(record)) {
    return false;
  }
  if (!InRange(record.matchType, MATCH_BEST_OF, MATCH_UP_TO) || !InRange(record.bestOf, 1, 999) ||
      !InRange(record.upTo, 1, 29999)) {
    return false;
  }
  // Scoring adds to tallies without wrapping; only a negative one is no game's.
  return !CTallies::Of(record).AnyNegative();
}

bool ConnectRemotePlay() {
  if (!g_session || !g_session->Connect()) {
    return false;
  }
  if (g_session->Role() == ROLE_GUEST) {
    g_session->Send(CPosition(MSG_HELLO, g_board, g_settings->playerName));
  }
  return true;
}

void LeaveRemotePlay() {
  const CPosition farewell(MSG_DISCONNECT, nullptr, "");
  SessionSend(farewell);
  SessionClose();
  CloseChatBar();
  RepaintWholeView();
}

void PollRemoteMessage() {
  if (!g_session || !g_board || !g_settings || !g_history) {
    return;
  }
  // Each tick has a buffer of its own: a dialog opened while one record is applied lets later
  // ticks receive theirs.
  auto buffer = std::make_unique<CPosition>(MSG_NONE, nullptr, "");
  CPosition* record = g_session->Receive(*buffer);
  // A record of a type this game does not have is no position: it is ignored.
  if (!record || !InRange(record->type, MSG_DISCONNECT, MSG_GAME_OVER)) {
    return;
  }
  if (!AcceptRemoteRecord(*record)) {
    RefuseRecord();
    return;
  }
  if (!Admissible(*record)) {
    return;
  }
  switch (record->type) {
    case MSG_DISCONNECT:
      OnDisconnect();
      break;
    case MSG_MOVE:
      ApplyRemotePosition(*record, true);
      break;
    case MSG_CHAT:
      AppendChatLine(record->text, true);
      break;
    case MSG_GOTO_MOVE:
    case MSG_SHOW_MOVE:
      OnGotoMove(*NamedEntry(*record));
      break;
    case MSG_HELLO:
      OnHello(*record);
      break;
    case MSG_NEW_GAME:
      OnNewGame(*record);
      break;
    case MSG_GAME_OVER:
      OnGameOver(*record);
      break;
    default:
      break;
  }
}

void SendChatLine(const char* input) {
  CPosition record(MSG_CHAT, nullptr, "");
  const std::string line = std::string(g_settings ? g_settings->playerName : "") + ", " + input;
  // The record's text holds 127 characters: the line is cut to that before it is shown and
  // sent, so both transcripts read the same.
  CopyTextField(record.text, line.c_str());
  AppendChatLine(record.text, false);
  if (g_session && g_session->IsConnected()) {
    g_session->Send(record);
  }
}
