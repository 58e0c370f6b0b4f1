// SPDX-License-Identifier: MIT
#include "platform/windows/screenroom.h"

#include <QApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <algorithm>

namespace {

QMargins FrameOf(const QWidget* window) {
  const QWindow* handle = window ? window->windowHandle() : nullptr;
  return handle && window->isVisible() ? handle->frameMargins() : QMargins();
}

}  // namespace

QSize CScreenRoom::ClientRoom() const {
  return QSize(std::max(0, area.width() - frame.left() - frame.right()),
               std::max(0, area.height() - frame.top() - frame.bottom()));
}

QPoint CScreenRoom::FrameInside(const QRect& frameGeometry) const {
  QRect outer = frameGeometry;
  outer.moveRight(std::min(outer.right(), area.right()));
  outer.moveBottom(std::min(outer.bottom(), area.bottom()));
  outer.moveLeft(std::max(outer.left(), area.left()));
  outer.moveTop(std::max(outer.top(), area.top()));
  return outer.topLeft();
}

CScreenRoom ScreenRoomOf(const QWidget* window) {
  CScreenRoom room;
  const QWidget* parent =
      window && window->parentWidget() ? window->parentWidget()->window() : nullptr;
  QScreen* screen = window && window->isVisible() ? window->screen() : nullptr;
  if (!screen && parent) {
    screen = parent->screen();
  }
  if (!screen) {
    screen = window ? window->screen() : QGuiApplication::primaryScreen();
  }
  if (!screen) {
    return room;
  }
  room.area = screen->availableGeometry();
  room.frame = FrameOf(window);
  if (room.frame.isNull()) {
    // Not decorated yet: as the window it belongs to is, else as the main window.
    const QWidget* model = parent;
    if (!model || FrameOf(model).isNull()) {
      for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top != window && !FrameOf(top).isNull()) {
          model = top;
          break;
        }
      }
    }
    room.frame = FrameOf(model);
  }
  return room;
}

void KeepWindowOnScreen(QWidget* window) {
  const CScreenRoom room = ScreenRoomOf(window);
  if (room.area.isEmpty()) {
    return;
  }
  // A window not sized yet takes its own size first, as it would when it shows.
  if (!window->isVisible() && !window->testAttribute(Qt::WA_Resized)) {
    window->adjustSize();
  }
  const QSize bounded = window->size().boundedTo(room.ClientRoom());
  if (bounded != window->size()) {
    window->resize(bounded);
  }
  // A dialog not shown yet is placed by Qt over its parent, within the screen, as long as no
  // one moved it; a window that shows is moved by its frame's place.
  if (!window->isVisible()) {
    return;
  }
  const QPoint inside = room.FrameInside(QRect(window->pos(), window->size().grownBy(room.frame)));
  if (inside != window->pos()) {
    window->move(inside);
  }
}
