// SPDX-License-Identifier: MIT
// The main window as the desktop sees it: the dialogs it owns, the check marks of its menu,
// the keys every desktop program has, and a size that fits the screen and keeps every bar
// readable.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QMenuBar>
#include <QProcess>
#include <QProxyStyle>
#include <QScreen>
#include <QStyleOptionMenuItem>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <filesystem>
#include <fstream>
#include <functional>

#include "app/vantoreldoc.h"
#include "app/vantorelview.h"
#include "mainwnd/commands.h"
#include "mainwnd/mainframe.h"
#include "platform/windows/colorchooser.h"
#include "platform/windows/filedialogs.h"
#include "platform/windows/helpwindow.h"
#include "presentation/designerdlg.h"
#include "records/matchplaydlg.h"
#include "records/settings.h"
#include "remote/chatbar.h"
#include "session/globals.h"

namespace {

int FixedClock() {
  return 17;
}

// The main window with its view after the first set-up, as start-up builds it.
class MainFrameTest : public ::testing::Test {
 protected:
  MainFrameTest() {
    g_clockSum = FixedClock;
    document = std::make_unique<CVantorelDoc>((folder.path() + "/Qorb.ini").toStdString());
    frame = std::make_unique<CMainFrame>();
    view = new CVantorelView(frame.get());
    frame->SetView(view);
    view->OnInitialUpdate();
  }
  ~MainFrameTest() override {
    frame.reset();
    document.reset();
  }

  void ShowAndSettle() {
    frame->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
    QTest::qWait(50);  // the fit after showing
  }

  QTemporaryDir folder;
  std::unique_ptr<CVantorelDoc> document;
  std::unique_ptr<CMainFrame> frame;
  CVantorelView* view = nullptr;
};

TEST_F(MainFrameTest, TheMatchPlayDialogIsOwnedByTheMainWindow) {
  ShowAndSettle();
  QWidget* owner = nullptr;
  bool sawDialog = false;
  QTimer::singleShot(0, [&] {
    QWidget* dialog = QApplication::activeModalWidget();
    ASSERT_NE(dialog, nullptr);
    sawDialog = true;
    owner = dialog->parentWidget();
    qobject_cast<QDialog*>(dialog)->reject();
  });
  view->OnCommand(ID_GAME_MATCH);
  EXPECT_TRUE(sawDialog);
  EXPECT_EQ(owner, frame.get());
}

// Records how the style is asked to draw each menu item.
class MenuItemRecorder : public QProxyStyle {
 public:
  void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                   const QWidget* widget) const override {
    if (element == CE_MenuItem) {
      if (const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option)) {
        items[item->text.section('\t', 0, 0)] = *item;
      }
    }
    QProxyStyle::drawControl(element, option, painter, widget);
  }
  mutable std::map<QString, QStyleOptionMenuItem> items;
};

TEST_F(MainFrameTest, SoundAndMusicShowACheckMarkInTheMenuWhenOn) {
  QMenu* options = nullptr;
  for (QAction* action : frame->menuBar()->actions()) {
    if (action->text() == "&Options") {
      options = action->menu();
    }
  }
  ASSERT_NE(options, nullptr);
  auto* recorder = new MenuItemRecorder;  // owned by the application once set on the menu
  options->setStyle(recorder);
  for (bool on : {true, false}) {
    frame->CheckCommand(ID_OPTIONS_SOUND, on);
    frame->CheckCommand(ID_OPTIONS_MUSIC, on);
    recorder->items.clear();
    options->adjustSize();
    options->grab();
    for (const QString& text : {QString("&Sound"), QString("&Music")}) {
      ASSERT_EQ(recorder->items.count(text), 1u) << text.toStdString();
      const QStyleOptionMenuItem& item = recorder->items[text];
      EXPECT_EQ(item.checkType, QStyleOptionMenuItem::NonExclusive) << text.toStdString();
      EXPECT_EQ(item.checked, on) << text.toStdString();
      // With a picture beside it the style shows the state as a frame around the picture,
      // not as a check mark.
      EXPECT_TRUE(item.icon.isNull()) << text.toStdString();
    }
  }
  EXPECT_FALSE(frame->Command(ID_OPTIONS_SOUND)->icon().isNull()) << "the tool bar keeps it";
}

