// SPDX-License-Identifier: MIT
#include "mainwnd/mainframe.h"

#include <QAction>
#include <QApplication>
#include <QChildEvent>
#include <QCloseEvent>
#include <QDockWidget>
#include <QFontMetrics>
#include <QIconEngine>
#include <QMenuBar>
#include <QPainter>
#include <QScreen>
#include <QShowEvent>
#include <QStyle>
#include <QStyleOption>
#include <QTimer>
#include <QWindow>
#include <cstdio>
#include <utility>

#include "mainwnd/commands.h"
#include "platform/process/configfolder.h"
#include "platform/windows/dialogtemplate.h"
#include "platform/windows/drawcontext.h"
#include "platform/windows/resources.h"
#include "platform/windows/screenroom.h"
#include "platform/windows/windowplace.h"
#include "presentation/texture.h"
#include "records/boardstyle.h"
#include "records/filereport.h"
#include "records/settings.h"
#include "remote/chatbar.h"
#include "remote/hostingmessages.h"
#include "res/pictures.h"
#include "session/globals.h"

CMainFrame* g_frame = nullptr;

namespace {

// How long after showing the window manager's placement is still corrected, and when the
// window is fitted once more meanwhile (a busy manager frames it late).
constexpr qint64 kSettleMs = 2000;
constexpr int kFramedMs[] = {300, 1000, 2000};
// When the window shows its icon at the latest, should no board be painted before.
constexpr int kIconLateMs = 1000;

int BlankWidth(const QWidget* widget, int blanks) {
  return QFontMetrics(widget->font()).horizontalAdvance(QString(blanks, ' '));
}

// The tool bar: the strip's button index of each command, in tool bar order; 0 separates.
struct ToolButton {
  int id;
  int image;
};
constexpr ToolButton kToolBar[] = {
    {ID_GAME_NEW, 0},
    {0, 0},
    {ID_GAME_MATCH, 1},
    {ID_GAME_OPEN, 2},
    {ID_GAME_SAVE, 3},
    {0, 0},
    {ID_VIEW_SCORECARD, 4},
    {0, 0},
    {ID_MOVE_BACKWARD, 5},
    {ID_MOVE_FORWARD, 6},
    {0, 0},
    {ID_OPTIONS_DESIGNER, 7},
    {0, 0},
    {ID_VIEW_CHAT, 8},
    {0, 0},
    {ID_OPTIONS_SOUND, 9},
    {ID_OPTIONS_MUSIC, 10},
    {0, 0},
    {ID_HELP, 11},
};
constexpr int kButtonWidth = 16;
constexpr int kButtonHeight = 15;

// Button `index` of a strip of buttons `width` x `height`, with the strip's own transparency.
QImage ButtonPicture(const QImage& strip, int index, int width, int height) {
  return strip.copy(index * width, 0, width, height).convertToFormat(QImage::Format_ARGB32);
}

// A 32-bit picture at twice its size, each pixel a block of two by two: what scaling it without
// smoothing gives, without the painter that scaling sets up for every picture.
QImage Doubled(const QImage& picture) {
  QImage doubled(picture.width() * 2, picture.height() * 2, picture.format());
  for (int y = 0; y < doubled.height(); ++y) {
    const auto* from = reinterpret_cast<const QRgb*>(picture.constScanLine(y / 2));
    auto* to = reinterpret_cast<QRgb*>(doubled.scanLine(y));
    for (int x = 0; x < doubled.width(); ++x) {
      to[x] = from[x / 2];
    }
  }
  return doubled;
}

// A tool bar button's picture: the strip's button shown at twice its size, and where the
// screen has more pixels, the button of the strip drawn at twice the density, decoded when such
// a size is first asked for (so it costs nothing on other screens). Other modes than the normal
// one get the style's look of them.
class CToolButtonIcon : public QIconEngine {
 public:
  CToolButtonIcon(QPixmap normal, int index) : normal(std::move(normal)), index(index) {}

  QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State) override {
    QPixmap picture = normal;
    if (size.width() > normal.width() || size.height() > normal.height()) {
      if (dense.isNull()) {
        const QImage strip = LoadBitmapResource2x(IDB_TOOLBAR);
        if (!strip.isNull()) {
          dense =
              QPixmap::fromImage(ButtonPicture(strip, index, 4 * kButtonWidth, 4 * kButtonHeight));
        }
      }
      if (!dense.isNull()) {
        picture = dense;
      }
    }
    if (picture.size() != size) {
      picture = picture.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    if (mode != QIcon::Normal && mode != QIcon::Active) {
      QStyleOption option;
      option.palette = QApplication::palette();
      picture = QApplication::style()->generatedIconPixmap(mode, picture, &option);
    }
    return picture;
  }
  void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    painter->drawPixmap(rect, pixmap(rect.size() * ratio, mode, state));
  }
  QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override {
    return normal.size().scaled(size, Qt::KeepAspectRatio);
  }
  QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override {
    return {normal.size(), normal.size() * 2};
  }
  QIconEngine* clone() const override { return new CToolButtonIcon(*this); }

 private:
  QPixmap normal;
  int index;
  QPixmap dense;
};

}  // namespace

CPiecePane::CPiecePane(int side, int width, QWidget* parent)
    : QWidget(parent), side(side), width(width) {
  setAttribute(Qt::WA_OpaquePaintEvent, false);
}

QSize CPiecePane::sizeHint() const {
  return QSize(width, QWidget::sizeHint().height());
}

void CPiecePane::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  // A raised pane, like the other panes of the bar but popped out.
  const QRect frame = rect().adjusted(0, 0, -1, -1);
  painter.setPen(palette().color(QPalette::Light));
  painter.drawLine(frame.topLeft(), frame.topRight());
  painter.drawLine(frame.topLeft(), frame.bottomLeft());
  painter.setPen(palette().color(QPalette::Dark));
  painter.drawLine(frame.bottomLeft(), frame.bottomRight());
  painter.drawLine(frame.topRight(), frame.bottomRight());
  if (!g_board || !g_style || g_board->gameOver || g_board->sideToMove != side) {
    return;
  }
  const bool player = side == SIDE_PLAYER;
  const uint32_t colour =
      g_style->entries[player ? STYLE_PLAYER_PIECE : STYLE_OPPONENT_PIECE].color;
  const int shape = player ? g_style->playerShape : g_style->opponentShape;
  const int top = 0;
  const int bottom = height();
  const int a = (bottom - top - 4) / 2;
  const int c = width / 2;
  // The box (c - a, top + 2) to (c + a, bottom - 2), right and bottom exclusive.
  const QRect box(c - a, top + 2, 2 * a - 1, bottom - top - 5);
  painter.setPen(Qt::black);
  painter.setBrush(QColorOf(colour));
  painter.setRenderHint(QPainter::Antialiasing, shape == SHAPE_ROUND);
  if (shape == SHAPE_ROUND) {
    painter.drawEllipse(box);
  } else {
    painter.drawRect(box);
  }
}

CMainFrame::CMainFrame() {
  g_frame = this;
  setWindowTitle("Vantorel");
  BuildMenu();
  BuildToolBar();
  BuildStatusBar();
  resize(720, 640);
  FitToScreen();
  InstallChatKeyFilter(this);
  InstallHostingMessages(this);
  qApp->installEventFilter(this);
}

CMainFrame::~CMainFrame() {
  // The chat window still open at the end goes with the frame.
  if (g_chatBar) {
    delete g_chatBar;
    g_chatBar = nullptr;
  }
  DeleteAppPalette();
  if (g_frame == this) {
    g_frame = nullptr;
  }
}

QAction* CMainFrame::AddCommand(QMenu* menu, int id, const QString& text) {
  QAction* action = menu->addAction(text);
  if (const char* tip = CommandToolTip(id)) {
    action->setToolTip(tip);
  }
  connect(action, &QAction::triggered, this, [this, id] { emit CommandTriggered(id); });
  commands.insert(id, action);
  return action;
}

