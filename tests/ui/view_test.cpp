// SPDX-License-Identifier: MIT
// The view as controller of play, and the main window's status panes.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <QAbstractButton>
#include <QDir>
#include <QEnterEvent>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QResizeEvent>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>

#include "app/fileopen.h"
#include "app/vantoreldoc.h"
#include "app/vantorelview.h"
#include "app/windowshell.h"
#include "mainwnd/commands.h"
#include "mainwnd/mainframe.h"
#include "mainwnd/musicplayer.h"
#include "platform/process/commandline.h"
#include "platform/process/configfolder.h"
#include "platform/sound/audiothread.h"
#include "platform/sound/wavedevice.h"
#include "platform/windows/dialogtemplate.h"
#include "platform/windows/filedialogs.h"
#include "platform/windows/resources.h"
#include "platform/windows/windowsystem.h"
#include "presentation/designerdlg.h"
#include "presentation/renderer.h"
#include "records/boardstyle.h"
#include "records/designfile.h"
#include "records/history.h"
#include "records/matchfile.h"
#include "records/matchplaydlg.h"
#include "records/settings.h"
#include "remote/protocol.h"
#include "rules/random.h"
#include "session/globals.h"
#include "support/core_fixture.h"
#include "support/file_size_limit.h"
#include "support/recording_shell.h"

namespace {

using Lines = std::vector<std::string>;

// Installed as g_clockSum, so the clock gives the same value in every ViewTest. Boards that still
// differ within one test, as in ReseedingsWithTheSameClockGiveDifferentBoards, must differ through
// something other than the time.
int FixedClock() {
  return 17;
}

// GoogleTest builds this fixture afresh for each TEST_F, so every test starts with its own folder,
// document, window and first board. The tests then drive the view with commands, ticks or clicks
// and read the results from globals such as g_board, g_history and g_settings, and from the
// effects that the recording shell collected.
class ViewTest : public ::testing::Test {
 protected:
  // The folder name holds the process id and the test's name, so test processes running side by
  // side do not share one Qorb.ini. The folder has to exist before OpenWindow gives the document
  // its path.
  ViewTest()
      : dir(std::filesystem::temp_directory_path() /
            ("vantorel-view-" + std::to_string(::getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name())) {
    std::filesystem::create_directories(dir);
    // Messages are collected instead of shown.
    SetPromptHook([this](const QString& prompt) { prompts.push_back(prompt.toStdString()); });
    // Set before OpenWindow, because opening the window already makes the first random board.
    g_clockSum = FixedClock;
    OpenWindow();
    shell.board = g_board;
  }
  // The prompt hook captures this fixture, so it is cleared before anything is torn down. The
  // frame goes before the document, the reverse of OpenWindow. The folder is removed last, and the
  // error code keeps a failed removal from throwing out of a destructor.
  ~ViewTest() override {
    SetPromptHook({});
    frame.reset();
    document.reset();
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
  }

  // The document, the main window and its view, set up from the settings file in `dir`.
  void OpenWindow() {
    // The document comes first and the frame second; ReopenWindow and the destructor release them
    // in the opposite order. Keep the two orders matched when adding anything here.
    document = std::make_unique<CVantorelDoc>((dir / "Qorb.ini").string());
    frame = std::make_unique<CMainFrame>();
    // The fixture only borrows this pointer and never deletes the view. ReopenWindow leaves a
    // different view here, so a test must not keep a copy of the old pointer across a reopen.
    view = new CVantorelView(frame.get());
    frame->SetView(view);
    frame->resize(500, 500);
    // A side of 400 gives an 8 x 8 board squares of exactly 50 pixels with no margin. Tests rely
    // on this when they expect square 63 at 350 to 400.
    view->resize(400, 400);
    view->OnInitialUpdate();
  }
  // Closes the window, which writes the settings file, and sets everything up again from it,
  // as a restart of the program does.
  void ReopenWindow() {
    // Closing must come before the reset, as it is the close that writes the settings. Tests use
    // this to change g_settings and then get a window that was set up with the changed values.
    frame->close();
    frame.reset();
    document.reset();
    OpenWindow();
  }

  // Puts a drawn position on the live board as the game's second step.
  void PlayPosition(const Lines& picture, int side) {
    auto drawn = BoardFromPicture(picture, side);
    // The position is copied into the existing board object, so g_board keeps its address. Squares
    // are numbered row by row, so on 8 x 8 row 6, column 5 is square 6 * 8 + 5 = 53.
    g_board->CopyFrom(*drawn);
    // The copied position needs square rectangles that fit the current client size, because clicks
    // in the tests are aimed through cellRects.
    g_board->LayoutCells(g_clientSize.cx, g_clientSize.cy);
    // After a fresh start this makes the history count 2, the number many tests expect to find
    // unchanged. A further call in the same test adds one more entry, which is why some tests read
    // the count after calling it.
    AppendPosition(MSG_MOVE, g_board, "");
    shell.board = g_board;
    // Drops the effects recorded so far, so a test sees only those caused by what it does next.
    shell.Take();
  }

  std::filesystem::path dir;
  std::vector<std::string> prompts;
  std::unique_ptr<CVantorelDoc> document;
  std::unique_ptr<CMainFrame> frame;
  CVantorelView* view = nullptr;
  CRecordingShell shell;
};

// What makes one game: its squares, the side to move and the counts. A board that was replaced
// may sit at the old one's address, so "the same game" is checked by this and not by a pointer.
struct GamePicture {
  Lines cells;
  int sideToMove;
  int playerCount;
  int opponentCount;
  bool operator==(const GamePicture&) const = default;
};

// The history, the gameOver flag and the pending target are not part of the picture. A test that
// cares about one of them has to check it separately.
GamePicture PictureOfGame(const CBoard& board) {
  return {PictureOf(board), board.sideToMove, board.playerCount, board.opponentCount};
}

// GoogleTest finds this by argument-dependent lookup and uses it to show both games when a
// comparison fails, so it must stay in the same namespace as GamePicture. Without it the values
// would be printed as raw bytes.
void PrintTo(const GamePicture& game, std::ostream* out) {
  for (const std::string& row : game.cells) {
    *out << row << '/';
  }
  *out << " side " << game.sideToMove << ", " << game.playerCount << " to " << game.opponentCount;
}

// One piece a side in opposite corners, squares 0 and 63. They are too far apart to affect each
// other in one step, so a test can follow a single piece without captures getting in the way.
const Lines kMidGame{"P.......", "........", "........", "........",
                     "........", "........", "........", ".......O"};

TEST_F(ViewTest, TheFirstSetUpMakesOneBoardAndRecordsItsStart) {
  ASSERT_NE(g_board, nullptr);
  ASSERT_NE(g_renderer, nullptr);
  EXPECT_EQ(g_board->size, 8);
  EXPECT_EQ(g_history->Count(), 1);
  EXPECT_EQ(g_history->First()->type, MSG_MOVE);
  EXPECT_EQ(g_clientSize.cx, 400);
  // 400 / 8 gives squares of 50 pixels. Square 63 is row 7, column 7, so it runs from 7 * 50 = 350
  // to 400 both ways.
  EXPECT_EQ(g_board->cellRects[63], (RECT{350, 350, 400, 400}));
  EXPECT_TRUE(frame->Command(ID_OPTIONS_SOUND)->isChecked());
  const GamePicture first = PictureOfGame(*g_board);
  // A second call must leave the game alone. The boards are compared by content, since a
  // replacement could lie at the same address and pass a pointer check.
  view->OnInitialUpdate();
  EXPECT_EQ(PictureOfGame(*g_board), first) << "the first set-up happens once";
  EXPECT_EQ(g_history->Count(), 1) << "the first set-up happens once";
}

// Only the starting position is in the history, so there is no game to give up. New deals another
// board and the count stays at 1, without a scorecard or points.
TEST_F(ViewTest, NewAtTheStartScoresNothing) {
  view->OnCommand(ID_GAME_NEW);
  EXPECT_TRUE(shell.Lines("scorecard").empty());
  EXPECT_EQ(g_history->Count(), 1);
  EXPECT_EQ(g_settings->playerPoints + g_settings->opponentPoints, 0);
}

// The rows hold 8 + 4 = 12 player pieces and 3 + 6 = 9 of the opponent's. The abandoned game is
// settled by these counts: the player leads and gets the game, and each side's points grow by its
// number of pieces.
TEST_F(ViewTest, NewMidGameOnThePlayersTurnScoresAForfeit) {
  // With a connection present the shell records the outgoing messages too, so their order can be
  // checked: 8 with the result text first, then 7 for the new game.
  shell.connected = true;
  PlayPosition({"PPPPPPPP", "PPPP....", "........", "........", "........", "........", "OOO.....",
                "OOOOOO.."},
               SIDE_PLAYER);
  view->OnCommand(ID_GAME_NEW);
  EXPECT_EQ(shell.Lines("scorecard"), Lines{"scorecard Player Wins Game"});
  EXPECT_EQ(g_settings->playerPoints, 12);
  EXPECT_EQ(g_settings->opponentPoints, 9);
  EXPECT_EQ(g_settings->playerGames, 1);
  EXPECT_EQ(shell.Lines("send"), (Lines{"send 8", "send 7"})) << "game over, then the new game";
  EXPECT_STREQ(shell.sent[0].text, "Player Wins Game");
  EXPECT_EQ(g_history->Count(), 1) << "the forfeited position is not recorded";
  EXPECT_FALSE(g_board->gameOver);
}

// PlayPosition left two history entries and the opponent to move in the default mode. Both New and
// Again must return without touching the board, the history, the score or the connection.
TEST_F(ViewTest, NewIsIgnoredWhileTheComputerIsToMove) {
  PlayPosition(kMidGame, SIDE_OPPONENT);
  const GamePicture before = PictureOfGame(*g_board);
  view->OnCommand(ID_GAME_NEW);
  view->OnCommand(ID_GAME_AGAIN);
  EXPECT_EQ(PictureOfGame(*g_board), before);
  EXPECT_EQ(g_history->Count(), 2);
  EXPECT_TRUE(shell.Lines("scorecard").empty());
  EXPECT_TRUE(shell.Lines("send").empty());
  EXPECT_EQ(g_settings->playerPoints + g_settings->opponentPoints, 0);
}

TEST_F(ViewTest, NewAfterAFinishedGameDoesNotScoreAgain) {
  PlayPosition(kMidGame, SIDE_PLAYER);
  // The flag is set by hand and not reached by playing, so nothing has been scored yet in this
  // test. A scorecard after New could only come from New scoring a finished game.
  g_board->gameOver = true;
  view->OnCommand(ID_GAME_NEW);
  EXPECT_TRUE(shell.Lines("scorecard").empty());
  EXPECT_EQ(g_settings->playerPoints, 0);
}

TEST_F(ViewTest, AgainRestoresTheStartOfTheGame) {
  const std::vector<std::string> start = PictureOf(*g_board);
  const int side = g_board->sideToMove;
  PlayPosition(kMidGame, SIDE_PLAYER);
  // A third entry, so that Again has to go back to the first position and not merely one step. The
  // count of 1 afterwards shows that the later entries were dropped.
  AppendPosition(MSG_MOVE, g_board, "");
  view->OnCommand(ID_GAME_AGAIN);
  EXPECT_EQ(PictureOf(*g_board), start);
  EXPECT_EQ(g_board->sideToMove, side);
  EXPECT_EQ(g_board->playerCount, 8);
  EXPECT_EQ(g_board->pendingTarget, -1);
  EXPECT_EQ(g_history->Count(), 1);
  EXPECT_EQ(shell.Lines("scorecard").size(), 1u) << "the game in progress was given up";
}

// The opponent's only piece is on square 26, row 3, column 2. Stepping to 18 puts it next to the
// player's pieces on 9, 10 and 11. The history grows from 2 to 4: one entry for the selection and
// one for the move.
TEST_F(ViewTest, TheComputerMovesInTwoTicksAndNotWhileReplaying) {
  PlayPosition({"........", ".PPP....", "........", "..O.....", "........", "........", "........",
                ".......P"},
               SIDE_OPPONENT);
  // An index of 0 or more means that an older position is being shown, and -1 means live play. A
  // tick during a replay must not choose a move, since the board on screen is not the current one.
  g_replayIndex = 1;
  view->OnTimerTick();
  EXPECT_EQ(g_board->pendingTarget, -1) << "no move while a replay shows an older position";
  g_replayIndex = -1;
  view->OnTimerTick();
  EXPECT_EQ(g_board->pendingTarget, 18);
  EXPECT_EQ(g_board->cells[26], CELL_OPPONENT_SELECTED);
  // The second tick carries out the choice that the first one stored in pendingTarget. It clears
  // the target to -1, converts neighbours such as square 10 and passes the turn.
  view->OnTimerTick();
  EXPECT_EQ(g_board->pendingTarget, -1);
  EXPECT_EQ(g_board->sideToMove, SIDE_PLAYER);
  EXPECT_EQ(g_board->cells[10], CELL_OPPONENT);
  EXPECT_EQ(g_history->Count(), 4);
  view->OnTimerTick();
  EXPECT_EQ(g_history->Count(), 4) << "the player's turn: the tick does nothing";
}

TEST_F(ViewTest, TheTickDoesNothingForTwoLocalPlayers) {
  g_settings->opponentMode = OPP_LOCAL;
  PlayPosition(kMidGame, SIDE_OPPONENT);
  // Two ticks would be enough for a computer move, one to select and one to move. Square 63 must
  // still hold an ordinary, unselected piece after both, because a person plays this side.
  view->OnTimerTick();
  view->OnTimerTick();
  EXPECT_EQ(g_board->cells[63], CELL_OPPONENT);
  EXPECT_EQ(g_history->Count(), 2);
}

// Returns the first match in row order, or -1 when no square has the code. Callers must rule out
// -1 before using the result as an index.
int SelectedSquare(const CBoard& board, int code) {
  for (int i = 0; i < board.CellCount(); ++i) {
    if (board.cells[i] == code) {
      return i;
    }
  }
  return -1;
}

// Five pieces a side, spread over the board, give the Expert plenty to think about. The test needs
// a search that is still running when a timer fires 10 ms after it began.
const Lines kOpenGame{"P....O..", "..P.....", "....#...", ".O....P.",
                      "...P....", "..O...#.", "P.....O.", "...O...."};

TEST_F(ViewTest, TheExpertThinksWhileTheWindowGoesOnThenSelectsAndMoves) {
  g_settings->opponentMode = OPP_EXPERT;
  PlayPosition(kOpenGame, SIDE_OPPONENT);
  // The second round shows that a finished move leaves nothing behind that blocks or spoils the
  // next search.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    const int entries = g_history->Count();
    // Tick 1: the Expert starts thinking; the board does not change yet.
    view->OnTimerTick();
    EXPECT_TRUE(view->ExpertIsThinking());
    EXPECT_EQ(g_board->pendingTarget, -1);
    EXPECT_EQ(g_history->Count(), entries);
    // The user interface thread is free meanwhile: its timers fire during the search.
    bool firedWhileThinking = false;
    // This can only fire if the event loop runs during the wait, and it records true only if the
    // search is still going at that moment. A search on the user interface thread would leave it
    // false.
    QTimer::singleShot(10, [&] { firedWhileThinking = view->ExpertIsThinking(); });
    // 3000 ms is a limit and not the expected time: qWaitFor keeps handling events and returns as
    // soon as the condition holds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view->ExpertIsThinking(); }, 3000));
    EXPECT_TRUE(firedWhileThinking);
    // Tick 2: the choice shows as the computer's does: its piece selected, its square kept.
    view->OnTimerTick();
    const int source = SelectedSquare(*g_board, CELL_OPPONENT_SELECTED);
    ASSERT_GE(source, 0);
    ASSERT_NE(g_board->pendingTarget, -1);
    EXPECT_EQ(g_board->cells[g_board->pendingTarget], CELL_AVAILABLE);
    EXPECT_EQ(g_history->Count(), entries + 1);
    // Tick 3: the move, and the turn is the player's.
    const int target = g_board->pendingTarget;
    view->OnTimerTick();
    EXPECT_EQ(g_board->cells[target], CELL_OPPONENT);
    EXPECT_EQ(g_board->pendingTarget, -1);
    EXPECT_EQ(g_board->sideToMove, SIDE_PLAYER);
    EXPECT_EQ(g_history->Count(), entries + 2);
    view->OnTimerTick();
    EXPECT_FALSE(view->ExpertIsThinking()) << "the player's turn: nothing to think about";
    g_board->sideToMove = SIDE_OPPONENT;  // the Expert moves again in the next round
  }
}

TEST_F(ViewTest, TheExpertsAnswerForAnEarlierPositionIsDropped) {
  g_settings->opponentMode = OPP_EXPERT;
  PlayPosition(kOpenGame, SIDE_OPPONENT);
  view->OnTimerTick();
  ASSERT_TRUE(view->ExpertIsThinking());
  // Another position is put on the board while the Expert thinks about the first.
  const Lines other{"P.......", "........", "........", "........",
                    "........", "........", "......O.", "......OO"};
  // PlayPosition copies into the same board object, so the view cannot notice the change by
  // comparing board pointers. It has to tell that the position itself is another one.
  PlayPosition(other, SIDE_OPPONENT);
  const int entries = g_history->Count();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !view->ExpertIsThinking(); }, 3000));
  // This tick finds the finished answer, sees that it belongs to another position and starts a new
  // search instead of selecting. The tick after the next wait is then the one that selects.
  view->OnTimerTick();
  EXPECT_EQ(PictureOf(*g_board), other) << "nothing is selected from the old answer";
  EXPECT_EQ(g_history->Count(), entries);
  EXPECT_TRUE(view->ExpertIsThinking()) << "it thinks about the new position instead";
  ASSERT_TRUE(QTest::qWaitFor([&] { return !view->ExpertIsThinking(); }, 3000));
  view->OnTimerTick();
  const int source = SelectedSquare(*g_board, CELL_OPPONENT_SELECTED);
  // The opponent's pieces stand on 6 * 8 + 6 = 54, on 62 and on 63. Which of them the search picks
  // is left open; the test only requires a piece of the new position.
  EXPECT_TRUE(source == 54 || source == 62 || source == 63) << source;
}

