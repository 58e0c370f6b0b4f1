// SPDX-License-Identifier: MIT
// What every desktop program has: the board played with the keyboard (the focus square, its
// keys, its outline and its repaint), the keys of the commands, the window's title naming the
// match, the window's place kept between runs, and what a screen reader is told.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QScreen>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <cstring>
#include <utility>

#include "app/boardaccessible.h"
#include "app/vantoreldoc.h"
#include "app/vantorelview.h"
#include "mainwnd/commands.h"
#include "mainwnd/mainframe.h"
#include "platform/windows/dialogtemplate.h"
#include "platform/windows/helpwindow.h"
#include "platform/windows/windowplace.h"
#include "presentation/designerdlg.h"
#include "presentation/renderer.h"
#include "records/history.h"
#include "records/matchfile.h"
#include "records/matchplaydlg.h"
#include "records/scorecarddlg.h"
#include "records/settings.h"
#include "remote/chatbar.h"
#include "res/dialogs.h"
#include "session/globals.h"
#include "support/core_fixture.h"
#include "support/recording_shell.h"

namespace {

using Lines = std::vector<std::string>;

// A constant stands in for the clock, so whatever reads g_clockSum gets 17 on each call and in
// each run. Its signature must match the function that g_clockSum points to.
int FixedClock() {
  return 17;
}

// One string per row, top row first: the P is square 0 and the O is square 63 (7 * 8 + 7). With
// the whole board between them, one move of either side changes no piece of the other, so the
// tests can foresee each picture after a move. The text has the form PictureOf returns, so the two
// compare directly.
const Lines kMidGame{"P.......", "........", "........", "........",
                     "........", "........", "........", ".......O"};

// The main window's title as the user sees it.
std::string Title(const CMainFrame& frame) {
  return frame.windowTitle().toStdString();
}

// The shown and active main window with the board's view holding the focus.
class DesktopTest : public ::testing::Test {
 protected:
  // The document comes first, then the frame, then the view that is handed to it, and
  // OnInitialUpdate runs before the window is shown. The wait matters because a widget holds the
  // application's focus only in an active window, and Keys insists on that focus. It is an EXPECT
  // because the ASSERT macros return from their function, which a constructor does not allow.
  DesktopTest() {
    g_clockSum = FixedClock;
    // The settings path lies in the temporary folder, which is removed with the fixture, so a run
    // starts without an ini file from an earlier one.
    document = std::make_unique<CVantorelDoc>((folder.path() + "/Qorb.ini").toStdString());
    frame = std::make_unique<CMainFrame>();
    view = new CVantorelView(frame.get());
    frame->SetView(view);
    frame->resize(500, 500);
    view->OnInitialUpdate();
    frame->show();
    frame->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(frame.get()));
    shell.board = g_board;
  }
  // Deleting the frame also deletes the view, its child, while the document still exists. Doing it
  // here, not leaving it to the members' own destruction, also keeps the shell alive until both
  // are gone, as it is declared last and would otherwise be the first to go.
  ~DesktopTest() override {
    frame.reset();
    document.reset();
  }

  // Puts a position on the live board as if the game had reached it. The picture and the side
  // count only when n is 8; for any other size an empty board of n by n squares replaces them.
  void Play(const Lines& picture, int side, int n = 8) {
    auto drawn = BoardFromPicture(picture, side);
    if (n != 8) {
      drawn = std::make_unique<CBoard>(n);
      drawn->ClearCells();
    }
    g_board->CopyFrom(*drawn);
    // The cell rectangles must fit the client area of the window, because tests take pixel and
    // click positions from cellRects.
    g_board->LayoutCells(g_clientSize.cx, g_clientSize.cy);
    // The position becomes a history entry of its own. In a fresh fixture the start position is
    // entry 1 and this one entry 2, so the first key that changes the board makes entry 3.
    AppendPosition(MSG_MOVE, g_board, "");
    view->RecreateRenderer();
    QTest::qWait(20);
    shell.board = g_board;
    shell.Take();
  }
  // keyClick delivers to the widget it is given even when the focus is elsewhere, so the focus is
  // checked first; otherwise a lost focus would go unnoticed. A failed ASSERT leaves only this
  // function, and the calling test goes on.
  void Keys(std::initializer_list<Qt::Key> keys) {
    ASSERT_EQ(QApplication::focusWidget(), view) << "the keys would go elsewhere";
    for (Qt::Key key : keys) {
      QTest::keyClick(view, key);
    }
  }
  // The view as the window shows it, in client pixels.
  QImage Shown() {
    // The wait lets pending paint events run. The fixed format gives each pixel an alpha of 255,
    // so it compares equal to a qRgb value, and two grabs can be compared whole.
    QTest::qWait(20);
    return view->grab().toImage().convertToFormat(QImage::Format_RGB32);
  }

  // Declared before the document and so destroyed after it, which keeps the folder there as long
  // as the document may use its path.
  QTemporaryDir folder;
  std::unique_ptr<CVantorelDoc> document;
  std::unique_ptr<CMainFrame> frame;
  // Not owned here: the frame is the view's parent and deletes it.
  CVantorelView* view = nullptr;
  CRecordingShell shell;
};

TEST_F(DesktopTest, TheBoardHasTheFocusAtStartAndTabReachesItAgain) {
  EXPECT_EQ(QApplication::focusWidget(), view);
  EXPECT_EQ(view->FocusSquare(), 0);
  EXPECT_FALSE(view->FocusShown()) << "no outline before the keyboard is used";
  QWidget* button = frame->toolBar->widgetForAction(frame->Command(ID_GAME_NEW));
  button->setFocus(Qt::OtherFocusReason);
  ASSERT_EQ(QApplication::focusWidget(), button);
  for (int press = 0; press < 40 && QApplication::focusWidget() != view; ++press) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  }
  EXPECT_EQ(QApplication::focusWidget(), view);
  EXPECT_TRUE(view->FocusShown()) << "reached with Tab, the board shows where the keys act";
  // From the board, Tab and Shift+Tab reach the tool bar.
  for (Qt::Key key : {Qt::Key_Tab, Qt::Key_Backtab}) {
    view->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(view, key);
    EXPECT_NE(QApplication::focusWidget(), view) << "the keys never leave the board";
    EXPECT_EQ(QApplication::focusWidget()->parentWidget(), frame->toolBar);
  }
}

