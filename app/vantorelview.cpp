// SPDX-License-Identifier: MIT
#include "app/vantorelview.h"

#include <QApplication>
#include <QEnterEvent>
#include <QFileInfo>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QTimer>
#include <QTimerEvent>
#include <cassert>
#include <cstdio>
#include <optional>

#include "app/aboutdlg.h"
#include "app/boardaccessible.h"
#include "app/startupprobe.h"
#include "app/vantoreldoc.h"
#include "mainwnd/commands.h"
#include "mainwnd/mainframe.h"
#include "mainwnd/musicplayer.h"
#include "platform/sound/wavedevice.h"
#include "platform/windows/filedialogs.h"
#include "platform/windows/helpwindow.h"
#include "platform/windows/literaltext.h"
#include "presentation/designerdlg.h"
#include "presentation/renderer.h"
#include "records/boardstyle.h"
#include "records/designfile.h"
#include "records/filereport.h"
#include "records/history.h"
#include "records/matchfile.h"
#include "records/matchplaydlg.h"
#include "records/scorecarddlg.h"
#include "records/settings.h"
#include "remote/chatbar.h"
#include "remote/disconnectdlg.h"
#include "remote/protocol.h"
#include "remote/remotesession.h"
#include "rules/expert.h"
#include "rules/movetext.h"
#include "rules/random.h"
#include "rules/shell.h"
#include "session/globals.h"
#include "session/play.h"

CVantorelView* g_view = nullptr;

namespace {

const CFileChooser kMatchOpen{"Open Match", "*.Mat", "Mat", "Match files"};
const CFileChooser kMatchSave{"Save Current Match", "*.Mat", "Mat", "Match files"};

QRect ToQRect(const RECT& r) {
  return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top);
}

}  // namespace

CVantorelView::CVantorelView(QWidget* parent) : QWidget(parent) {
  // The renderer covers the whole client area: no background is erased before painting.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setAttribute(Qt::WA_NoSystemBackground);
  setMouseTracking(false);
  setMinimumSize(160, 160);
  // The board is played with the keyboard too: Tab reaches it. A click leaves the focus where it
  // is, so that a line being typed in the chat window keeps its keys while the mouse plays.
  setFocusPolicy(Qt::TabFocus);
  InstallBoardAccessibility();
}

CVantorelView::~CVantorelView() {
  timer.stop();
  g_renderer = nullptr;
  renderer.reset();
  if (g_view == this) {
    g_view = nullptr;
  }
}

void CVantorelView::OnInitialUpdate() {
  if (g_renderer) {
    return;  // once per run
  }
  g_view = this;
  if (!g_settings->Load() && !g_settings->Unreadable()) {
    // A settings file that is there but cannot be read: the built-in settings are used, and
    // the file is left as it is (closing says so again when the settings are not saved).
    const CFileResult& unread = g_settings->Unreadable();
    const std::string why =
        "The settings could not be read. " + unread.path + ": " + unread.Reason() + ".";
    std::fprintf(stderr, "vantorel: %s\n", why.c_str());
    // The status bar says it once the window shows, over its panes.
    QTimer::singleShot(0, this, [message = QString::fromStdString(why)] {
      if (g_frame && g_frame->statusBarWidget) {
        g_frame->statusBarWidget->showMessage(message, kHintTextMs);
      }
    });
  }
  // The document holds the live board for the whole run; play makes each game on it.
  g_document->SetBoard(std::make_unique<CBoard>());
  g_clientSize = SIZE{width(), height()};
  PlayFirstGame([this] { RecreateRenderer(); });
  announced = SnapshotOf(*g_board);  // the first board is heard square by square
  if (g_settings->soundOn) {
    g_settings->soundOn = 1;
    if (g_frame) {
      g_frame->CheckCommand(ID_OPTIONS_SOUND, true);
    }
  }
  if (g_settings->musicOn) {
    // The first track loads its instruments and opens the sound output: it starts once the
    // window has shown the board (or after a moment, should the window not be painted).
    musicPending = true;
    QTimer::singleShot(1500, this, &CVantorelView::StartMusic);
    if (g_frame) {
      g_frame->CheckCommand(ID_OPTIONS_MUSIC, true);
    }
  }
  RefreshStatusPanes();
  timer.start(1000, this);
}

