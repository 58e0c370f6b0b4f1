// SPDX-License-Identifier: MIT
// The reference of the start-up benchmark: the least a Qt program does to show an empty main
// window, ending after its first paint.
#include <QApplication>
#include <QMainWindow>
#include <QPainter>

#include "bench/paintstamp.h"

namespace {

class CEmptyView : public QWidget {
 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter(this).fillRect(rect(), Qt::gray);
    StampPaintAndExit();  // measured, like the game, to the first paint
  }
};

}  // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QMainWindow window;
  window.setCentralWidget(new CEmptyView);
  window.resize(720, 640);
  window.show();
  return QApplication::exec();
}
