// SPDX-License-Identifier: MIT
#include "records/settings.h"

#include <sys/stat.h>
#include <cassert>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "records/boardstyle.h"
#include "records/datafile.h"
#include "rules/shell.h"

CSettings* g_settings = nullptr;

namespace {
// The seam plays the rules' sounds only while sound is on in the settings in use.
[[maybe_unused]] const bool kSoundSwitchHanded =
    (HandSoundSwitch([] { return !g_settings || g_settings->soundOn != 0; }), true);

// Offsets inside the settings block (the file's bytes 584 to 1035).
constexpr size_t kOffFilePath = 0;
constexpr size_t kOffPlayerName = 128;
constexpr size_t kOffPlayerMatches = 256;
constexpr size_t kOffOpponentName = 268;
constexpr size_t kOffOpponentMatches = 396;
constexpr size_t kOffMatchType = 408;
static_assert(kOffMatchType + 11 * 4 == CSettings::BLOCK_SIZE);
static_assert(CStyleBlock::BLOCK_SIZE + CSettings::BLOCK_SIZE == CSettings::FILE_SIZE);

constexpr int32_t kDefaultBoardSize = 8;

int32_t LoadI32(const uint8_t* p) {
  return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                              static_cast<uint32_t>(p[2]) << 16 |
                              static_cast<uint32_t>(p[3]) << 24);
}

void StoreI32(uint8_t* p, int32_t value) {
  uint32_t v = static_cast<uint32_t>(value);
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}

// A text as stored: at most 127 characters, then zeros to the end of the field.
void StoreText(uint8_t* p, const char* field) {
  size_t length = strnlen(field, TEXT_FIELD_SIZE - 1);
  std::memset(p, 0, TEXT_FIELD_SIZE);
  std::memcpy(p, field, length);
}

// A text from outside: cut at the field's end.
void LoadText(char* field, const uint8_t* p) {
  std::memcpy(field, p, TEXT_FIELD_SIZE);
  TerminateTextField(field);
}

// The settings block in field order; Save and Load share it.
void EncodeBlock(const CSettings& s, uint8_t* block) {
  StoreText(block + kOffFilePath, s.filePath);
  StoreText(block + kOffPlayerName, s.playerName);
  const int32_t player[] = {s.playerMatches, s.playerGames, s.playerPoints};
  for (int i = 0; i < 3; ++i) {
    StoreI32(block + kOffPlayerMatches + 4 * i, player[i]);
  }
  StoreText(block + kOffOpponentName, s.opponentName);
  const int32_t opponent[] = {s.opponentMatches, s.opponentGames, s.opponentPoints};
  for (int i = 0; i < 3; ++i) {
    StoreI32(block + kOffOpponentMatches + 4 * i, opponent[i]);
  }
  const int32_t rest[] = {s.matchType, s.bestOf,  s.upTo,    s.opponentMode,
                          s.boardSize, s.soundOn, s.musicOn, s.chatDocked,
                          s.chatX,     s.chatY,   s.reserved};
  for (int i = 0; i < 11; ++i) {
    StoreI32(block + kOffMatchType + 4 * i, rest[i]);
  }
}

// Every field but filePath, which stays the path this record was built with.
void DecodeBlock(CSettings& s, const uint8_t* block) {
  LoadText(s.playerName, block + kOffPlayerName);
  int32_t* const player[] = {&s.playerMatches, &s.playerGames, &s.playerPoints};
  for (int i = 0; i < 3; ++i) {
    *player[i] = LoadI32(block + kOffPlayerMatches + 4 * i);
  }
  LoadText(s.opponentName, block + kOffOpponentName);
  int32_t* const opponent[] = {&s.opponentMatches, &s.opponentGames, &s.opponentPoints};
  for (int i = 0; i < 3; ++i) {
    *opponent[i] = LoadI32(block + kOffOpponentMatches + 4 * i);
  }
  int32_t* const rest[] = {&s.matchType, &s.bestOf,  &s.upTo,    &s.opponentMode,
                           &s.boardSize, &s.soundOn, &s.musicOn, &s.chatDocked,
                           &s.chatX,     &s.chatY,   &s.reserved};
  for (int i = 0; i < 11; ++i) {
    *rest[i] = LoadI32(block + kOffMatchType + 4 * i);
  }
}

}  // namespace