void CVantorelView::StartMusic() {
  if (!musicPending) {
    return;
  }
  musicPending = false;
  MakeMusicPlayer();
  if (g_music && g_settings && g_settings->musicOn) {
    g_music->PlayNext();
  }
}

void CVantorelView::OnBoardPainted() {
  if (musicPending) {
    QTimer::singleShot(0, this, &CVantorelView::StartMusic);
  }
  if (!boardPainted) {
    boardPainted = true;
    // The player opens its tracks on the audio thread, and the window system takes the
    // window's icon: after the first board, not before it.
    QTimer::singleShot(0, this, &CVantorelView::MakeMusicPlayer);
    if (g_frame) {
      QTimer::singleShot(0, g_frame, &CMainFrame::ShowProgramIcon);
    }
    NoteFirstBoardPainted(this);
  }
}

void CVantorelView::MakeMusicPlayer() {
  if (g_document) {
    g_document->MakeMusicPlayer();
  }
}

void CVantorelView::PrepareSound() {
  if (!soundPrepared && g_settings && g_settings->soundOn) {
    soundPrepared = true;
    PrepareAudioOutput();
  }
}

void CVantorelView::enterEvent(QEnterEvent* event) {
  PrepareSound();
  QWidget::enterEvent(event);
}

void CVantorelView::RecreateRenderer() {
  g_renderer = nullptr;
  renderer = std::make_unique<CBoardRenderer>(devicePixelRatioF());
  g_renderer = renderer.get();
  g_dirtyRect = RECT{0, 0, g_clientSize.cx, g_clientSize.cy};
  update();
}

void CVantorelView::paintEvent(QPaintEvent* event) {
  // The window moved to a screen of another pixel density: the work image follows it.
  if (g_renderer && g_renderer->DevicePixelRatio() != devicePixelRatioF()) {
    RecreateRenderer();
  }
  QPainter painter(this);
  if (!g_renderer) {
    painter.fillRect(event->rect(), QColor(0x80, 0x80, 0x80));
    return;
  }
  const QRegion focusOnly = focusRepaint;
  focusRepaint = QRegion();
  if (g_dirtyRect.IsEmpty() && !g_renderer->LayoutChanged() && !focusOnly.isEmpty() &&
      (event->region() - focusOnly).isEmpty()) {
    // A move of the focus square: its squares come from the finished image as they are.
    g_renderer->CopyPresented(painter, event->region());
  } else {
    // A repaint the window system asks for redraws everything, and so does a new layout of
    // the cells, which clears the margins as well.
    const QRect whole(0, 0, g_clientSize.cx, g_clientSize.cy);
    if (g_dirtyRect.IsEmpty() || g_renderer->LayoutChanged()) {
      g_dirtyRect = RECT{0, 0, g_clientSize.cx, g_clientSize.cy};
      if (!event->region().contains(whole)) {
        update();  // the rest of the area reaches the window with the next paint
      }
    }
    const bool board = !g_dirtyRect.IsEmpty();
    g_renderer->Draw(painter);
    if (board) {
      OnBoardPainted();
    }
    // Whatever else the window system wants shown comes from the finished image.
    const QRegion rest = event->region() - QRegion(ToQRect(g_dirtyRect));
    if (!rest.isEmpty()) {
      g_renderer->CopyPresented(painter, rest);
    }
    g_dirtyRect = RECT{};
  }
  // The focus outline lies over the board's image, never in it.
  if (FocusShown() && g_board) {
    const RECT& square = g_board->cellRects[FocusSquare()];
    if (event->region().intersects(ToQRect(square))) {
      DrawFocusOutline(painter, square);
    }
  }
}

void CVantorelView::DrawFocusOutline(QPainter& painter, const RECT& square) {
  // Dark, light and dark rings from the edge inwards, the light one twice as wide; each ring a
  // fortieth of the square (one pixel at least), while the square has room.
  QRect r = ToQRect(square);
  const int unit = std::max(1, std::min(r.width(), r.height()) / 40);
  const std::pair<QColor, int> rings[] = {
      {QColor(0, 0, 0), unit}, {QColor(255, 255, 255), 2 * unit}, {QColor(0, 0, 0), unit}};
  for (const auto& [colour, width] : rings) {
    if (r.width() < 2 * width + 1 || r.height() < 2 * width + 1) {
      break;
    }
    painter.fillRect(QRect(r.left(), r.top(), r.width(), width), colour);
    painter.fillRect(QRect(r.left(), r.bottom() - width + 1, r.width(), width), colour);
    painter.fillRect(QRect(r.left(), r.top() + width, width, r.height() - 2 * width), colour);
    painter.fillRect(QRect(r.right() - width + 1, r.top() + width, width, r.height() - 2 * width),
                     colour);
    r.adjust(width, width, -width, -width);
  }
}

