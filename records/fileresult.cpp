// SPDX-License-Identifier: MIT
#include "records/fileresult.h"

#include <cctype>
#include <cerrno>
#include <cstring>

// Builds the results of file operations and words them for the user. SystemError goes through
// Failure and then adds the errno value. Message takes its words from Reason, which chooses by the
// kind of problem first and looks at the errno value only for SYSTEM.
CFileResult CFileResult::Success(std::string path) {
  CFileResult result;
  result.path = std::move(path);
  return result;
}

CFileResult CFileResult::Failure(std::string path, EFileProblem problem) {
  CFileResult result;
  result.problem = problem;
  result.path = std::move(path);
  return result;
}

CFileResult CFileResult::SystemError(std::string path, int error) {
  CFileResult result = Failure(std::move(path), EFileProblem::SYSTEM);
  // An errno of 0 would be worded as if nothing had failed, so a failure that left none becomes
  // EIO.
  result.error = error != 0 ? error : EIO;
  return result;
}

std::string CFileResult::Reason() const {
  switch (problem) {
    case EFileProblem::NONE:
      return "";
    case EFileProblem::NOT_REGULAR:
      return "not a plain file";
    case EFileProblem::NOT_MATCH_FILE:
      return "not a match file";
    case EFileProblem::NOT_DESIGN_FILE:
      return "not a board design file";
    case EFileProblem::DAMAGED:
      return "file is damaged";
    case EFileProblem::NO_SETTINGS_FOLDER:
      return "there is no folder to keep the settings in: neither XDG_CONFIG_HOME nor HOME "
             "names an absolute path, so the game played with its built-in settings";
    case EFileProblem::SYSTEM:
      break;
  }
  switch (error) {
    case EACCES:
    case EPERM:
      return "permission denied";
    case ENOENT:
      return "no such file or folder";
    case EISDIR:
      return "is a folder";
    case ENOTDIR:
      return "a part of the path is not a folder";
    case EROFS:
      return "read-only file system";
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return "disk full";
    case ENAMETOOLONG:
      return "name too long";
    case ELOOP:
      return "too many symbolic links";
    default:
      break;
  }
  // Any other error in the system's own words, starting in lower case.
  std::string text = std::strerror(error);
  // The range test changes only ASCII capitals: "Input/output error" becomes "input/output error",
  // to follow the path and colon in Message.
  if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z') {
    text[0] = static_cast<char>(text[0] - 'A' + 'a');
  }
  return text;
}

std::string CFileResult::Message(const char* what) const {
  // With no path in front, the reason stands as its own sentence: ENOENT gives "No such file or
  // folder." The cast is needed because toupper is undefined for negative char values.
  if (path.empty()) {
    std::string reason = Reason();
    reason[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(reason[0])));
    return std::string(what) + "\n\n" + reason + ".";
  }
  return std::string(what) + "\n\n" + path + ": " + Reason();
}
