// SPDX-License-Identifier: MIT
// The title window shown at start-up: a borderless window with the title picture (bitmap 147),
// centred, gone after 750 milliseconds or at the first key press or mouse button press,
// whichever comes first. That press only dismisses it and reaches no other window.
#pragma once

#include <QBasicTimer>
#include <QImage>
#include <QWidget>

#include "res/pictures.h"

class CSplashWnd;

// Whether the splash may show; set once by start-up.
extern bool g_splashEnabled;
// The one splash window, or null. Set when it is created, cleared when it goes.
extern CSplashWnd* g_splash;

class CSplashWnd : public QWidget {
  Q_OBJECT
 public:
  // The bitmap that the splash shows.
  static constexpr int kPictureId = IDB_SPLASH;
  // How long it shows without input, in milliseconds.
  static constexpr int kShowMilliseconds = 750;

  // Stores g_splashEnabled (false until called).
  static void EnableSplash(bool enabled);

  // Called by the main frame as the last step of its creation. Does nothing when the splash is
  // not enabled or already shows; otherwise creates it, and when the picture is missing or the
  // window cannot be made, leaves no splash behind.
  static void ShowSplash(QWidget* frame);
  static void ShowSplashScreen(QWidget* frame) { ShowSplash(frame); }

  // The application's event filter while the splash shows: a key press or a mouse button press
  // (left, right or middle, in or outside a client area) of any window hides the splash and
  // returns true, so that the event is consumed. Anything else, and every event while no splash
  // exists, returns false.
  static bool FilterAppMessage(QEvent* event);

  // Ends the splash: the window goes, g_splash is cleared, and what it covered is repainted.
  void HideSplash();

  // Where the picture comes from; null restores LoadBitmapResource. For tests.
  using PictureLoader = QImage (*)(int id);
  static void SetPictureLoader(PictureLoader loader);

  ~CSplashWnd() override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void timerEvent(QTimerEvent* event) override;

 private:
  explicit CSplashWnd(QWidget* frame);
  // Loads the picture and makes the window; false when either fails.
  [[nodiscard]] bool Create();
  void CentreWindow();

  QWidget* ownerFrame;
  QImage picture;
  QBasicTimer timer;
  bool painted = false;  // the picture has been drawn into the window once
};