int CVantorelView::FocusSquare() const {
  return g_board && focusSquare < g_board->CellCount() ? focusSquare : 0;
}

void CVantorelView::SetFocusSquare(int index, bool keyboard) {
  if (!g_board || index < 0 || index >= g_board->CellCount()) {
    return;
  }
  const bool wasShown = FocusShown();
  const int old = FocusSquare();
  focusSquare = index;
  keyboardUsed = keyboard;
  if (wasShown == FocusShown() && old == index) {
    return;
  }
  if (old != index) {
    NotifyFocusSquare(this, index);
  }
  QRegion squares;
  if (wasShown) {
    squares += ToQRect(g_board->cellRects[old]);
  }
  if (FocusShown()) {
    squares += ToQRect(g_board->cellRects[index]);
  }
  focusRepaint += squares;
  update(squares);
}

void CVantorelView::OnNewBoard() {
  focusSquare = 0;
  NameMatch({});
  if (g_board) {
    news =
        "New game, " + std::to_string(g_board->size) + " by " + std::to_string(g_board->size) + ".";
  }
}

void CVantorelView::NameMatch(const std::string& path) {
  if (g_frame) {
    // A "[*]" in the file's name shows as it is, not as the title's modified mark.
    g_frame->setWindowTitle(
        path.empty() ? QString("Vantorel")
                     : LiteralWindowTitle(QFileInfo(QString::fromStdString(path)).fileName()) +
                           " - Vantorel");
  }
}

void CVantorelView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  const SIZE size{event->size().width(), event->size().height()};
  // The same client size keeps the layout and the work image as they are.
  if (g_renderer && size.cx == g_clientSize.cx && size.cy == g_clientSize.cy &&
      g_renderer->DevicePixelRatio() == devicePixelRatioF()) {
    return;
  }
  g_clientSize = size;
  if (g_renderer) {
    LayOutBoard();
    RecreateRenderer();
  }
}

void CVantorelView::mousePressEvent(QMouseEvent* event) {
  PrepareSound();
  if (event->button() != Qt::LeftButton || !g_board) {
    QWidget::mousePressEvent(event);
    return;
  }
  // The mouse was used last: the focus outline goes (the square stays where it was).
  SetFocusSquare(FocusSquare(), false);
  EndHint();
  const QPoint at = event->position().toPoint();
  PlayClick(at.x(), at.y());
  AfterBoardInput();
}

void CVantorelView::AfterBoardInput() {
  if (!g_dirtyRect.IsEmpty()) {
    update(ToQRect(g_dirtyRect));
  }
  RefreshStatusPanes();
  AnnounceBoard();
}

void CVantorelView::AnnounceBoard(const std::string& what) {
  if (!g_board) {
    return;
  }
  UpdateCommands();
  CBoardSnapshot before = std::move(announced);
  announced = SnapshotOf(*g_board);
  const bool changed = before.cells != announced.cells ||
                       before.sideToMove != announced.sideToMove ||
                       before.gameOver != announced.gameOver;
  const std::string lead = news.empty() && changed ? what : news;
  news.clear();
  const CSideNames sides =
      SideNamesOf(g_settings->opponentMode, g_settings->playerName, g_settings->opponentName);
  // A step through the history is told by what it did and where it led: what changed between
  // two shown positions is no move of either side.
  std::string text = what.empty() ? MoveAnnouncement(before, *g_board, sides) : std::string();
  if (text.empty() && g_board->gameOver && !before.gameOver && before.size == g_board->size) {
    text = BoardState(*g_board, sides);  // a game given up
  }
  if (!lead.empty()) {
    text = lead + " " + (text.empty() ? BoardState(*g_board, sides) : text);
  }
  // A screen reader hears only what the object it follows says: while the board waits for the
  // focus (behind a dialog or a menu, or just before it is told the focus square), the last
  // news waits with it.
  if (!text.empty() && (focusToTell || !hasFocus())) {
    unheard = std::move(text);
    text.clear();
  }
  NotifyBoardChanged(this, before, text);
}

