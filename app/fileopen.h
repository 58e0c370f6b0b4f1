// SPDX-License-Identifier: MIT
// Opening the game's files by path, for the menu commands and the command line alike: whether
// it worked and, when not, why, in words for the user.
#pragma once

#include <string>
#include <vector>

class QWidget;

enum class EFileKind { MATCH, BOARD_DESIGN, UNKNOWN };

// By the name's extension, in any case: ".Mat" or ".Brd".
EFileKind FileKindOf(const std::string& path);

// The line that names one file that could not be opened and why.
std::string OpenFailureLine(const std::string& path, const std::string& reason);
// One message over `owner` with every line; the title is kOpenFailureTitle.
void ShowOpenFailures(QWidget* owner, const std::vector<std::string>& lines);
inline constexpr const char* kOpenFailureTitle = "File Not Opened";