// Each key from the square before it, on the smallest and the largest board: the focus square
// stops at the edges and never leaves the board.
TEST_F(DesktopTest, ArrowsAndTheEndKeysMoveTheFocusSquareWithinTheBoard) {
  for (int n : {8, 32}) {
    Play(kMidGame, SIDE_PLAYER, n);
    // The walk below counts from square 0, so the focus square is put back there for each size.
    view->OnNewBoard();
    const int last = n - 1;
    // Squares are numbered row * n + column, and each entry gives the square expected after its
    // key. For n = 8 the walk is 0, 0, 1, 9, 15, 15, 63, 63, 56, 56, 0; for n = 32 the far corner
    // is 1023 and the bottom left 992. Home and End keep the row, Page Up and Page Down keep the
    // column, and an arrow at an edge stays put without wrapping to the next row.
    const std::pair<Qt::Key, int> steps[] = {
        {Qt::Key_Left, 0},
        {Qt::Key_Up, 0},
        {Qt::Key_Right, 1},
        {Qt::Key_Down, n + 1},
        {Qt::Key_End, n + last},
        {Qt::Key_Right, n + last},
        {Qt::Key_PageDown, last * n + last},
        {Qt::Key_Down, last * n + last},
        {Qt::Key_Home, last * n},
        {Qt::Key_Left, last * n},
        {Qt::Key_PageUp, 0},
    };
    for (const auto& [key, square] : steps) {
      Keys({key});
      EXPECT_EQ(view->FocusSquare(), square) << "board " << n << ", key " << key;
    }
    EXPECT_TRUE(view->FocusShown());
  }
}

// Select, clone and jump with Space and Enter, on each side's turn at one machine, each press
// recorded and sent as a click is; nothing on the turn of a side that is not at the keyboard.
TEST_F(DesktopTest, SpaceAndEnterDoWhatAClickOnTheSquareDoes) {
  g_settings->opponentMode = OPP_LOCAL;
  // The shell has to count as connected for the moves to be sent and so to appear in shell.sent.
  shell.connected = true;
  Play(kMidGame, SIDE_PLAYER);
  Keys({Qt::Key_Space});
  EXPECT_EQ(g_board->cells[0], CELL_PLAYER_SELECTED);
  Keys({Qt::Key_Right, Qt::Key_Return});
  EXPECT_EQ(PictureOf(*g_board)[0], "PP......") << "a clone";
  EXPECT_EQ(g_board->sideToMove, SIDE_OPPONENT);
  // From square 1, Page Down goes to 57 and End to 63, where Enter selects the O. Two steps left
  // reach 61, and Space jumps there, which leaves 63 empty. Key_Enter is the keypad's key and
  // Key_Return the main one, so both are covered.
  Keys({Qt::Key_PageDown, Qt::Key_End, Qt::Key_Enter, Qt::Key_Left, Qt::Key_Left, Qt::Key_Space});
  EXPECT_EQ(PictureOf(*g_board)[7], ".....O..") << "a jump by the second player";
  EXPECT_EQ(g_board->sideToMove, SIDE_PLAYER);
  // Two entries are there after Play, and each of the four acting presses (select, clone, select,
  // jump) adds one: 2 + 4 = 6. The keys that only move the focus square add none and send nothing.
  EXPECT_EQ(g_history->Count(), 6);
  ASSERT_EQ(shell.sent.size(), 4u);
  for (const CPosition& record : shell.sent) {
    EXPECT_EQ(record.type, MSG_MOVE);
  }

  // In this mode the second side is played by the computer, so the same keys on the same piece
  // must leave both board and history alone.
  g_settings->opponentMode = OPP_ADVANCED;
  shell.connected = false;
  Play(kMidGame, SIDE_OPPONENT);
  const int entries = g_history->Count();
  Keys({Qt::Key_PageDown, Qt::Key_End, Qt::Key_Space});
  EXPECT_EQ(PictureOf(*g_board), kMidGame) << "the computer's piece is not ours to move";
  EXPECT_EQ(g_history->Count(), entries);
}

TEST_F(DesktopTest, EscapeLeavesTheSelectionAsAClickOnTheSelectedPieceDoes) {
  shell.connected = true;
  Play(kMidGame, SIDE_PLAYER);
  Keys({Qt::Key_Space});
  const Lines selected = PictureOf(*g_board);
  // A lower-case letter in a picture is a selected piece. Without this check the comparison after
  // Escape would also pass on a board where nothing had been selected.
  ASSERT_EQ(selected[0][0], 'p');
  const int entries = g_history->Count();
  shell.sent.clear();
  // The focus square goes to square 1 first, a square the selected piece could move to, so the
  // test also shows that Escape does not play a move there.
  Keys({Qt::Key_Right, Qt::Key_Escape});
  EXPECT_EQ(PictureOf(*g_board), selected);
  EXPECT_EQ(g_history->Count(), entries);
  EXPECT_TRUE(shell.sent.empty()) << "a board without a selection would hand the turn over";
}

// The outline shows after a key and goes after a click or with the focus; over a light and a
// dark square it has both a dark and a light ring.
TEST_F(DesktopTest, TheOutlineShowsOnlyWhileTheKeyboardWasUsedLast) {
  Play(kMidGame, SIDE_PLAYER);
  const RECT square = g_board->cellRects[1];
  // Taken before any key is pressed, so it is the board without an outline, against which the
  // later images are held.
  const QImage plain = Shown();
  Keys({Qt::Key_Right});
  QImage shown = Shown();
  // The samples run inwards from the left edge of square 1: black at 0, white at 1, black again at
  // 3. They lie 5 pixels below the top, so they cross the left side of the outline and not its top
  // side.
  EXPECT_EQ(shown.pixel(square.left, square.top + 5), qRgb(0, 0, 0));
  EXPECT_EQ(shown.pixel(square.left + 1, square.top + 5), qRgb(255, 255, 255));
  EXPECT_EQ(shown.pixel(square.left + 3, square.top + 5), qRgb(0, 0, 0));
  EXPECT_EQ(shown.pixel((square.left + square.right) / 2, (square.top + square.bottom) / 2),
            plain.pixel((square.left + square.right) / 2, (square.top + square.bottom) / 2))
      << "the square itself is not covered";

  // Square 40 is row 5, column 0, counted from 0. It is empty and nothing is selected, so the
  // click changes no piece and the whole image can be compared with the plain one.
  const RECT far = g_board->cellRects[40];
  QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(far.left + 10, far.top + 10));
  EXPECT_FALSE(view->FocusShown());
  EXPECT_EQ(Shown(), plain) << "a mouse player sees the board as it is";

  Keys({Qt::Key_Left});
  EXPECT_TRUE(view->FocusShown());
  frame->toolBar->widgetForAction(frame->Command(ID_GAME_NEW))->setFocus();
  EXPECT_FALSE(view->FocusShown());
  view->setFocus(Qt::OtherFocusReason);
  EXPECT_TRUE(view->FocusShown()) << "it comes back with the focus";
  // The click did not take the focus square along: it stayed at 1, and the Left key brought it to
  // 0. Had it gone to 40, in the leftmost column, Left would have kept it there.
  EXPECT_EQ(view->FocusSquare(), 0);
}