// The waiting side's last three pieces, converted by the step from 53 to 44.
const Lines kLastThree{"........", "........", "........", "........",
                       "...OO...", "...O....", ".....P..", "P......."};
// The same squares with the sides exchanged, so the step from 53 to 44 is now the opponent side's.
// Square 44 touches 35, 36 and 43, which hold all three pieces to be converted.
const Lines kLastThreeSwapped{"........", "........", "........", "........",
                              "...PP...", "...P....", ".....O..", "O......."};

TEST_F(ViewTest, AHintShowsTheExpertsMoveForAMomentAndChangesNothing) {
  const struct {
    const char* what;
    int mode;
    const Lines& start;
    int side;
    char selected;
  } cases[] = {
      {"against the computer", OPP_ADVANCED, kLastThree, SIDE_PLAYER, 'p'},
      {"against the Expert", OPP_EXPERT, kLastThree, SIDE_PLAYER, 'p'},
      {"the second person at this machine", OPP_LOCAL, kLastThreeSwapped, SIDE_OPPONENT, 'o'},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    g_settings->opponentMode = c.mode;
    PlayPosition(c.start, c.side);
    const int entries = g_history->Count();
    Lines hinted = c.start;
    hinted[6][5] = c.selected;
    hinted[5][4] = '*';
    for (int round = 0; round < 3; ++round) {
      SCOPED_TRACE(round);
      ASSERT_TRUE(view->HintAvailable());
      view->OnCommand(ID_GAME_HINT);
      ASSERT_TRUE(QTest::qWaitFor([&] { return view->HintIsShown(); }, 3000));
      EXPECT_EQ(PictureOf(*g_board), hinted);
      EXPECT_EQ(g_history->Count(), entries);
      EXPECT_EQ(g_board->sideToMove, c.side);
      const QString said = "Clone from row 7, column 6 to row 6, column 5: turns 3 pieces";
      EXPECT_EQ(frame->statusBarWidget->currentMessage(), said);
      EXPECT_EQ(view->HintText(), said);
      ASSERT_TRUE(QTest::qWaitFor([&] { return !view->HintIsShown(); }, 3000));
      EXPECT_EQ(PictureOf(*g_board), c.start);
      // The words outlast the mark, to be read to the end; the next action takes them away.
      EXPECT_EQ(frame->statusBarWidget->currentMessage(), said);
      if (round == 2) {
        view->EndHint();
        EXPECT_EQ(frame->statusBarWidget->currentMessage(), "");
      }
    }
  }
}

