// SPDX-License-Identifier: MIT
#include "remote/protocol.h"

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

// Sends a record to the other machine. One that does not go out is said in the chat at once:
// the connection is broken then, and the next tick reports its loss and ends the session.
void SendRecord(const CPosition& record, const char* what) {
  if (!g_session->Send(record)) {
    AppendChatLine((std::string(what) + " could not be sent: the connection was lost").c_str(),
                   false);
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
  ShowHistoryEntry(n, false);
  g_session->Exchange().NoteShown(n);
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
  SendRecord(CPosition(MSG_HELLO, g_board, g_settings->playerName), "The greeting");
  OpenChatBar();
  AppendChatLine(greeting.c_str(), true);
  TakeRemoteNewGame(record);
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
    if (!PlayFromEntry(arrival.from)) {
      RefuseRecord();
      return false;
    }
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

CPosition SeenFromHere(const CPosition& record) {
  CPosition seen = record;
  const int count = record.CellCount();
  for (int i = 0; i < count; ++i) {
    seen.cells[i] = MirroredCell(record.cells[i]);
  }
  seen.playerCount = record.opponentCount;
  seen.opponentCount = record.playerCount;
  CTallies::Of(record).Mirrored().PutInto(seen);
  return seen;
}

void ApplyRemotePosition(const CPosition& record) {
  PlayRemoteStep(ERemoteStep::MOVE, SeenFromHere(record));
}

void TakeRemoteNewGame(const CPosition& record) {
  PlayRemoteStep(ERemoteStep::NEW_GAME, SeenFromHere(record));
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
    SendRecord(CPosition(MSG_HELLO, g_board, g_settings->playerName), "The greeting");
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
      ApplyRemotePosition(*record);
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
      TakeRemoteNewGame(*record);
      break;
    case MSG_GAME_OVER:
      PlayRemoteStep(ERemoteStep::GAME_OVER, SeenFromHere(*record));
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
    SendRecord(record, "The line");
  }
}
