// SPDX-License-Identifier: MIT
#include "records/position.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "records/settings.h"
#include "rules/board.h"
#include "session/globals.h"

// Image() and SetImage pass the object's memory through with no byte swapping, so the machine's
// byte order has to be that of the record.
static_assert(std::endian::native == std::endian::little, "records are little-endian images");
// The constructor and SetImage fill the whole object with memset and memcpy, which needs such a
// type; standard layout gives offsetof its defined meaning below.
static_assert(std::is_trivially_copyable_v<CPosition>);
static_assert(std::is_standard_layout_v<CPosition>);
static_assert(sizeof(CPosition) == CPosition::IMAGE_SIZE);
static_assert(offsetof(CPosition, type) == 0);
static_assert(offsetof(CPosition, text) == 4);
// 4 bytes of type and 128 of text end at 132; 1024 cells of 4 bytes then end at 4228. A member
// inserted before them breaks these sums and stops the build.
static_assert(offsetof(CPosition, cells) == 132);
static_assert(offsetof(CPosition, sideToMove) == 4228);
static_assert(offsetof(CPosition, gameOver) == 4232);
static_assert(offsetof(CPosition, size) == 4236);
static_assert(offsetof(CPosition, playerName) == 4240);
static_assert(offsetof(CPosition, opponentName) == 4368);
static_assert(offsetof(CPosition, playerCount) == 4496);
static_assert(offsetof(CPosition, pendingTarget) == 4504);
static_assert(offsetof(CPosition, matchType) == 4508);
static_assert(offsetof(CPosition, opponentMode) == 4520);
static_assert(offsetof(CPosition, playerMatches) == 4524);
static_assert(offsetof(CPosition, opponentMatches) == 4528);
static_assert(offsetof(CPosition, playerGames) == 4532);
static_assert(offsetof(CPosition, opponentGames) == 4536);
static_assert(offsetof(CPosition, playerPoints) == 4540);
static_assert(offsetof(CPosition, opponentPoints) == 4544);

int32_t ClampTally(int32_t tally) {
  return tally < 0 ? 0 : tally > TALLY_LIMIT ? TALLY_LIMIT : tally;
}

void AddToTally(int32_t& tally, int32_t amount) {
  if (amount <= 0) {
    return;
  }
  // The bound is worked out first, because the sum itself could overflow. With tally 2147483640
  // and amount 10 it is 2147483637, so the tally stops at 2147483647.
  tally = tally > INT32_MAX - amount ? INT32_MAX : tally + amount;
}

namespace {

bool IsContinuation(uint8_t byte) {
  return (byte & 0xC0) == 0x80;
}

// The length of the valid UTF-8 character at text[0..size), or 0 when none starts there.
size_t Utf8CharLength(const uint8_t* text, size_t size) {
  const uint8_t lead = text[0];
  if (lead < 0x80) {
    return 1;
  }
  size_t length = 0;
  uint8_t low = 0x80;  // the range of the second byte, narrower after some leads
  uint8_t high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    low = lead == 0xE0 ? 0xA0 : 0x80;   // no overlong forms
    high = lead == 0xED ? 0x9F : 0xBF;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    low = lead == 0xF0 ? 0x90 : 0x80;
    high = lead == 0xF4 ? 0x8F : 0xBF;  // nothing past U+10FFFF
  } else {
    return 0;
  }
  // The size is tested first, so text[1] is not read when the text ends after the lead.
  if (size < length || text[1] < low || text[1] > high) {
    return 0;
  }
  for (size_t i = 2; i < length; ++i) {
    if (!IsContinuation(text[i])) {
      return 0;
    }
  }
  return length;
}

}  // namespace

// The field is cleared before the source is read, so the two must not overlap.
void CopyTextField(char* field, const char* source) {
  std::memset(field, 0, TEXT_FIELD_SIZE);
  if (!source) {
    return;
  }
  size_t length = strnlen(source, TEXT_FIELD_SIZE - 1);
  if (source[length] != '\0') {
    // Cut: a character that the cut would split is left out whole.
    const auto* bytes = reinterpret_cast<const uint8_t*>(source);
    // Steps back from the first byte left out to the lead of its character, past at most three
    // continuation bytes. With 126 letters followed by the bytes C3 A9, length is 127 and
    // bytes[127] is A9; start moves to C3 at 126, and only the letters are copied.
    size_t start = length;
    while (start > 0 && length - start < 3 && IsContinuation(bytes[start])) {
      --start;
    }
    if (start < length && !IsContinuation(bytes[start]) && bytes[start] >= 0xC0) {
      length = start;
    }
  }
  std::memcpy(field, source, length);
}