TEST_F(ViewTest, AClickDuringAHintActsOnTheBoardAsItWas) {
  g_settings->opponentMode = OPP_BEGINNER;
  PlayPosition(kLastThree, SIDE_PLAYER);
  view->OnCommand(ID_GAME_HINT);
  ASSERT_TRUE(QTest::qWaitFor([&] { return view->HintIsShown(); }, 3000));
  const int entries = g_history->Count();
  // Square 56 holds the player's other piece, which the hint does not mark. The click must first
  // take the hint off the board and then select 56. Squares 53 and 44 are checked because hint
  // marks left there would become part of the game.
  const RECT& square = g_board->cellRects[56];
  QTest::mouseClick(view, Qt::LeftButton, {},
                    QPoint((square.left + square.right) / 2, (square.top + square.bottom) / 2));
  EXPECT_FALSE(view->HintIsShown());
  EXPECT_EQ(g_board->cells[56], CELL_PLAYER_SELECTED);
  EXPECT_EQ(g_board->cells[53], CELL_PLAYER);
  EXPECT_EQ(g_board->cells[44], CELL_EMPTY);
  // The one new entry is for the selection made by the click; neither showing nor removing the
  // hint adds any.
  EXPECT_EQ(g_history->Count(), entries + 1);
}

TEST_F(ViewTest, NoHintInRemotePlayOnTheComputersTurnOrAfterTheGame) {
  const struct {
    const char* what;
    int mode;
    int side;
    bool over;
  } cases[] = {
      {"remote play", OPP_REMOTE, SIDE_PLAYER, false},
      {"the computer's turn", OPP_ADVANCED, SIDE_OPPONENT, false},
      {"the Expert's turn", OPP_EXPERT, SIDE_OPPONENT, false},
      {"a finished game", OPP_LOCAL, SIDE_PLAYER, true},
  };
  view->StopTimer();  // the computer's own ticks would change the board while the test waits
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    g_settings->opponentMode = c.mode;
    PlayPosition(kLastThree, c.side);
    // Set after PlayPosition, whose CopyFrom takes its state from the drawn board and could
    // overwrite the flag.
    g_board->gameOver = c.over;
    EXPECT_FALSE(view->HintAvailable());
    // Sent although HintAvailable says no, because the command handler must refuse by itself and
    // not rely on a disabled menu item.
    view->OnCommand(ID_GAME_HINT);
    // An absence cannot be waited for directly. Twice the default thinking time gives a search
    // that was started by mistake enough time to finish and show its hint.
    QTest::qWait(2 * EXPERT_DEFAULT_MS);
    EXPECT_FALSE(view->HintIsShown());
    EXPECT_EQ(PictureOf(*g_board), kLastThree);
  }
}

TEST_F(ViewTest, AClickReachesTheBoard) {
  PlayPosition(kMidGame, SIDE_PLAYER);
  frame->show();
  // The squares where the shown window laid them out.
  const auto centre = [](int square) {
    // Read at the time of each click, since showing the frame can resize the view and lay the
    // squares out differently from PlayPosition.
    const RECT& r = g_board->cellRects[square];
    return QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  };
  QTest::mouseClick(view, Qt::LeftButton, {}, centre(0));
  EXPECT_EQ(g_board->cells[0], CELL_PLAYER_SELECTED);
  // Squares 0 and 1 are neighbours, so this is a step that clones the selected piece, and the turn
  // passes to the opponent.
  QTest::mouseClick(view, Qt::LeftButton, {}, centre(1));
  EXPECT_EQ(g_board->cells[1], CELL_PLAYER);
  EXPECT_EQ(g_board->sideToMove, SIDE_OPPONENT);
}

TEST_F(ViewTest, ResizingKeepsTheGameAndLaysItOutAnew) {
  PlayPosition(kMidGame, SIDE_PLAYER);
  const std::vector<std::string> before = PictureOf(*g_board);
  // The event goes straight to the handler without resizing the widget, so the layout has to
  // follow the size that the event carries.
  QResizeEvent resize(QSize(805, 600), view->size());
  QApplication::sendEvent(view, &resize);
  EXPECT_EQ(PictureOf(*g_board), before);
  // 805 / 8 gives squares 100 wide with 5 pixels over, half of which, rounded down, is a left
  // margin of 2. 600 / 8 gives a height of 75 with nothing over, so square 0 is 2 to 102 by 0 to
  // 75.
  EXPECT_EQ(g_board->cellRects[0], (RECT{2, 0, 102, 75}));
  EXPECT_EQ(g_renderer->WorkImage().width(), 805);
}

TEST_F(ViewTest, AResizeToTheSameClientSizeRebuildsNothing) {
  const CBoardRenderer* renderer = g_renderer;
  const RECT first = g_board->cellRects[0];
  // The old size in the event is deliberately wrong. The view must compare the new size with the
  // one it already has; trusting the event's old size would make it rebuild.
  QResizeEvent same(view->size(), QSize(10, 10));
  QApplication::sendEvent(view, &same);
  EXPECT_EQ(g_renderer, renderer);
  EXPECT_EQ(g_board->cellRects[0], first);
  QResizeEvent other(QSize(401, 400), view->size());
  QApplication::sendEvent(view, &other);
  EXPECT_NE(g_renderer, renderer);
}

// A 32 x 32 match opened in a view laid out for 8 x 8: the wider margins of the small squares
// must show none of the old board.
TEST_F(ViewTest, AMatchOfAnotherSizeLeavesNoTraceOfTheOldBoard) {
  const std::string path = (dir / "big.Mat").string();
  g_document->SetBoard(std::make_unique<CBoard>(32));
  AppendPosition(MSG_MOVE, g_board, "");  // a match file holds the position shown
  ASSERT_TRUE(SaveMatch(path.c_str()));
  // All 64 squares hold a piece on an 8 x 8 board, giving an old picture that reaches into the
  // area which later becomes margin.
  g_document->SetBoard(BoardFromPicture(std::vector<std::string>(8, std::string(8, 'P'))));
  view->grab();  // lays the view out as the frame does
  g_board->LayoutCells(g_clientSize.cx, g_clientSize.cy);
  RepaintWholeView();
  const QImage before = view->grab().toImage();
  const QRgb grey = qRgb(0x80, 0x80, 0x80);

  ASSERT_TRUE(OpenMatch(path.c_str()));
  ASSERT_EQ(g_board->size, 32);
  // In a client area of 400 by 400, squares of 50 would fill it all, while 32 squares of 12 take
  // 384 and leave 8 pixels on each side. The corners of the first and last square mark out where
  // that margin begins.
  const RECT first = g_board->cellRects[0];
  const RECT last = g_board->cellRects[32 * 32 - 1];
  // Checks the test itself: if this pixel had been grey before the match was opened, finding grey
  // there afterwards would prove nothing.
  ASSERT_NE(before.pixel(first.left - 1, first.top), grey) << "the old board lay there";
  const QImage after = view->grab().toImage();
  ASSERT_EQ(after.size(), QSize(g_clientSize.cx, g_clientSize.cy));
  for (int y = 0; y < after.height(); ++y) {
    for (int x = 0; x < after.width(); ++x) {
      if (x < first.left || x >= last.right || y < first.top || y >= last.bottom) {
        ASSERT_EQ(after.pixel(x, y), grey) << x << "," << y;
      }
    }
  }
}

// The tool bar's pictures: the strip's buttons shown at twice their size, and on screens of
// twice the density the strip drawn for them, pixel for pixel.
TEST_F(ViewTest, ToolBarButtonsTakeTheStripOfTheScreensDensity) {
  const QImage strip = LoadBitmapResource(128);
  const QImage strip2x = LoadBitmapResource2x(128);
  ASSERT_FALSE(strip.isNull());
  // 768 / 64 makes twelve buttons of 64 by 60 pixels, exactly what a 32 by 30 button needs at
  // twice the density.
  ASSERT_EQ(strip2x.size(), QSize(768, 60));
  const QIcon icon = frame->Command(ID_MOVE_FORWARD)->icon();  // button 6
  const QImage normal = icon.pixmap(QSize(32, 30), 1.0).toImage();
  const QImage dense = icon.pixmap(QSize(32, 30), 2.0).toImage();
  ASSERT_EQ(normal.size(), QSize(32, 30));
  ASSERT_EQ(dense.size(), QSize(64, 60));
  // The colour of the strip's top left pixel stands for transparency. Pixels of this colour must
  // come out as 0, fully transparent, and the other ones unchanged.
  const QRgb key = strip.pixel(0, 0);
  for (int y = 0; y < 60; ++y) {
    for (int x = 0; x < 64; ++x) {
      const QRgb art = strip2x.pixel(6 * 64 + x, y);
      ASSERT_EQ(dense.pixel(x, y), art == key ? 0u : art) << x << "," << y;
      if (x < 32 && y < 30) {
        // A strip button is 16 by 15 pixels and is shown doubled, so halving the coordinates finds
        // the source. Pixel 31, 29 of the icon comes from column 6 * 16 + 15 = 111, row 14. Any
        // smoothing in the scaling would fail this exact comparison.
        const QRgb small = strip.pixel(6 * 16 + x / 2, y / 2);
        ASSERT_EQ(normal.pixel(x, y), small == key ? 0u : small) << x << "," << y;
      }
    }
  }
}

TEST_F(ViewTest, ReseedingsWithTheSameClockGiveDifferentBoards) {
  const std::vector<std::string> first = PictureOf(*g_board);
  view->OnCommand(ID_GAME_NEW);
  EXPECT_NE(PictureOf(*g_board), first) << "the seed counter moved the sequence on";
}