// A focus move copies its two squares from the finished image and redraws no cell: a square
// changed behind the renderer's back stays as it was drawn.
TEST_F(DesktopTest, AFocusMoveRedrawsNoCell) {
  Play(kMidGame, SIDE_PLAYER);
  Keys({Qt::Key_Right});
  // The paints caused by Play and the first key must be over before the reference pixel is read.
  QTest::qWait(20);
  const RECT far = g_board->cellRects[63];
  const QPoint inside((far.left + far.right) / 2, (far.top + far.bottom) / 2);
  const QRgb before = g_renderer->WorkImage().pixel(inside);
  // Written straight into the cells, with no call that tells the renderer, so the work image
  // changes at this point only if some later step draws the cell anew.
  g_board->cells[63] = CELL_EMPTY;
  // The focus goes from 1 to 2, 10 and 9, all far from square 63, and the piece drawn there must
  // remain.
  Keys({Qt::Key_Right, Qt::Key_Down, Qt::Key_Left});
  QTest::qWait(20);
  EXPECT_EQ(view->FocusSquare(), 9);
  EXPECT_EQ(g_renderer->WorkImage().pixel(inside), before);
}

TEST_F(DesktopTest, ANewOrOpenedBoardPutsTheFocusSquareTopLeft) {
  Play(kMidGame, SIDE_PLAYER);
  Keys({Qt::Key_PageDown, Qt::Key_End});
  // The focus square has to be away from 0 before the command; if it were not, the check for 0
  // would pass without anything having reset it.
  ASSERT_EQ(view->FocusSquare(), 63);
  view->OnCommand(ID_GAME_NEW);
  EXPECT_EQ(view->FocusSquare(), 0);

  const std::string path = (folder.path() + "/kept.Mat").toStdString();
  ASSERT_TRUE(SaveMatch(path.c_str()));
  Keys({Qt::Key_Down, Qt::Key_Down});
  ASSERT_EQ(view->FocusSquare(), 16);
  ASSERT_TRUE(view->OpenMatchFile(path));
  EXPECT_EQ(view->FocusSquare(), 0);
}

// The keys of the menu commands, as the menus show them, each taken from the main window.
TEST_F(DesktopTest, TheMenuCommandsHaveTheDesktopsKeys) {
  // A command with two keys lists both, joined with a comma, in the order the action holds them.
  // Qt treats the first as the primary one, so the order is part of what is checked. toString
  // gives the portable spelling, which does not depend on the user's language.
  const struct {
    int id;
    const char* keys;
  } commands[] = {
      {ID_GAME_NEW, "Ctrl+N"},        {ID_GAME_OPEN, "Ctrl+O"},
      {ID_GAME_SAVE, "Ctrl+S"},       {ID_GAME_AGAIN, "F2"},
      {ID_GAME_UNDO, "Ctrl+Z"},       {ID_GAME_REDO, "Ctrl+Shift+Z, Ctrl+Y"},
      {ID_MOVE_BACKWARD, "Alt+Left"}, {ID_MOVE_FORWARD, "Alt+Right"},
  };
  for (const auto& c : commands) {
    QStringList keys;
    for (const QKeySequence& key : frame->Command(c.id)->shortcuts()) {
      keys << key.toString();
    }
    EXPECT_EQ(keys.join(", ").toStdString(), c.keys) << c.id;
  }
}

TEST_F(DesktopTest, TheKeysDoWhatTheirCommandsDo) {
  g_settings->opponentMode = OPP_LOCAL;  // a new game may start on either side's turn
  Play(kMidGame, SIDE_PLAYER);
  Keys({Qt::Key_Space, Qt::Key_Right, Qt::Key_Space});  // entries 3 and 4
  ASSERT_EQ(g_history->Count(), 4);
  // The key goes to the frame and not to the view, since these shortcuts belong to the window.
  // g_replayIndex is the entry being shown, counted from 1: one step back from entry 4 is 3.
  QTest::keyClick(frame.get(), Qt::Key_Left, Qt::AltModifier);
  EXPECT_EQ(g_replayIndex, 3);
  QTest::keyClick(frame.get(), Qt::Key_Right, Qt::AltModifier);
  EXPECT_EQ(g_replayIndex, 4);
  // Undo works in whole moves where Alt+Left works in entries: it passes over the selection (entry
  // 3) and shows entry 2, and redo returns to 4 in one press.
  QTest::keyClick(frame.get(), Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(g_replayIndex, 2) << "back to where the player's move started";
  QTest::keyClick(frame.get(), Qt::Key_Y, Qt::ControlModifier);
  EXPECT_EQ(g_replayIndex, 4);
  QTest::keyClick(frame.get(), Qt::Key_Z, Qt::ControlModifier);
  QTest::keyClick(frame.get(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(g_replayIndex, 4);

  const Lines before = PictureOf(*g_board);
  QTest::keyClick(frame.get(), Qt::Key_N, Qt::ControlModifier);
  EXPECT_EQ(g_history->Count(), 1) << "a new game";
  const Lines start = PictureOf(*g_board);
  EXPECT_NE(start, before);
  // The new game may have any content on square 0, so this press may or may not alter the board.
  // Either way F2 must give back the start picture with a history of one entry.
  Keys({Qt::Key_Space});  // whatever is on the top-left square
  QTest::keyClick(frame.get(), Qt::Key_F2);
  EXPECT_EQ(PictureOf(*g_board), start) << "the same game again";
  EXPECT_EQ(g_history->Count(), 1);

  for (const auto& [key, title] :
       {std::pair{Qt::Key_O, "Open Match"}, std::pair{Qt::Key_S, "Save Current Match"}}) {
    // A window's shortcut fires only while that window is active, and the chooser of the previous
    // round took the activation, so it is claimed again before each key.
    frame->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame.get()));
    QString shown;
    // The chooser runs its own event loop inside keyClick, so the timer has to be set beforehand;
    // it then fires in that loop, notes the title and rejects the chooser, which lets keyClick
    // return. If no chooser is open the title stays empty and the comparison fails.
    QTimer::singleShot(0, [&shown] {
      if (auto* chooser = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
        shown = chooser->windowTitle();
        chooser->reject();
      }
    });
    QTest::keyClick(frame.get(), key, Qt::ControlModifier);
    EXPECT_EQ(shown.toStdString(), title);
  }
}

// Typed into a dialog, the keys of the main window's commands do nothing, every time.
TEST_F(DesktopTest, NoCommandKeyActsWhileADialogIsOpen) {
  Play(kMidGame, SIDE_PLAYER);
  // Leaves a selected piece on the board, so that a command acting behind the dialog would show up
  // in the picture or in the history.
  Keys({Qt::Key_Space});
  const Lines selected = PictureOf(*g_board);
  const int entries = g_history->Count();
  for (int time = 0; time < 2; ++time) {
    std::vector<std::string> dialogs;
    // OnCommand does not return while the dialog is open, so the keys are sent from a timer that
    // fires in the dialog's own event loop. The ASSERT inside leaves only the lambda.
    QTimer::singleShot(0, [&dialogs] {
      QWidget* dialog = QApplication::activeModalWidget();
      ASSERT_NE(dialog, nullptr);
      const std::pair<Qt::Key, Qt::KeyboardModifiers> keys[] = {
          {Qt::Key_N, Qt::ControlModifier}, {Qt::Key_O, Qt::ControlModifier},
          {Qt::Key_S, Qt::ControlModifier}, {Qt::Key_F2, Qt::NoModifier},
          {Qt::Key_Z, Qt::ControlModifier}, {Qt::Key_Y, Qt::ControlModifier},
          {Qt::Key_Left, Qt::AltModifier},  {Qt::Key_Right, Qt::AltModifier},
      };
      for (const auto& [key, modifiers] : keys) {
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : dialog, key,
                        modifiers);
        // After each key the title of the topmost modal window is noted, so the list should hold
        // "Match Play" eight times; a chooser that opened over the dialog would put its own title
        // there.
        dialogs.push_back(QApplication::activeModalWidget()->windowTitle().trimmed().toStdString());
      }
      // Closes the dialog, without which OnCommand would never return.
      qobject_cast<QDialog*>(dialog)->reject();
    });
    view->OnCommand(ID_GAME_MATCH);
    EXPECT_EQ(dialogs, std::vector<std::string>(8, "Match Play")) << "no chooser opened over it";
    EXPECT_EQ(PictureOf(*g_board), selected);
    EXPECT_EQ(g_history->Count(), entries);
    // The index is -1 as long as nobody has stepped through the history, so this shows that
    // neither undo nor the Alt keys got through.
    EXPECT_EQ(g_replayIndex, -1);
  }
}