void CVantorelView::keyPressEvent(QKeyEvent* event) {
  PrepareSound();
  const Qt::KeyboardModifiers others = event->modifiers() & ~Qt::KeypadModifier;
  if (!g_board || g_board->size <= 0 || others != Qt::NoModifier) {
    QWidget::keyPressEvent(event);
    return;
  }
  const int n = g_board->size;
  const int row = FocusSquare() / n;
  const int column = FocusSquare() % n;
  auto to = [&](int r, int c) {
    SetFocusSquare(std::clamp(r, 0, n - 1) * n + std::clamp(c, 0, n - 1), true);
  };
  switch (event->key()) {
    case Qt::Key_Left:
      to(row, column - 1);
      break;
    case Qt::Key_Right:
      to(row, column + 1);
      break;
    case Qt::Key_Up:
      to(row - 1, column);
      break;
    case Qt::Key_Down:
      to(row + 1, column);
      break;
    case Qt::Key_Home:
      to(row, 0);
      break;
    case Qt::Key_End:
      to(row, n - 1);
      break;
    case Qt::Key_PageUp:
      to(0, column);
      break;
    case Qt::Key_PageDown:
      to(n - 1, column);
      break;
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
      to(row, column);
      EndHint();
      PlayClickSquare(FocusSquare());
      AfterBoardInput();
      break;
    case Qt::Key_Escape: {
      // As a click on the selected piece, which the rules leave selected: the selection only
      // changes to another piece, since a board without one is the end of a move to the other
      // machine.
      EndHint();
      const int count = g_board->CellCount();
      for (int i = 0; i < count; ++i) {
        if (g_board->cells[i] == CELL_PLAYER_SELECTED ||
            g_board->cells[i] == CELL_OPPONENT_SELECTED) {
          PlayClickSquare(i);
          AfterBoardInput();
          break;
        }
      }
      break;
    }
    default:
      QWidget::keyPressEvent(event);
      return;
  }
  event->accept();
}

void CVantorelView::focusInEvent(QFocusEvent* event) {
  // Not QWidget's own handler, which repaints the whole view at each change of focus (the
  // board once more after every dialog): only the focus outline's square changes, and
  // SetFocusSquare repaints that.
  event->accept();
  // Reached with Tab, the board shows where the keyboard acts.
  const bool keyboard = keyboardUsed || event->reason() == Qt::TabFocusReason ||
                        event->reason() == Qt::BacktabFocusReason;
  keyboardUsed = false;  // the outline was not shown without the focus
  SetFocusSquare(FocusSquare(), keyboard);
  // The focus square is told after the window system's own news of the view's focus, so that
  // a screen reader follows the square, not the board as a whole.
  focusToTell = true;
  QMetaObject::invokeMethod(
      this,
      [this] {
        focusToTell = false;
        if (hasFocus()) {
          NotifyFocusSquare(this, FocusSquare());
          if (!unheard.empty()) {
            NotifyBoardChanged(this, announced, unheard);
            unheard.clear();
          }
        }
      },
      Qt::QueuedConnection);
}

void CVantorelView::focusOutEvent(QFocusEvent* event) {
  // As with the focus coming in, only the outline's square is repainted.
  event->accept();
  if (g_board && keyboardUsed) {
    // The outline goes with the focus; it comes back with it.
    const QRect square = ToQRect(g_board->cellRects[FocusSquare()]);
    focusRepaint += square;
    update(square);
  }
}

void CVantorelView::timerEvent(QTimerEvent* event) {
  if (event->timerId() == timer.timerId()) {
    OnTimerTick();
    return;
  }
  if (event->timerId() == hintPoll.timerId()) {
    if (!hintThinker.IsThinking()) {
      hintPoll.stop();
      ShowHint();
    }
    return;
  }
  if (event->timerId() == hintEnd.timerId()) {
    // The mark goes; the words stay a while longer in the status bar, to be read to the end.
    hintEnd.stop();
    RestoreHintCells();
    return;
  }
  QWidget::timerEvent(event);
}

void CVantorelView::OnTimerTick() {
  if (!g_board) {
    return;
  }
  if (SessionIsConnected()) {
    PollRemoteMessage();  // the computer never moves while connected
    AnnounceBoard();
    return;
  }
  if (PlayComputerTick(expert)) {
    InvalidateAndUpdate();
    AnnounceBoard();
  }
}