TEST_F(ViewTest, StatusPanesShowNamesCountsAndTheSideToMove) {
  CopyTextField(g_settings->playerName, "Ann");
  PlayPosition({"PPPPPPPP", "PPPP....", "........", "........", "........", "........", "OOO.....",
                "OOOOOO.."},
               SIDE_PLAYER);
  frame->RefreshStatusPanes();
  // The text is two spaces, the name, two spaces and the piece count: 8 + 4 = 12 for the player
  // and 3 + 6 = 9 for the opponent, whose name was left at its default.
  EXPECT_EQ(frame->playerName->text(), "  Ann  12");
  EXPECT_EQ(frame->opponentName->text(), "  Opponent  9");

  frame->show();
  // A fixed height gives the turn panes room for a picture, and handling the events lets the
  // layout take effect before the panes are grabbed.
  frame->statusBarWidget->setFixedHeight(20);
  QApplication::processEvents();
  const QImage turn = frame->playerTurn->grab().toImage();
  const QImage idle = frame->opponentTurn->grab().toImage();
  const QColor violet(64, 0, 128);
  // One pixel of exactly this colour is enough, so blended edges do not matter.
  auto hasColour = [](const QImage& image, const QColor& colour) {
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x) {
        if (image.pixelColor(x, y) == colour) {
          return true;
        }
      }
    }
    return false;
  };
  EXPECT_TRUE(hasColour(turn, violet)) << "the player's piece shows while the player moves";
  EXPECT_FALSE(hasColour(idle, QColor(128, 0, 0))) << "the waiting side's pane is empty";
  g_board->gameOver = true;
  // Grabbing paints the pane again from the current state, so the changed flag shows without a
  // refresh. Once the game is over the player's piece must be gone from the pane.
  EXPECT_FALSE(hasColour(frame->playerTurn->grab().toImage(), violet));
}

}  // namespace

