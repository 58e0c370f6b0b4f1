// SPDX-License-Identifier: MIT
#include "platform/commandline.h"

#include <algorithm>
#include <cctype>

namespace {

std::string Lower(std::string text) {
  // The lambda takes unsigned char because std::tolower is undefined for negative values other
  // than EOF, which a plain char above 127 can give.
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

}  // namespace

// Flags are matched on a lowercase copy, while files and unknown keep the caller's spelling.
// Parsing goes on after --help or --version, so later arguments still count.
CCommandLine CCommandLine::Parse(const std::vector<std::string>& arguments) {
  CCommandLine line;
  for (const std::string& argument : arguments) {
    const std::string lower = Lower(argument);
    if (lower == "--help" || lower == "-h") {
      line.showHelp = true;
      continue;
    }
    if (lower == "--version") {
      line.showVersion = true;
      continue;
    }
    // The empty test comes first so that lower[0] is read only when there is a character; an empty
    // argument is kept as a file.
    if (lower.empty() || (lower[0] != '-' && lower[0] != '/')) {
      line.files.push_back(argument);
      continue;
    }
    // Drops the whole run of leading dashes and slashes, so "-embedding", "--Embedding" and
    // "/embedding" compare equal.
    const std::string flag = lower.substr(lower.find_first_not_of("-/"));
    if (flag == "embedding" || flag == "automation") {
      line.showSplash = false;
    } else if (lower[0] == '/' && flag.find('/') != std::string::npos) {
      // "/home/a.txt" leaves "home/a.txt", whose inner slash brings it here; "/game" has none and
      // goes to unknown.
      line.files.push_back(argument);  // an absolute path, not a flag
    } else {
      line.unknown.push_back(argument);
    }
  }
  return line;
}

std::string CommandLineUsage(const std::string& program) {
  return "Usage: " + program +
         " [options]\n"
         "A strategy game for two sides on a square board.\n\n"
         "Options:\n"
         "  -h, --help     show this help and exit\n"
         "  --version      show the version and exit\n"
         "  -embedding     start without the title picture (also -automation)\n";
}