TEST_F(DesktopTest, TheTitleNamesTheMatchOpenedOrSavedUntilANewGame) {
  EXPECT_EQ(Title(*frame), "Vantorel");
  const std::string kept = (folder.path() + "/evening.Mat").toStdString();
  ASSERT_TRUE(SaveMatch(kept.c_str()));
  ASSERT_TRUE(view->OpenMatchFile(kept));
  EXPECT_EQ(Title(*frame), "evening.Mat - Vantorel");
  view->OnCommand(ID_GAME_NEW);
  EXPECT_EQ(Title(*frame), "Vantorel");
  // The first round opens the file after a new game has taken the name away, the second while the
  // name is already in the title, which must not be added twice.
  for (int time = 0; time < 2; ++time) {
    ASSERT_TRUE(view->OpenMatchFile(kept));
    EXPECT_EQ(Title(*frame), "evening.Mat - Vantorel");
  }
  const std::string missing = (folder.path() + "/missing.Mat").toStdString();
  EXPECT_FALSE(view->OpenMatchFile(missing));
  EXPECT_EQ(Title(*frame), "evening.Mat - Vantorel") << "a refused file changes nothing";
  view->OnCommand(ID_GAME_AGAIN);
  EXPECT_EQ(Title(*frame), "Vantorel");
}

// A finished match names itself in the title before its score card shows, the first time and
// the second.
TEST_F(DesktopTest, AFinishedMatchIsNamedInTheTitleBeforeItsScoreCard) {
  Play({"PPPPPPPP", "PPPPPPPP", "PPPPPPPP", "PPPPPPPP", "OOOOOOOO", "OOOOOOOO", "OOOOOOOO",
        "OOOOOOO#"},
       SIDE_PLAYER);
  g_board->gameOver = true;
  AppendPosition(MSG_GAME_OVER, g_board, "Player Wins Game");
  const std::string kept = (folder.path() + "/final.Mat").toStdString();
  ASSERT_TRUE(SaveMatch(kept.c_str()));
  view->OnCommand(ID_GAME_NEW);
  ASSERT_EQ(Title(*frame), "Vantorel");
  struct TitleAtCard : CRecordingShell {
    std::vector<std::string> titles;
    void ShowScoreCard(const char* text) override {
      titles.push_back(Title(*g_frame) + " / " + text);
    }
  } card;
  for (int time = 0; time < 2; ++time) {
    ASSERT_TRUE(view->OpenMatchFile(kept));
  }
  EXPECT_EQ(card.titles, std::vector<std::string>(2, "final.Mat - Vantorel / Player Wins Game"));
}

// The place file in the run's own state folder.
QString PlaceFile() {
  return qEnvironmentVariable("XDG_STATE_HOME") + "/vantorel/window-geometry";
}

TEST_F(DesktopTest, TheWindowsPlaceAndSizeAreKeptForTheNextRun) {
  QFile::remove(PlaceFile());
  frame->move(40, 30);
  frame->resize(610, 520);
  QTest::qWait(20);
  frame->close();
  ASSERT_TRUE(QFile::exists(PlaceFile()));
  EXPECT_FALSE(QFile::exists(PlaceFile() + ".tmp")) << "no temporary file is left";

  // Each run closes where the one before opened, run after run.
  for (int run = 0; run < 3; ++run) {
    CMainFrame next;
    next.RestorePlace();
    next.show();
    QTest::qWait(20);
    EXPECT_EQ(next.pos(), QPoint(40, 30)) << "run " << run;
    EXPECT_EQ(next.size(), QSize(610, 520)) << "run " << run;
    next.close();
  }
}

// What the session manager's request before a logout writes: the settings and the place, as
// an exit does, while the window stays open (the logout may still be cancelled).
TEST_F(DesktopTest, BeforeALogoutTheSettingsAndThePlaceAreWrittenAndTheWindowStays) {
  QFile::remove(PlaceFile());
  const QString settings = folder.path() + "/Qorb.ini";
  QFile::remove(settings);
  frame->move(50, 60);
  QTest::qWait(20);
  frame->KeepAsAtExit();
  EXPECT_TRUE(frame->isVisible());
  EXPECT_EQ(QFileInfo(settings).size(), static_cast<qint64>(CSettings::FILE_SIZE));
  ASSERT_TRUE(QFile::exists(PlaceFile()));
  CMainFrame next;
  next.RestorePlace();
  next.show();
  QTest::qWait(20);
  EXPECT_EQ(next.pos(), QPoint(50, 60));
}

