// SPDX-License-Identifier: MIT
// Vantorel: a strategy game for two sides on a square board.
#include <QApplication>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/commandline.h"
#include "session/vantorelapp.h"

// Answers help, version and unknown options before any Qt object exists, then runs the game's
// event loop. The status is 2 for unknown options, 1 when start-up fails, and otherwise the loop's
// result.
int main(int argc, char** argv) {
  std::vector<std::string> arguments(argv + 1, argv + argc);
  const CCommandLine line = CCommandLine::Parse(arguments);
  if (line.showHelp) {
    std::fputs(CommandLineUsage("vantorel").c_str(), stdout);
    return 0;
  }
  if (line.showVersion) {
    std::printf("vantorel %s\n", VANTOREL_VERSION);
    return 0;
  }
  // Every unknown option is reported before the program gives up.
  for (const std::string& option : line.unknown) {
    std::fprintf(stderr, "vantorel: unknown option %s (try --help)\n", option.c_str());
  }
  if (!line.unknown.empty()) {
    return 2;
  }

  QApplication application(argc, argv);
  QApplication::setApplicationName("Vantorel");
  QApplication::setApplicationVersion(VANTOREL_VERSION);
  QApplication::setDesktopFileName("org.vantorel.Vantorel");
  // Declared after the QApplication, so it is destroyed first.
  CVantorelApp app;
  if (!app.InitInstance(line.showSplash)) {
    return 1;
  }
  const int result = QApplication::exec();
  app.ExitInstance();
  return result;
}
