// SPDX-License-Identifier: MIT
// The help window: topics, one reused window, its buttons, and how it follows a modal dialog.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QScreen>
#include <QTest>
#include <QTextBrowser>
#include <QToolButton>

#include "platform/windows/helpwindow.h"

namespace {

CHelpWindow* OpenHelpAt(int topic) {
  ShowHelpTopic(nullptr, topic);
  return CHelpWindow::Instance();
}

TEST(HelpWindow, TopicsOpenTheirPages) {
  const struct {
    int topic;
    const char* page;
  } cases[] = {
      {HELP_TOPIC_REMOTE_PLAY, "remote.html"},
      {-1, "index.html"},
      {7, "index.html"},  // a topic without a page falls back to the contents
      {HELP_TOPIC_REMOTE_PLAY, "remote.html"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.topic);
    CHelpWindow* window = OpenHelpAt(c.topic);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->Browser()->source(), HelpPageUrl(QString::fromLatin1(c.page)));
    EXPECT_EQ(window->windowTitle(), window->Browser()->documentTitle());
  }
  EXPECT_EQ(HelpPageForTopic(100), QStringLiteral("remote.html"));

  ShowHelpContents(nullptr);
  EXPECT_EQ(CHelpWindow::Instance()->Browser()->source(), HelpPageUrl("index.html"));
  CHelpWindow::Instance()->close();
}

TEST(HelpWindow, OneWindowIsReused) {
  ShowHelpContents(nullptr);
  CHelpWindow* first = CHelpWindow::Instance();
  ASSERT_NE(first, nullptr);
  ShowHelpTopic(nullptr, HELP_TOPIC_REMOTE_PLAY);
  EXPECT_EQ(CHelpWindow::Instance(), first);

  first->close();  // closing only hides it
  EXPECT_FALSE(first->isVisible());
  ShowHelpContents(nullptr);
  EXPECT_EQ(CHelpWindow::Instance(), first);
  EXPECT_TRUE(first->isVisible());

  int helpWindows = 0;
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    helpWindows += qobject_cast<CHelpWindow*>(widget) != nullptr;
  }
  EXPECT_EQ(helpWindows, 1);
  first->close();
}

// The help opens beside its main window where the screen has room, else cascaded from its
// corner; never over the middle of it.
TEST(HelpWindow, OpensBesideItsOwnerOrCascadedFromIt) {
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  ShowHelpContents(nullptr);
  CHelpWindow::Instance()->resize(300, 250);  // a size that fits beside a window on any screen
  const QSize help = CHelpWindow::Instance()->frameGeometry().size();
  CHelpWindow::Instance()->close();
  const int narrow = screen.width() - help.width() - 80;  // leaves room for the help beside it
  const int wide = screen.width() - help.width() / 2;     // leaves room on neither side
  ASSERT_GT(narrow, 100);
  enum class EPlace { RIGHT, LEFT, CASCADED };
  const struct {
    const char* what;
    QRect owner;
    EPlace place;
  } cases[] = {
      {"room on the right", QRect(screen.left() + 5, screen.top() + 5, narrow, 300), EPlace::RIGHT},
      {"room on the left only", QRect(screen.right() - narrow - 5, screen.top() + 10, narrow, 300),
       EPlace::LEFT},
      {"no room beside", QRect(screen.left() + 5, screen.top() + 5, wide, 300), EPlace::CASCADED},
  };
  // The owners outlive the loop: the help window is a child of its owner.
  QWidget owners[std::size(cases)];
  for (size_t k = 0; k < std::size(cases); ++k) {
    const auto& c = cases[k];
    SCOPED_TRACE(c.what);
    QWidget& owner = owners[k];
    owner.setGeometry(c.owner);
    owner.show();
    const QRect frame = owner.frameGeometry();
    ShowHelpContents(&owner);
    CHelpWindow* window = CHelpWindow::Instance();
    ASSERT_NE(window, nullptr);
    const QPoint corner = window->frameGeometry().topLeft();
    switch (c.place) {
      case EPlace::RIGHT:
        EXPECT_EQ(corner, QPoint(frame.right() + 1, frame.top()));
        break;
      case EPlace::LEFT:
        EXPECT_EQ(window->frameGeometry().right() + 1, frame.left());
        EXPECT_EQ(corner.y(), frame.top());
        break;
      case EPlace::CASCADED: {
        const QPoint step = corner - frame.topLeft();
        EXPECT_EQ(step.x(), step.y());
        EXPECT_GE(step.x(), 32);
        break;
      }
    }
    EXPECT_TRUE(screen.contains(window->frameGeometry()));
    window->close();
    owner.hide();
  }
}

TEST(HelpWindow, BackForwardAndContentsButtons) {
  CHelpWindow* window = OpenHelpAt(-1);
  ASSERT_NE(window, nullptr);
  window->Browser()->clearHistory();
  EXPECT_FALSE(window->BackButton()->isEnabled());
  EXPECT_FALSE(window->ForwardButton()->isEnabled());

  // Following a link, as a click on it does.
  window->Browser()->setSource(HelpPageUrl("menus.html"));
  EXPECT_TRUE(window->BackButton()->isEnabled());
  EXPECT_EQ(window->windowTitle(), QStringLiteral("Vantorel Help: Menus And Tool Bar"));

  QTest::mouseClick(window->BackButton(), Qt::LeftButton);
  EXPECT_EQ(window->Browser()->source(), HelpPageUrl("index.html"));
  EXPECT_TRUE(window->ForwardButton()->isEnabled());

  QTest::mouseClick(window->ForwardButton(), Qt::LeftButton);
  EXPECT_EQ(window->Browser()->source(), HelpPageUrl("menus.html"));
  EXPECT_FALSE(window->ForwardButton()->isEnabled());

  QTest::mouseClick(window->ContentsButton(), Qt::LeftButton);
  EXPECT_EQ(window->Browser()->source(), HelpPageUrl("index.html"));
  window->close();
}

// The Remote Play dialog is modal: help opened from it must take input while it runs, and stay
// open when the dialog closes.
TEST(HelpWindow, FollowsAModalOwnerAndOutlivesIt) {
  QWidget frame;
  frame.resize(400, 300);
  frame.show();
  ShowHelpContents(&frame);
  CHelpWindow* window = CHelpWindow::Instance();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->parentWidget(), &frame);

  {
    QDialog dialog(&frame);
    dialog.setModal(true);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));

    ShowHelpTopic(&dialog, HELP_TOPIC_REMOTE_PLAY);
    EXPECT_EQ(CHelpWindow::Instance(), window);
    EXPECT_EQ(window->parentWidget(), &dialog);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    EXPECT_EQ(window->Browser()->source(), HelpPageUrl("remote.html"));

    // A click through the window system reaches the help's buttons despite the modal dialog.
    QToolButton* contents = window->ContentsButton();
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {},
                      contents->mapTo(window, contents->rect().center()));
    EXPECT_EQ(window->Browser()->source(), HelpPageUrl("index.html"));

    dialog.accept();
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->parentWidget(), &frame);
  }
  EXPECT_EQ(CHelpWindow::Instance(), window);
  EXPECT_TRUE(window->isVisible());
  window->close();
}

}  // namespace
