// SPDX-License-Identifier: MIT
// The board played with the keyboard: the focus square, its keys, its outline and its repaint.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>

#include "mainwnd/commands.h"
#include "mainwnd/mainframe.h"
#include "presentation/renderer.h"
#include "records/history.h"
#include "records/matchfile.h"
#include "records/settings.h"
#include "session/globals.h"
#include "session/vantoreldoc.h"
#include "session/vantorelview.h"
#include "support/core_fixture.h"
#include "support/recording_shell.h"

namespace {

using Lines = std::vector<std::string>;

// Put in place of the clock function, so whatever is derived from it is the same on every run.
int FixedClock() {
  return 17;
}

// One player piece on square 0 and one opponent piece on square 63. Squares are numbered row by
// row, so on this board a square is row * 8 + column.
const Lines kMidGame{"P.......", "........", "........", "........",
                     "........", "........", "........", ".......O"};

// The shown and active main window with the board's view holding the focus.
class KeyboardTest : public ::testing::Test {
 protected:
  // The order matters: the clock is replaced before the document exists, and the view is attached
  // before the window is shown and activated. The settings path lies in a temporary folder, away
  // from the user's own.
  KeyboardTest() {
    g_clockSum = FixedClock;
    document = std::make_unique<CVantorelDoc>((folder.path() + "/Qorb.ini").toStdString());
    frame = std::make_unique<CMainFrame>();
    view = new CVantorelView(frame.get());
    frame->SetView(view);
    frame->resize(500, 500);
    view->OnInitialUpdate();
    frame->show();
    frame->activateWindow();
    // An ASSERT cannot be used in a constructor, because it returns from the function, so a
    // failure here is recorded and construction continues.
    EXPECT_TRUE(QTest::qWaitForWindowActive(frame.get()));
    shell.board = g_board;
  }
  // Releases the frame before the document, the reverse of their creation. Doing it here keeps the
  // shell alive meanwhile; as the last member it would otherwise be destroyed first.
  ~KeyboardTest() override {
    frame.reset();
    document.reset();
  }

  // Puts a position on the board and also into the history. A test that starts with one entry
  // therefore has two after this call, and the counts expected later build on that.
  void Play(const Lines& picture, int side, int n = 8) {
    auto drawn = BoardFromPicture(picture, side);
    // For any other size the picture's pieces are not used: the board is replaced by an empty one
    // with n squares to a side.
    if (n != 8) {
      drawn = std::make_unique<CBoard>(n);
      drawn->ClearCells();
    }
    g_board->CopyFrom(*drawn);
    // The copied board needs its squares laid out for the current client size, since the tests
    // take pixel positions from cellRects.
    g_board->LayoutCells(g_clientSize.cx, g_clientSize.cy);
    AppendPosition(MSG_MOVE, g_board, "");
    view->RecreateRenderer();
    QTest::qWait(20);
    shell.board = g_board;
    shell.Take();
  }
  void Keys(std::initializer_list<Qt::Key> keys) {
    // keyClick() would deliver to the view even without focus, so this check keeps the test true
    // to real typing. A failure leaves only this helper, not the calling test.
    ASSERT_EQ(QApplication::focusWidget(), view) << "the keys would go elsewhere";
    for (Qt::Key key : keys) {
      QTest::keyClick(view, key);
    }
  }
  // The view as the window shows it, in client pixels.
  QImage Shown() {
    // Gives pending updates time to run before the view is grabbed. The fixed format lets two
    // grabs be compared as whole images.
    QTest::qWait(20);
    return view->grab().toImage().convertToFormat(QImage::Format_RGB32);
  }

  QTemporaryDir folder;
  std::unique_ptr<CVantorelDoc> document;
  std::unique_ptr<CMainFrame> frame;
  CVantorelView* view = nullptr;
  CRecordingShell shell;
};

TEST_F(KeyboardTest, TheBoardHasTheFocusAtStartAndTabReachesItAgain) {
  EXPECT_EQ(QApplication::focusWidget(), view);
  EXPECT_EQ(view->FocusSquare(), 0);
  EXPECT_FALSE(view->FocusShown()) << "no outline before the keyboard is used";
  QWidget* button = frame->toolBar->widgetForAction(frame->Command(ID_GAME_NEW));
  button->setFocus(Qt::OtherFocusReason);
  ASSERT_EQ(QApplication::focusWidget(), button);
  // Tab goes to whichever widget has the focus at that moment, walking the focus chain. The limit
  // of 40 ends the loop if the board is never reached.
  for (int press = 0; press < 40 && QApplication::focusWidget() != view; ++press) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  }
  EXPECT_EQ(QApplication::focusWidget(), view);
  EXPECT_TRUE(view->FocusShown()) << "reached with Tab, the board shows where the keys act";
}