void CMainFrame::BuildMenu() {
  QMenu* game = menuBar()->addMenu("&Game");
  AddCommand(game, ID_GAME_NEW, "&New");
  AddCommand(game, ID_GAME_AGAIN, "&Again");
  AddCommand(game, ID_GAME_HINT, "&Hint")->setShortcut(QKeySequence(Qt::Key_H));
  game->addSeparator();
  AddCommand(game, ID_GAME_UNDO, "&Undo Move");
  AddCommand(game, ID_GAME_REDO, "&Redo Move");
  game->addSeparator();
  AddCommand(game, ID_GAME_MATCH, "&Match");
  game->addSeparator();
  AddCommand(game, ID_GAME_OPEN, "&Open");
  AddCommand(game, ID_GAME_SAVE, "&Save");
  game->addSeparator();
  AddCommand(game, ID_APP_EXIT, "E&xit");

  QMenu* options = menuBar()->addMenu("&Options");
  AddCommand(options, ID_OPTIONS_DESIGNER, "&Board Designer");
  options->addSeparator();
  AddCommand(options, ID_MOVE_FORWARD, "&Forward A Move");
  AddCommand(options, ID_MOVE_BACKWARD, "Back&ward A Move");
  options->addSeparator();
  AddCommand(options, ID_OPTIONS_SOUND, "&Sound")->setCheckable(true);
  AddCommand(options, ID_OPTIONS_MUSIC, "&Music")->setCheckable(true);

  QMenu* view = menuBar()->addMenu("&View");
  AddCommand(view, ID_VIEW_SCORECARD, "&Score Card");
  view->addSeparator();
  QAction* chat = AddCommand(view, ID_VIEW_CHAT, "&Chat Window");
  chat->setCheckable(true);
  // After the command has run: the mark shows what it did, not the click's own toggle.
  connect(chat, &QAction::triggered, this, [this] { ShowChatCheck(); });
  view->addSeparator();
  QAction* toolbar = AddCommand(view, ID_VIEW_TOOLBAR, "&Toolbar");
  toolbar->setCheckable(true);
  toolbar->setChecked(true);
  QAction* status = AddCommand(view, ID_VIEW_STATUS_BAR, "Status &Bar");
  status->setCheckable(true);
  status->setChecked(true);

  QMenu* help = menuBar()->addMenu("&Help");
  AddCommand(help, ID_HELP, "&Contents");
  help->addSeparator();
  AddCommand(help, ID_APP_ABOUT, "&About Vantorel...");

  connect(commands.value(ID_APP_EXIT), &QAction::triggered, this, &QWidget::close);
  // The keys every desktop program has; the game's own commands have none. They are named
  // here, not taken from the desktop's key scheme, which may have none for Quit.
  commands.value(ID_HELP)->setShortcut(QKeySequence(Qt::Key_F1));
  commands.value(ID_APP_EXIT)->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
  // The keys of the menu commands (none acts while a dialog is open: they belong to this
  // window).
  commands.value(ID_GAME_NEW)->setShortcut(QKeySequence::New);
  commands.value(ID_GAME_OPEN)->setShortcut(QKeySequence::Open);
  commands.value(ID_GAME_SAVE)->setShortcut(QKeySequence::Save);
  commands.value(ID_GAME_AGAIN)->setShortcut(QKeySequence(Qt::Key_F2));
  commands.value(ID_GAME_UNDO)->setShortcut(QKeySequence::Undo);
  commands.value(ID_GAME_REDO)
      ->setShortcuts(
          {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)});
  commands.value(ID_MOVE_BACKWARD)->setShortcut(QKeySequence(Qt::ALT | Qt::Key_Left));
  commands.value(ID_MOVE_FORWARD)->setShortcut(QKeySequence(Qt::ALT | Qt::Key_Right));
  // The switches show a check mark in the menu: with their tool bar picture beside them, the
  // style would show the state only as a frame around the picture.
  commands.value(ID_OPTIONS_SOUND)->setIconVisibleInMenu(false);
  commands.value(ID_OPTIONS_MUSIC)->setIconVisibleInMenu(false);
  commands.value(ID_VIEW_CHAT)->setIconVisibleInMenu(false);
}

