// SPDX-License-Identifier: MIT
// Vantorel: a strategy game for two sides on a square board.
#include <QApplication>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/vantorelapp.h"
#include "platform/process/commandline.h"
#include "platform/windows/windowsystem.h"

namespace {

constexpr const char* kDesktopEntry = "org.vantorel.vantorel";

}  // namespace

int main(int argc, char** argv) {
  // The whole line is read once before the window system starts, so that --help, --version
  // and a refused line need no display.
  const CCommandLine whole = CCommandLine::Parse(std::vector<std::string>(argv + 1, argv + argc));
  if (whole.showHelp) {
    std::fputs(CommandLineUsage("vantorel").c_str(), stdout);
    return 0;
  }
  if (whole.showVersion) {
    std::printf("vantorel %s\n", VANTOREL_VERSION);
    return 0;
  }
  if (whole.Refused()) {
    std::fprintf(stderr, "%s\n", whole.RefusalLine("vantorel").c_str());
    return 2;
  }
  if (const std::string refusal = whole.StyleSheetRefusal("vantorel"); !refusal.empty()) {
    std::fprintf(stderr, "%s\n", refusal.c_str());
    return 2;
  }

  // Qt takes its own options (also those the session manager passes) out of argv; the rest
  // is ours. A display that cannot be opened ends the program here with one line.
  const std::unique_ptr<QApplication> application =
      OpenWindowSystem(argc, argv, "vantorel", whole.display);
  // The desktop entry's name is the application id on Wayland and, on X, the class of every
  // window, which Qt takes from the application's name as the first window is made: a dock
  // then shows the entry's icon and groups the windows under it. The name that stays, which a
  // screen reader says, is the game's.
  QApplication::setDesktopFileName(kDesktopEntry);
  QApplication::setApplicationName(kDesktopEntry);
  QApplication::setApplicationVersion(VANTOREL_VERSION);
  const CCommandLine line = CCommandLine::Parse(std::vector<std::string>(argv + 1, argv + argc));

  CVantorelApp app;
  app.InitInstance(line.showSplash, line.files);
  QApplication::setApplicationName("Vantorel");
  const int result = QApplication::exec();
  app.ExitInstance();
  return result;
}