// A file that is damaged, or not the record this program keeps, is not used at all, and the
// reason is told; a place on no screen is brought back onto one.
TEST(WindowPlaceTest, ARefusedFileLeavesTheWindowAsItOpensAndSaysWhy) {
  QTemporaryDir folder;
  const QByteArray saved = qgetenv("XDG_STATE_HOME");
  qputenv("XDG_STATE_HOME", folder.path().toLocal8Bit());
  QDir().mkpath(folder.path() + "/vantorel");
  const QString path = folder.path() + "/vantorel/window-geometry";
  QString why;
  EXPECT_FALSE(ReadWindowPlace(path, why).has_value());
  EXPECT_TRUE(why.isEmpty()) << "no file yet is no failure";

  QByteArray record;
  {
    CMainFrame kept;
    kept.setGeometry(30, 40, 500, 400);
    record = kept.saveGeometry();
  }
  const struct {
    QByteArray bytes;
    const char* why;
  } refused[] = {
      {QByteArray(), "not a window place"},
      {"10 20 600 500\n", "not a window place"},
      {record.left(record.size() / 2), "cut short"},
      {record + "x", "bytes after it"},
      {QByteArray(record).replace(10, 4, QByteArray::fromHex("7fffffff")), "out of range"},
      {QByteArray(1025, '1'), "the file is too long"},
  };
  for (const auto& c : refused) {
    ASSERT_TRUE(WriteWindowPlace(path, c.bytes, why)) << why.toStdString();
    CMainFrame fresh;
    const QRect opened = fresh.geometry();
    testing::internal::CaptureStderr();
    fresh.RestorePlace();
    const std::string told = testing::internal::GetCapturedStderr();
    EXPECT_EQ(fresh.geometry(), opened) << c.bytes.toHex().toStdString();
    EXPECT_NE(told.find(c.why), std::string::npos) << told;
    EXPECT_NE(told.find("window-geometry"), std::string::npos) << told;
  }
  EXPECT_FALSE(WriteWindowPlace(folder.path() + "/no/such/folder/window-geometry", record, why));
  EXPECT_FALSE(why.isEmpty());

  // The main window kept off every screen opens on one.
  {
    CMainFrame away;
    away.setGeometry(-9000, 0, 300, 300);
    ASSERT_TRUE(WriteWindowPlace(path, away.saveGeometry(), why));
  }
  CMainFrame back;
  back.RestorePlace();
  EXPECT_TRUE(QGuiApplication::primaryScreen()->availableGeometry().intersects(back.geometry()))
      << back.geometry().x() << "," << back.geometry().y();
  qputenv("XDG_STATE_HOME", saved);
}

// A missing cell gives "(none)", so a failed lookup shows up as a wrong name in the test's output
// and not as a crash.
QString NameOf(QAccessibleInterface* cell) {
  return cell ? cell->text(QAccessible::Name) : QStringLiteral("(none)");
}

TEST_F(DesktopTest, ToAScreenReaderTheBoardIsATableOfNamedCells) {
  Play({"P......#", "........", "........", "........", "........", "........", "........",
        ".......O"},
       SIDE_PLAYER);
  QAccessibleInterface* board = QAccessible::queryAccessibleInterface(view);
  ASSERT_NE(board, nullptr);
  EXPECT_EQ(board->role(), QAccessible::Table);
  QAccessibleTableInterface* table = board->tableInterface();
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->rowCount(), 8);
  EXPECT_EQ(table->columnCount(), 8);
  EXPECT_EQ(board->childCount(), 64);
  // The table interface counts rows and columns from 0, while the spoken names count from 1.
  EXPECT_EQ(NameOf(table->cellAt(0, 0)), "row 1, column 1, your piece");
  EXPECT_EQ(NameOf(table->cellAt(0, 7)), "row 1, column 8, post");
  EXPECT_EQ(NameOf(table->cellAt(7, 7)), "row 8, column 8, opponent's piece");
  EXPECT_EQ(NameOf(table->cellAt(2, 4)), "row 3, column 5, empty");
  // Row 8 is one past the end of an 8 by 8 board, and asking for it gives null, not a cell.
  EXPECT_EQ(table->cellAt(8, 0), nullptr);
  Keys({Qt::Key_Space});
  EXPECT_EQ(NameOf(table->cellAt(0, 0)), "row 1, column 1, your piece, selected");
  EXPECT_EQ(NameOf(table->cellAt(0, 1)), "row 1, column 2, empty, a move for the selected piece");
  // Column 4 is three squares from the piece in column 1, beyond the two squares of a jump, so it
  // is not named as a move.
  EXPECT_EQ(NameOf(table->cellAt(0, 3)), "row 1, column 4, empty");
  // Only the selected piece counts as selected, not the squares it could move to.
  EXPECT_EQ(table->selectedCellCount(), 1);
  QAccessibleInterface* cell = table->cellAt(5, 6);
  ASSERT_NE(cell->tableCellInterface(), nullptr);
  EXPECT_EQ(cell->tableCellInterface()->rowIndex(), 5);
  EXPECT_EQ(cell->tableCellInterface()->columnIndex(), 6);
  // Children are numbered like the squares of the board: 5 * 8 + 6 = 46.
  EXPECT_EQ(board->indexOfChild(cell), 46);
  EXPECT_EQ(cell->parent(), board);

  Play(kMidGame, SIDE_PLAYER, 32);
  // The interface fetched before the change is used on purpose: its counts have to follow the
  // board, now 32 * 32 = 1024 cells. The last cell is empty because Play ignores the picture at
  // this size.
  EXPECT_EQ(table->rowCount(), 32);
  EXPECT_EQ(board->childCount(), 1024);
  EXPECT_EQ(NameOf(table->cellAt(31, 31)), "row 32, column 32, empty");
}

// What a screen reader hears: each notification the board shows.
class CHeard {
 public:
  CHeard() {
    SetTellingHook([this](QAccessibleInterface* teller) {
      ASSERT_NE(teller, nullptr);
      EXPECT_EQ(teller->role(), QAccessible::Notification);
      lines.push_back(teller->text(QAccessible::Name).toStdString());
    });
  }
  ~CHeard() { SetTellingHook({}); }
  // What was heard since the last call.
  std::vector<std::string> Take() {
    QTest::qWait(10);  // what waits for the focus
    return std::exchange(lines, {});
  }

 private:
  std::vector<std::string> lines;
};