void CMainFrame::BuildToolBar() {
  toolBar = addToolBar("Toolbar");
  toolBar->setObjectName("toolBar");
  toolBar->setIconSize(QSize(2 * kButtonWidth, 2 * kButtonHeight));
  const QImage strip = LoadBitmapResource(IDB_TOOLBAR);
  for (const ToolButton& button : kToolBar) {
    if (button.id == 0) {
      toolBar->addSeparator();
      continue;
    }
    QAction* action = commands.value(button.id);
    if (!strip.isNull()) {
      action->setIcon(
          QIcon(new CToolButtonIcon(QPixmap::fromImage(Doubled(ButtonPicture(
                                        strip, button.image, kButtonWidth, kButtonHeight))),
                                    button.image)));
    }
    toolBar->addAction(action);
    // Tab goes from the board along the tool bar's buttons and back.
    toolBar->widgetForAction(action)->setFocusPolicy(Qt::TabFocus);
  }
  QAction* toggle = commands.value(ID_VIEW_TOOLBAR);
  connect(toggle, &QAction::toggled, toolBar, &QToolBar::setVisible);
  connect(toolBar, &QToolBar::visibilityChanged, toggle, &QAction::setChecked);
}

void CMainFrame::BuildStatusBar() {
  statusBarWidget = statusBar();
  statusBarWidget->setSizeGripEnabled(true);
  auto* spacer = new QLabel(statusBarWidget);
  spacer->setFixedWidth(BlankWidth(spacer, 5));
  spacer->setFrameStyle(QFrame::NoFrame);
  HideFromScreenReaders(spacer);
  statusBarWidget->setAccessibleName("Status Bar");
  playerTurn = new CPiecePane(SIDE_PLAYER, BlankWidth(statusBarWidget, 20), statusBarWidget);
  playerName = new QLabel(statusBarWidget);
  playerName->setTextFormat(Qt::PlainText);  // a name is shown as typed, never as markup
  playerName->setFixedWidth(BlankWidth(playerName, 50));
  playerName->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  opponentTurn = new CPiecePane(SIDE_OPPONENT, BlankWidth(statusBarWidget, 20), statusBarWidget);
  opponentName = new QLabel(statusBarWidget);
  opponentName->setTextFormat(Qt::PlainText);
  opponentName->setFixedWidth(BlankWidth(opponentName, 50));
  opponentName->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  for (QWidget* pane : std::initializer_list<QWidget*>{spacer, playerTurn, playerName, opponentTurn,
                                                       opponentName}) {
    statusBarWidget->addWidget(pane);
  }
  playerTurn->setFixedWidth(playerTurn->sizeHint().width());
  opponentTurn->setFixedWidth(opponentTurn->sizeHint().width());
  QAction* toggle = commands.value(ID_VIEW_STATUS_BAR);
  connect(toggle, &QAction::toggled, statusBarWidget, &QStatusBar::setVisible);
}

void CMainFrame::CheckCommand(int id, bool checked) {
  if (QAction* action = commands.value(id)) {
    action->setChecked(checked);
  }
}

void CMainFrame::EnableCommand(int id, bool enabled) {
  if (QAction* action = commands.value(id)) {
    action->setEnabled(enabled);
  }
}

bool CMainFrame::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if ((type == QEvent::Hide || type == QEvent::Show) && watched != this &&
      watched->isWidgetType()) {
    const auto* widget = static_cast<QWidget*>(watched);
    const Qt::WindowType kind = widget->windowType();
    if (widget->isWindow() && kind != Qt::ToolTip) {
      // Once the window has gone and whatever its closing started has run, unless another
      // window came meanwhile (the next dialog, or the chat window), which keeps the keys.
      keyboardBackPending = type == QEvent::Hide;
      if (keyboardBackPending) {
        QMetaObject::invokeMethod(this, &CMainFrame::TakeKeyboardBack, Qt::QueuedConnection);
      }
    }
  }
  return QMainWindow::eventFilter(watched, event);
}

