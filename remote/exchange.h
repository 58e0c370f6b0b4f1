// SPDX-License-Identifier: MIT
// What a record from the other machine means beside this machine's own records, and whether
// the rules allow it.
//
// Records cross on the wire: both players press New at once, one steps through the history
// while the other moves. Each record says how many of this machine's records its sender had
// taken (the session service's count), so this machine knows which of its own records the
// sender had not seen. Both machines settle a crossing the same way:
//   - a new game (New, Again, an opened match, a size from the designer, a forfeit's final
//     position) wins over moves and history steps; of two new games the host's wins;
//   - a move wins over a history step: it is played from where its sender stood;
//   - of two history steps the host's wins.
// The loser is dropped on the machine that receives it, and its sender follows the winner.
//
// A record that remains is checked against the rules before it is acted on: a move must be one
// click of the other side (a selection or a move with its conversions) on the position it was
// made from, with the tallies and match set-up unchanged or, when it ends the game, scored as
// this machine scores it; a history step must name an entry of this history and show it; a
// forfeit must end a game in progress on the other side's turn, scored as here.
#pragma once

#include <cstdint>
#include <deque>

class CPosition;

// What to do with a received record.
struct CArrival {
  bool act = true;  // false: it lost a crossing; drop it without a word
  // For a move or a forfeit: the history cursor its sender stood at, in this machine's
  // numbering (-1 the newest entry); kSameCursor when that is where this machine stands.
  static constexpr int kSameCursor = -2;
  int from = kSameCursor;
};

class CExchange {
 public:
  // A new session: nothing sent, nothing seen.
  void Reset();

  // This machine sent a record of this type (with this text) as its `seq`-th record.
  void NoteSent(int32_t type, const char* text, uint32_t seq);
  // A record of this type came, sent after its sender had taken `taken` of this machine's
  // records: which of this machine's records it crossed, and so what to do with it.
  CArrival Arrive(int32_t type, uint32_t taken, bool isHost);
  // A received history step to entry n was acted on.
  void NoteShown(int n) { sharedCursor = n; }

  // The other machine's greeting (its hello record) came.
  bool peerGreeted = false;

 private:
  struct CSent {
    uint32_t seq;
    int32_t type;
    int cursor;  // where this record leaves the sender's history cursor
  };
  std::deque<CSent> unseen;  // this machine's records that the peer had not yet taken
  int sharedCursor = -1;     // the cursor both machines last agreed on (-1 the newest entry)
};

// A cell code seen from the other side: each side's pieces become the other's.
int32_t MirroredCell(int32_t code);

// The rules' verdicts, on g_board, g_history and g_settings as they are; `record` has passed
// AcceptRemoteRecord (a board the rules can reach, counts taken from its cells).
// A move record: one click of the other side on g_board, with the tallies and the match's set-up
// as this machine has them.
bool IsOneStepOfOpponent(const CPosition& record);
// A history step: n names an entry of g_history whose board the record shows, mirrored.
bool ShowsOwnEntry(const CPosition& record, int n);
// A forfeit: the game on g_board in progress on the other side's turn, ended as it stands and
// scored as this machine scores it.
bool IsOpponentsForfeit(const CPosition& record);