bool CVantorelView::HintAvailable() const {
  if (!g_board || !g_settings || g_board->gameOver || g_replayIndex != -1) {
    return false;
  }
  // Fair play with the other machine: no hint in remote play.
  const int mode = g_settings->opponentMode;
  if (mode == OPP_REMOTE || SessionIsConnected()) {
    return false;
  }
  return IsTwoAtThisMachine(mode) || g_board->sideToMove == SIDE_PLAYER;
}

void CVantorelView::UpdateCommands() const {
  if (!g_frame || !g_history) {
    return;
  }
  const int count = g_history->Count();
  const int shown = g_replayIndex == -1 ? count : g_replayIndex;
  const bool back = shown > 1;
  const bool forth = g_replayIndex != -1 && g_replayIndex < count;
  g_frame->EnableCommand(ID_GAME_HINT, HintAvailable());
  g_frame->EnableCommand(ID_GAME_UNDO, back);
  g_frame->EnableCommand(ID_MOVE_BACKWARD, back);
  g_frame->EnableCommand(ID_GAME_REDO, forth);
  g_frame->EnableCommand(ID_MOVE_FORWARD, forth);
}

void CVantorelView::OnHint() {
  EndHint();
  if (!HintAvailable()) {
    return;
  }
  hintThinker.Start(CSearchBoard(*g_board), EXPERT_DEFAULT_MS, GamePositionHashes());
  hintPoll.start(20, this);
}

void CVantorelView::ShowHint() {
  const std::optional<ExpertChoice> choice = hintThinker.Take(CSearchBoard(*g_board).Hash());
  if (!choice || choice->move.from < 0 || !HintAvailable()) {
    return;  // the position changed meanwhile, or there is nothing to show
  }
  // The status bar says what the move does, for as long as the mark shows and a while after.
  hintText = QString::fromStdString(DescribeMove(*g_board, choice->move.from, choice->move.to));
  const std::string heard = HintAnnouncement(*g_board, choice->move.from, choice->move.to);
  if (g_frame && g_frame->statusBarWidget) {
    g_frame->statusBarWidget->showMessage(hintText, kHintTextMs);
  }
  // The board as the selection of that piece would show it, with the one target marked.
  hintBoard = g_board;
  const CBoardSnapshot unhinted = SnapshotOf(*g_board);
  hintSavedCells = MarkHintOnBoard(choice->move.from, choice->move.to);
  hintShown = true;
  RepaintWholeView();
  NotifyBoardChanged(this, unhinted, heard);
  hintEnd.start(1500, this);
}

void CVantorelView::EndHint() {
  hintPoll.stop();
  hintThinker.Cancel();
  hintEnd.stop();
  if (!hintText.isEmpty() && g_frame && g_frame->statusBarWidget &&
      g_frame->statusBarWidget->currentMessage() == hintText) {
    g_frame->statusBarWidget->clearMessage();
  }
  hintText.clear();
  RestoreHintCells();
}

void CVantorelView::RestoreHintCells() {
  if (!hintShown) {
    return;
  }
  hintShown = false;
  if (g_board == hintBoard && g_board &&
      static_cast<size_t>(g_board->CellCount()) == hintSavedCells.size()) {
    const CBoardSnapshot shown = SnapshotOf(*g_board);
    RestoreBoardCells(hintSavedCells);
    NotifyBoardChanged(this, shown, "");
  }
  RepaintWholeView();
}

void CVantorelView::OnGameStart(bool again) {
  // Ignored on the turn of the computer or of the other machine: the board stays as it is.
  static_cast<void>(PlayNewGame(again ? ENewGame::AGAIN : ENewGame::NEW, BoardMade()));
}

std::function<void()> CVantorelView::BoardMade() {
  return [this] {
    RecreateRenderer();
    OnNewBoard();
  };
}

void CVantorelView::OnGameMatch() {
  // A connection that cannot be made says why and asks for the opponent again.
  for (;;) {
    // Owned by the main window: it opens over the game, as the other dialogs do.
    CMatchPlayDlg dialog(g_frame);
    dialog.isConnected = SessionIsConnected;
    dialog.askToLeaveRemotePlay = AskToLeaveRemotePlay;
    if (dialog.DoModal() != IDOK) {
      return;
    }
    dialog.ApplyTo(*g_settings);
    static_cast<void>(PlayNewGame(ENewGame::MATCH_PLAY, BoardMade()));  // never refused
    if (g_settings->opponentMode != OPP_REMOTE || SessionIsConnected()) {
      return;
    }
    if (ConnectRemotePlay()) {
      RefreshStatusPanes();
      return;
    }
    const std::string why = CRemoteSession::FailureText(g_session->LastFailure());
    if (why.empty()) {
      return;  // the user cancelled: the new local game stays
    }
    ShowPrompt(g_frame, QString::fromStdString(why));
  }
}