// The Chat Window entry is checked while the chat window shows, however it came or went: its
// command (three times over), its own close button, and remote play's opening and closing.
TEST_F(MainFrameTest, TheChatWindowEntryIsCheckedWhileTheChatWindowShows) {
  ShowAndSettle();
  QMenu* viewMenu = nullptr;
  for (QAction* action : frame->menuBar()->actions()) {
    if (action->text() == "&View") {
      viewMenu = action->menu();
    }
  }
  ASSERT_NE(viewMenu, nullptr);
  auto* recorder = new MenuItemRecorder;  // owned by the application once set on the menu
  viewMenu->setStyle(recorder);
  auto menuShowsCheck = [&](bool on) {
    recorder->items.clear();
    viewMenu->adjustSize();
    viewMenu->grab();
    ASSERT_EQ(recorder->items.count("&Chat Window"), 1u);
    const QStyleOptionMenuItem& item = recorder->items["&Chat Window"];
    EXPECT_EQ(item.checkType, QStyleOptionMenuItem::NonExclusive);
    EXPECT_EQ(item.checked, on);
    EXPECT_TRUE(item.icon.isNull()) << "a check mark, not a frame around the picture";
  };
  QAction* chat = frame->Command(ID_VIEW_CHAT);
  menuShowsCheck(false);
  for (int time = 1; time <= 3; ++time) {
    SCOPED_TRACE(time);
    chat->trigger();
    ASSERT_NE(g_chatBar, nullptr);
    menuShowsCheck(true);
    EXPECT_TRUE(chat->isChecked()) << "the tool bar button shows it pressed too";
    chat->trigger();
    EXPECT_EQ(g_chatBar, nullptr);
    menuShowsCheck(false);
  }
  chat->trigger();
  ASSERT_NE(g_chatBar, nullptr);
  g_chatBar->close();  // its own close button hides it
  QApplication::processEvents();
  EXPECT_FALSE(chat->isChecked());
  chat->trigger();  // shown again
  EXPECT_TRUE(chat->isChecked());
  CloseChatBarNow();  // the session ends
  EXPECT_FALSE(chat->isChecked());
  OpenChatBarIn(frame.get());  // a connection is made
  EXPECT_TRUE(chat->isChecked());
}

TEST_F(MainFrameTest, F1OpensTheHelpContentsAndCtrlQExits) {
  ShowAndSettle();
  frame->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(frame.get()));
  EXPECT_EQ(CHelpWindow::Instance(), nullptr);
  QTest::keyClick(frame.get(), Qt::Key_F1);
  ASSERT_NE(CHelpWindow::Instance(), nullptr);
  EXPECT_TRUE(CHelpWindow::Instance()->isVisible());
  EXPECT_TRUE(CHelpWindow::Instance()->Browser()->source().toString().endsWith("index.html"));
  CHelpWindow::Instance()->close();

  frame->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(frame.get()));
  QTest::keyClick(frame.get(), Qt::Key_Q, Qt::ControlModifier);
  EXPECT_FALSE(frame->isVisible()) << "Ctrl+Q closes the window as Game, Exit does";
  EXPECT_TRUE(std::filesystem::exists((folder.path() + "/Qorb.ini").toStdString()))
      << "through the close handler, which writes the settings";
}

// At its minimum size every pane of the status bar has its whole width, side by side, every
// tool bar button shows on the bar and every menu title on the menu bar.
void ExpectEverythingReadable(CMainFrame& frame) {
  const QWidget* panes[] = {frame.playerTurn, frame.playerName, frame.opponentTurn,
                            frame.opponentName};
  int right = 0;
  for (const QWidget* pane : panes) {
    const QRect at = pane->geometry();
    EXPECT_EQ(at.width(), pane->minimumWidth()) << "a pane is squeezed";
    EXPECT_GE(at.left(), right) << "panes overlap";
    EXPECT_LE(at.right(), frame.statusBarWidget->width()) << "a pane is cut off";
    EXPECT_TRUE(pane->isVisible());
    right = at.right() + 1;
  }
  for (QAction* action : frame.toolBar->actions()) {
    if (action->isSeparator()) {
      continue;
    }
    const QWidget* button = frame.toolBar->widgetForAction(action);
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->isVisible()) << action->text().toStdString() << " is hidden";
    EXPECT_LE(button->geometry().right(), frame.toolBar->width());
  }
  for (QAction* action : frame.menuBar()->actions()) {
    const QRect title = frame.menuBar()->actionGeometry(action);
    EXPECT_FALSE(title.isEmpty()) << action->text().toStdString();
    EXPECT_LE(title.right(), frame.menuBar()->width()) << action->text().toStdString();
  }
}

TEST_F(MainFrameTest, TheMinimumSizeKeepsTheBarsReadable) {
  ShowAndSettle();
  frame->resize(100, 100);
  QTest::qWait(50);
  EXPECT_GE(frame->width(), frame->minimumWidth());
  EXPECT_GE(frame->height(), frame->minimumHeight());
  EXPECT_GT(frame->minimumWidth(), 300) << "no room for the panes below this";
  ExpectEverythingReadable(*frame);
  EXPECT_GE(view->height(), view->minimumHeight()) << "the board keeps its room";
}

