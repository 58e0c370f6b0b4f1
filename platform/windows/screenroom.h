// SPDX-License-Identifier: MIT
// The room a top-level window has on its screen: the screen's available area (without panels
// and docks) less the frame that the window system draws around windows. A window's own frame
// is known only once the window system has decorated it; until then the frame of the window
// it belongs to (the main window) stands for it, as every window gets the same decoration.
#pragma once

#include <QMargins>
#include <QRect>
#include <QSize>

class QWidget;

struct CScreenRoom {
  QRect area;      // the available area of the screen, in the screen's own coordinates
  QMargins frame;  // the window system's frame around a window

  // The largest client size whose frame fits the area.
  QSize ClientRoom() const;
  // Where a window's frame of this size goes so that it lies inside the area: moved in as
  // little as the area asks, the top left corner kept inside when the frame is too big.
  QPoint FrameInside(const QRect& frameGeometry) const;
};

// The room of `window` (a top-level widget, shown or not) on the screen it is on, or will be
// on: its own screen, else its parent's, else the primary one.
CScreenRoom ScreenRoomOf(const QWidget* window);
// Bounds the size of `window` to the room and, when it shows, moves its frame inside the area
// (a dialog that does not show yet is placed over its parent by Qt, within the screen).
void KeepWindowOnScreen(QWidget* window);
