// SPDX-License-Identifier: MIT
// The title window's life: when it shows, where, what it paints, which input ends it (and is
// swallowed), which input does not, and that it goes by itself.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QKeySequence>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QShortcut>
#include <QTest>
#include <QWheelEvent>
#include <functional>

#include "presentation/splash.h"

namespace {

// A stand-in for the title picture, with a pattern that shows where each pixel lands.
QImage TestPicture() {
  // The picture is 410 by 150, the size the splash window is later expected to have. RGB32 carries
  // no alpha, so the picture can be compared with a grabbed window image once that is converted to
  // the same format.
  QImage picture(410, 150, QImage::Format_RGB32);
  picture.fill(QColor(40, 60, 90));
  QPainter painter(&picture);
  // The two marks sit in opposite corners: red starts at 0,0 and yellow ends at 390+20 = 410 and
  // 140+10 = 150. A picture drawn shifted, mirrored or clipped therefore cannot equal the
  // original.
  painter.fillRect(0, 0, 20, 10, Qt::red);
  painter.fillRect(390, 140, 20, 10, Qt::yellow);
  painter.fillRect(100, 50, 210, 50, QColor(200, 200, 200));
  return picture;
}

// Any id other than the splash's own gives a null image, so asking for the wrong picture looks the
// same as having none.
QImage LoadTestPicture(int id) {
  return id == CSplashWnd::kPictureId ? TestPicture() : QImage();
}
QImage LoadNothing(int) {
  return QImage();
}

// A window standing in for the main frame; it counts the presses that reach it.
class CInputTarget : public QWidget {
 public:
  CInputTarget() {
    setFocusPolicy(Qt::StrongFocus);
    setContextMenuPolicy(Qt::DefaultContextMenu);
    resize(300, 200);
  }
  int presses = 0;

 protected:
  // Presses are counted here because QWidget has no separate handler for non-client presses.
  // Returning true ends the handling. One right click can count twice, as a button press and as a
  // context menu, so tests that let input through compare with care.
  bool event(QEvent* event) override {
    switch (event->type()) {
      case QEvent::KeyPress:
      case QEvent::MouseButtonPress:
      case QEvent::NonClientAreaMouseButtonPress:
      case QEvent::ContextMenu:
        ++presses;
        return true;
      default:
        return QWidget::event(event);
    }
  }
};

// Objects given to deleteLater() stay alive until their DeferredDelete event is delivered. Sending
// that event type by name destroys them now, without entering an event loop.
void FlushDeletes() {
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Counts hidden windows too, so it finds a splash that still exists after g_splash was cleared.
// Each comparison adds 0 or 1.
int SplashWindows() {
  int count = 0;
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    count += qobject_cast<CSplashWnd*>(widget) != nullptr;
  }
  return count;
}

class SplashTest : public testing::Test {
 protected:
  // The loader and the enabled flag are static and outlive a test, so each test sets them afresh.
  // The target must be shown before use, because the tests send input through its windowHandle().
  void SetUp() override {
    CSplashWnd::SetPictureLoader(&LoadTestPicture);
    CSplashWnd::EnableSplash(true);
    inputTarget.show();
    inputTarget.activateWindow();
    inputTarget.setFocus();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&inputTarget));
  }
  void TearDown() override {
    // Deleting a null pointer does nothing, so this also suits tests that already ended the
    // splash. Windows waiting for a deferred delete are destroyed by the flush that follows.
    delete g_splash;
    FlushDeletes();
    CSplashWnd::EnableSplash(false);
    CSplashWnd::SetPictureLoader(nullptr);
  }

  CInputTarget inputTarget;
};

TEST_F(SplashTest, NotShownWhenDisabled) {
  CSplashWnd::EnableSplash(false);
  CSplashWnd::ShowSplash(nullptr);
  EXPECT_EQ(g_splash, nullptr);
  EXPECT_EQ(SplashWindows(), 0);
  // Sending to the window handle takes the key through the application's normal delivery, where an
  // event filter would see it, so the count of 1 shows that nothing intercepted it.
  QTest::keyClick(inputTarget.windowHandle(), Qt::Key_A);
  EXPECT_EQ(inputTarget.presses, 1);
}

TEST_F(SplashTest, NoPictureMeansNoSplash) {
  CSplashWnd::SetPictureLoader(&LoadNothing);
  CSplashWnd::ShowSplash(nullptr);
  EXPECT_EQ(g_splash, nullptr);
  // Without this, a window that was created and then given up with deleteLater() would still be
  // counted.
  FlushDeletes();
  EXPECT_EQ(SplashWindows(), 0);
  QTest::keyClick(inputTarget.windowHandle(), Qt::Key_A);
  EXPECT_EQ(inputTarget.presses, 1);  // no filter left behind
}