// The window on screens of other sizes and scales: each case runs in a process of its own, as
// the screen comes from the platform's start.
struct ScreenCase {
  const char* name;
  int width, height;  // the screen in device pixels
  const char* scale;  // QT_SCALE_FACTOR
  bool decorated;     // the window system adds a frame around windows
  bool openedWhole;   // room enough for the default size
};
constexpr ScreenCase kScreens[] = {
    {"large", 1920, 1200, "1", true, true},      {"small", 800, 600, "1", true, false},
    {"hidpi", 1920, 1200, "2", true, false},     {"hidpi-bare", 2560, 1600, "2", false, true},
    {"1280-1", 1280, 1024, "1", false, true},    {"1280-1.5", 1280, 1024, "1.5", true, true},
    {"1280-2", 1280, 1024, "2", true, false},    {"1280-2-bare", 1280, 1024, "2", false, false},
    {"1920-1.5", 1920, 1200, "1.5", true, true}, {"4k-1", 3840, 2160, "1", true, true},
    {"4k-1.5", 3840, 2160, "1.5", false, true},  {"4k-2", 3840, 2160, "2", true, true},
};
// Whether a window lies wholly inside the area, frame included; says where it is when not.
::testing::AssertionResult WhollyInside(const QWidget& window, const QRect& area) {
  const QRect outer = window.frameGeometry();
  if (area.contains(outer)) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure()
         << window.windowTitle().toStdString() << " at " << outer.x() << "," << outer.y() << " "
         << outer.width() << "x" << outer.height() << " on " << area.width() << "x"
         << area.height();
}

// Shows a dialog that runs modally, checks where it lies once it shows, and closes it.
void ExpectModalInside(const QRect& area, const std::function<void()>& run) {
  bool seen = false;
  QTimer::singleShot(0, [&] {
    QWidget* modal = QApplication::activeModalWidget();
    ASSERT_NE(modal, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(modal));
    QTest::qWait(50);
    EXPECT_TRUE(WhollyInside(*modal, area));
    seen = true;
    qobject_cast<QDialog*>(modal)->reject();
  });
  run();
  EXPECT_TRUE(seen);
}

constexpr const char* kScreenChild = "VANTOREL_SCREEN_CASE";

TEST(WindowFitTest, OnEachScreenTheWindowFitsTheAvailableArea) {
  const QByteArray child = qgetenv(kScreenChild);
  if (!child.isEmpty()) {
    const ScreenCase* screen = nullptr;
    for (const ScreenCase& c : kScreens) {
      if (child == c.name) {
        screen = &c;
      }
    }
    ASSERT_NE(screen, nullptr);
    QTemporaryDir folder;
    CVantorelDoc document((folder.path() + "/Qorb.ini").toStdString());
    CMainFrame frame;
    auto* view = new CVantorelView(&frame);
    frame.SetView(view);
    view->OnInitialUpdate();
    frame.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
    QTest::qWait(100);
    const QRect area = frame.screen()->availableGeometry();
    const QRect outer = frame.frameGeometry();
    EXPECT_TRUE(area.contains(outer))
        << "window " << outer.x() << "," << outer.y() << " " << outer.width() << "x"
        << outer.height() << " on " << area.width() << "x" << area.height();
    if (screen->openedWhole) {
      EXPECT_EQ(frame.size(), QSize(720, 640)) << "the default size when it fits";
    } else {
      EXPECT_LT(frame.height(), 640);
      EXPECT_TRUE(frame.statusBarWidget->isVisible());
    }
    // The status bar lies within the screen.
    const QRect status(frame.statusBarWidget->mapToGlobal(QPoint(0, 0)),
                       frame.statusBarWidget->size());
    EXPECT_TRUE(area.contains(status)) << "the status bar is off the screen";

    // The other windows the game opens: the help, the designer, the Match Play dialog, the
    // file and colour choosers.
    ShowHelpContents(&frame);
    CHelpWindow* help = CHelpWindow::Instance();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(help));
    QTest::qWait(50);
    EXPECT_TRUE(WhollyInside(*help, area));
    help->close();
    for (int which = 0; which < 2; ++which) {
      std::unique_ptr<QDialog> dialog;
      if (which == 0) {
        dialog = std::make_unique<CBoardDesignerDlg>(view);
      } else {
        dialog = std::make_unique<CMatchPlayDlg>(&frame);
      }
      dialog->show();
      ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
      QTest::qWait(50);
      EXPECT_TRUE(WhollyInside(*dialog, area));
      dialog->hide();
    }
    ExpectModalInside(area, [&] {
      AskSaveFileName(&frame, CFileChooser{"Save Current Match", "*.Mat", "Mat", "Match files"});
    });
    uint32_t custom[CUSTOM_COLOR_COUNT] = {};
    ExpectModalInside(area, [&] { AskColor(&frame, 0x00808080, custom); });
    return;
  }
  for (const ScreenCase& c : kScreens) {
    QTemporaryDir folder;
    const QString config = folder.path() + "/screen.json";
    std::ofstream(config.toStdString())
        << "{ \"windowFrameMargins\": " << (c.decorated ? "true" : "false")
        << ", \"screens\": [ { \"name\": \"test\", \"x\": 0, \"y\": 0, \"width\": " << c.width
        << ", \"height\": " << c.height << ", \"logicalDpi\": 96 } ] }\n";
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(kScreenChild, c.name);
    environment.insert("QT_QPA_PLATFORM", "offscreen:configfile=" + config);
    environment.insert("QT_SCALE_FACTOR", c.scale);
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(QCoreApplication::applicationFilePath(),
                  {"--gtest_filter=WindowFitTest.OnEachScreenTheWindowFitsTheAvailableArea"});
    ASSERT_TRUE(process.waitForFinished(60000)) << c.name;
    EXPECT_EQ(process.exitCode(), 0) << "screen " << c.name;
  }
}

}  // namespace