namespace {

// The switches that suppress the splash work with one dash, two dashes or a slash, and in any mix
// of capitals. An argument that starts with a slash but matches no switch is a path and does not
// count as unknown.
TEST(CommandLineTest, FlagsAsUsersTypeThem) {
  struct Case {
    std::vector<std::string> arguments;
    bool splash;
    bool help;
    bool version;
    size_t unknown;
  };
  const Case cases[] = {
      {{}, true, false, false, 0},
      {{"-Embedding"}, false, false, false, 0},
      {{"/AUTOMATION"}, false, false, false, 0},
      {{"--embedding"}, false, false, false, 0},
      {{"--help"}, true, true, false, 0},
      {{"-h"}, true, true, false, 0},
      {{"--version"}, true, false, true, 0},
      {{"--frobnicate"}, true, false, false, 1},
      {{"/home/someone/game.Mat"}, true, false, false, 0},
  };
  for (const Case& c : cases) {
    const CCommandLine line = CCommandLine::Parse(c.arguments);
    const std::string what = c.arguments.empty() ? "(none)" : c.arguments[0];
    EXPECT_EQ(line.showSplash, c.splash) << what;
    EXPECT_EQ(line.showHelp, c.help) << what;
    EXPECT_EQ(line.showVersion, c.version) << what;
    EXPECT_EQ(line.unknown.size(), c.unknown) << what;
  }
  EXPECT_NE(CommandLineUsage("vantorel").find("--version"), std::string::npos);
}

TEST(CommandLineTest, QtOptionsFilesAndHostileLines) {
  using Args = std::vector<std::string>;
  struct Case {
    Args arguments;
    Args files;
    size_t unknown;
    size_t missingValue;
  };
  const Case cases[] = {
      // Qt's options, with their values, are not files; a file after them is.
      {{"-platform", "xcb", "a.Mat"}, {"a.Mat"}, 0, 0},
      {{"-style", "Fusion"}, {}, 0, 0},
      {{"-style=Fusion", "--style", "Windows"}, {}, 0, 0},
      {{"-geometry", "600x500+10+10", "-qwindowgeometry", "600x500"}, {}, 0, 0},
      {{"-reverse", "b.Brd"}, {"b.Brd"}, 0, 0},
      {{"-display", ":7", "-name", "vantorel-test", "-session", "1234abcd"}, {}, 0, 0},
      {{"-style", "-reverse"}, {}, 0, 0},  // Qt takes the next argument as the value
      {{"-platform"}, {}, 0, 1},
      {{"a.Mat", "-session"}, {"a.Mat"}, 0, 1},
      {{"-Platform", "xcb"}, {"xcb"}, 1, 0},  // Qt's options are case-sensitive
      // Absolute and relative paths, and what only looks like an option.
      {{"/home/me/game.Mat"}, {"/home/me/game.Mat"}, 0, 0},
      {{"/game.Mat"}, {"/game.Mat"}, 0, 0},
      {{"/"}, {"/"}, 0, 0},
      {{"//"}, {"//"}, 0, 0},
      {{"designs/blue.Brd"}, {"designs/blue.Brd"}, 0, 0},
      {{"-"}, {}, 1, 0},
      {{"-/"}, {}, 1, 0},
      {{"---"}, {}, 1, 0},
      {{"--"}, {}, 0, 0},
      {{"--", "-x.Mat", "--", "--help"}, {"-x.Mat", "--", "--help"}, 0, 0},
      {{""}, {}, 0, 0},
      {{"-x\ny", "-\x01"}, {}, 2, 0},
  };
  for (const Case& c : cases) {
    const CCommandLine line = CCommandLine::Parse(c.arguments);
    std::string what;
    // Joins the arguments for failure messages, for example "[-platform][xcb][a.Mat]". The
    // brackets keep empty arguments and ones with spaces visible.
    for (const std::string& a : c.arguments) {
      what += "[" + a + "]";
    }
    EXPECT_EQ(line.files, c.files) << what;
    EXPECT_EQ(line.unknown.size(), c.unknown) << what;
    EXPECT_EQ(line.missingValue.size(), c.missingValue) << what;
    EXPECT_FALSE(line.showHelp) << what;
    // Refused and RefusalLine must agree: there is a text exactly when the line is refused. The
    // text stays on one line even for an argument that itself contains a line break, such as
    // "-x\ny".
    const std::string refusal = line.RefusalLine("vantorel");
    EXPECT_EQ(line.Refused(), !refusal.empty()) << what;
    EXPECT_EQ(refusal.find('\n'), std::string::npos) << what << ": one line";
  }
  // The text of a refusal keeps to a line even for a very long argument.
  const CCommandLine longLine = CCommandLine::Parse({"-" + std::string(100000, 'a')});
  // The argument is 100001 characters long, so the line can only stay under 200 if the argument is
  // shortened.
  EXPECT_LT(longLine.RefusalLine("vantorel").size(), 200u);
  EXPECT_EQ(CCommandLine::Parse({"--", "--help"}).showHelp, false);
  const std::string usage = CommandLineUsage("vantorel");
  EXPECT_NE(usage.find(".Mat"), std::string::npos);
  EXPECT_NE(usage.find(".Brd"), std::string::npos);
}

// Qt reads a style sheet whole from whatever is named: only a plain readable file of at most a
// megabyte is let through, and the refusal names the first that is not.
TEST(CommandLineTest, AStyleSheetMustBeAPlainFileOfAtMostAMegabyte) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("vantorel-sheets-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "good.qss") << "QWidget { color: black; }";
  // The two sizes sit on either side of the limit: exactly MAX_STYLE_SHEET bytes is accepted and
  // one byte more is refused.
  std::ofstream(dir / "full.qss") << std::string(MAX_STYLE_SHEET, ' ');
  std::ofstream(dir / "big.qss") << std::string(MAX_STYLE_SHEET + 1, ' ');
  // Opening a pipe for reading blocks until something opens it for writing. The check therefore
  // has to go by the file's type, or this test would hang.
  ASSERT_EQ(::mkfifo((dir / "pipe.qss").c_str(), 0600), 0);
  std::filesystem::create_symlink(dir / "good.qss", dir / "link.qss");
  // Links are judged by what they lead to: link.qss ends at a plain file and is accepted, while
  // this one ends at a device whose data never runs out and is refused.
  std::filesystem::create_symlink("/dev/zero", dir / "zero.qss");
  const std::string d = dir.string() + "/";
  struct Case {
    std::vector<std::string> arguments;
    const char* refused;  // the file named and why, empty when the line is let through
  };
  const Case cases[] = {
      {{"-stylesheet", d + "good.qss"}, ""},
      {{"-stylesheet=" + d + "full.qss"}, ""},
      {{"--stylesheet", d + "link.qss"}, ""},
      {{"-stylesheet", d + "big.qss"}, "big.qss\": larger than 1 MB"},
      {{"-stylesheet", d + "pipe.qss"}, "pipe.qss\": not a plain file"},
      {{"-stylesheet=" + d + "zero.qss"}, "zero.qss\": not a plain file"},
      {{"-stylesheet", "/dev/urandom"}, "/dev/urandom\": not a plain file"},
      {{"-stylesheet", "/dev/zero"}, "/dev/zero\": not a plain file"},
      {{"-stylesheet", dir.string()}, "\": is a folder"},
      {{"-stylesheet", d + "none.qss"}, "none.qss\": no such file or folder"},
      {{"-stylesheet", ""}, "\"\": no file named"},
      {{"-stylesheet", d + "good.qss", "-stylesheet", d + "pipe.qss"},
       "pipe.qss\": not a plain file"},
      {{"-style", "/dev/zero"}, ""},  // a style's name, not a file
  };
  for (const Case& c : cases) {
    const std::string what = c.arguments.back();
    const std::string refusal = CCommandLine::Parse(c.arguments).StyleSheetRefusal("vantorel");
    // An empty expectation means that the command line is let through, and then StyleSheetRefusal
    // must return nothing at all.
    if (*c.refused == '\0') {
      EXPECT_EQ(refusal, "") << what;
      continue;
    }
    EXPECT_EQ(refusal.rfind("vantorel: cannot use the style sheet \"", 0), 0u) << refusal;
    // Only the end is compared, because the text before it holds the temporary folder's path. In
    // the case with two sheets the first is fine, so naming pipe.qss shows that the later one is
    // checked too.
    EXPECT_TRUE(refusal.ends_with(c.refused)) << refusal;
    EXPECT_EQ(refusal.find('\n'), std::string::npos) << refusal;
  }
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
}

// The settings folder by the XDG rules: a relative or empty value is ignored, and with no
// absolute home there is none.
TEST(ConfigFolderTest, FollowsTheXdgRules) {
  // A null pointer stands for a variable that is not set, which must give the same result as an
  // empty one. A slash at the end of the home folder is not doubled: "/home/player/" gives
  // "/home/player/.config" and "/" gives "/.config".
  struct Case {
    const char* xdgConfigHome;
    const char* home;
    const char* base;
  };
  const Case cases[] = {
      {"/x/config", "/home/player", "/x/config"},
      {nullptr, "/home/player", "/home/player/.config"},
      {"", "/home/player/", "/home/player/.config"},
      {"config", "/home/player", "/home/player/.config"},
      {"./c", "/", "/.config"},
      {"/x", nullptr, "/x"},
      {nullptr, nullptr, ""},
      {nullptr, "", ""},
      {"", "", ""},
      {"config", "home/player", ""},
  };
  for (const Case& c : cases) {
    // Null pointers are replaced by a word before printing, because streaming a null character
    // pointer is undefined behaviour.
    EXPECT_EQ(ConfigBaseFolder(c.xdgConfigHome, c.home), c.base)
        << (c.xdgConfigHome ? c.xdgConfigHome : "(unset)") << ", " << (c.home ? c.home : "(unset)");
  }
}

// The state folder (the window's place) by the same rules: never relative to the working folder.
TEST(ConfigFolderTest, TheStateFolderFollowsTheXdgRules) {
  // Differs from the settings folder only in the fallback below the home folder, ".local/state".
  // When neither value is absolute the result is empty, and the caller has to do without a folder.
  struct Case {
    const char* xdgStateHome;
    const char* home;
    const char* base;
  };
  const Case cases[] = {
      {"/x/state", "/home/player", "/x/state"},
      {nullptr, "/home/player", "/home/player/.local/state"},
      {"state", "/home/player/", "/home/player/.local/state"},
      {nullptr, nullptr, ""},
      {"", "", ""},
      {"state", "home/player", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(StateBaseFolder(c.xdgStateHome, c.home), c.base)
        << (c.xdgStateHome ? c.xdgStateHome : "(unset)") << ", " << (c.home ? c.home : "(unset)");
  }
}

// A HOME that names no folder is no home: neither folder is made, nor the home itself; an XDG
// folder that is missing is made.
TEST(ConfigFolderTest, AHomeThatDoesNotExistIsNoHomeAndIsNotMade) {
  const std::filesystem::path top =
      std::filesystem::temp_directory_path() / ("vantorel-home-" + std::to_string(::getpid()));
  const std::filesystem::path missing = top / "gone";
  std::filesystem::create_directories(top);
  const QByteArray home = qgetenv("HOME");
  const QByteArray config = qgetenv("XDG_CONFIG_HOME");
  const QByteArray state = qgetenv("XDG_STATE_HOME");
  qputenv("HOME", missing.c_str());
  qunsetenv("XDG_CONFIG_HOME");
  qunsetenv("XDG_STATE_HOME");
  EXPECT_EQ(ConfigFolder(), "");
  EXPECT_EQ(StateFilePath("window-geometry"), "");
  EXPECT_FALSE(std::filesystem::exists(missing));
  // A home that is a file is none either.
  std::ofstream(missing) << "not a folder";
  EXPECT_EQ(ConfigFolder(), "");
  std::filesystem::remove(missing);
  qputenv("XDG_CONFIG_HOME", (top / "config").c_str());
  EXPECT_EQ(ConfigFolder(), (top / "config" / "vantorel").string());
  EXPECT_TRUE(std::filesystem::is_directory(top / "config" / "vantorel"));
  EXPECT_FALSE(std::filesystem::exists(missing));
  qputenv("HOME", home);
  qputenv("XDG_CONFIG_HOME", config);
  qputenv("XDG_STATE_HOME", state);
  std::filesystem::remove_all(top);
}

// What Qt says when it cannot start, made one line that names the display where there is one.
TEST(CommandLineTest, AFailedDisplayIsToldInOneLine) {
  // Qt's general closing message has several lines and does not name the cause. It is the last
  // choice: a more specific message in the same list wins, and this one is cut to its useful part
  // when it stands alone.
  const std::string fatal =
      "This application failed to start because no Qt platform plugin could be initialized. "
      "Reinstalling the application may fix this problem.\n\nAvailable platform plugins are: "
      "minimal, offscreen, xcb.";
  const std::string xcbFound =
      "Could not load the Qt platform plugin \"xcb\" in \"\" even though "
      "it was found.";
  // The option is the display named on the command line and the variable is the environment's,
  // null when unset. The option wins: with ":7" and ":0" the line names :7. The display is left
  // out of the line when the messages do not blame it, as with the missing "bogus" plugin.
  struct Case {
    std::string option;
    const char* variable;
    std::vector<std::string> messages;
    std::string line;
  };
  const Case cases[] = {
      {"",
       nullptr,
       {"could not connect to display ", xcbFound, fatal},
       "vantorel: cannot open the display: no display is named (DISPLAY is not set)"},
      {"",
       ":999",
       {"could not connect to display :999", xcbFound, fatal},
       "vantorel: cannot open the display :999: could not connect to display :999"},
      {":7",
       ":0",
       {"could not connect to display :7", xcbFound, fatal},
       "vantorel: cannot open the display :7: could not connect to display :7"},
      {"",
       ":0",
       {"Could not find the Qt platform plugin \"bogus\" in \"\"", fatal},
       "vantorel: cannot open the display: could not find the Qt platform plugin \"bogus\""},
      {"",
       ":0",
       {fatal},
       "vantorel: cannot open the display: no Qt platform plugin could be initialized"},
      {"", ":0", {}, "vantorel: cannot open the display: the window system did not start"},
      {":9\n\x1b[2J",
       nullptr,
       {"could not connect to display :9\n\x1b[2J", fatal},
       "vantorel: cannot open the display :9\\x0A\\x1B[2J: could not connect to display "
       ":9\\x0A\\x1B[2J"},
  };
  for (const Case& c : cases) {
    // Control characters in a display name are written out, so a line feed becomes \x0A and an
    // escape \x1B. The result stays on one line and cannot steer the terminal.
    EXPECT_EQ(DisplayFailureLine("vantorel", c.option, c.variable, c.messages), c.line);
  }
}

}  // namespace

namespace {

TEST_F(ViewTest, SoundAndMusicSwitchesSurviveARestart) {
  EXPECT_TRUE(frame->Command(ID_OPTIONS_MUSIC)->isChecked());
  view->OnCommand(ID_OPTIONS_SOUND);
  view->OnCommand(ID_OPTIONS_MUSIC);
  EXPECT_EQ(g_settings->soundOn, 0);
  EXPECT_EQ(g_settings->musicOn, 0);
  EXPECT_FALSE(frame->Command(ID_OPTIONS_SOUND)->isChecked());
  EXPECT_FALSE(frame->Command(ID_OPTIONS_MUSIC)->isChecked());
  // From here on the settings object and the frame are new ones read from the file, so the checks
  // below look at what was stored and not at what was left in memory.
  ReopenWindow();
  EXPECT_EQ(g_settings->soundOn, 0);
  EXPECT_EQ(g_settings->musicOn, 0);
  EXPECT_FALSE(frame->Command(ID_OPTIONS_SOUND)->isChecked());
  EXPECT_FALSE(frame->Command(ID_OPTIONS_MUSIC)->isChecked());

  view->OnCommand(ID_OPTIONS_SOUND);
  EXPECT_EQ(g_settings->soundOn, 1);
  EXPECT_TRUE(frame->Command(ID_OPTIONS_SOUND)->isChecked());
}

// The music player (which opens the seven tracks on the audio thread) is made once the first
// board is painted, or for a Music command that comes before it; it is not made again once the
// window has closed and released it.
TEST_F(ViewTest, TheMusicPlayerIsMadeAfterTheFirstBoardOrForTheMusicCommand) {
  EXPECT_EQ(g_music, nullptr) << "made before the window showed";
  frame->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
  EXPECT_TRUE(QTest::qWaitFor([] { return g_music != nullptr; }, 5000));

  g_settings->musicOn = 0;
  // This window is not shown, so its board is not painted and nothing but the command below can
  // make the player.
  ReopenWindow();
  EXPECT_EQ(g_music, nullptr);
  view->OnCommand(ID_OPTIONS_MUSIC);
  ASSERT_NE(g_music, nullptr);
  EXPECT_EQ(g_settings->musicOn, 1);
  // A track of -1 means that none has been started.
  const int first = g_music->track;
  EXPECT_NE(first, -1) << "the command did not start a track";
  view->OnCommand(ID_OPTIONS_MUSIC);
  EXPECT_EQ(g_settings->musicOn, 0);
  view->OnCommand(ID_OPTIONS_MUSIC);
  EXPECT_EQ(g_settings->musicOn, 1);
  // The tracks are numbered 0 to 6 and wrap round, so track 6 is followed by (6 + 1) % 7 = 0.
  EXPECT_EQ(g_music->track, (first + 1) % 7) << "the second start goes on with the next track";

  frame->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
  frame->close();
  // Gives work that was queued by the first paint time to run after the close. The player must
  // stay released even then.
  QTest::qWait(50);
  EXPECT_EQ(g_music, nullptr) << "made again after the window released it";
}

// The window system decodes and takes the pictures of the window's icon when it is set: the
// window has none before its first board is painted and has the program's icon right after,
// each time a window opens; a window whose board is not painted takes it a moment after it
// shows.
TEST_F(ViewTest, TheWindowTakesItsIconAfterTheFirstBoard) {
  struct FirstPaint : QObject {
    CMainFrame* frame = nullptr;
    std::optional<bool> iconThen;  // whether the frame had an icon at the view's first paint
    // The filter sees the paint event before the view does, so it records the icon's state just
    // before the first board appears. Returning false passes the event on, without which the board
    // would never be painted.
    bool eventFilter(QObject*, QEvent* event) override {
      if (event->type() == QEvent::Paint && !iconThen) {
        iconThen = !frame->windowIcon().isNull();
      }
      return false;
    }
  };
  // Looks for the 256 by 256 picture, so that another icon which happens to be set does not count
  // as the program's own.
  auto programIcon = [this] {
    return frame->windowIcon().availableSizes().contains(QSize(256, 256));
  };
  for (int time = 1; time <= 3; ++time) {
    SCOPED_TRACE(time);
    // The first pass uses the window that the fixture opened and the later passes a reopened one,
    // as the icon must arrive late each time and not just once per process.
    if (time > 1) {
      ReopenWindow();
    }
    EXPECT_TRUE(frame->windowIcon().isNull()) << "set before the window showed";
    FirstPaint probe;
    probe.frame = frame.get();
    view->installEventFilter(&probe);
    frame->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return probe.iconThen.has_value(); }, 5000));
    EXPECT_FALSE(*probe.iconThen) << "the icon came before the first board";
    EXPECT_TRUE(QTest::qWaitFor(programIcon, 500));
    view->removeEventFilter(&probe);
  }

  ReopenWindow();
  // A hidden view gets no paint event, so the icon has to arrive by the other route. The limit is
  // therefore 5000 ms here, against the 500 ms allowed after a painted board.
  view->hide();
  frame->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
  EXPECT_TRUE(QTest::qWaitFor(programIcon, 5000)) << "no icon without a painted board";
}