// The accessible focus follows the focus square; the events that tell a screen reader so are
// read from the accessibility bus, and heard by the screen reader, in the end-to-end tests.
TEST_F(DesktopTest, TheFocusSquareIsTheAccessibleFocusAndEachChangeIsHeardOnce) {
  // Two people at this machine, who hear their names.
  g_settings->opponentMode = OPP_LOCAL;
  std::strcpy(g_settings->playerName, "Ann");
  std::strcpy(g_settings->opponentName, "Bob");
  Play(kMidGame, SIDE_PLAYER);
  view->AnnounceBoard();  // another board: nothing to say
  CHeard heard;
  Keys({Qt::Key_Right, Qt::Key_Down});
  QAccessibleInterface* board = QAccessible::queryAccessibleInterface(view);
  EXPECT_EQ(NameOf(board->focusChild()), "row 2, column 2, empty");
  EXPECT_EQ(board->focusChild()->role(), QAccessible::Button);
  EXPECT_TRUE(board->child(9)->state().focused);
  EXPECT_FALSE(board->child(1)->state().focused);
  EXPECT_EQ(heard.Take(), std::vector<std::string>{}) << "the focus square's name says it";

  // The selection, then the move, each once, with the counts.
  Keys({Qt::Key_Up, Qt::Key_Left, Qt::Key_Space});
  EXPECT_EQ(heard.Take(), std::vector<std::string>{"Ann selected row 1, column 1, 5 moves."});
  Keys({Qt::Key_Down, Qt::Key_Down, Qt::Key_Enter});
  EXPECT_EQ(heard.Take(), std::vector<std::string>{"Ann jumped from row 1, column 1 to row 3, "
                                                   "column 1, no piece converted. Ann 1, "
                                                   "Bob 1. Bob's turn."});
  EXPECT_EQ(NameOf(board->focusChild()), "row 3, column 1, Ann's piece");
  EXPECT_EQ(board->text(QAccessible::Description).toStdString(), "Ann 1, Bob 1. Bob's turn.");

  // A hint (for Bob) moves nothing and is heard.
  view->OnCommand(ID_GAME_HINT);
  ASSERT_TRUE(QTest::qWaitFor([&] { return view->HintIsShown(); }, 5000));
  std::vector<std::string> hint = heard.Take();
  ASSERT_EQ(hint.size(), 1u);
  EXPECT_EQ(hint[0].rfind("Hint: ", 0), 0u) << hint[0];
  view->EndHint();
  EXPECT_EQ(heard.Take(), std::vector<std::string>{});

  // The steps through the history say what they did and where they lead.
  view->OnCommand(ID_GAME_UNDO);
  EXPECT_EQ(heard.Take(), std::vector<std::string>{"Move undone. Ann 1, Bob 1. Ann's turn."});
  view->OnCommand(ID_GAME_REDO);
  EXPECT_EQ(heard.Take(), std::vector<std::string>{"Move redone. Ann 1, Bob 1. Bob's turn."});
  view->OnCommand(ID_MOVE_BACKWARD);
  std::vector<std::string> back = heard.Take();
  ASSERT_EQ(back.size(), 1u);
  EXPECT_EQ(back[0].rfind("Back a move. ", 0), 0u) << back[0];
  view->OnCommand(ID_MOVE_FORWARD);
  EXPECT_EQ(heard.Take().size(), 1u);

  // Told while the board has not the focus, the news waits for it.
  QWidget* button = frame->toolBar->widgetForAction(frame->Command(ID_GAME_NEW));
  button->setFocus(Qt::OtherFocusReason);
  view->OnCommand(ID_GAME_UNDO);
  EXPECT_EQ(heard.Take(), std::vector<std::string>{});
  view->setFocus(Qt::TabFocusReason);
  EXPECT_EQ(heard.Take(), std::vector<std::string>{"Move undone. Ann 1, Bob 1. Ann's turn."});

  // A new game gives up this one (heard as its end) and is heard with its size; the board's
  // description is the new game's at once.
  view->OnCommand(ID_GAME_NEW);
  const std::vector<std::string> fresh = heard.Take();
  ASSERT_EQ(fresh.size(), 1u);
  const CSideNames sides = SideNamesOf(OPP_LOCAL, "Ann", "Bob");
  EXPECT_EQ(fresh[0], "New game, 8 by 8. " + BoardState(*g_board, sides));
  EXPECT_EQ(board->text(QAccessible::Description).toStdString(), BoardState(*g_board, sides));
  EXPECT_EQ(board->text(QAccessible::Description).toStdString().find("Game over"),
            std::string::npos);
}

TEST(MoveAnnouncementTest, SaysTheMoveItsConversionsTheCountsAndWhoseTurnItIs) {
  const CSideNames named = SideNamesOf(OPP_LOCAL, "Ann", "Bob");
  const struct {
    Lines before;
    Lines after;
    int side;
    bool over;
    CSideNames sides;
    const char* said;
  } cases[] = {
      {{"p*.O....", "**.O...."},
       {"PP.O....", "...O...."},
       SIDE_OPPONENT,
       false,
       {},
       "You cloned from row 1, column 1 to row 1, column 2, no piece converted. You 2, "
       "opponent 2. Opponent's turn."},
      {{"P..O....", "...O...."},
       {"P.PP....", "...P...."},
       SIDE_OPPONENT,
       false,
       {},
       "You cloned to row 1, column 3, 2 pieces converted. You 4, opponent 0. Opponent's "
       "turn."},
      {{"P.o.....", "..O....."},
       {"P...O...", "..O....."},
       SIDE_PLAYER,
       false,
       {},
       "Opponent jumped from row 1, column 3 to row 1, column 5, no piece converted. You 1, "
       "opponent 2. Your turn."},
      {{".P.o....", "........"},
       {".OO.....", "........"},
       SIDE_PLAYER,
       true,
       {},
       "Opponent jumped from row 1, column 4 to row 1, column 3, 1 piece converted. Game over: "
       "you 0, opponent 2."},
      // Two people at this machine hear their names.
      {{"p*.O....", "**.O...."},
       {"PP.P....", "...P...."},
       SIDE_OPPONENT,
       false,
       named,
       "Ann cloned from row 1, column 1 to row 1, column 2, 2 pieces converted. Ann 4, Bob 0. "
       "Bob's turn."},
      // A selection, with its moves.
      {{"P.......", "........"},
       {"p*......", "**......"},
       SIDE_PLAYER,
       false,
       {},
       "You selected row 1, column 1, 3 moves."},
      {{"O.......", "........"},
       {"o*......", "........"},
       SIDE_OPPONENT,
       false,
       named,
       "Bob selected row 1, column 1, 1 move."},
      // A step back through the history is no move.
      {{"PP......", "........"}, {"P.......", "........"}, SIDE_PLAYER, false, {}, ""},
  };
  for (const auto& c : cases) {
    Lines before = c.before;
    Lines after = c.after;
    before.resize(8, "........");
    after.resize(8, "........");
    const CBoardSnapshot shot = SnapshotOf(*BoardFromPicture(before, SIDE_PLAYER));
    auto board = BoardFromPicture(after, c.side);
    board->gameOver = c.over;
    EXPECT_EQ(MoveAnnouncement(shot, *board, c.sides), c.said);
  }
  EXPECT_EQ(MoveAnnouncement(SnapshotOf(CBoard(10)), *BoardFromPicture(kMidGame)), "")
      << "another board is no move";
}