TEST_F(SplashTest, ShowsThePictureBorderlessCentredOnTheScreen) {
  CSplashWnd::ShowSplash(nullptr);
  ASSERT_NE(g_splash, nullptr);
  EXPECT_TRUE(g_splash->isVisible());
  EXPECT_TRUE(g_splash->isWindow());
  EXPECT_TRUE(g_splash->windowFlags() & Qt::FramelessWindowHint);
  EXPECT_EQ(g_splash->size(), QSize(410, 150));

  const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
  const QRect place = g_splash->frameGeometry();
  // QRect::right() is left + width - 1, so both sides measure the same kind of gap. In a work area
  // 800 wide, 390 pixels are left over and each gap is 195.
  EXPECT_EQ(place.left() - work.left(), work.right() - place.right());
  EXPECT_EQ(place.top() - work.top(), work.bottom() - place.bottom());

  // QImage equality also compares the format, hence the conversion before the comparison.
  EXPECT_EQ(g_splash->grab().toImage().convertToFormat(QImage::Format_RGB32), TestPicture());
}

TEST_F(SplashTest, CentresOverAVisibleFrame) {
  QWidget frame;
  // Both leftovers are even, so exact centring is possible: 640-410 = 230 gives 115 on each side,
  // and 420-150 = 270 gives 135 above and below.
  frame.setGeometry(30, 40, 640, 420);
  frame.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
  CSplashWnd::ShowSplash(&frame);
  ASSERT_NE(g_splash, nullptr);
  const QRect over = frame.frameGeometry();
  const QRect place = g_splash->frameGeometry();
  EXPECT_EQ(place.left() - over.left(), over.right() - place.right());
  EXPECT_EQ(place.top() - over.top(), over.bottom() - place.bottom());
  EXPECT_EQ(g_splash->parentWidget(), &frame);  // owned by the frame
}

TEST_F(SplashTest, ShownOnceWhileItExists) {
  CSplashWnd::ShowSplash(nullptr);
  CSplashWnd* first = g_splash;
  ASSERT_NE(first, nullptr);
  CSplashWnd::ShowSplashScreen(nullptr);
  EXPECT_EQ(g_splash, first);
  EXPECT_EQ(SplashWindows(), 1);
}

// Each way the user can end the splash early; the event that ends it reaches nobody, and the
// same input afterwards reaches its window as usual.
struct Dismissal {
  // Becomes the last part of the test's name, so it must be unique in the list and made of letters
  // and digits.
  const char* name;
  // Called twice in one test, so it must leave no key or button held down.
  std::function<void(CInputTarget&)> send;
};

class SplashDismissalTest : public SplashTest, public testing::WithParamInterface<Dismissal> {};

TEST_P(SplashDismissalTest, EndsTheSplashAndIsSwallowed) {
  CSplashWnd::ShowSplash(nullptr);
  ASSERT_NE(g_splash, nullptr);
  // QPointer turns null when the object is destroyed, which tells the clearing of g_splash apart
  // from the later deletion of the window.
  QPointer<CSplashWnd> splash = g_splash;

  GetParam().send(inputTarget);
  EXPECT_EQ(g_splash, nullptr);
  // Checked after the complete input, so what follows the press, such as a context menu after a
  // right click, must not arrive either.
  EXPECT_EQ(inputTarget.presses, 0);
  FlushDeletes();
  EXPECT_TRUE(splash.isNull());

  GetParam().send(inputTarget);
  EXPECT_GT(inputTarget.presses, 0);
}

void Press(CInputTarget& target, Qt::MouseButton button) {
  QTest::mousePress(target.windowHandle(), button, {}, QPoint(50, 50));
  QTest::mouseRelease(target.windowHandle(), button, {}, QPoint(50, 50));
}