// The sound libraries load and the output opens when the player comes to the board (the pointer
// enters it, a key or a button is pressed), not when the board is first painted: with music
// off a game nobody has come to holds none of them. With sound off nothing opens.
TEST_F(ViewTest, TheSoundOutputOpensWhenThePlayerComesToTheBoard) {
  struct Case {
    const char* what;
    int soundOn;
    // Takes the view as a parameter because ReopenWindow makes a new one for each case. The
    // lambdas capture nothing, which is what lets them convert to a plain function pointer.
    void (*come)(CVantorelView* view);
  };
  const Case cases[] = {
      {"the pointer enters the board", 1,
       [](CVantorelView* view) {
         QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
         QApplication::sendEvent(view, &enter);
       }},
      {"a key is pressed", 1, [](CVantorelView* view) { QTest::keyClick(view, Qt::Key_Right); }},
      {"a button is pressed", 1,
       [](CVantorelView* view) { QTest::mouseClick(view, Qt::RightButton, {}, QPoint(5, 5)); }},
      {"sound is off", 0,
       [](CVantorelView* view) {
         QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
         QApplication::sendEvent(view, &enter);
         QTest::keyClick(view, Qt::Key_Right);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Closed, whatever this run played before.
    SetAudioIdleDelay(std::chrono::milliseconds(10));
    // The output may still be open from an earlier case. A short idle delay makes it close soon,
    // and the longer one set afterwards keeps it from closing again before the last check of this
    // case.
    ASSERT_TRUE(QTest::qWaitFor([] { return !AudioOutputIsOpen(); }, 5000));
    SetAudioIdleDelay(std::chrono::milliseconds(3000));
    // A window of its own with music off, from the settings file.
    g_settings->soundOn = c.soundOn;
    g_settings->musicOn = 0;
    ReopenWindow();
    frame->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
    QApplication::processEvents();
    RunAudioJob([] {});  // whatever was handed to the audio thread is done
    EXPECT_FALSE(AudioOutputIsOpen()) << "opened for the first paint";
    c.come(view);
    // Opening happens on the audio thread. An empty job queued behind it returns only when the
    // earlier ones are done, so the check below does not race with the opening.
    RunAudioJob([] {});
    EXPECT_EQ(AudioOutputIsOpen(), c.soundOn == 1);
  }
}

}  // namespace

namespace {

// What a file chooser showed when the test answered it.
struct ChooserAnswer {
  QString title;
  QStringList filters;
  QString suffix;
  bool confirmsOverwrite = true;
};

TEST(FileChooserTest, KeepsItsTitleFilterAndExtension) {
  const CFileChooser chooser{"Save Current Match", "*.Mat", "Mat", "Match files"};
  const QString folder = QDir::tempPath();
  ChooserAnswer seen;
  // The chooser runs its own event loop and does not return until it is answered, so the answer
  // has to be queued before the call. The timer fires inside that loop, when the chooser is the
  // active modal widget.
  QTimer::singleShot(0, [&seen, folder] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    seen.title = dialog->windowTitle();
    seen.filters = dialog->nameFilters();
    seen.suffix = dialog->defaultSuffix();
    seen.confirmsOverwrite = !dialog->testOption(QFileDialog::DontConfirmOverwrite);
    dialog->selectFile(folder + "/game");
    // QFileDialog declares accept as protected, while it is public in QDialog. Calling through the
    // base class still reaches the file dialog's version, because the function is virtual.
    static_cast<QDialog*>(dialog)->accept();
  });
  const std::optional<std::string> path = AskSaveFileName(nullptr, chooser);
  EXPECT_EQ(seen.title, "Save Current Match");
  EXPECT_EQ(seen.filters, QStringList{"Match files (*.Mat)"});
  EXPECT_EQ(seen.suffix, "Mat");
  EXPECT_TRUE(seen.confirmsOverwrite);
  ASSERT_TRUE(path.has_value());
  EXPECT_EQ(*path, (folder + "/game.Mat").toStdString()) << "the default extension is added";

  // A path longer than the records keep counts as no choice, and the user is told why; Cancel
  // counts as no choice without a word.
  const QString deep = folder + "/" + QString(140, 'x') + ".Mat";
  QTimer::singleShot(0, [deep] {
    if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
      dialog->selectFile(deep);
      static_cast<QDialog*>(dialog)->accept();
    }
  });
  std::vector<std::string> prompts;
  SetPromptHook([&prompts](const QString& prompt) { prompts.push_back(prompt.toStdString()); });
  EXPECT_FALSE(AskSaveFileName(nullptr, chooser).has_value());
  EXPECT_EQ(prompts.size(), 1u) << "a path that is too long is not passed over without a word";
  const std::string told = prompts.empty() ? "" : prompts[0];
  // The length told to the user is counted in bytes of the encoded path, not in characters.
  EXPECT_NE(told.find(std::to_string(deep.toStdString().size()) + " bytes long"), std::string::npos)
      << told;
  QTimer::singleShot(0, [] {
    if (auto* dialog = QApplication::activeModalWidget()) {
      qobject_cast<QDialog*>(dialog)->reject();
    }
  });
  EXPECT_FALSE(AskOpenFileName(nullptr, CFileChooser{"Open Match", "*.Mat", "Mat"}).has_value());
  EXPECT_EQ(prompts.size(), 1u) << "Cancel says nothing";
  // The hook holds a reference to the local list of prompts, so it must be gone before this
  // function returns.
  SetPromptHook({});
}

}  // namespace

namespace {

// Answers the Board Designer when it opens: moves the size slider to `size`, then presses
// "Done" or leaves with Escape.
void AnswerDesigner(int size, bool done) {
  // Call this just before the command that opens the dialog, which blocks until it is answered.
  // The arguments are captured by value because this function has returned by the time the timer
  // fires.
  QTimer::singleShot(0, [size, done] {
    auto* dialog = qobject_cast<CBoardDesignerDlg*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    // The slider counts in positions and not in board sizes, so the size is converted first.
    dialog->SizeSlider()->setValue(CBoardDesignerDlg::SliderPositionOfSize(size));
    if (!done) {
      static_cast<QDialog*>(dialog)->reject();
      return;
    }
    auto* push = dialog->ItemAs<QAbstractButton>(IDOK);
    ASSERT_NE(push, nullptr);
    push->click();
  });
}

TEST_F(ViewTest, TheDesignerKeepsTheGameUnlessTheSizeChanges) {
  PlayPosition(kMidGame, SIDE_PLAYER);
  const GamePicture game = PictureOfGame(*g_board);
  AnswerDesigner(8, true);
  view->OnCommand(ID_OPTIONS_DESIGNER);
  EXPECT_EQ(PictureOfGame(*g_board), game) << "same size: the game goes on";
  EXPECT_EQ(g_history->Count(), 2);

  // The slider is moved to 12 before the dialog is cancelled, so the unchanged size shows that
  // moving the slider alone commits nothing.
  AnswerDesigner(12, false);
  view->OnCommand(ID_OPTIONS_DESIGNER);
  EXPECT_EQ(PictureOfGame(*g_board), game) << "Cancel changes no size";
  EXPECT_EQ(g_settings->boardSize, 8);

  shell.connected = true;
  AnswerDesigner(12, true);
  view->OnCommand(ID_OPTIONS_DESIGNER);
  EXPECT_EQ(g_settings->boardSize, 12);
  EXPECT_EQ(g_board->size, 12);
  EXPECT_EQ(g_history->Count(), 1) << "a fresh board of the new size";
  EXPECT_TRUE(shell.Lines("scorecard").empty()) << "the dropped game is not scored";
  // Only message 7 for the new game goes out. A game-over message 8 before it would mean that the
  // dropped game had been treated as a forfeit.
  EXPECT_EQ(shell.Lines("send"), Lines{"send 7"});
}

}  // namespace

