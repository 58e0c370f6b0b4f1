// SPDX-License-Identifier: MIT
// The program's command line. Qt's own options (-platform, -style, -geometry, -display and the
// others every Qt program takes) are Qt's: the program reads the line once before the window
// system starts, to answer --help and --version and to refuse what no one takes, and once more
// after Qt has taken its options, for the rest. Our own: "Embedding" or "Automation" (in any
// case, after "-", "--" or "/") start without the title picture; "--" ends the options; every
// other argument that does not start with "-" (an absolute path starts with "/") names a match
// file ("*.Mat") or a board design ("*.Brd") to open.
#pragma once

#include <string>
#include <vector>

struct CCommandLine {
  bool showSplash = true;
  bool showHelp = false;
  bool showVersion = false;
  std::vector<std::string> unknown;       // options no one takes
  std::vector<std::string> missingValue;  // options of Qt's given without their value
  std::vector<std::string> files;         // files to open, in the order given
  std::vector<std::string> styleSheets;   // the values of Qt's -stylesheet, in the order given
  std::string display;                    // the value of Qt's -display, the last one given

  static CCommandLine Parse(const std::vector<std::string>& arguments);

  // The line cannot start the program: it holds an unknown option or lacks a value.
  bool Refused() const { return !unknown.empty() || !missingValue.empty(); }
  // One line that says why (no line break inside, whatever the arguments hold), or empty.
  std::string RefusalLine(const std::string& program) const;
  // Qt reads a style sheet whole, from whatever the name gives: a pipe would hold the start
  // for ever and a device fill the memory. One line that names the first style sheet that is
  // not a plain readable file of at most MAX_STYLE_SHEET bytes, and why, or empty.
  std::string StyleSheetRefusal(const std::string& program) const;
};

constexpr long long MAX_STYLE_SHEET = 1024 * 1024;

// An argument or a message as it can be shown on one line: control characters and bytes above
// 126 are written as \xNN, and text beyond `limit` characters is cut with "...".
std::string PrintableText(const std::string& text, size_t limit = 80);

// The text --help prints.
std::string CommandLineUsage(const std::string& program);
