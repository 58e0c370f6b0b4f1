// SPDX-License-Identifier: MIT
// Remote play between two machines. Each keeps its own board, history and settings, seen from
// its own side; every record that comes from the other machine is mirrored into this machine's
// terms (its pieces become the opponent's, its tallies the opponent's tallies) before it is put
// on the board, so that entry k of one history is the mirror of entry k of the other.
#pragma once

#include "records/position.h"

// The Match Play command's connection: g_session->Connect() and, on the machine that joined,
// the greeting (MSG_HELLO with this board and the player's name). False when no connection
// was made; g_session->LastFailure() says why.
[[nodiscard]] bool ConnectRemotePlay();
// Leaving remote play from Match Play: the farewell (MSG_DISCONNECT) to the other machine, the
// session and the chat window closed, the whole view repainted.
void LeaveRemotePlay();

// The view's tick while connected: takes at most one record from the other machine and acts on
// it by its type, once it has settled what the record crossed on the wire and the rules allow
// it (exchange.h). A record that they do not allow ends the session, the reason said in the
// chat; one from a connection that has not yet greeted as a game only sends that connection
// away.
void PollRemoteMessage();

// A record of the other machine in this machine's terms: its cells mirrored (each side's
// pieces the other's), its counts and tallies exchanged; the rest (the side to move among it)
// as sent.
CPosition SeenFromHere(const CPosition& record);

// A move of the other machine (MSG_MOVE, accepted), played here (PlayRemoteStep).
void ApplyRemotePosition(const CPosition& record);
// A new game that the other machine started (MSG_NEW_GAME, accepted): a new renderer, this
// machine's side to move, and a new history whose first entry is the sender's board.
void TakeRemoteNewGame(const CPosition& record);

// True when a record from the other machine may be acted on: a known type, and for the types
// that carry a board, a board that the rules can reach (as a match file's must be; its counts
// are then taken from its cells), no square chosen for a computer, a match set-up in range and
// no negative tally. Texts are terminated by CPosition::SetImage already; their bytes that are
// not valid UTF-8 are replaced here.
bool AcceptRemoteRecord(CPosition& record);

// The chat line as shown and sent: "<player name>, <input>", cut to what a record's text holds.
void SendChatLine(const char* input);
