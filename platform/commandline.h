// SPDX-License-Identifier: MIT
// The program's command line: "Embedding" or "Automation" (in any case, after "/" or "-")
// start without the title picture; --help and --version answer and end the program.
#pragma once

#include <string>
#include <vector>

struct CCommandLine {
  bool showSplash = true;
  bool showHelp = false;
  bool showVersion = false;
  std::vector<std::string> unknown;  // options we do not know, reported by the caller
  std::vector<std::string> files;    // plain arguments: accepted and ignored

  static CCommandLine Parse(const std::vector<std::string>& arguments);
};

// The text --help prints.
std::string CommandLineUsage(const std::string& program);
