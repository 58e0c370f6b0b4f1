// SPDX-License-Identifier: MIT
// main() for the tests of platform/: a QApplication on the offscreen platform, the help pages
// that the help window shows, then every test.
#include <gtest/gtest.h>

#include <QApplication>

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM",
          qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
  qputenv("SDL_AUDIODRIVER", "dummy");  // no test needs a sound card
  QApplication application(argc, argv);
  Q_INIT_RESOURCE(help);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
