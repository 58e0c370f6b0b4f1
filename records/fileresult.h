// SPDX-License-Identifier: MIT
// What became of one file operation: success, or why it failed, with the path it concerned.
// The readers and writers of records/ return it; the window layer tells the user from it.
#pragma once

#include <string>

enum class EFileProblem {
  NONE,                // it worked
  SYSTEM,              // the system refused: `error` holds the errno value
  NOT_REGULAR,         // the name is a folder, a pipe or a device, not a plain file
  NOT_MATCH_FILE,      // too short for a match, or no board the game has
  NOT_DESIGN_FILE,     // not a board design's size, or a field no design has
  DAMAGED,             // a match whose board the rules could never reach
  NO_SETTINGS_FOLDER,  // no folder to keep the settings in: the path is empty
};

class [[nodiscard]] CFileResult {
 public:
  CFileResult() = default;
  static CFileResult Success(std::string path);
  static CFileResult Failure(std::string path, EFileProblem problem);
  // The system's error `error` (an errno value); 0 counts as an input/output error.
  static CFileResult SystemError(std::string path, int error);

  bool ok() const { return problem == EFileProblem::NONE; }
  explicit operator bool() const { return ok(); }

  // The reason in a few lower-case words: "permission denied", "not a match file", ...
  std::string Reason() const;
  // The one message that tells the user: `what` failed (a sentence such as "The match could not
  // be saved."), then the path and the reason: "<what>\n\n<path>: <reason>" ("<what>\n\n<reason>"
  // when there is no path).
  std::string Message(const char* what) const;

  EFileProblem problem = EFileProblem::NONE;
  int error = 0;
  std::string path;
};
