// SPDX-License-Identifier: MIT
#include "presentation/splash.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QTimerEvent>

#include "platform/windows/resources.h"

// Shows a start-up picture window and takes it down at a timeout or the first dismissing input.
// ShowSplash creates the single instance, whose constructor registers it in g_splash; Create then
// loads the picture, installs the window as an application-wide event filter and starts the timer.
// Timer and filter both end in HideSplash, which unregisters the window and defers its deletion.
// The enabled flag must be set before ShowSplash, or nothing appears.
bool g_splashEnabled = false;
CSplashWnd* g_splash = nullptr;

namespace {

CSplashWnd::PictureLoader g_pictureLoader = nullptr;

bool IsDismissingButton(Qt::MouseButton button) {
  return button == Qt::LeftButton || button == Qt::RightButton || button == Qt::MiddleButton;
}

}  // namespace

void CSplashWnd::EnableSplash(bool enabled) {
  g_splashEnabled = enabled;
}

void CSplashWnd::SetPictureLoader(PictureLoader loader) {
  g_pictureLoader = loader;
}

void CSplashWnd::ShowSplash(QWidget* frame) {
  if (!g_splashEnabled || g_splash) {
    return;
  }
  auto* splash = new CSplashWnd(frame);  // sets g_splash
  if (!splash->Create()) {
    delete splash;  // clears g_splash
    return;
  }
  // Shown before the event loop runs, a title window has Qt handle the events queued by then,
  // and with them its first paint wherever the window system has already mapped it; it is
  // painted here only when it has not been.
  if (!splash->painted) {
    splash->repaint();
  }
}

CSplashWnd::CSplashWnd(QWidget* frame)
    : QWidget(frame, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      ownerFrame(frame) {
  g_splash = this;
  setObjectName(QStringLiteral("splash"));
  setAttribute(Qt::WA_OpaquePaintEvent);  // the picture covers the whole window
  setAttribute(Qt::WA_NoSystemBackground);
  setAttribute(Qt::WA_ShowWithoutActivating);
  // Keeps this window from counting when Qt decides whether the last window has closed and the
  // application should quit.
  setAttribute(Qt::WA_QuitOnClose, false);
  setCursor(Qt::ArrowCursor);
}

CSplashWnd::~CSplashWnd() {
  // A newer splash may already be registered while this one awaits its deferred deletion; its
  // pointer must survive.
  if (g_splash == this) {
    g_splash = nullptr;
  }
  if (qApp) {
    qApp->removeEventFilter(this);
  }
}

bool CSplashWnd::Create() {
  picture = (g_pictureLoader ? g_pictureLoader : &LoadBitmapResource)(kPictureId);
  if (picture.isNull()) {
    return false;
  }
  setFixedSize(picture.size());
  // The position that remains if CentreWindow finds no valid area.
  move(0, 0);
  CentreWindow();
  qApp->installEventFilter(this);
  timer.start(kShowMilliseconds, Qt::PreciseTimer, this);
  show();
  return isVisible();
}

void CSplashWnd::CentreWindow() {
  QWidget* frame = ownerFrame ? ownerFrame->window() : nullptr;
  QRect area;
  if (frame && frame->isVisible() && !frame->isMinimized()) {
    area = frame->frameGeometry();
  } else if (QScreen* screen = frame ? frame->screen() : QGuiApplication::primaryScreen()) {
    area = screen->availableGeometry();
  }
  if (!area.isValid()) {
    return;
  }
  // Centres on the frame or screen: an area at x = 100, 1000 wide, with a picture 400 wide gives
  // 100 + 600 / 2 = 400.
  move(area.x() + (area.width() - width()) / 2, area.y() + (area.height() - height()) / 2);
}

void CSplashWnd::HideSplash() {
  if (g_splash == this) {
    g_splash = nullptr;
  }
  timer.stop();
  qApp->removeEventFilter(this);
  hide();
  deleteLater();  // not deleted here: this may run inside one of its own handlers
  if (ownerFrame) {
    // Delivers the frame's pending repaint now, so the uncovered part doesn't wait for the next
    // turn of the event loop.
    QCoreApplication::sendPostedEvents(ownerFrame->window(), QEvent::UpdateRequest);
  }
}

bool CSplashWnd::FilterAppMessage(QEvent* event) {
  if (!g_splash) {
    return false;
  }
  switch (event->type()) {
    case QEvent::ShortcutOverride:
      // Comes before the key press; taking it keeps the key from reaching any shortcut. The
      // key press that follows dismisses the splash.
      event->accept();
      return true;
    case QEvent::KeyPress:
      g_splash->HideSplash();
      return true;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonDblClick:
      if (IsDismissingButton(static_cast<QMouseEvent*>(event)->button())) {
        g_splash->HideSplash();
        return true;
      }
      // Other buttons, such as back or forward, go on to their window and leave the splash
      // showing.
      return false;
    default:
      return false;
  }
}

bool CSplashWnd::eventFilter(QObject* /*watched*/, QEvent* event) {
  return FilterAppMessage(event);
}

void CSplashWnd::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  if (!painter.isActive()) {
    return;
  }
  painter.setCompositionMode(QPainter::CompositionMode_Source);
  painter.drawImage(0, 0, picture);
  painted = true;
}

void CSplashWnd::timerEvent(QTimerEvent* event) {
  if (event->timerId() == timer.timerId()) {
    HideSplash();
    return;
  }
  QWidget::timerEvent(event);
}
