// SPDX-License-Identifier: MIT
// Everything about the player and the match that outlives one game, and the settings file
// "Qorb.ini" that keeps it (with the board's look) between runs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "records/fileresult.h"
#include "records/position.h"

// The settings file, 1036 bytes, little-endian:
//
//   offset width content
//        0   584 the stored block of g_style (records/boardstyle.h)
//      584   128 filePath
//      712   128 playerName
//      840    12 playerMatches, playerGames, playerPoints
//      852   128 opponentName
//      980    12 opponentMatches, opponentGames, opponentPoints
//      992    44 matchType, bestOf, upTo, opponentMode, boardSize, soundOn, musicOn,
//                chatDocked, chatX, chatY, reserved
//
// The settings block (584 to 1035) is the fields below in declaration order.
class CSettings {
 public:
  static constexpr size_t BLOCK_SIZE = 452;
  static constexpr size_t FILE_SIZE = 1036;
  static constexpr const char* FILE_NAME = "Qorb.ini";

  // filePath = path (cut to its field), every other field its default.
  explicit CSettings(const char* path);
  ~CSettings() = default;

  // Reads the file named by filePath into g_style's stored block and this record. Bytes missing
  // at the end of a short file leave their fields as they were. The stored path is not taken
  // over; a boardSize or opponentMode out of range falls back to its default, and the tallies
  // are held from 0 to TALLY_LIMIT. True when the file existed and was read. Only a plain file
  // is read: anything else in its place counts as no settings file. An empty path (there is
  // no folder for the file) reads nothing.
  [[nodiscard]] bool Load();
  // Why the last Load could not read a file that is there; ok when it could, or when there was
  // no file to read.
  const CFileResult& Unreadable() const { return unreadable; }
  // Writes the 1036-byte file atomically: the old file stays whole if writing fails. A file
  // that Load found but could not read, and anything in its place that is not a plain file,
  // is left as it is and the result tells why. An empty path writes nothing anywhere and
  // gives EFileProblem::NO_SETTINGS_FOLDER.
  CFileResult Save() const;

  char filePath[TEXT_FIELD_SIZE];
  char playerName[TEXT_FIELD_SIZE];
  int32_t playerMatches;
  int32_t playerGames;
  int32_t playerPoints;
  char opponentName[TEXT_FIELD_SIZE];
  int32_t opponentMatches;
  int32_t opponentGames;
  int32_t opponentPoints;
  int32_t matchType;
  int32_t bestOf;
  int32_t upTo;
  int32_t opponentMode;
  int32_t boardSize;
  int32_t soundOn;
  int32_t musicOn;
  int32_t chatDocked;
  int32_t chatX;
  int32_t chatY;
  int32_t reserved;

 private:
  // The path the file is read from and written to: filePath, or the constructor's whole path
  // when it was longer than the field and filePath still holds its cut form.
  const char* DiskPath() const;

  std::string longPath;    // the constructor's path when it did not fit into filePath, else ""
  CFileResult unreadable;  // why Load could not read a file that is there; ok when it could
};

// The settings of this run, owned by CCoreObjects (session/globals.h); null outside a run.
extern CSettings* g_settings;