void CVantorelView::OnBoardDesigner() {
  // The timer stops while the designer runs: the look changes live, the game waits.
  timer.stop();
  const int size = g_board->size;
  CBoardDesignerDlg dialog(this);
  connect(&dialog, &CBoardDesignerDlg::LookChanged, this, &CVantorelView::RecreateRenderer);
  dialog.playerShapeChoice = g_style->playerShape;
  dialog.opponentShapeChoice = g_style->opponentShape;
  if (dialog.DoModal() == IDOK && g_settings->boardSize != size) {
    // A new size starts a new board; the game in progress is dropped without scoring.
    static_cast<void>(PlayNewGame(ENewGame::BOARD_SIZE, BoardMade()));  // never refused
  }
  timer.start(1000, this);
}

CFileResult CVantorelView::OpenMatchFile(const std::string& path) {
  EndHint();
  // The title names the match before a finished game's score card shows.
  return OpenMatch(path.c_str(), [this, &path] {
    OnNewBoard();
    NameMatch(path);
    news = "Match opened, " + std::to_string(g_board->size) + " by " +
           std::to_string(g_board->size) + ".";
  });
}

CFileResult CVantorelView::OpenBoardDesign(const std::string& path) {
  const CFileResult result = OpenDesignFile(path.c_str(), *g_style);
  // Shown again whether or not anything was read.
  RecreateRenderer();
  RepaintWholeView();
  RefreshStatusPanes();
  return result;
}

void CVantorelView::OnCommand(int id) {
  // Whatever the command does, it does to the board as it was before a hint showed.
  EndHint();
  switch (id) {
    case ID_GAME_HINT:
      OnHint();
      break;
    case ID_OPTIONS_DESIGNER:
      OnBoardDesigner();
      break;
    case ID_GAME_NEW:
    case ID_GAME_AGAIN:
      OnGameStart(id == ID_GAME_AGAIN);
      break;
    case ID_GAME_MATCH:
      OnGameMatch();
      break;
    case ID_MOVE_FORWARD:
      MoveForward();
      break;
    case ID_MOVE_BACKWARD:
      MoveBackward();
      break;
    case ID_GAME_UNDO:
      UndoMove();
      break;
    case ID_GAME_REDO:
      RedoMove();
      break;
    case ID_VIEW_CHAT:
      ToggleChatBar(g_frame);
      break;
    case ID_VIEW_SCORECARD:
      ShowScoreCard(ScoreCardToggleLine().c_str());
      break;
    case ID_OPTIONS_SOUND:
      g_frame->CheckCommand(ID_OPTIONS_SOUND, ToggleSound());
      break;
    case ID_GAME_OPEN:
      if (const auto path = AskOpenFileName(g_frame, kMatchOpen)) {
        ReportFileFailure(g_frame, kMatchNotOpened, OpenMatchFile(*path));
      }
      break;
    case ID_GAME_SAVE:
      if (const auto path = AskSaveFileName(g_frame, kMatchSave)) {
        const CFileResult result = SaveMatch(path->c_str());
        if (result) {
          NameMatch(*path);
        }
        ReportFileFailure(g_frame, kMatchNotSaved, result);
      }
      break;
    case ID_OPTIONS_MUSIC:
      MakeMusicPlayer();
      g_frame->CheckCommand(ID_OPTIONS_MUSIC, ToggleMusic());
      break;
    case ID_HELP:
      ShowHelpContents(g_frame);
      break;
    case ID_APP_ABOUT: {
      CAboutDlg about(g_frame);
      about.DoModal();
      break;
    }
    default:
      break;
  }
  // The panes follow every command, as they follow every idle moment, and so does what a
  // screen reader is told.
  RefreshStatusPanes();
  const char* what = id == ID_GAME_UNDO       ? "Move undone."
                     : id == ID_GAME_REDO     ? "Move redone."
                     : id == ID_MOVE_BACKWARD ? "Back a move."
                     : id == ID_MOVE_FORWARD  ? "Forward a move."
                                              : "";
  AnnounceBoard(what);
}