CSettings::CSettings(const char* path)
    : playerMatches(0),
      playerGames(0),
      playerPoints(0),
      opponentMatches(0),
      opponentGames(0),
      opponentPoints(0),
      matchType(MATCH_BEST_OF),
      bestOf(3),
      upTo(50),
      opponentMode(OPP_BEGINNER),
      boardSize(kDefaultBoardSize),
      soundOn(1),
      musicOn(1),
      chatDocked(0),
      chatX(0),
      chatY(0),
      reserved(1) {
  CopyTextField(filePath, path ? path : "");
  if (path != nullptr && std::strlen(path) >= TEXT_FIELD_SIZE) {
    longPath = path;
  }
  CopyTextField(playerName, "Player");
  CopyTextField(opponentName, "Opponent");
}

const char* CSettings::DiskPath() const {
  if (!longPath.empty() && longPath.compare(0, TEXT_FIELD_SIZE - 1, filePath) == 0) {
    return longPath.c_str();
  }
  return filePath;
}

bool CSettings::Load() {
  if (DiskPath()[0] == '\0') {
    return false;  // no folder for the file: the built-in settings stay
  }
  CDataFile file(DiskPath(), CDataFile::modeRead | CDataFile::shareDenyNone);
  if (!file.isOpen) {
    // A file that is there but cannot be read is left as it is at close; a folder, a pipe or
    // a device in its place counts as no settings file (and is never replaced either).
    const CFileResult& why = file.Status();
    if (why.problem == EFileProblem::SYSTEM && why.error != ENOENT) {
      unreadable = why;
    }
    return false;
  }
  unreadable = CFileResult();
  // 1. Read what there is, up to the file's size; bytes after it are not read.
  uint8_t bytes[FILE_SIZE];
  size_t got = file.Read(bytes, FILE_SIZE);
  const bool ok = file.Status().ok() && file.Close();
  if (!file.Status().ok()) {
    // Part of it could not be read: what was read is used, the file itself stays.
    unreadable = file.Status();
  }

  // 2. The appearance block: the bytes read over the current block, so that a short file
  // leaves the rest as it was; the block's own reader keeps every material in range.
  if (got > 0 && g_style != nullptr) {
    uint8_t block[CStyleBlock::BLOCK_SIZE];
    g_style->GetBytes(block);
    std::memcpy(block, bytes, got < sizeof block ? got : sizeof block);
    g_style->SetBytes(block);
  }

  // 3. The settings block, the same way.
  if (got > CStyleBlock::BLOCK_SIZE) {
    uint8_t block[BLOCK_SIZE];
    EncodeBlock(*this, block);
    std::memcpy(block, bytes + CStyleBlock::BLOCK_SIZE, got - CStyleBlock::BLOCK_SIZE);
    DecodeBlock(*this, block);
    // The size sizes the next board's arrays, the mode picks the opponent: out of range they
    // fall back to their defaults. The tallies are held where scoring can add to them.
    if (!IsValidBoardSize(boardSize)) {
      boardSize = kDefaultBoardSize;
    }
    if (!IsKnownOpponentMode(opponentMode)) {
      opponentMode = OPP_BEGINNER;
    }
    CTallies::Of(*this).Clamped().PutInto(*this);
  }
  return ok;
}

CFileResult CSettings::Save() const {
  if (DiskPath()[0] == '\0') {
    return CFileResult::Failure("", EFileProblem::NO_SETTINGS_FOLDER);
  }
  // A settings file that exists but could not be read keeps what it holds.
  if (!unreadable.ok()) {
    struct stat status;
    if (lstat(DiskPath(), &status) == 0) {
      return unreadable;
    }
  }
  uint8_t bytes[FILE_SIZE];
  if (g_style != nullptr) {
    g_style->GetBytes(bytes);
  } else {
    CBoardStyle().GetBytes(bytes);
  }
  EncodeBlock(*this, bytes + CStyleBlock::BLOCK_SIZE);

  CDataFile file(DiskPath(),
                 CDataFile::modeCreate | CDataFile::modeWrite | CDataFile::shareDenyNone);
  const bool saved = file.Write(bytes, sizeof bytes) && file.Close();
  assert(saved == file.Status().ok());
  static_cast<void>(saved);  // Status() says why, with the path
  return file.Status();
}