INSTANTIATE_TEST_SUITE_P(
    Input, SplashDismissalTest,
    testing::Values(
        Dismissal{"Key", [](CInputTarget& t) { QTest::keyClick(t.windowHandle(), Qt::Key_A); }},
        // A modifier on its own counts as a key: Alt, or the Ctrl of Ctrl+N, ends the splash
        // and the key pressed with it afterwards is taken as usual.
        Dismissal{"AltKey",
                  [](CInputTarget& t) {
                    QTest::keyPress(t.windowHandle(), Qt::Key_Alt);
                    QTest::keyRelease(t.windowHandle(), Qt::Key_Alt);
                  }},
        Dismissal{"LeftButton", [](CInputTarget& t) { Press(t, Qt::LeftButton); }},
        Dismissal{"RightButton", [](CInputTarget& t) { Press(t, Qt::RightButton); }},
        Dismissal{"MiddleButton", [](CInputTarget& t) { Press(t, Qt::MiddleButton); }},
        Dismissal{"NonClientButton",
                  [](CInputTarget& t) {
                    // The event is built by hand and sent straight to the widget. sendEvent()
                    // still passes through the application's event filters.
                    QMouseEvent press(QEvent::NonClientAreaMouseButtonPress, QPointF(5, 5),
                                      t.mapToGlobal(QPointF(5, 5)), Qt::LeftButton, Qt::LeftButton,
                                      {});
                    QApplication::sendEvent(&t, &press);
                  }}),
    [](const testing::TestParamInfo<Dismissal>& info) { return std::string(info.param.name); });

TEST_F(SplashTest, AClickOnTheSplashItselfEndsIt) {
  CSplashWnd::ShowSplash(nullptr);
  ASSERT_NE(g_splash, nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(g_splash));
  QTest::mouseClick(g_splash->windowHandle(), Qt::LeftButton, {}, QPoint(200, 70));
  EXPECT_EQ(g_splash, nullptr);
}

TEST_F(SplashTest, AKeyEndsItWithoutTriggeringAShortcut) {
  int fired = 0;
  QShortcut shortcut(QKeySequence(Qt::Key_F5), &inputTarget);
  // With this context the shortcut works whichever of the application's windows is active, so the
  // splash taking the activation would not by itself keep it silent.
  shortcut.setContext(Qt::ApplicationShortcut);
  QObject::connect(&shortcut, &QShortcut::activated, [&] { ++fired; });
  CSplashWnd::ShowSplash(nullptr);
  ASSERT_NE(g_splash, nullptr);

  QTest::keyClick(&inputTarget, Qt::Key_F5);
  EXPECT_EQ(g_splash, nullptr);
  EXPECT_EQ(fired, 0);
  EXPECT_EQ(inputTarget.presses, 0);

  // The same key now fires the shortcut, which proves that it was live during the first press and
  // was held back by the splash.
  QTest::keyClick(&inputTarget, Qt::Key_F5);
  EXPECT_EQ(fired, 1);
}

TEST_F(SplashTest, MovesWheelsReleasesAndOtherButtonsLeaveIt) {
  CSplashWnd::ShowSplash(nullptr);
  ASSERT_NE(g_splash, nullptr);
  QWindow* window = inputTarget.windowHandle();

  QTest::mouseMove(window, QPoint(60, 60));
  QTest::mouseRelease(window, Qt::LeftButton, {}, QPoint(60, 60));
  // A press of a button outside left, right and middle: the splash ends for certain buttons, not
  // for every mouse press.
  QTest::mousePress(window, Qt::BackButton, {}, QPoint(60, 60));
  QTest::mouseRelease(window, Qt::BackButton, {}, QPoint(60, 60));
  QWheelEvent wheel(QPointF(60, 60), inputTarget.mapToGlobal(QPointF(60, 60)), QPoint(),
                    QPoint(0, 120), Qt::NoButton, {}, Qt::NoScrollPhase, false);
  QApplication::sendEvent(&inputTarget, &wheel);
  QTest::keyRelease(window, Qt::Key_A);

  EXPECT_NE(g_splash, nullptr);
  EXPECT_TRUE(g_splash->isVisible());
}

TEST_F(SplashTest, GoesByItselfAfterItsTime) {
  QElapsedTimer clock;
  clock.start();
  CSplashWnd::ShowSplash(nullptr);
  ASSERT_NE(g_splash, nullptr);
  QPointer<CSplashWnd> splash = g_splash;

  // The limit of 10000 ms turns a splash that never goes into a failure instead of a hang.
  while (g_splash && clock.elapsed() < 10000) {
    QTest::qWait(5);
  }
  // The clock started before the splash was shown, so this reading includes its whole life. The
  // lower bound below gives 5 ms of slack for timer precision.
  const qint64 shown = clock.elapsed();
  EXPECT_EQ(g_splash, nullptr) << "still there after " << shown << " ms";
  // Its timer ends it, not anything sooner.
  EXPECT_GE(shown, CSplashWnd::kShowMilliseconds - 5);
  // qWait() also delivers deferred deletes, so no separate flush is needed before checking the
  // pointer.
  QTest::qWait(1);
  EXPECT_TRUE(splash.isNull());
}

}  // namespace