TEST(MoveAnnouncementTest, NamesAreUsedOnlyForTwoPeopleWithTwoNames) {
  const auto board = BoardFromPicture(kMidGame, SIDE_OPPONENT);
  const struct {
    int mode;
    const char* player;
    const char* opponent;
    const char* cell;
    const char* state;
  } cases[] = {
      {OPP_LOCAL, "Ann", "Bob", "row 1, column 1, Ann's piece", "Ann 1, Bob 1. Bob's turn."},
      {OPP_BEGINNER, "Ann", "Bob", "row 1, column 1, your piece",
       "You 1, opponent 1. Opponent's turn."},
      {OPP_LOCAL, "Ann", "Ann", "row 1, column 1, your piece",
       "You 1, opponent 1. Opponent's turn."},
      {OPP_LOCAL, "", "Bob", "row 1, column 1, your piece", "You 1, opponent 1. Opponent's turn."},
  };
  for (const auto& c : cases) {
    const CSideNames sides = SideNamesOf(c.mode, c.player, c.opponent);
    EXPECT_EQ(CellName(*board, 0, sides), c.cell);
    EXPECT_EQ(BoardState(*board, sides), c.state);
  }
  // The hint is heard in the words the status bar shows for it.
  EXPECT_EQ(HintAnnouncement(*board, 0, 9),
            "Hint: Clone from row 1, column 1 to row 2, column 2: turns no pieces.");
  EXPECT_EQ(HintAnnouncement(*board, 0, 16),
            "Hint: Jump from row 1, column 1 to row 3, column 1: turns no pieces.");
  Lines beside{"P.O.....", "..O....."};
  beside.resize(8, "........");
  EXPECT_EQ(HintAnnouncement(*BoardFromPicture(beside, SIDE_PLAYER), 0, 1),
            "Hint: Clone from row 1, column 1 to row 1, column 2: turns 2 pieces.");
  EXPECT_EQ(HintAnnouncement(*board, 0, 63), "") << "no move of the board is no hint";
}

// Each control as a screen reader finds it through the accessibility interface: its role, its
// name and its value.
TEST_F(DesktopTest, EveryControlSaysWhatItIs) {
  g_settings->boardSize = 12;
  g_settings->playerMatches = 0;
  g_settings->opponentMatches = 1;
  g_style->entries[STYLE_EVENTUAL_MOVE].material = 4;
  CMatchPlayDlg match(frame.get());
  CBoardDesignerDlg designer(frame.get());
  designer.show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&designer));
  // The designer opens on Done: Enter ends it.
  EXPECT_EQ(designer.focusWidget(), designer.Item(IDOK));
  CScoreCardDlg card(frame.get());
  card.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&card));
  const struct {
    QWidget* dialog;
    int id;
    QAccessible::Role role;
    const char* name;
    const char* value;
  } controls[] = {
      {&match, IDC_BEST_OF, QAccessible::RadioButton, "Best Of", ""},
      {&match, IDC_EXPERT, QAccessible::RadioButton, "Expert", ""},
      {&match, IDC_PLAYER_NAME, QAccessible::EditableText, "Name To Use", ""},
      {&match, IDOK, QAccessible::Button, "Start New Match", ""},
      {&designer, IDC_PLAYER_ROUND, QAccessible::RadioButton, "Player Pieces Round", ""},
      {&designer, IDC_OPPONENT_HIDE, QAccessible::RadioButton, "Opponent Pieces Hide", ""},
      {&designer, IDC_EVENTUAL_MOVE_LIST, QAccessible::ComboBox, "Eventual Move Material",
       "Material 5"},
      {&designer, IDC_BOARD_SIZE, QAccessible::Slider, "Board Size", "12 by 12"},
      {&designer, IDOK, QAccessible::Button, "Done", ""},
  };
  for (const auto& c : controls) {
    SCOPED_TRACE(c.name);
    QWidget* control = c.dialog->findChild<QWidget*>(QString::number(c.id));
    ASSERT_NE(control, nullptr);
    QAccessibleInterface* told = QAccessible::queryAccessibleInterface(control);
    ASSERT_NE(told, nullptr);
    EXPECT_EQ(told->role(), c.role);
    EXPECT_EQ(told->text(QAccessible::Name).toStdString(), c.name);
    EXPECT_EQ(told->text(QAccessible::Value).toStdString(), c.value);
  }
  // A radio tells whether it is checked; Alt and its letter choose it.
  QAccessibleInterface* round =
      QAccessible::queryAccessibleInterface(designer.Item(IDC_PLAYER_ROUND));
  EXPECT_EQ(round->state().checked, designer.IsChecked(IDC_PLAYER_ROUND));
  EXPECT_TRUE(round->state().checkable);
  EXPECT_EQ(round->text(QAccessible::Accelerator), QKeySequence("Alt+R").toString());

  // The slider's value is the board size, in steps of 2; the tiles of a list are named.
  QAccessibleValueInterface* size =
      QAccessible::queryAccessibleInterface(designer.SizeSlider())->valueInterface();
  ASSERT_NE(size, nullptr);
  EXPECT_EQ(size->currentValue().toInt(), 12);
  EXPECT_EQ(size->minimumValue().toInt(), 8);
  EXPECT_EQ(size->maximumValue().toInt(), 32);
  EXPECT_EQ(size->minimumStepSize().toInt(), 2);
  size->setCurrentValue(20);
  EXPECT_EQ(CBoardDesignerDlg::SizeOfSliderPosition(designer.SizeSlider()->value()), 20);
  CMaterialList* tiles = designer.MaterialList(IDC_EVENTUAL_MOVE_LIST);
  ASSERT_EQ(tiles->count(), MATERIAL_COUNT);
  EXPECT_EQ(tiles->itemText(0), "Material 1");
  EXPECT_EQ(tiles->itemText(MATERIAL_COUNT - 1), "Material 18");

  // The score card reads each figure with its caption; captions and numbers are not read
  // twice, nor are the pictures.
  QStringList heard;
  for (QLabel* label : card.findChildren<QLabel*>()) {
    QAccessibleInterface* told = QAccessible::queryAccessibleInterface(label);
    if (!told->state().invisible && !told->text(QAccessible::Name).trimmed().isEmpty()) {
      heard << told->text(QAccessible::Name).trimmed();
    }
  }
  EXPECT_TRUE(heard.contains("Matches: 0 to 1")) << heard.join(" | ").toStdString();
  EXPECT_EQ(heard.filter("Matches").size(), 1) << heard.join(" | ").toStdString();
  EXPECT_FALSE(heard.contains("1")) << heard.join(" | ").toStdString();
  for (QLabel* label : match.findChildren<QLabel*>()) {
    if (!label->pixmap().isNull()) {
      EXPECT_TRUE(QAccessible::queryAccessibleInterface(label)->state().invisible)
          << "a picture that decorates";
    }
  }

  // The status bar is named; the help is a window.
  EXPECT_EQ(QAccessible::queryAccessibleInterface(frame->statusBarWidget)
                ->text(QAccessible::Name)
                .toStdString(),
            "Status Bar");
  ShowHelpContents(frame.get());
  ASSERT_NE(CHelpWindow::Instance(), nullptr);
  EXPECT_EQ(QAccessible::queryAccessibleInterface(CHelpWindow::Instance())->role(),
            QAccessible::Window);
  CHelpWindow::Instance()->close();
  designer.reject();
  card.reject();
}

