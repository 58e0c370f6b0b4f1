// SPDX-License-Identifier: MIT
// A fair reference for the start-up benchmark: a plain Qt main window with what the game's
// window has around its board — the same menu bar (four menus and their items), a tool bar of
// twelve icon buttons and a status bar of five panes — and a grey view. It ends after its first
// paint, or with --stay runs on, for a look at its memory.
#include <QAction>
#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QPainter>
#include <QPixmap>
#include <QStatusBar>
#include <QToolBar>
#include <cstring>

#include "bench/paintstamp.h"

namespace {

bool g_stay = false;

class CGreyView : public QWidget {
 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter(this).fillRect(rect(), Qt::gray);
    if (!g_stay) {
      StampPaintAndExit();  // measured, like the game, to the first paint
    }
  }
};

void AddMenu(QMainWindow& window, const char* title, std::initializer_list<const char*> items) {
  QMenu* menu = window.menuBar()->addMenu(title);
  for (const char* item : items) {
    if (std::strcmp(item, "-") == 0) {
      menu->addSeparator();
    } else {
      menu->addAction(item);
    }
  }
}

// A 32 x 30 picture of one colour per button, as the game's buttons are shown.
QIcon ButtonIcon(int k) {
  QPixmap picture(32, 30);
  picture.fill(QColor::fromHsv(k * 30, 200, 220));
  return QIcon(picture);
}

}  // namespace

int main(int argc, char** argv) {
  g_stay = argc > 1 && std::strcmp(argv[1], "--stay") == 0;
  QApplication application(argc, argv);
  QMainWindow window;
  AddMenu(window, "&Game", {"&New", "&Again", "-", "&Match", "-", "&Open", "&Save", "-", "E&xit"});
  AddMenu(window, "&Options",
          {"&Board Designer", "-", "&Forward A Move", "Back&ward A Move", "-", "&Sound", "&Music"});
  AddMenu(window, "&View", {"&Score Card", "-", "&Chat Window", "-", "&Toolbar", "Status &Bar"});
  AddMenu(window, "&Help", {"&Contents", "-", "&About..."});
  QToolBar* tools = window.addToolBar("Toolbar");
  tools->setIconSize(QSize(32, 30));
  for (int k = 0; k < 12; ++k) {
    if (k == 1 || k == 4 || k == 5 || k == 7 || k == 8 || k == 9 || k == 11) {
      tools->addSeparator();
    }
    QAction* action = tools->addAction(ButtonIcon(k), QString("Button %1").arg(k + 1));
    action->setToolTip(action->text());
  }
  QStatusBar* status = window.statusBar();
  const QFontMetrics metrics(status->font());
  for (int blanks : {5, 20, 50, 20, 50}) {
    auto* pane = new QLabel(status);
    pane->setFixedWidth(metrics.horizontalAdvance(QString(blanks, ' ')));
    pane->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    status->addWidget(pane);
  }
  window.setCentralWidget(new CGreyView);
  window.resize(720, 640);
  window.show();
  return QApplication::exec();
}
