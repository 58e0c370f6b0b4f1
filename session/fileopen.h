// SPDX-License-Identifier: MIT
// Opening the game's files by path, for the menu commands and the command line alike: whether
// it worked and, when not, why, in words for the user.
#pragma once

#include <string>
#include <vector>

class QWidget;

struct COpenResult {
  bool opened = true;
  std::string reason;  // why not, e.g. "permission denied"; empty when opened

  static COpenResult Failed(std::string why) { return COpenResult{false, std::move(why)}; }
};

enum class CFileKind { Match, BoardDesign, Unknown };

// By the name's extension, in any case: ".Mat" or ".Brd".
CFileKind FileKindOf(const std::string& path);

// Whether the file can be read at all before any of it is taken: it exists, is a regular file
// (a pipe or a device would make the reader wait for ever), can be opened for reading and
// holds at least `size` bytes; `what` names the kind in the reason ("match file").
COpenResult CheckReadableFile(const std::string& path, long long size, const char* what);

// The line that names one file that could not be opened and why.
std::string OpenFailureLine(const std::string& path, const std::string& reason);
// One message over `owner` with every line; the title is kOpenFailureTitle.
void ShowOpenFailures(QWidget* owner, const std::vector<std::string>& lines);
inline constexpr const char* kOpenFailureTitle = "File Not Opened";