// A command that can do nothing now is greyed, in the menu and on the tool bar.
TEST_F(DesktopTest, CommandsThatCanDoNothingAreGreyed) {
  g_settings->opponentMode = OPP_LOCAL;
  Play(kMidGame, SIDE_PLAYER);
  g_history->Clear();
  AppendPosition(MSG_MOVE, g_board, "");
  view->UpdateCommands();
  auto enabled = [&](int id) { return frame->Command(id)->isEnabled(); };
  EXPECT_FALSE(enabled(ID_GAME_UNDO)) << "at the start";
  EXPECT_FALSE(enabled(ID_MOVE_BACKWARD)) << "at the start";
  EXPECT_FALSE(enabled(ID_GAME_REDO)) << "at the end";
  EXPECT_FALSE(enabled(ID_MOVE_FORWARD)) << "at the end";
  EXPECT_TRUE(enabled(ID_GAME_HINT));
  Keys({Qt::Key_Space, Qt::Key_Right, Qt::Key_Enter});
  EXPECT_TRUE(enabled(ID_GAME_UNDO));
  EXPECT_TRUE(enabled(ID_MOVE_BACKWARD));
  EXPECT_FALSE(enabled(ID_GAME_REDO));
  view->OnCommand(ID_GAME_UNDO);
  EXPECT_FALSE(enabled(ID_GAME_UNDO));
  EXPECT_TRUE(enabled(ID_GAME_REDO));
  EXPECT_TRUE(enabled(ID_MOVE_FORWARD));
  EXPECT_FALSE(enabled(ID_GAME_HINT)) << "an older position shows";
  view->OnCommand(ID_GAME_REDO);
  EXPECT_FALSE(enabled(ID_GAME_REDO));
  // Against the computer, on its turn; and in remote play, ever.
  g_settings->opponentMode = OPP_BEGINNER;
  Play(kMidGame, SIDE_OPPONENT);
  view->UpdateCommands();
  EXPECT_FALSE(enabled(ID_GAME_HINT)) << "the computer's turn";
  g_settings->opponentMode = OPP_REMOTE;
  Play(kMidGame, SIDE_PLAYER);
  view->UpdateCommands();
  EXPECT_FALSE(enabled(ID_GAME_HINT)) << "remote play";
  // A greyed command's key does nothing, and a screen reader hears it is not available.
  QAccessibleInterface* hint = QAccessible::queryAccessibleInterface(
      frame->toolBar->widgetForAction(frame->Command(ID_GAME_HINT)));
  if (hint) {
    EXPECT_TRUE(hint->state().disabled);
  }
}

TEST_F(DesktopTest, TheStatusPanesAndTheDialogsInputsHaveNames) {
  Play(kMidGame, SIDE_PLAYER);
  // The panes must take up the position set by Play before their names are read; the count of 1 is
  // the single P of kMidGame.
  frame->RefreshStatusPanes();
  auto name = [](QWidget* widget) {
    return QAccessible::queryAccessibleInterface(widget)->text(QAccessible::Name).toStdString();
  };
  EXPECT_EQ(name(frame->playerName), "Player Player, 1 pieces");
  EXPECT_EQ(name(frame->playerTurn), "The player is to move");
  EXPECT_EQ(name(frame->opponentTurn), "The opponent waits");

  // The session list has the same id in two templates but a different name in each, so a name
  // belongs to the dialog and not to the id alone. The last field says whether a label is the
  // control's buddy; where it is false, the name has to reach the control in another way.
  const struct {
    const DlgTemplate* dialog;
    int id;
    const char* name;
    bool buddy;
  } inputs[] = {
      {&kMatchPlayTemplate, IDC_PLAYER_NAME, "Name To Use", false},
      {&kMatchPlayTemplate, IDC_BEST_OF_GAMES, "Best Of", false},
      {&kMatchPlayTemplate, IDC_UP_TO_POINTS, "Up To", false},
      {&kMatchPlayTemplate, IDC_OPPONENT_NAME, "Name Of Opponent", false},
      {&kRemotePlayTemplate, IDC_SESSION_PLAYER_NAME, "Name", true},
      {&kRemotePlayTemplate, IDC_SESSION_LIST, "Select Session Type", false},
      {&kChooseSessionTemplate, IDC_SESSION_LIST, "Select A Session To Join", false},
  };
  for (const auto& input : inputs) {
    CTemplateDialog dialog(*input.dialog, frame.get());
    // A control's object name is its id in decimal, which is how it is found here. The dialogs are
    // never shown, so the names must be in place once the constructor has run.
    QWidget* control = dialog.findChild<QWidget*>(QString::number(input.id));
    ASSERT_NE(control, nullptr) << input.name;
    EXPECT_EQ(name(control), input.name);
    bool labelled = false;
    // Looks through all labels for one that has the control as its buddy, which checks both that
    // the expected link exists and that the other inputs have none.
    for (QLabel* label : dialog.findChildren<QLabel*>()) {
      labelled = labelled || label->buddy() == control;
    }
    EXPECT_EQ(labelled, input.buddy) << input.name;
  }

  // The designer's look-alike colour buttons, their lists and the slider; the chat window.
  CBoardDesignerDlg designer(frame.get());
  const std::pair<int, const char*> designed[] = {
      {IDC_PLAYER_PIECE_COLOR, "Player Pieces Color"},
      {IDC_EVENTUAL_MOVE_COLOR, "Eventual Move Color"},
      {IDC_EVENTUAL_MOVE_LIST, "Eventual Move Material"},
      {IDC_BOARD_SIZE, "Board Size"},
  };
  for (const auto& [id, expected] : designed) {
    QWidget* control = designer.findChild<QWidget*>(QString::number(id));
    ASSERT_NE(control, nullptr) << expected;
    EXPECT_EQ(name(control), expected);
  }
  OpenChatBarIn(frame.get());
  ASSERT_NE(g_chatBar, nullptr);
  EXPECT_EQ(name(g_chatBar->Input()), "Chat Message");
  EXPECT_EQ(name(g_chatBar->findChild<QWidget*>(QString::number(IDC_CHAT_TRANSCRIPT))),
            "Chat Lines");
  // The chat bar is reached through a global and was opened in this test's frame, so it is closed
  // here, before the fixture deletes that frame.
  CloseChatBarNow();
}

}  // namespace