void MakeTextFieldUtf8(char* field) {
  static constexpr char kReplacement[] = "\xEF\xBF\xBD";  // U+FFFD
  const auto* bytes = reinterpret_cast<const uint8_t*>(field);
  const size_t size = strnlen(field, TEXT_FIELD_SIZE);
  std::string valid;
  valid.reserve(size);
  for (size_t i = 0; i < size;) {
    const size_t length = Utf8CharLength(bytes + i, size - i);
    if (length == 0) {
      valid += kReplacement;
      // Only one byte is skipped, so that a valid character right after a broken lead is kept: E2
      // 41 becomes U+FFFD and 'A'.
      ++i;
    } else {
      valid.append(field + i, length);
      i += length;
    }
  }
  // Each bad byte grows to three, so the result can exceed the field: 50 of them make 150 bytes,
  // of which 42 whole characters (126 bytes) are kept.
  CopyTextField(field, valid.c_str());
}

void TerminateTextField(char* field) {
  // Placed first, so that strlen stops inside the field.
  field[TEXT_FIELD_SIZE - 1] = '\0';
  const size_t length = std::strlen(field);
  std::memset(field + length, 0, TEXT_FIELD_SIZE - length);
}

CPosition::CPosition(int32_t type, const CBoard* board, const char* text) {
  std::memset(this, 0, sizeof(*this));
  this->type = type;
  CopyTextField(this->text, text);
  // Size stays 0 without a board, so such a record has no cells and HasValidBoard is false for it.
  if (!board) {
    // The empty values: those of a fresh settings record.
    pendingTarget = -1;
    CopyTextField(playerName, "Player");
    CopyTextField(opponentName, "Opponent");
    matchType = MATCH_BEST_OF;
    bestOf = 3;
    upTo = 50;
    opponentMode = OPP_BEGINNER;
    return;
  }
  sideToMove = board->sideToMove;
  gameOver = board->gameOver ? 1 : 0;
  size = board->size;
  pendingTarget = board->pendingTarget;
  playerCount = board->playerCount;
  opponentCount = board->opponentCount;
  // CellCount reads size, which therefore has to be set before this.
  const int count = CellCount();
  std::memcpy(cells, board->cells, sizeof(int32_t) * count);
  if (g_settings) {
    const CSettings& s = *g_settings;
    CopyTextField(playerName, s.playerName);
    CopyTextField(opponentName, s.opponentName);
    matchType = s.matchType;
    bestOf = s.bestOf;
    upTo = s.upTo;
    opponentMode = s.opponentMode;
    playerMatches = s.playerMatches;
    opponentMatches = s.opponentMatches;
    playerGames = s.playerGames;
    opponentGames = s.opponentGames;
    playerPoints = s.playerPoints;
    opponentPoints = s.opponentPoints;
  }
}

void CPosition::SetImage(const uint8_t* bytes) {
  std::memcpy(static_cast<void*>(this), bytes, IMAGE_SIZE);
  TerminateTextField(text);
  TerminateTextField(playerName);
  TerminateTextField(opponentName);
  std::memset(padding, 0, sizeof(padding));
  // Size may hold any value here, but CellCount stays from 0 to MAX_CELLS, so the clearing never
  // leaves the array; size 8 keeps 64 cells and clears 960.
  const int count = CellCount();
  std::memset(cells + count, 0, sizeof(int32_t) * (MAX_CELLS - count));
}

bool CPosition::HasValidBoard() const {
  if (!IsValidBoardSize(size)) {
    return false;
  }
  return pendingTarget == -1 || (pendingTarget >= 0 && pendingTarget < size * size);
}

int CPosition::CellCount() const {
  if (size <= 0) {
    return 0;
  }
  // Compared before multiplying, since the square of a huge size would overflow.
  return size >= MAX_BOARD_SIZE ? MAX_CELLS : size * size;
}

// Checks nothing itself, so HasValidBoard has to hold first. Cells of `board` beyond the count
// keep their old values.
void CPosition::PutOnBoard(CBoard& board) const {
  board.size = size;
  board.sideToMove = sideToMove;
  board.gameOver = gameOver != 0;
  board.pendingTarget = pendingTarget;
  board.playerCount = playerCount;
  board.opponentCount = opponentCount;
  const int count = CellCount();
  std::memcpy(board.cells, cells, sizeof(int32_t) * count);
}

void CPosition::SetText(const char* value) {
  CopyTextField(text, value);
}