// Each key from the square before it, on the smallest and the largest board: the focus square
// stops at the edges and never leaves the board.
TEST_F(KeyboardTest, ArrowsAndTheEndKeysMoveTheFocusSquareWithinTheBoard) {
  for (int n : {8, 32}) {
    Play(kMidGame, SIDE_PLAYER, n);
    // Puts the focus square at the top left before the steps, which build on one another.
    view->OnNewBoard();
    const int last = n - 1;
    // With n = 8 the expected squares are 0, 0, 1, 9, 15, 15, 63, 63, 56, 56 and 0. Home and End
    // stay in the row, the page keys stay in the column, and a step over an edge does nothing.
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
TEST_F(KeyboardTest, SpaceAndEnterDoWhatAClickOnTheSquareDoes) {
  // Both sides play at this machine, so the keys may move either side's pieces.
  g_settings->opponentMode = OPP_LOCAL;
  shell.connected = true;
  Play(kMidGame, SIDE_PLAYER);
  Keys({Qt::Key_Space});
  EXPECT_EQ(g_board->cells[0], CELL_PLAYER_SELECTED);
  // The target is next to the selected piece, so the move is a clone: square 0 keeps its piece and
  // square 1 gains one.
  Keys({Qt::Key_Right, Qt::Key_Return});
  EXPECT_EQ(PictureOf(*g_board)[0], "PP......") << "a clone";
  EXPECT_EQ(g_board->sideToMove, SIDE_OPPONENT);
  // From square 1 the focus goes to 57 and then 63, where Enter selects the piece. Two steps left
  // lead to 61, and a move over two squares is a jump, which empties the starting square.
  Keys({Qt::Key_PageDown, Qt::Key_End, Qt::Key_Enter, Qt::Key_Left, Qt::Key_Left, Qt::Key_Space});
  EXPECT_EQ(PictureOf(*g_board)[7], ".....O..") << "a jump by the second player";
  EXPECT_EQ(g_board->sideToMove, SIDE_PLAYER);
  // Two entries were there after Play(), and the select, clone, select and jump add four.
  EXPECT_EQ(g_history->Count(), 6);
  ASSERT_EQ(shell.sent.size(), 4u);
  for (const CPosition& record : shell.sent) {
    EXPECT_EQ(record.type, MSG_MOVE);
  }

  g_settings->opponentMode = OPP_ADVANCED;
  shell.connected = false;
  Play(kMidGame, SIDE_OPPONENT);
  // Counted after Play(), which adds an entry of its own.
  const int entries = g_history->Count();
  Keys({Qt::Key_PageDown, Qt::Key_End, Qt::Key_Space});
  EXPECT_EQ(PictureOf(*g_board), kMidGame) << "the computer's piece is not ours to move";
  EXPECT_EQ(g_history->Count(), entries);
}

TEST_F(KeyboardTest, EscapeLeavesTheSelectionAsAClickOnTheSelectedPieceDoes) {
  shell.connected = true;
  Play(kMidGame, SIDE_PLAYER);
  Keys({Qt::Key_Space});
  const Lines selected = PictureOf(*g_board);
  // PictureOf() shows a selected player piece as a lower-case p.
  ASSERT_EQ(selected[0][0], 'p');
  const int entries = g_history->Count();
  // Selecting the piece was itself sent, so the list is emptied to leave only what Escape might
  // send.
  shell.sent.clear();
  // The focus is moved off the selected piece first, so the result cannot depend on Escape being
  // pressed on that square.
  Keys({Qt::Key_Right, Qt::Key_Escape});
  EXPECT_EQ(PictureOf(*g_board), selected);
  EXPECT_EQ(g_history->Count(), entries);
  EXPECT_TRUE(shell.sent.empty()) << "a board without a selection would hand the turn over";
}

// The outline shows after a key and goes after a click or with the focus; over a light and a
// dark square it has both a dark and a light ring.
TEST_F(KeyboardTest, TheOutlineShowsOnlyWhileTheKeyboardWasUsedLast) {
  Play(kMidGame, SIDE_PLAYER);
  const RECT square = g_board->cellRects[1];
  // Taken before any key is used, so it is the board without an outline and serves as the
  // reference for both later comparisons.
  const QImage plain = Shown();
  Keys({Qt::Key_Right});
  QImage shown = Shown();
  // The samples run inward from the left edge, five pixels below the top corner: black at 0, white
  // at 1 and black again at 3.
  EXPECT_EQ(shown.pixel(square.left, square.top + 5), qRgb(0, 0, 0));
  EXPECT_EQ(shown.pixel(square.left + 1, square.top + 5), qRgb(255, 255, 255));
  EXPECT_EQ(shown.pixel(square.left + 3, square.top + 5), qRgb(0, 0, 0));
  EXPECT_EQ(shown.pixel((square.left + square.right) / 2, (square.top + square.bottom) / 2),
            plain.pixel((square.left + square.right) / 2, (square.top + square.bottom) / 2))
      << "the square itself is not covered";

  // Square 40 is row 5, column 0, and is empty. With no piece selected, clicking it leaves the
  // position as it was.
  const RECT far = g_board->cellRects[40];
  QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(far.left + 10, far.top + 10));
  EXPECT_FALSE(view->FocusShown());
  EXPECT_EQ(Shown(), plain) << "a mouse player sees the board as it is";

  // The click did not move the focus square: it was on 1, so Left leads to 0, as checked at the
  // end. From square 40, Left would have stayed at 40.
  Keys({Qt::Key_Left});
  EXPECT_TRUE(view->FocusShown());
  frame->toolBar->widgetForAction(frame->Command(ID_GAME_NEW))->setFocus();
  EXPECT_FALSE(view->FocusShown());
  view->setFocus(Qt::OtherFocusReason);
  EXPECT_TRUE(view->FocusShown()) << "it comes back with the focus";
  EXPECT_EQ(view->FocusSquare(), 0);
}

// A focus move copies its two squares from the finished image and redraws no cell: a square
// changed behind the renderer's back stays as it was drawn.
TEST_F(KeyboardTest, AFocusMoveRedrawsNoCell) {
  Play(kMidGame, SIDE_PLAYER);
  Keys({Qt::Key_Right});
  // Lets the first outline be painted, so that only the later moves are under test.
  QTest::qWait(20);
  const RECT far = g_board->cellRects[63];
  const QPoint inside((far.left + far.right) / 2, (far.top + far.bottom) / 2);
  const QRgb before = g_renderer->WorkImage().pixel(inside);
  // Written straight into the board without telling the view or the renderer. If a focus move
  // redrew this square, its piece would vanish and the pixel in the middle would change.
  g_board->cells[63] = CELL_EMPTY;
  // The focus goes from 1 to 2, 10 and 9, so square 63 is never one of the two squares involved.
  Keys({Qt::Key_Right, Qt::Key_Down, Qt::Key_Left});
  QTest::qWait(20);
  EXPECT_EQ(view->FocusSquare(), 9);
  EXPECT_EQ(g_renderer->WorkImage().pixel(inside), before);
}

TEST_F(KeyboardTest, ANewOrOpenedBoardPutsTheFocusSquareTopLeft) {
  Play(kMidGame, SIDE_PLAYER);
  Keys({Qt::Key_PageDown, Qt::Key_End});
  ASSERT_EQ(view->FocusSquare(), 63);
  view->OnCommand(ID_GAME_NEW);
  EXPECT_EQ(view->FocusSquare(), 0);

  const std::string path = (folder.path() + "/kept.Mat").toStdString();
  ASSERT_TRUE(SaveMatch(path.c_str()));
  // Two rows down is 2 * 8 = 16. Moving away from 0 first is what makes the reset after opening
  // visible.
  Keys({Qt::Key_Down, Qt::Key_Down});
  ASSERT_EQ(view->FocusSquare(), 16);
  ASSERT_TRUE(view->OpenMatchFile(path));
  EXPECT_EQ(view->FocusSquare(), 0);
}

// The keys of the menu commands, as the menus show them, each taken from the main window.
TEST_F(KeyboardTest, TheMenuCommandsHaveTheDesktopsKeys) {
  // A command with several keys lists them in order, separated by a comma and a blank, as the loop
  // joins them. toString() gives the portable form by default, so the names do not depend on the
  // language.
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

TEST_F(KeyboardTest, TheKeysDoWhatTheirCommandsDo) {
  g_settings->opponentMode = OPP_LOCAL;  // a new game may start on either side's turn
  Play(kMidGame, SIDE_PLAYER);
  Keys({Qt::Key_Space, Qt::Key_Right, Qt::Key_Space});  // entries 3 and 4
  ASSERT_EQ(g_history->Count(), 4);
  // Backward and forward go through single history entries: from the last of four entries to 3,
  // and then to 4 again.
  QTest::keyClick(frame.get(), Qt::Key_Left, Qt::AltModifier);
  EXPECT_EQ(g_replayIndex, 3);
  QTest::keyClick(frame.get(), Qt::Key_Right, Qt::AltModifier);
  EXPECT_EQ(g_replayIndex, 4);
  // Undo steps over a whole move. Entries 3 and 4 are its selection and its clone, so the replay
  // returns to 2, the position that Play() added.
  QTest::keyClick(frame.get(), Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(g_replayIndex, 2) << "back to where the player's move started";
  QTest::keyClick(frame.get(), Qt::Key_Y, Qt::ControlModifier);
  EXPECT_EQ(g_replayIndex, 4);
  // Undone once more so that the second redo key has something to redo; otherwise an index of 4
  // would prove nothing.
  QTest::keyClick(frame.get(), Qt::Key_Z, Qt::ControlModifier);
  QTest::keyClick(frame.get(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(g_replayIndex, 4);

  const Lines before = PictureOf(*g_board);
  QTest::keyClick(frame.get(), Qt::Key_N, Qt::ControlModifier);
  EXPECT_EQ(g_history->Count(), 1) << "a new game";
  const Lines start = PictureOf(*g_board);
  EXPECT_NE(start, before);
  Keys({Qt::Key_Space});  // whatever is on the top-left square
  QTest::keyClick(frame.get(), Qt::Key_F2);
  EXPECT_EQ(PictureOf(*g_board), start) << "the same game again";
  EXPECT_EQ(g_history->Count(), 1);

  for (const auto& [key, title] :
       {std::pair{Qt::Key_O, "Open Match"}, std::pair{Qt::Key_S, "Save Current Match"}}) {
    // The chooser of the previous round took the activation, and the shortcut needs the main
    // window to be active again.
    frame->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame.get()));
    QString shown;
    // Queued before the key is sent, because the chooser runs its own event loop and keyClick()
    // returns only after it has closed. The callback runs inside that loop, notes the title and
    // rejects the chooser, so no file is touched.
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
TEST_F(KeyboardTest, NoCommandKeyActsWhileADialogIsOpen) {
  Play(kMidGame, SIDE_PLAYER);
  Keys({Qt::Key_Space});
  const Lines selected = PictureOf(*g_board);
  const int entries = g_history->Count();
  for (int time = 0; time < 2; ++time) {
    std::vector<std::string> dialogs;
    // Scheduled before the dialog opens, since the command below blocks while the dialog is up.
    // The callback types all the keys inside the dialog's event loop.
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
        // Keys go where real typing would: to the focused widget, or to the dialog itself if
        // nothing has the focus.
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : dialog, key,
                        modifiers);
        // The title is read after each key. A chooser opened over the dialog would be the active
        // modal widget, and its title would show up in the list.
        dialogs.push_back(QApplication::activeModalWidget()->windowTitle().trimmed().toStdString());
      }
      // Ends the dialog's loop; without it the command would never return.
      qobject_cast<QDialog*>(dialog)->reject();
    });
    view->OnCommand(ID_GAME_MATCH);
    // One title for each of the eight keys, so the comparison also fails if the callback stopped
    // early.
    EXPECT_EQ(dialogs, std::vector<std::string>(8, "Match Play")) << "no chooser opened over it";
    EXPECT_EQ(PictureOf(*g_board), selected);
    EXPECT_EQ(g_history->Count(), entries);
    // The value -1 means that no replay is under way; undo, redo or the move keys would have set
    // an entry number here.
    EXPECT_EQ(g_replayIndex, -1);
  }
}

}  // namespace