namespace {

void WriteBytes(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// The match and design files that the menu commands and the command line open by path: what
// they take, and why they refuse the others, leaving the game as it was.
TEST_F(ViewTest, OpeningFilesByPathSaysWhyNot) {
  CBoard twelve(12);
  const CPosition saved(MSG_MOVE, &twelve, "");
  ASSERT_TRUE(WriteMatchFile((dir / "good.Mat").c_str(), saved));
  CPosition damaged = saved;
  damaged.size = 9;  // no board has an odd size
  ASSERT_TRUE(WriteMatchFile((dir / "damaged.Mat").c_str(), damaged));
  // One byte short of a whole image, the closest wrong length, so a check that accepts files of
  // roughly the right size would fail here.
  WriteBytes(dir / "short.Mat", std::string(CPosition::IMAGE_SIZE - 1, '\0'));
  std::filesystem::create_directories(dir / "folder.Mat");
  ASSERT_EQ(::mkfifo((dir / "pipe.Mat").c_str(), 0600), 0);

  struct Case {
    const char* name;
    const char* reason;  // empty: opened
  };
  const Case cases[] = {
      {"missing.Mat", "no such file or folder"}, {"folder.Mat", "is a folder"},
      {"pipe.Mat", "not a plain file"},          {"short.Mat", "not a match file"},
      {"damaged.Mat", "not a match file"},       {"good.Mat", ""},
  };
  // The good file is last in the table. The game therefore stays the same through all the
  // refusals, and the checks after the loop see the one match that was opened.
  for (const Case& c : cases) {
    const GamePicture before = PictureOfGame(*g_board);
    const int size = g_board->size;
    const CFileResult result = view->OpenMatchFile((dir / c.name).string());
    EXPECT_EQ(result.ok(), *c.reason == '\0') << c.name;
    EXPECT_EQ(result.Reason(), c.reason) << c.name;
    if (!result.ok()) {
      EXPECT_EQ(PictureOfGame(*g_board), before) << c.name << ": nothing changes";
      EXPECT_EQ(g_board->size, size) << c.name;
    }
  }
  EXPECT_EQ(g_board->size, 12) << "the good match is on the board";
  EXPECT_EQ(g_settings->boardSize, 12);
  EXPECT_EQ(g_history->Count(), 1);
  EXPECT_EQ(OpenFailureLine("/a/b.Mat", "not a plain file"),
            "\"/a/b.Mat\" could not be opened: not a plain file.");
}

// The command line and the desktop open a match by path, with no command around it to refresh
// the panes afterwards: the names, the counts and the side to move show at once.
TEST_F(ViewTest, AMatchOpenedByPathShowsItsPanesAtOnce) {
  CopyTextField(g_settings->playerName, "Ann");
  CopyTextField(g_settings->opponentName, "Bob");
  PlayPosition({"PPPPPPPP", "PPPP....", "........", "........", "........", "........", "OOO.....",
                "OOOOOO.."},
               SIDE_OPPONENT);
  // With the opponent to move, New would be ignored if the computer played that side. Two local
  // players let the New command below replace the game.
  g_settings->opponentMode = OPP_LOCAL;
  ASSERT_TRUE(SaveMatch((dir / "ann.Mat").c_str()));
  // A different game and different names go on the panes first, so the expected texts can only
  // come from opening the file. The 8 is the player's count on a starting board.
  view->OnCommand(ID_GAME_NEW);
  CopyTextField(g_settings->playerName, "Player");
  CopyTextField(g_settings->opponentName, "Opponent");
  frame->RefreshStatusPanes();
  ASSERT_EQ(frame->playerName->text(), "  Player  8");

  // The panes as the program has them, in place of the recording of effects.
  CWindowShell windowShell;
  frame->show();
  QApplication::processEvents();
  // Paints of the opponent's turn pane from here on, counted as they happen.
  struct PaintCounter : QObject {
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override {
      paints += event->type() == QEvent::Paint;
      return false;
    }
  } counter;
  frame->opponentTurn->installEventFilter(&counter);
  // The second pass opens the same match again, so the texts and the side to move do not change.
  // The pane has to be painted even then.
  for (int time = 1; time <= 2; ++time) {
    SCOPED_TRACE(time);
    counter.paints = 0;
    ASSERT_TRUE(view->OpenMatchFile((dir / "ann.Mat").string()).ok());
    EXPECT_EQ(frame->playerName->text(), "  Ann  12");
    EXPECT_EQ(frame->opponentName->text(), "  Bob  9");
    EXPECT_EQ(g_board->sideToMove, SIDE_OPPONENT);
    // No events are handled between the opening and this check, so a paint that was only queued
    // would not be counted. The pane must be drawn before OpenMatchFile returns.
    EXPECT_GE(counter.paints, 1) << "the pane of the side to move is drawn again at once";
  }
  frame->opponentTurn->removeEventFilter(&counter);
}

// Names and file names from a match file are shown as they were typed: nothing in them is
// read as a placeholder, markup, a shortcut key's mark or the title's modified mark.
TEST_F(ViewTest, NamesAndTheFileNameFromAMatchShowAsTyped) {
  const struct {
    const char* player;
    const char* opponent;
    const char* file;
  } cases[] = {
      {"%1 %2 %3", "%2%1", "%1 %2.Mat"},
      {"<b>Ann</b>", "Bob & Co", "a[*]b.Mat"},
      {"100%", "%L1 %0", "[*][*].Mat"},
  };
  frame->show();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.player);
    CopyTextField(g_settings->playerName, c.player);
    CopyTextField(g_settings->opponentName, c.opponent);
    PlayPosition({"PPPPPPPP", "PPPP....", "........", "........", "........", "........",
                  "OOO.....", "OOOOOO.."},
                 SIDE_PLAYER);
    const std::filesystem::path path = dir / c.file;
    ASSERT_TRUE(SaveMatch(path.c_str()));
    view->OnCommand(ID_GAME_NEW);
    CopyTextField(g_settings->playerName, "Player");
    CopyTextField(g_settings->opponentName, "Opponent");
    // The panes as the program has them, in place of the recording of effects.
    CWindowShell windowShell;
    ASSERT_TRUE(view->OpenMatchFile(path.string()).ok());
    QApplication::processEvents();
    EXPECT_EQ(frame->playerName->text(), QString("  ") + c.player + "  12");
    EXPECT_EQ(frame->opponentName->text(), QString("  ") + c.opponent + "  9");
    EXPECT_EQ(frame->playerName->accessibleName(), QString("Player ") + c.player + ", 12 pieces");
    EXPECT_EQ(frame->opponentName->accessibleName(),
              QString("Opponent ") + c.opponent + ", 9 pieces");
    EXPECT_EQ(frame->playerName->textFormat(), Qt::PlainText);
    ASSERT_NE(frame->windowHandle(), nullptr);
    EXPECT_EQ(frame->windowHandle()->title(), QString(c.file) + " - Vantorel");
  }
}

TEST_F(ViewTest, ABoardDesignByPathIsShownAtOnce) {
  CBoardStyle blue;
  blue.entries[STYLE_PLAYER_PIECE].color = 0x00FF0000;
  blue.playerShape = SHAPE_CUBE;
  ASSERT_TRUE(SaveDesignFile((dir / "blue.Brd").c_str(), blue));
  // One byte short of a full block, so it is refused. The piece colour is checked afterwards
  // because a partly read block must not reach the current style.
  WriteBytes(dir / "short.Brd", std::string(CStyleBlock::BLOCK_SIZE - 1, '\0'));

  const CBoardRenderer* old = g_renderer;
  EXPECT_EQ(view->OpenBoardDesign((dir / "short.Brd").string()).Reason(),
            "not a board design file");
  EXPECT_NE(g_style->entries[STYLE_PLAYER_PIECE].color, 0x00FF0000u) << "nothing was taken";
  EXPECT_FALSE(view->OpenBoardDesign((dir / "none.Brd").string()).ok());

  const CFileResult result = view->OpenBoardDesign((dir / "blue.Brd").string());
  EXPECT_TRUE(result.ok()) << result.Reason();
  EXPECT_EQ(g_style->entries[STYLE_PLAYER_PIECE].color, 0x00FF0000u);
  EXPECT_EQ(g_style->playerShape, SHAPE_CUBE);
  EXPECT_NE(g_renderer, old) << "a new renderer shows the new look";
  EXPECT_EQ(g_settings->boardSize, 8) << "a design holds no board size";
}

// Only the last extension counts, in any mix of capitals. A bare "Mat" has no extension and is
// unknown, as is "a.Mat.txt".
TEST(FileKindTest, ByExtensionInAnyCase) {
  EXPECT_EQ(FileKindOf("a.Mat"), EFileKind::MATCH);
  EXPECT_EQ(FileKindOf("/x/A.MAT"), EFileKind::MATCH);
  EXPECT_EQ(FileKindOf("b.brd"), EFileKind::BOARD_DESIGN);
  EXPECT_EQ(FileKindOf("Mat"), EFileKind::UNKNOWN);
  EXPECT_EQ(FileKindOf("a.Mat.txt"), EFileKind::UNKNOWN);
  EXPECT_EQ(FileKindOf(""), EFileKind::UNKNOWN);
}

}  // namespace

namespace {

// Answers the next file chooser with this path.
void AnswerChooser(const std::filesystem::path& path) {
  // Must be called before the command, which blocks while the chooser is open. It answers one
  // chooser, so a test that opens two has to call it twice.
  QTimer::singleShot(0, [path] {
    auto* chooser = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(chooser, nullptr);
    chooser->selectFile(QString::fromStdString(path.string()));
    // A file that is there is replaced: the chooser's question is answered Yes.
    QTimer::singleShot(0, [] {
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        box->button(QMessageBox::Yes)->click();
      }
    });
    static_cast<QDialog*>(chooser)->accept();
  });
}

TEST_F(ViewTest, AFailedSaveAMatchSaysWhyInOneMessage) {
  PlayPosition(kMidGame, SIDE_PLAYER);
  const std::filesystem::path file = dir / "game.Mat";
  {
    std::ofstream out(file);
    out << "old";
  }
  {
    // Holds file sizes to 100 bytes within this block, less than a match image needs, so the save
    // fails as on a full disk. The limit must end before the second save, which has to succeed.
    FileSizeLimit full(100);
    AnswerChooser(file);
    view->OnCommand(ID_GAME_SAVE);
  }
  EXPECT_EQ(prompts, std::vector<std::string>{"The match could not be saved.\n\n" + file.string() +
                                              ": disk full"});
  // The three bytes of "old" are still there, so a failed save neither truncates nor partly
  // overwrites the earlier file.
  EXPECT_EQ(std::filesystem::file_size(file), 3u);
  EXPECT_EQ(g_history->Count(), 2) << "nothing else changes";

  prompts.clear();
  AnswerChooser(file);
  view->OnCommand(ID_GAME_SAVE);
  EXPECT_TRUE(prompts.empty()) << "a save that works says nothing";
  EXPECT_EQ(std::filesystem::file_size(file), CPosition::IMAGE_SIZE);
}