void CMainFrame::TakeKeyboardBack() {
  if (!std::exchange(keyboardBackPending, false) || !isVisible() || isMinimized() ||
      QApplication::activeModalWidget() || QApplication::activePopupWidget()) {
    return;
  }
  if (QWidget* active = QApplication::activeWindow(); active && active != this) {
    return;  // the chat window floating on its own, or the help, took the keys
  }
  if (!isActiveWindow()) {
    activateWindow();
  }
  QWidget* focused = focusWidget();
  QWidget* board = centralWidget();  // the view
  if (board && (!focused || !focused->isVisible() || !focused->isEnabled())) {
    board->setFocus(Qt::ActiveWindowFocusReason);
  }
}

void CMainFrame::RefreshStatusPanes() {
  if (!g_board || !g_settings) {
    return;
  }
  // The names are joined to the texts, never put through a substitution, which would read a
  // "%1" typed in a name.
  const QString player = QString::fromUtf8(g_settings->playerName);
  const QString opponent = QString::fromUtf8(g_settings->opponentName);
  const QString playerCount = QString::number(g_board->playerCount);
  const QString opponentCount = QString::number(g_board->opponentCount);
  playerTurn->repaint();
  playerName->setText("  " + player + "  " + playerCount);
  opponentTurn->repaint();
  opponentName->setText("  " + opponent + "  " + opponentCount);
  playerName->repaint();
  opponentName->repaint();
  // What a screen reader says of the panes.
  const bool over = g_board->gameOver;
  playerName->setAccessibleName("Player " + player + ", " + playerCount + " pieces");
  opponentName->setAccessibleName("Opponent " + opponent + ", " + opponentCount + " pieces");
  const bool players = g_board->sideToMove == SIDE_PLAYER;
  playerTurn->setAccessibleName(over      ? "The game is over"
                                : players ? "The player is to move"
                                          : "The player waits");
  opponentTurn->setAccessibleName(over       ? "The game is over"
                                  : !players ? "The opponent is to move"
                                             : "The opponent waits");
}

QSize CMainFrame::ReadableMinimumSize() const {
  // Each bar at the width its layout needs: every pane at its fixed width, every button on
  // the bar, every menu title.
  const int status = statusBarWidget->minimumSizeHint().width();
  const int tools = toolBar->sizeHint().width();
  const int menu = menuBar()->sizeHint().width();
  const int width = std::max({status, tools, menu});
  // The bars at their height above and below the smallest board.
  const int height = menuBar()->sizeHint().height() + toolBar->sizeHint().height() +
                     statusBarWidget->sizeHint().height() +
                     (centralWidget() ? centralWidget()->minimumHeight() : 0);
  return QSize(width, height).expandedTo(QMainWindow::minimumSizeHint());
}

void CMainFrame::FitToScreen() {
  const CScreenRoom room = ScreenRoomOf(this);
  if (room.area.isEmpty()) {
    return;
  }
  fittedFrame = room.frame;
  const QSize clientRoom = room.ClientRoom();
  const QSize minimum = ReadableMinimumSize().boundedTo(clientRoom);
  setMinimumSize(minimum);
  resize(size().boundedTo(clientRoom).expandedTo(minimum));
  if (isVisible()) {
    const QPoint inside = room.FrameInside(QRect(pos(), size().grownBy(room.frame)));
    if (inside != pos()) {
      move(inside);
    }
  }
}

namespace {

// Qt's geometry record; an older file of four numbers (window-place) is left unread.
constexpr const char* kPlaceFile = "window-geometry";

void SayPlaceNotUsed(const QString& path, const QString& why, const char* what) {
  std::fprintf(stderr, "vantorel: %s %s: %s\n", what, qPrintable(path), qPrintable(why));
}

}  // namespace

void CMainFrame::RestorePlace() {
  const QString path = QString::fromStdString(StateFilePath(kPlaceFile));
  if (path.isEmpty()) {
    return;
  }
  QString why;
  const std::optional<QByteArray> place = ReadWindowPlace(path, why);
  if (!place) {
    if (!why.isEmpty()) {
      SayPlaceNotUsed(path, why, "the window's place is not taken from");
    }
    return;
  }
  // A whole record that Qt refuses was kept on a screen of another width (another monitor or
  // scale): the window then opens at its own place, as on a new screen.
  if (!restoreGeometry(*place)) {
    SayPlaceNotUsed(path, "it was kept on a screen of another size",
                    "the window's place is not taken from");
  }
}

