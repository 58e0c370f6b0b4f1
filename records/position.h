// SPDX-License-Identifier: MIT
// One snapshot of the game: board, turn, counts, names, match set-up and tallies, with a message
// type and a line of text. The same 4548-byte image is a history entry, the whole of a match file
// and one remote message.
#pragma once

#include <cstddef>
#include <cstdint>

#include "rules/types.h"

class CBoard;

// Message type codes.
enum : int32_t {
  MSG_NONE = -1,
  MSG_DISCONNECT = 1,
  MSG_MOVE = 2,
  MSG_CHAT = 3,
  MSG_GOTO_MOVE = 4,
  MSG_SHOW_MOVE = 5,
  MSG_HELLO = 6,
  MSG_NEW_GAME = 7,
  MSG_GAME_OVER = 8,
};

constexpr size_t TEXT_FIELD_SIZE = 128;  // every text: at most 127 characters and a zero

// The data members are the image, little-endian, in this order:
//
//   offset width field
//        0     4 type
//        4   128 text
//      132  4096 cells[1024]
//     4228     4 sideToMove
//     4232     1 gameOver, then 3 bytes of padding (written as zero)
//     4236     4 size
//     4240   128 playerName
//     4368   128 opponentName
//     4496     4 playerCount, then opponentCount, pendingTarget, matchType, bestOf, upTo,
//                opponentMode, playerMatches, opponentMatches, playerGames, opponentGames,
//                playerPoints, opponentPoints (4 bytes each, ending at 4548)
// Copies are plain field-by-field copies.
class CPosition {
 public:
  static constexpr size_t IMAGE_SIZE = 4548;

  // A record of this type and text (cut to 127 characters). With a board, the board and
  // g_settings fill the other fields; without one (null), the empty values.
  CPosition(int32_t type, const CBoard* board, const char* text);

  // The 4548 bytes of the image.
  const uint8_t* Image() const { return reinterpret_cast<const uint8_t*>(this); }
  // Places an image from outside into this record. Every text is terminated at its field's
  // end; the cells beyond the board and the padding, which carry nothing, become zero.
  void SetImage(const uint8_t* bytes);
  // True when the board fields can be put on a board: size even and 8 to 32, pendingTarget -1
  // or a square of that board.
  bool HasValidBoard() const;
  // The number of meaningful cells, never more than the array holds.
  int CellCount() const;
  // The record's board on `board`: size, side to move, game over, pending square, counts and
  // the first CellCount() cells. The cell rectangles stay as they are.
  void PutOnBoard(CBoard& board) const;

  void SetText(const char* value);

  int32_t type;
  char text[TEXT_FIELD_SIZE];
  int32_t cells[MAX_CELLS];
  int32_t sideToMove;
  uint8_t gameOver;
  uint8_t padding[3];
  int32_t size;
  char playerName[TEXT_FIELD_SIZE];
  char opponentName[TEXT_FIELD_SIZE];
  int32_t playerCount;
  int32_t opponentCount;
  int32_t pendingTarget;
  int32_t matchType;
  int32_t bestOf;
  int32_t upTo;
  int32_t opponentMode;
  int32_t playerMatches;
  int32_t opponentMatches;
  int32_t playerGames;
  int32_t opponentGames;
  int32_t playerPoints;
  int32_t opponentPoints;
};

// The six tallies (matches, games and points of each side) as files bring them are held from 0
// to TALLY_LIMIT, far beyond any match that is played and far below the largest 32-bit value,
// so that scoring can add to them; scoring itself stops at the largest value.
constexpr int32_t TALLY_LIMIT = 1000000000;
int32_t ClampTally(int32_t tally);
// tally += amount (amount >= 0), stopping at the largest 32-bit value.
void AddToTally(int32_t& tally, int32_t amount);

// The six tallies together, so that every copy between records takes all six at once. Any
// record that has the six fields (CPosition, CSettings) gives them with Of and takes them with
// PutInto; the two records keep their own field orders.
struct CTallies {
  int32_t playerMatches = 0;
  int32_t playerGames = 0;
  int32_t playerPoints = 0;
  int32_t opponentMatches = 0;
  int32_t opponentGames = 0;
  int32_t opponentPoints = 0;

  template <class Record>
  static CTallies Of(const Record& r) {
    return CTallies{r.playerMatches,   r.playerGames,   r.playerPoints,
                    r.opponentMatches, r.opponentGames, r.opponentPoints};
  }
  template <class Record>
  void PutInto(Record& r) const {
    r.playerMatches = playerMatches;
    r.playerGames = playerGames;
    r.playerPoints = playerPoints;
    r.opponentMatches = opponentMatches;
    r.opponentGames = opponentGames;
    r.opponentPoints = opponentPoints;
  }
  // The other machine's tallies as this machine keeps them: the player's are the opponent's.
  CTallies Mirrored() const;
  // Each tally held from 0 to TALLY_LIMIT.
  CTallies Clamped() const;
  bool AnyNegative() const;

  friend bool operator==(const CTallies&, const CTallies&) = default;
};

// Copies `source` into a text field of TEXT_FIELD_SIZE bytes: cut to 127 bytes, never inside
// a UTF-8 character (the cut one is left out whole), zero-terminated, the rest of the field
// zero.
void CopyTextField(char* field, const char* source);
// Replaces every byte of a text field that is not part of a valid UTF-8 character with U+FFFD,
// cutting the result as CopyTextField does (texts from the other machine are shown and kept).
void MakeTextFieldUtf8(char* field);
// Terminates a text field read from outside at its last byte.
void TerminateTextField(char* field);
