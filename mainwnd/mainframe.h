// SPDX-License-Identifier: MIT
// The main window: menu, tool bar, the view with the board, and the status bar whose panes
// show both names with their piece counts and a piece of the side to move.
#pragma once

#include <QElapsedTimer>
#include <QLabel>
#include <QMainWindow>
#include <QMap>
#include <QStatusBar>
#include <QToolBar>

class CVantorelView;
class QAction;

// A status bar pane that shows a piece of one side's colour and shape while that side is to
// move, and nothing otherwise.
class CPiecePane : public QWidget {
  Q_OBJECT
 public:
  CPiecePane(int side, int width, QWidget* parent);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int side;
  int width;
};

class CMainFrame : public QMainWindow {
  Q_OBJECT
 public:
  CMainFrame();
  ~CMainFrame() override;

  // Puts the view into the client area and connects the commands it handles and the closing
  // of the window (app/framelink.cpp: the application ties the frame to its view).
  void SetView(CVantorelView* view);
  CVantorelView* View() const { return view; }

  // Brings the four information panes up to date at once: the player's piece, the player's
  // name, the opponent's piece, the opponent's name.
  void RefreshStatusPanes();

  QAction* Command(int id) const { return commands.value(id); }
  // Sets the check mark of a command (menu item and tool bar button share the action).
  void CheckCommand(int id, bool checked);
  // Greys a command that can do nothing now, or makes it available again.
  void EnableCommand(int id, bool enabled);

  // After a dialog, a message box, a chooser, a menu or another window of the program has gone,
  // the keyboard comes back here: this window becomes the active one, and the board takes the
  // focus unless another control of this window kept it. Nothing happens while another modal
  // dialog or a menu is open, or while another window of the program is active.
  void TakeKeyboardBack();

  // The smallest size at which the menu, the tool bar and every status pane show whole.
  QSize ReadableMinimumSize() const;
  // Keeps the window with its frame within its screen's available area: the minimum size (as
  // far as the area allows) and the window's size are bounded by it, and a window that sticks
  // out is moved in. The main window opens at its own size unless the screen is smaller. It
  // fits again whenever the window manager's frame around it changes (it comes after the
  // window shows).
  void FitToScreen();

  // The window's place and size of the last run, kept in the state folder (window-geometry):
  // brought onto a screen should the screens have changed, and written when the window closes
  // (and when the session ends or the program is told to stop). A file that cannot be
  // read, written or used is told on the error output; the window then opens as it would.
  void RestorePlace();
  void KeepPlace() const;
  // Writes what closing the window writes (the chat window's place, the window's place and the
  // settings file) and closes nothing: when the session manager asks before a logout and when
  // the program is told to stop. A failure is told on the error output, as no message could
  // be read by then.
  void KeepAsAtExit() const;

  // Gives the window the program's icon, once. The window system takes its sizes when it is
  // set (on X, five pictures from 16 to 128 pixels decoded and sent to the server, over a
  // millisecond): the view has it set once the first board is painted, and the frame a moment
  // after it shows should no board be painted by then.
  void ShowProgramIcon();

  QStatusBar* statusBarWidget = nullptr;
  QToolBar* toolBar = nullptr;
  QLabel* playerName = nullptr;
  QLabel* opponentName = nullptr;
  CPiecePane* playerTurn = nullptr;
  CPiecePane* opponentTurn = nullptr;

 signals:
  void CommandTriggered(int id);
  // The window is closing: the music stops and play ends before the settings are written.
  void Closing();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  // Activation stands in for the query-new-palette notice: the palette is built then.
  void changeEvent(QEvent* event) override;
  // The chat window comes and goes as a child of the frame: its command's check mark follows.
  bool event(QEvent* event) override;
  // Watches the program's other windows going, for TakeKeyboardBack.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildMenu();
  void BuildToolBar();
  void BuildStatusBar();
  QAction* AddCommand(QMenu* menu, int id, const QString& text);
  // Checks the Chat Window command while the chat window is open and shown; `leaving` is a
  // child on its way out.
  void ShowChatCheck(const QObject* leaving = nullptr);
  void OnDockVisibilityChanged();

  CVantorelView* view = nullptr;
  QMap<int, QAction*> commands;
  QMargins fittedFrame;      // the window system's frame at the last fit
  QElapsedTimer shownClock;  // since the window last showed
  bool iconShown = false;
  bool keyboardBackPending = false;
};

extern CMainFrame* g_frame;