TEST_F(ViewTest, ARefusedMatchSaysWhyAndChangesNothing) {
  PlayPosition(kMidGame, SIDE_PLAYER);
  const std::vector<std::string> before = PictureOf(*g_board);
  // A saved match whose computer target sits on one of its own pieces: the rules never leave
  // that, so the file is damaged.
  CPosition record(MSG_MOVE, g_board, "");
  record.sideToMove = SIDE_OPPONENT;
  record.cells[63] = CELL_OPPONENT_SELECTED;
  // Square 0 is occupied in kMidGame, and a pending target has to be a square that a piece can
  // move to. The selected piece on 63 and the changed side to move make the rest of the record
  // look like a computer move in progress.
  record.pendingTarget = 0;
  const std::filesystem::path damaged = dir / "damaged.Mat";
  const std::filesystem::path shortFile = dir / "short.Mat";
  {
    std::ofstream out(damaged, std::ios::binary);
    out.write(reinterpret_cast<const char*>(record.Image()), CPosition::IMAGE_SIZE);
    std::ofstream cut(shortFile, std::ios::binary);
    // Only the first 100 bytes of the same image, so the two files differ in what is wrong: one
    // has the full length but an impossible position, the other is too short.
    cut.write(reinterpret_cast<const char*>(record.Image()), 100);
  }
  AnswerChooser(damaged);
  view->OnCommand(ID_GAME_OPEN);
  AnswerChooser(shortFile);
  view->OnCommand(ID_GAME_OPEN);
  // The reasons differ accordingly. A file of the right length with an impossible position is
  // called damaged, while a wrong length, or a board size that does not exist as in
  // OpeningFilesByPathSaysWhyNot, means that it is not a match file.
  EXPECT_EQ(prompts,
            (std::vector<std::string>{
                "The match could not be opened.\n\n" + damaged.string() + ": file is damaged",
                "The match could not be opened.\n\n" + shortFile.string() + ": not a match file"}));
  EXPECT_EQ(PictureOf(*g_board), before);
  EXPECT_EQ(g_history->Count(), 2);
}

TEST_F(ViewTest, ClosingWithAFolderInPlaceOfTheSettingsFileSaysSoOnceAndCloses) {
  // A folder under the settings file's name makes the write fail whatever the user's rights. It is
  // made after the fixture has opened the window, so only the save on closing meets it.
  std::filesystem::create_directory(dir / "Qorb.ini");
  frame->show();
  frame->close();
  EXPECT_EQ(prompts, std::vector<std::string>{"The settings could not be saved.\n\n" +
                                              (dir / "Qorb.ini").string() + ": is a folder"});
  EXPECT_FALSE(frame->isVisible()) << "the window closes all the same";
  EXPECT_TRUE(std::filesystem::is_directory(dir / "Qorb.ini"));
}

TEST_F(ViewTest, TheCloseMessageIsOneWarningAndTheWindowThenCloses) {
  // Without the fixture's hook the real message box appears, so the test has to answer it.
  SetPromptHook({});
  std::filesystem::create_directory(dir / "Qorb.ini");
  frame->show();
  int boxes = 0;
  QString text;
  // A repeating timer, unlike a single shot, would also catch and count a second box. It runs
  // inside the box's own event loop while close waits for the answer.
  auto* watch = new QTimer(frame.get());
  QObject::connect(watch, &QTimer::timeout, [&] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      ++boxes;
      text = box->text();
      box->button(QMessageBox::Ok)->click();
    }
  });
  watch->start(5);
  frame->close();
  // The callback refers to local variables, so the timer is stopped before they go out of scope,
  // and before the counts are read.
  watch->stop();
  EXPECT_EQ(boxes, 1);
  EXPECT_TRUE(text.startsWith("The settings could not be saved.")) << text.toStdString();
  EXPECT_FALSE(frame->isVisible());
}

// A won match, then stepping back and New: the result stays scored once.
TEST_F(ViewTest, SteppingBackAfterAWonMatchNeitherLosesNorRepeatsTheResult) {
  g_settings->playerGames = 1;  // one more won game wins the "Best Of" 3 match
  PlayPosition({"P.O.....", "........", "........", "........", "........", "........", "........",
                "........"},
               SIDE_PLAYER);
  frame->show();
  QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(25, 25));  // select 0
  // The step from 0 to 1 puts a piece beside the opponent's only one on square 2 and converts it.
  // The opponent has nothing left, which ends the game at once.
  QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(75, 25));  // clone to 1, take 2
  ASSERT_TRUE(g_board->gameOver);
  ASSERT_EQ(shell.Lines("scorecard"), Lines{"scorecard Player Wins Match"});
  const std::vector<int> won{g_settings->playerMatches, g_settings->playerGames,
                             g_settings->playerPoints, g_settings->opponentMatches};
  // Winning the match adds one match and sets the games and points back to 0, which is why the
  // earlier game no longer shows.
  EXPECT_EQ(won, (std::vector<int>{1, 0, 0, 0}));
  const int entries = g_history->Count();

  // Two steps back lead to a position in which the game is not over. The gameOver flag alone
  // therefore cannot tell that this game has already been scored.
  view->OnCommand(ID_MOVE_BACKWARD);
  view->OnCommand(ID_MOVE_BACKWARD);
  EXPECT_FALSE(g_board->gameOver);
  EXPECT_EQ((std::vector<int>{g_settings->playerMatches, g_settings->playerGames,
                              g_settings->playerPoints, g_settings->opponentMatches}),
            won)
      << "stepping keeps the result";
  QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(25, 25));
  EXPECT_EQ(g_history->Count(), entries) << "the scored game is not played on";

  // Clears the scorecard of the won match from the record, so that any scorecard seen below comes
  // from New.
  shell.Take();
  view->OnCommand(ID_GAME_NEW);
  EXPECT_TRUE(shell.Lines("scorecard").empty()) << "the game is not scored a second time";
  EXPECT_EQ((std::vector<int>{g_settings->playerMatches, g_settings->playerGames,
                              g_settings->playerPoints, g_settings->opponentMatches}),
            won);
  EXPECT_EQ(g_history->Count(), 1);
}

TEST_F(ViewTest, AgainAfterOpeningAMatchKeepsItsCounts) {
  // A match saved in the middle of a game: 12 and 9 pieces.
  PlayPosition({"PPPPPPPP", "PPPP....", "........", "........", "........", "........", "OOO.....",
                "OOOOOO.."},
               SIDE_PLAYER);
  const std::filesystem::path file = dir / "middle.Mat";
  // The first answer names a file that does not exist yet, and the second, queued after the save,
  // picks that same file for opening.
  AnswerChooser(file);
  view->OnCommand(ID_GAME_SAVE);
  AnswerChooser(file);
  view->OnCommand(ID_GAME_OPEN);
  ASSERT_TRUE(prompts.empty());
  ASSERT_EQ(g_history->Count(), 1);
  // The opened match is the only history entry, so Again returns to it and not to a dealt board.
  // The counts must come back as 8 + 4 = 12 and 3 + 6 = 9 and not as those of a starting board.
  view->OnCommand(ID_GAME_AGAIN);
  EXPECT_EQ(g_board->playerCount, 12);
  EXPECT_EQ(g_board->opponentCount, 9);
  EXPECT_TRUE(g_board->IsReachable());
  frame->RefreshStatusPanes();
  EXPECT_EQ(frame->playerName->text(), "  Player  12");
}

}  // namespace

namespace {

// What one command costs the shown window: the view's paint events and the renderer's passes
// from the command until the window is idle again.
struct PaintCost {
  int paints = 0;
  long passes = 0;
};

class PaintsOfTheView : public QObject {
 public:
  explicit PaintsOfTheView(QWidget* view) : view(view) { view->installEventFilter(this); }
  ~PaintsOfTheView() override { view->removeEventFilter(this); }
  PaintCost Of(const std::function<void()>& command) {
    QApplication::processEvents();
    paints = 0;
    const long before = CBoardRenderer::PassCount();
    command();
    for (int k = 0; k < 5; ++k) {
      QApplication::processEvents();
    }
    return PaintCost{paints, CBoardRenderer::PassCount() - before};
  }

 private:
  bool eventFilter(QObject*, QEvent* event) override {
    paints += event->type() == QEvent::Paint;
    return false;
  }
  QWidget* view;
  int paints = 0;
};

// Every command that puts a new board on the shown window paints it once, the second time as
// the first.
TEST_F(ViewTest, EachCommandThatShowsANewBoardPaintsItOnce) {
  // Two players at this machine, at the start of a game: no command scores, so no score card
  // opens.
  g_settings->opponentMode = OPP_LOCAL;
  view->OnCommand(ID_GAME_NEW);
  ASSERT_TRUE(SaveMatch((dir / "mid.Mat").c_str()));
  CWindowShell windowShell;
  frame->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
  PaintsOfTheView counted(view);
  const struct {
    const char* name;
    std::function<void()> command;
  } commands[] = {
      {"Play Same Game Again", [this] { view->OnCommand(ID_GAME_AGAIN); }},
      {"Start New Game", [this] { view->OnCommand(ID_GAME_NEW); }},
      {"Open A Match", [this] { ASSERT_TRUE(view->OpenMatchFile((dir / "mid.Mat").string())); }},
      {"the designer's Done at another size",
       [this] {
         AnswerDesigner(g_settings->boardSize == 8 ? 10 : 8, true);
         view->OnCommand(ID_OPTIONS_DESIGNER);
       }},
      {"a new game from the other machine",
       [] { TakeRemoteNewGame(CPosition(MSG_NEW_GAME, g_board, "")); }},
      {"Match Play's OK",
       [this] {
         QTimer::singleShot(0, [] {
           auto* dialog = qobject_cast<CMatchPlayDlg*>(QApplication::activeModalWidget());
           ASSERT_NE(dialog, nullptr);
           auto* ok = dialog->ItemAs<QAbstractButton>(IDOK);
           ASSERT_NE(ok, nullptr);
           ok->click();
         });
         view->OnCommand(ID_GAME_MATCH);
       }},
  };
  for (const auto& [name, command] : commands) {
    for (int time = 1; time <= 2; ++time) {
      SCOPED_TRACE(std::string(name) + ", time " + std::to_string(time));
      const PaintCost cost = counted.Of(command);
      EXPECT_EQ(cost.passes, 1);
      EXPECT_EQ(cost.paints, 1);
    }
  }
}

}  // namespace