void CMainFrame::KeepPlace() const {
  const QString path = QString::fromStdString(StateFilePath(kPlaceFile));
  if (path.isEmpty()) {
    return;
  }
  // Qt's record keeps the frame's corner and the inner area each as they are, and the place a
  // maximized window goes back to.
  QString why;
  if (!WriteWindowPlace(path, saveGeometry(), why)) {
    SayPlaceNotUsed(path, why, "the window's place could not be kept in");
  }
}

void CMainFrame::ShowProgramIcon() {
  if (!iconShown) {
    iconShown = true;
    setWindowIcon(LoadIconResource(IDI_PROGRAM));
  }
}

void CMainFrame::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (!event->spontaneous()) {
    shownClock.start();
    // The frame's margins and the screen are known now; fit once more when they are. A window
    // manager that frames the window where it was asked to be, with no move Qt would hear of,
    // is caught by one more fit once it has had its time.
    QTimer::singleShot(0, this, &CMainFrame::FitToScreen);
    for (const int ms : kFramedMs) {
      QTimer::singleShot(ms, this, &CMainFrame::FitToScreen);
    }
    QTimer::singleShot(kIconLateMs, this, &CMainFrame::ShowProgramIcon);
  }
}

void CMainFrame::changeEvent(QEvent* event) {
  if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
    CDrawContext frameDC;
    QueryNewPalette(frameDC);
  }
  QMainWindow::changeEvent(event);
}

void CMainFrame::ShowChatCheck(const QObject* leaving) {
  CheckCommand(ID_VIEW_CHAT, g_chatBar && g_chatBar != leaving && g_chatBar->isVisible());
}

void CMainFrame::OnDockVisibilityChanged() {
  ShowChatCheck();
}

bool CMainFrame::event(QEvent* event) {
  // A child is whole once it is polished (before it first shows); a child that is removed may
  // be half destroyed already and is only compared.
  if (event->type() == QEvent::ChildPolished) {
    if (auto* dock = qobject_cast<QDockWidget*>(static_cast<QChildEvent*>(event)->child())) {
      connect(dock, &QDockWidget::visibilityChanged, this, &CMainFrame::OnDockVisibilityChanged,
              Qt::UniqueConnection);
    }
  } else if (event->type() == QEvent::ChildRemoved) {
    ShowChatCheck(static_cast<QChildEvent*>(event)->child());
  } else if ((event->type() == QEvent::Move || event->type() == QEvent::Resize) && isVisible() &&
             windowHandle()) {
    // The window manager frames and places the window after it shows: fit again when the
    // frame has changed since the last fit, and while the window settles, when the manager
    // has put the frame off the screen. Later moves are the user's own.
    const bool framed = windowHandle()->frameMargins() != fittedFrame;
    const bool settling = shownClock.isValid() && shownClock.elapsed() < kSettleMs;
    if (framed || (settling && !ScreenRoomOf(this).area.contains(frameGeometry()))) {
      QTimer::singleShot(0, this, &CMainFrame::FitToScreen);
    }
  }
  return QMainWindow::event(event);
}

void CMainFrame::KeepAsAtExit() const {
  RememberChatBarPlace();
  KeepPlace();
  if (g_settings) {
    if (const CFileResult result = g_settings->Save(); !result) {
      std::fprintf(stderr, "vantorel: %s %s: %s\n", kSettingsNotSaved, result.path.c_str(),
                   result.Reason().c_str());
    }
  }
}

void CMainFrame::closeEvent(QCloseEvent* event) {
  // The music stops and play ends first (the computer makes no move while a message shows);
  // then the settings file is written, once, here, while every game object still exists.
  emit Closing();
  RememberChatBarPlace();
  KeepPlace();
  // A failed save is told in one message, and the window closes all the same.
  if (g_settings) {
    ReportFileFailure(this, kSettingsNotSaved, g_settings->Save());
  }
  event->accept();
}
