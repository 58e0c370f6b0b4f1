// SPDX-License-Identifier: MIT
// Plays the real program under X as a person would: finds the board in screenshots, clicks a
// piece, looks for the squares it may move to, clicks one, and goes on until the score card
// appears. Scenarios:
//   computer  a game against the computer ("Beginner"), then Exit through the Game menu; the
//             settings file is 1036 bytes, and a second start reads it back (it writes the
//             same tallies again when it closes).
//   local     a game of two people at this machine, both sides clicked.
//   remote    two programs on this machine, each with its own settings and loopback ports:
//             one hosts, the other joins through the dialogs; both greet in their chat
//             windows, play a whole game with mirrored boards to the score card on both
//             screens, chat both ways, and the guest's disconnect sends the host into Match
//             Play.
//   lobby     from tests/lobby/lobby-test, in its network namespaces: refused logins (a wrong
//             password, certificates that do not verify, no TLS, no such room) each told; then a
//             host at one home and a guest and a third player at another, behind routers that
//             map no port, meet in an XMPP room through a prosody server; the third sees the
//             host's open game and sees it leave when the guest joins; host and guest play a
//             whole game and chat both ways; a record forged by a third account is dropped; the
//             server's stop is told on both screens, and once it is back the two meet again.
//   options   the program started with each of Qt's own options: it starts, and the options
//             that show (window geometry, instance name) have their effect.
//   files     match and board design files named on the command line, relative and absolute,
//             are on the board; a missing and a damaged one start the game with one message.
//   cmdline   a table of hostile command lines: each gives a start, the usage text, or a
//             one-line refusal with exit status 2, never a crash; where the settings go with
//             no usable home and with a relative XDG_CONFIG_HOME.
//   installed the installed program (from the package, or cmake --install into a prefix),
//             started by opening a match file through its file type.
//   places    under a window manager, five starts with and without the title picture, ended
//             by Ctrl+Q, the manager's close and SIGTERM: each opens where the last closed.
//   wayland   under weston's headless back end with no X server: a match opened from the command
//             line shows in weston's screenshot, the kept size is the window's, SIGTERM ends it
//             cleanly and writes what an exit writes, nothing is said on standard error.
//   wayland-keys  under sway's headless back end with no X server, by the keyboard alone: a move
//             played with the arrow keys and Space, a match saved through Ctrl+S and another
//             opened through Ctrl+O and the choosers, both checked on grim's screenshot or in
//             the file; the kept size is the window's, Ctrl+Q ends it, nothing on standard error.
//   screens   under a window manager, at scales 2 and 1.5: the main window, the help and the
//             Board Designer lie wholly on the screen, their frames included.
// Usage: driver <program> <scenario> <folder for screenshots>
#include <pwd.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QCoreApplication>
#include <QDataStream>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>
#include <QUdpSocket>
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "platform/net/netcodec.h"
#include "platform/net/xmppcodec.h"
#include "records/boardstyle.h"
#include "records/designfile.h"
#include "records/matchfile.h"
#include "records/position.h"
#include "records/settings.h"
#include "remote/remotesession.h"
#include "session/globals.h"

namespace {

QString g_shots;
int g_shotCount = 0;

[[noreturn]] void Fail(const QString& why) {
  std::fprintf(stderr, "e2e: FAILED: %s\n", qPrintable(why));
  std::exit(1);
}

void Say(const QString& what) {
  std::printf("e2e: %s\n", qPrintable(what));
  std::fflush(stdout);
}

QString Run(const QString& program, const QStringList& arguments, int timeoutMs = 20000) {
  QProcess process;
  process.start(program, arguments);
  if (!process.waitForFinished(timeoutMs)) {
    process.kill();
    return QString();
  }
  return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

void Sleep(int ms) {
  QThread::msleep(ms);
}

QImage Screenshot(const QString& name = QString()) {
  const QString path = QDir(g_shots).filePath(
      name.isEmpty() ? QString("work.png")
                     : QString("%1-%2.png").arg(++g_shotCount, 2, 10, QChar('0')).arg(name));
  Run("import", {"-window", "root", path});
  QImage image(path);
  if (image.isNull()) {
    Fail("no screenshot could be taken");
  }
  return image.convertToFormat(QImage::Format_RGB32);
}

QStringList FindWindows(const QString& name) {
  const QString ids = Run("xdotool", {"search", "--onlyvisible", "--name", name});
  return ids.isEmpty() ? QStringList() : ids.split('\n');
}

QString FindWindow(const QString& name) {
  const QStringList ids = FindWindows(name);
  return ids.isEmpty() ? QString() : ids.first();
}

QString WaitForWindow(const QString& name, int timeoutMs) {
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < timeoutMs) {
    const QString id = FindWindow(name);
    if (!id.isEmpty()) {
      return id;
    }
    Sleep(200);
  }
  return QString();
}

void Click(int x, int y) {
  Run("xdotool", {"mousemove", QString::number(x), QString::number(y), "click", "1"});
}

// Gives a window the keyboard focus and checks that it has it: another window that opens at
// the same moment (a dialog of the other program, say) may take it.
void Focus(const QString& window) {
  QElapsedTimer clock;
  clock.start();
  QString focused;
  while (clock.elapsed() < 10000) {
    Run("xdotool", {"windowfocus", "--sync", window});
    Sleep(150);
    focused = Run("xdotool", {"getwindowfocus"});
    if (focused == window) {
      return;
    }
    Sleep(300);
  }
  Fail(QString("window %1 does not take the focus (window %2 has it)").arg(window, focused));
}

// Keys typed into a window, through the X test extension as from a real keyboard, once the
// window has the focus (the keys of a menu gesture go on to the menu it opens).
void Keys(const QString& window, const QStringList& keys) {
  Focus(window);
  for (const QString& key : keys) {
    Run("xdotool", {"key", key});
    Sleep(400);
  }
}

// Text typed into a window that has the focus.
void Type(const QString& window, const QString& text) {
  Focus(window);
  Run("xdotool", {"type", "--delay", "50", text});
}

// One square found on the screen by its one-pixel bevel.
struct Cell {
  int left, top, width, height;
  bool sunken;
};

constexpr QRgb kWhite = 0xFFFFFFFF;
constexpr QRgb kDark = 0xFF404040;

bool Run(const QImage& image, int x, int y, int dx, int dy, int length, QRgb colour) {
  for (int k = 0; k < length; ++k) {
    const int px = x + k * dx;
    const int py = y + k * dy;
    if (px >= image.width() || py >= image.height() || image.pixel(px, py) != colour) {
      return false;
    }
  }
  return true;
}

// Squares: a top and left line of one colour, whose ends (top right, bottom left) are the
// other, as the game draws raised (white first) and sunken (dark first) squares.
std::vector<Cell> FindCells(const QImage& image) {
  std::vector<Cell> cells;
  for (int y = 0; y + 1 < image.height(); ++y) {
    for (int x = 0; x + 1 < image.width(); ++x) {
      const QRgb first = image.pixel(x, y);
      if (first != kWhite && first != kDark) {
        continue;
      }
      const QRgb second = first == kWhite ? kDark : kWhite;
      int w = 0;
      while (x + w < image.width() && image.pixel(x + w, y) == first) {
        ++w;
      }
      int h = 0;
      while (y + h < image.height() && image.pixel(x, y + h) == first) {
        ++h;
      }
      if (w < 12 || h < 12 || x + w >= image.width() || y + h >= image.height()) {
        continue;
      }
      if (image.pixel(x + w, y) != second || image.pixel(x, y + h) != second) {
        continue;
      }
      // The right column and the bottom row in the second colour.
      if (!Run(image, x + w, y, 0, 1, h + 1, second) ||
          !Run(image, x, y + h, 1, 0, w + 1, second)) {
        continue;
      }
      cells.push_back(Cell{x, y, w + 1, h + 1, first == kDark});
    }
  }
  return cells;
}

struct Board {
  int n = 0;
  std::vector<Cell> cells;   // by square index
  std::vector<char> pieces;  // 'P', 'O' or '.'
  std::vector<bool> empty;   // an empty square in the default look: the flame tile, no blue in it

  // A piece can move exactly when a neighbouring square is empty (a jump needs one too).
  bool CanMove(int index) const {
    const int row = index / n;
    const int column = index % n;
    for (int r = row - 1; r <= row + 1; ++r) {
      for (int c = column - 1; c <= column + 1; ++c) {
        if (r >= 0 && r < n && c >= 0 && c < n && (r != row || c != column) && empty[r * n + c]) {
          return true;
        }
      }
    }
    return false;
  }
};

// The mean blue inside a square's bevel.
int MeanBlue(const QImage& image, const Cell& c) {
  long sum = 0;
  long count = 0;
  for (int y = c.top + 2; y < c.top + c.height - 2; y += 2) {
    for (int x = c.left + 2; x < c.left + c.width - 2; x += 2) {
      sum += qBlue(image.pixel(x, y));
      ++count;
    }
  }
  return count ? static_cast<int>(sum / count) : 255;
}

std::optional<Board> ReadBoard(const QImage& image, QRgb player, QRgb opponent) {
  std::vector<Cell> candidates = FindCells(image);
  if (candidates.size() < 63) {
    return std::nullopt;
  }
  // A run that starts inside a square's top line is shorter than the square: the squares are
  // the candidates of the most common size.
  std::map<std::pair<int, int>, int> sizes;
  for (const Cell& c : candidates) {
    ++sizes[{c.width, c.height}];
  }
  const auto common =
      std::max_element(sizes.begin(), sizes.end(), [](const auto& a, const auto& b) {
        return a.second < b.second;
      })->first;
  const int w = common.first;
  const int h = common.second;
  std::vector<Cell> found;
  for (const Cell& c : candidates) {
    if (c.width == w && c.height == h) {
      found.push_back(c);
    }
  }
  int left = found[0].left;
  int top = found[0].top;
  for (const Cell& c : found) {
    left = std::min(left, c.left);
    top = std::min(top, c.top);
  }
  // The square under the keyboard's focus frame has no bevel to find: one square missing is
  // put back from the grid of the others.
  Board board;
  bool framed = false;
  for (int n = 8; n <= 32; n += 2) {
    if (static_cast<int>(found.size()) == n * n || static_cast<int>(found.size()) == n * n - 1) {
      board.n = n;
      framed = static_cast<int>(found.size()) == n * n - 1;
    }
  }
  if (board.n == 0) {
    return std::nullopt;
  }
  board.cells.assign(board.n * board.n, Cell{});
  board.pieces.assign(board.n * board.n, '.');
  board.empty.assign(board.n * board.n, false);
  for (const Cell& c : found) {
    const int row = (c.top - top) / h;
    const int column = (c.left - left) / w;
    if (row >= board.n || column >= board.n) {
      return std::nullopt;  // not one grid of squares
    }
    const int index = row * board.n + column;
    board.cells[index] = c;
    // The centre of the piece, which sits a twentieth of the square towards the top left.
    const int px = c.left + (w - w / 20) / 2;
    const int py = c.top + (h - h / 20) / 2;
    const QRgb centre = image.pixel(px, py);
    board.pieces[index] = centre == player ? 'P' : centre == opponent ? 'O' : '.';
    board.empty[index] = board.pieces[index] == '.' && !c.sunken && MeanBlue(image, c) < 15;
  }
  if (framed) {
    for (int index = 0; index < board.n * board.n; ++index) {
      if (board.cells[index].width == 0) {
        const Cell c{left + (index % board.n) * w, top + (index / board.n) * h, w, h, false};
        board.cells[index] = c;
        const QRgb centre = image.pixel(c.left + (w - w / 20) / 2, c.top + (h - h / 20) / 2);
        board.pieces[index] = centre == player ? 'P' : centre == opponent ? 'O' : '.';
      }
    }
  }
  return board;
}

QRgb FromColorRef(uint32_t ref) {
  return qRgb(ref & 0xFF, (ref >> 8) & 0xFF, (ref >> 16) & 0xFF);
}

struct Program {
  QProcess process;
  QString window;
};

// How a start differs from a plain one.
struct StartOptions {
  QStringList arguments;
  QString workingDirectory;
  bool placeWindow = true;  // resize to 900 x 800 at the top left, for reading the board
  std::map<QString, QString> environment;  // added; an empty value removes the variable
  QStringList others;                      // main windows of programs started before
  QString netns;                           // the network namespace to start it in, if any
  QString errorLog;  // a file its standard error goes to instead of the driver's, if any
  QRect place = QRect(0, 0, 900, 800);  // where the window goes when placed
};

void Start(Program& program, const QString& path, const QString& config,
           const StartOptions& options = StartOptions()) {
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("XDG_CONFIG_HOME", config);
  environment.insert("XDG_STATE_HOME", config + "/state");
  environment.insert("SDL_AUDIODRIVER", "dummy");
  // Only the router test, in network namespaces of its own, lets the program ask a router.
  environment.insert("VANTOREL_PORT_MAPPING", "0");
  for (const auto& [name, value] : options.environment) {
    if (value.isEmpty()) {
      environment.remove(name);
    } else {
      environment.insert(name, value);
    }
  }
  program.process.setProcessEnvironment(environment);
  if (options.errorLog.isEmpty()) {
    program.process.setProcessChannelMode(QProcess::ForwardedChannels);
  } else {
    program.process.setProcessChannelMode(QProcess::ForwardedOutputChannel);
    program.process.setStandardErrorFile(options.errorLog, QIODevice::Append);
  }
  if (!options.workingDirectory.isEmpty()) {
    program.process.setWorkingDirectory(options.workingDirectory);
  }
  if (options.netns.isEmpty()) {
    program.process.start(path, options.arguments);
  } else {
    program.process.start("ip",
                          QStringList{"netns", "exec", options.netns, path} + options.arguments);
  }
  if (!program.process.waitForStarted(10000)) {
    Fail("the program did not start");
  }
  // The new main window: one that the programs started before do not own.
  QElapsedTimer clock;
  clock.start();
  while (program.window.isEmpty() && clock.elapsed() < 60000) {
    for (const QString& id : FindWindows("^Vantorel$")) {
      if (!options.others.contains(id)) {
        program.window = id;
      }
    }
    if (program.window.isEmpty()) {
      Sleep(200);
    }
  }
  if (program.window.isEmpty()) {
    if (program.process.state() == QProcess::NotRunning) {
      Fail(QString("the program ended before its window appeared (exit code %1)")
               .arg(program.process.exitCode()));
    }
    Fail("no main window appeared");
  }
  Sleep(1500);  // the title picture goes after 750 ms
  if (options.placeWindow) {
    const QRect& place = options.place;
    Run("xdotool", {"windowsize", program.window, QString::number(place.width()),
                    QString::number(place.height())});
    Run("xdotool",
        {"windowmove", program.window, QString::number(place.x()), QString::number(place.y())});
    Sleep(800);
  }
}

// Plays until the score card shows. Every turn: try the pieces of the board in order, select
// one, and when squares to move to are marked, click the first.
void PlayUntilScoreCard(const QString& scenario) {
  CBoardStyle style;
  const QRgb player = FromColorRef(style.entries[STYLE_PLAYER_PIECE].color);
  const QRgb opponent = FromColorRef(style.entries[STYLE_OPPONENT_PIECE].color);
  QElapsedTimer clock;
  clock.start();
  int moves = 0;
  bool shotBoard = false;
  char turn = 'P';  // the player starts; with two people at this machine the sides alternate
  while (clock.elapsed() < 400000) {
    if (!FindWindow("Score Card").isEmpty()) {
      Screenshot(scenario + "-score-card");
      Say(QString("%1: score card after %2 moves").arg(scenario).arg(moves));
      return;
    }
    const std::optional<Board> board = ReadBoard(Screenshot(), player, opponent);
    if (!board) {
      Sleep(500);
      continue;
    }
    if (!shotBoard) {
      Screenshot(scenario + "-board");
      shotBoard = true;
    }
    bool moved = false;
    std::vector<int> order;
    for (char side : {turn, turn == 'P' ? 'O' : 'P'}) {
      if (side == 'O' && scenario != "local") {
        continue;
      }
      for (int i = 0; i < board->n * board->n; ++i) {
        if (board->pieces[i] == side && board->CanMove(i)) {
          order.push_back(i);
        }
      }
    }
    if (order.empty()) {
      // Nothing looks movable: try every piece of the sides that may move.
      for (int i = 0; i < board->n * board->n; ++i) {
        if (board->pieces[i] == 'P' || (scenario == "local" && board->pieces[i] == 'O')) {
          order.push_back(i);
        }
      }
    }
    for (int i : order) {
      if (moved) {
        break;
      }
      const Cell& piece = board->cells[i];
      Click(piece.left + piece.width / 2, piece.top + piece.height / 2);
      Sleep(250);
      const std::optional<Board> marked = ReadBoard(Screenshot(), player, opponent);
      if (!marked) {
        break;
      }
      for (int t = 0; t < marked->n * marked->n; ++t) {
        if (marked->cells[t].sunken && marked->pieces[t] == '.') {
          const Cell& target = marked->cells[t];
          Click(target.left + target.width / 2, target.top + target.height / 2);
          moved = true;
          ++moves;
          if (scenario == "local") {
            turn = board->pieces[i] == 'P' ? 'O' : 'P';
          }
          break;
        }
      }
    }
    // The computer takes two ticks of a second each.
    Sleep(scenario == "local" ? 300 : 2300);
  }
  Fail("no score card appeared in time");
}

QByteArray ReadSettings(const QString& config) {
  QFile file(config + "/vantorel/Qorb.ini");
  if (!file.open(QIODevice::ReadOnly)) {
    Fail("no settings file was written");
  }
  return file.readAll();
}

void ExitThroughGameMenu(Program& program) {
  Keys(program.window, {"alt+g", "x"});
  if (!program.process.waitForFinished(15000)) {
    program.process.kill();
    Fail("the program did not end through Game, Exit");
  }
  if (program.process.exitStatus() != QProcess::NormalExit || program.process.exitCode() != 0) {
    Fail(QString("the program ended badly (exit code %1)").arg(program.process.exitCode()));
  }
}

// Ctrl+Q ends the program as Game, Exit does.
void ExitWithCtrlQ(Program& program) {
  Keys(program.window, {"ctrl+q"});
  if (!program.process.waitForFinished(15000)) {
    program.process.kill();
    Fail("the program did not end with Ctrl+Q");
  }
  if (program.process.exitStatus() != QProcess::NormalExit || program.process.exitCode() != 0) {
    Fail(QString("the program ended badly (exit code %1)").arg(program.process.exitCode()));
  }
}

QString Shell(const QString& command) {
  return Run("bash", {"-c", command});
}

// The window's size as the X server has it.
QSize WindowSize(const QString& window) {
  const QString shape = Shell("xdotool getwindowgeometry --shell " + window);
  int width = 0;
  int height = 0;
  for (const QString& line : shape.split('\n')) {
    if (line.startsWith("WIDTH=")) {
      width = line.mid(6).toInt();
    } else if (line.startsWith("HEIGHT=")) {
      height = line.mid(7).toInt();
    }
  }
  return QSize(width, height);
}

// Each of Qt's own options starts the program; those that show have their effect.
void QtOptions(const QString& path, const QString& config) {
  struct Case {
    QStringList arguments;
    QSize size;         // the window's size, when the option sets it
    QString className;  // the instance name the window carries, when the option sets it
  };
  const QString display = qEnvironmentVariable("DISPLAY");
  const Case cases[] = {
      {{"-platform", "xcb"}, {}, {}},
      {{"-style", "Fusion"}, {}, {}},
      {{"-style=Windows"}, {}, {}},
      {{"-geometry", "700x600+20+30"}, QSize(700, 600), {}},
      {{"-qwindowgeometry", "760x620+10+10"}, QSize(760, 620), {}},
      {{"-reverse"}, {}, {}},
      {{"-display", display}, {}, {}},
      {{"-name", "vantorel-e2e"}, {}, "vantorel-e2e"},
      {{"-session", "e2e-session-1"}, {}, {}},
  };
  for (const Case& c : cases) {
    Program program;
    StartOptions options;
    options.arguments = c.arguments;
    options.placeWindow = false;
    if (c.arguments.first() == "-display") {
      options.environment["DISPLAY"] = "";  // only the option names the display
    }
    Start(program, path, config, options);
    const QString what = c.arguments.join(' ');
    Screenshot("option" + c.arguments.first());
    if (c.size.isValid() && WindowSize(program.window) != c.size) {
      const QSize size = WindowSize(program.window);
      Fail(QString("%1: the window is %2 x %3").arg(what).arg(size.width()).arg(size.height()));
    }
    if (!c.className.isEmpty() &&
        Run("xdotool", {"search", "--classname", "^" + c.className + "$"}).isEmpty()) {
      Fail(what + ": no window has the instance name");
    }
    ExitWithCtrlQ(program);
    Say(what + ": started and ended");
  }
}

// The message about files that could not be opened: waits for it, takes its screenshot and
// answers it with its OK key.
void AnswerOpenFailure(const QString& shot) {
  const QString box = WaitForWindow("^File Not Opened$", 20000);
  if (box.isEmpty()) {
    Fail(shot + ": no message about the file appeared");
  }
  Screenshot(shot);
  Keys(box, {"Return"});
  if (!FindWindow("^File Not Opened$").isEmpty()) {
    Fail(shot + ": the message did not close");
  }
}

// Waits until the board can be read from the screen.
Board WaitForBoard(QRgb player, QRgb opponent, const QString& what) {
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < 20000) {
    if (const std::optional<Board> board = ReadBoard(Screenshot(), player, opponent)) {
      return *board;
    }
    Sleep(300);
  }
  Fail(what + ": no board could be read");
}

int CountPieces(const Board& board, char side) {
  return static_cast<int>(std::count(board.pieces.begin(), board.pieces.end(), side));
}

void Files(const QString& path, const QString& config, const QString& folder) {
  CBoardStyle builtIn;
  const QRgb player = FromColorRef(builtIn.entries[STYLE_PLAYER_PIECE].color);
  const QRgb opponent = FromColorRef(builtIn.entries[STYLE_OPPONENT_PIECE].color);
  constexpr uint32_t kGreen = 0x0000C000;
  {
    // The fixtures: a 12 x 12 match, the same with an odd board size, a design whose player
    // pieces are green.
    CCoreObjects core((folder + "/unused.ini").toStdString().c_str());
    CBoard twelve(12);
    CPosition match(MSG_MOVE, &twelve, "");
    if (!WriteMatchFile((folder + "/twelve.Mat").toStdString().c_str(), match)) {
      Fail("could not write the match file");
    }
    match.size = 9;
    if (!WriteMatchFile((folder + "/damaged.Mat").toStdString().c_str(), match)) {
      Fail("could not write the damaged match file");
    }
    CBoardStyle green;
    green.entries[STYLE_PLAYER_PIECE].color = kGreen;
    if (!SaveDesignFile((folder + "/green.Brd").toStdString().c_str(), green)) {
      Fail("could not write the design file");
    }
  }
  struct Case {
    QStringList arguments;
    int size;      // the board that shows
    bool green;    // the player's pieces in the design's colour
    bool refused;  // a message names a file
  };
  const Case cases[] = {
      {{"twelve.Mat"}, 12, false, false},
      {{folder + "/twelve.Mat"}, 12, false, false},
      {{"green.Brd"}, 8, true, false},
      {{folder + "/green.Brd"}, 8, true, false},
      {{"missing.Mat"}, 8, false, true},
      {{folder + "/missing.Brd"}, 8, false, true},
      {{"damaged.Mat"}, 8, false, true},
      // Several files: each is opened in turn; one message names the one that failed.
      {{"twelve.Mat", "missing.Mat", "green.Brd"}, 12, true, true},
  };
  for (const Case& c : cases) {
    QTemporaryDir fresh;  // no settings file: every start is a first one
    Program program;
    StartOptions options;
    options.arguments = c.arguments;
    options.workingDirectory = folder;
    Start(program, path, fresh.path(), options);
    const QString what = c.arguments.join(' ');
    const QString name = QFileInfo(c.arguments.last()).fileName();
    if (c.refused) {
      AnswerOpenFailure("refused-" + name);
    }
    const Board board = WaitForBoard(c.green ? FromColorRef(kGreen) : player, opponent, name);
    Screenshot("file-" + name);
    if (board.n != c.size) {
      Fail(QString("%1: a %2 x %2 board shows").arg(what).arg(board.n));
    }
    if (CountPieces(board, 'P') != c.size || CountPieces(board, 'O') != c.size) {
      Fail(QString("%1: %2 and %3 pieces show")
               .arg(what)
               .arg(CountPieces(board, 'P'))
               .arg(CountPieces(board, 'O')));
    }
    if (!c.refused && !FindWindow("^File Not Opened$").isEmpty()) {
      Fail(what + ": a message appeared");
    }
    ExitWithCtrlQ(program);
    Say(QString("%1: %2").arg(what, c.refused ? "refused, the game started" : "opened"));
  }
  (void)config;
}

// True while the process lives: a zombie has ended.
bool ProcessLives(const QString& pid) {
  QFile stat("/proc/" + pid + "/stat");
  if (!stat.open(QIODevice::ReadOnly)) {
    return false;
  }
  const QByteArray line = stat.readAll();
  const int close = line.lastIndexOf(')');
  return close < 0 || line.mid(close + 2, 1) != "Z";
}

// The installed program as a desktop starts it: a match file opened through its type with
// `gio open`, which finds the file type in the installed shared-mime-info package, the program
// in the installed desktop entry and the program itself on the PATH. `path` is the program in
// a prefix of its own (<prefix>/bin/vantorel, or <root>/usr/games/vantorel from the package),
// with the desktop's databases made in <prefix>/share; nothing else on the search paths holds
// the game's files. The music it plays goes through SDL's disk driver into a file: sound there
// shows that the installed music was found.
void Installed(const QString& path, const QString& config, const QString& folder) {
  const QString share = QDir(QFileInfo(path).absolutePath() + "/../share").canonicalPath();
  const QString match = folder + "/twelve.Mat";
  {
    CCoreObjects core((folder + "/unused.ini").toStdString().c_str());
    CBoard twelve(12);
    if (!WriteMatchFile(match.toStdString().c_str(), CPosition(MSG_MOVE, &twelve, ""))) {
      Fail("could not write the match file");
    }
  }
  const QString audio = folder + "/audio.raw";
  QDir().mkpath(folder + "/data-home");
  StartOptions options;
  options.arguments = {"open", match};
  options.environment = {
      {"PATH", QFileInfo(path).absolutePath() + ":" + qEnvironmentVariable("PATH")},
      {"XDG_DATA_DIRS", share},
      {"XDG_DATA_HOME", folder + "/data-home"},
      {"SDL_AUDIODRIVER", "disk"},
      {"SDL_DISKAUDIOFILE", audio},
  };
  QProcess type;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("XDG_DATA_DIRS", share);
  environment.insert("XDG_DATA_HOME", folder + "/data-home");
  type.setProcessEnvironment(environment);
  type.start("gio", {"info", "--attributes=standard::content-type", match});
  type.waitForFinished(20000);
  const QString info = QString::fromUtf8(type.readAllStandardOutput());
  if (!info.contains("standard::content-type: application/x-vantorel-match")) {
    Fail("the match file does not have the installed type: " + info.simplified());
  }
  Say("installed: *.Mat has the type application/x-vantorel-match");

  Program program;
  Start(program, "gio", config, options);
  if (!program.process.waitForFinished(10000) || program.process.exitCode() != 0) {
    Fail(QString("installed: gio open did not end well (exit code %1)")
             .arg(program.process.exitCode()));
  }
  CBoardStyle builtIn;
  const Board board =
      WaitForBoard(FromColorRef(builtIn.entries[STYLE_PLAYER_PIECE].color),
                   FromColorRef(builtIn.entries[STYLE_OPPONENT_PIECE].color), "installed");
  Screenshot("installed-match");
  if (board.n != 12) {
    Fail(QString("installed: a %1 x %1 board shows, not the match's 12 x 12").arg(board.n));
  }
  Say("installed: gio open showed the match's 12 x 12 board");

  QElapsedTimer clock;
  clock.start();
  bool sounding = false;
  while (!sounding && clock.elapsed() < 30000) {
    QFile output(audio);
    if (output.open(QIODevice::ReadOnly)) {
      const QByteArray samples = output.readAll();
      sounding = std::any_of(samples.begin(), samples.end(), [](char b) { return b != 0; });
    }
    if (!sounding) {
      Sleep(500);
    }
  }
  if (!sounding) {
    Fail("installed: no music sounded (the installed music or the sound font was not found)");
  }
  Say("installed: the installed music plays");

  const QString pid = Run("xdotool", {"getwindowpid", program.window});
  if (pid.isEmpty() || !ProcessLives(pid)) {
    Fail("installed: the program's process cannot be found from its window");
  }
  Keys(program.window, {"ctrl+q"});
  clock.restart();
  while (ProcessLives(pid) && clock.elapsed() < 15000) {
    Sleep(200);
  }
  if (ProcessLives(pid)) {
    Fail("installed: the program did not end with Ctrl+Q");
  }
  if (ReadSettings(config).size() != static_cast<int>(CSettings::FILE_SIZE)) {
    Fail("installed: the settings file was not written at the end");
  }
  Say("installed: ended with Ctrl+Q and wrote its settings");
}

// Hostile command lines against the real program.
void HostileCommandLines(const QString& path, const QString& config) {
  enum class EOutcome { STARTS, STARTS_WITH_MESSAGE, USAGE, VERSION, REFUSED };
  using enum EOutcome;
  struct Case {
    QStringList arguments;
    EOutcome outcome;
    std::map<QString, QString> environment = {};  // an empty value removes the variable
    QString says = QString();  // how a refusal other than the command line's own begins
  };
  // Style sheets: a small plain one, and a pipe that no one writes to.
  QTemporaryDir sheets;
  const QString sheet = sheets.path() + "/plain.qss";
  const QString pipe = sheets.path() + "/pipe.qss";
  {
    QFile file(sheet);
    if (!file.open(QIODevice::WriteOnly) || file.write("QStatusBar { color: black; }") < 0) {
      Fail("could not write the style sheet");
    }
  }
  if (::mkfifo(QFile::encodeName(pipe).constData(), 0600) != 0) {
    Fail("could not make the pipe");
  }
  const QString display = "cannot open the display";
  const QString styleSheet = "cannot use the style sheet";
  const Case cases[] = {
      {{"-stylesheet", sheet}, STARTS},
      {{"-stylesheet", pipe}, REFUSED, {}, styleSheet},
      {{"-stylesheet", "/dev/urandom"}, REFUSED, {}, styleSheet},
      {{"-stylesheet=/dev/zero"}, REFUSED, {}, styleSheet},
      {{"-stylesheet", sheets.path() + "/none.qss"}, REFUSED, {}, styleSheet},
      {{}, REFUSED, {{"DISPLAY", ""}}, display},
      {{"-platform", "bogus"}, REFUSED, {}, display},
      {{"-platform", ""}, REFUSED, {}, display},
      {{"-display", ":999"}, REFUSED, {}, display},
      {{"--help"}, USAGE, {{"DISPLAY", ""}}},
      {{"--version"}, VERSION, {{"DISPLAY", ""}}},
      {{"-"}, REFUSED},
      {{"--"}, STARTS},
      {{"/"}, STARTS_WITH_MESSAGE},
      {{"//"}, STARTS_WITH_MESSAGE},
      {{"-/"}, REFUSED},
      {{"---"}, REFUSED},
      {{"--frobnicate"}, REFUSED},
      {{"-x\ny"}, REFUSED},
      {{"-" + QString(5000, 'a')}, REFUSED},
      {{"-platform"}, REFUSED},
      {{"a.Mat", "-style"}, REFUSED},
      {{"--help"}, USAGE},
      {{"-h", "--frobnicate"}, USAGE},
      {{"--version"}, VERSION},
      {{""}, STARTS},
      {{"--embedding"}, STARTS},
      {{"/Automation"}, STARTS},
      {{"/home/nobody/game.Mat"}, STARTS_WITH_MESSAGE},
      {{"--", "-game.Mat"}, STARTS_WITH_MESSAGE},
      {{"notes.txt"}, STARTS_WITH_MESSAGE},
  };
  for (const Case& c : cases) {
    QString what = c.arguments.join(' ');
    what.replace('\n', "\\n");
    what = what.left(40);
    if (c.outcome == STARTS || c.outcome == STARTS_WITH_MESSAGE) {
      Program program;
      StartOptions options;
      options.arguments = c.arguments;
      options.environment = c.environment;
      Start(program, path, config, options);
      if (c.outcome == STARTS_WITH_MESSAGE) {
        AnswerOpenFailure("cmdline-message");
      } else if (!WaitForWindow("^File Not Opened$", 2000).isEmpty()) {
        Fail(what + ": an unexpected message");
      }
      WaitForBoard(FromColorRef(CBoardStyle().entries[STYLE_PLAYER_PIECE].color),
                   FromColorRef(CBoardStyle().entries[STYLE_OPPONENT_PIECE].color), what);
      ExitWithCtrlQ(program);
      Say(what + ": started");
      continue;
    }
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("XDG_CONFIG_HOME", config);
    environment.insert("XDG_STATE_HOME", config + "/state");
    for (const auto& [name, value] : c.environment) {
      if (value.isEmpty()) {
        environment.remove(name);
      } else {
        environment.insert(name, value);
      }
    }
    process.setProcessEnvironment(environment);
    process.start(path, c.arguments);
    if (!process.waitForFinished(20000)) {
      process.kill();
      Fail(what + ": the program did not end");
    }
    const QString out = QString::fromUtf8(process.readAllStandardOutput());
    const QString err = QString::fromUtf8(process.readAllStandardError());
    if (process.exitStatus() != QProcess::NormalExit) {
      Fail(what + ": the program crashed");
    }
    const int expected = c.outcome == REFUSED ? 2 : 0;
    if (process.exitCode() != expected) {
      Fail(QString("%1: exit status %2").arg(what).arg(process.exitCode()));
    }
    switch (c.outcome) {
      case USAGE:
        if (!out.startsWith("Usage: vantorel") || !out.contains(".Mat") || !err.isEmpty()) {
          Fail(what + ": not the usage text");
        }
        break;
      case VERSION:
        if (!out.startsWith("vantorel ") || out.count('\n') != 1) {
          Fail(what + ": not the version line");
        }
        break;
      default:
        if (!out.isEmpty() || err.count('\n') != 1 ||
            !(c.says.isEmpty() ? err.endsWith("(try --help)\n")
                               : err.startsWith("vantorel: " + c.says))) {
          Fail(what + ": not a one-line refusal: " + err);
        }
        break;
    }
    Say(QString("%1: exit status %2 (%3)").arg(what).arg(process.exitCode()).arg(err.trimmed()));
  }
}
// Where the settings go. With no usable home the game plays with its built-in settings, writes
// nothing anywhere and says so once at the close; a relative XDG_CONFIG_HOME is ignored.
QString WaitForNewWindow(const QString& name, const QStringList& before, int timeoutMs);

void SettingsPlaces(const QString& path) {
  const QRgb player = FromColorRef(CBoardStyle().entries[STYLE_PLAYER_PIECE].color);
  const QRgb opponent = FromColorRef(CBoardStyle().entries[STYLE_OPPONENT_PIECE].color);
  const bool rootHadConfig = QFileInfo::exists("/.config/vantorel");
  const bool rootHadState = QFileInfo::exists("/.local/state/vantorel");
  for (int time = 1; time <= 2; ++time) {
    QTemporaryDir work;
    Program program;
    StartOptions options;
    options.workingDirectory = work.path();
    // No HOME, then a HOME that does not exist (it is not made: the working folder stays empty).
    const QString missing = work.path() + "/missing-home";
    options.environment = {
        {"HOME", time == 1 ? QString() : missing}, {"XDG_CONFIG_HOME", ""}, {"XDG_STATE_HOME", ""}};
    Start(program, path, work.path(), options);
    WaitForBoard(player, opponent, "no home");
    Keys(program.window, {"ctrl+q"});
    const QString box = WaitForNewWindow("^Vantorel$", {program.window}, 15000);
    if (box.isEmpty()) {
      Fail("no home: no message at the close");
    }
    Screenshot(QString("no-home-%1").arg(time));
    Keys(box, {"Return"});
    if (!program.process.waitForFinished(15000) || program.process.exitCode() != 0) {
      Fail("no home: the program did not end after the message");
    }
    if (!QDir(work.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty()) {
      Fail("no home: something was written in the working folder");
    }
    if (!rootHadConfig && QFileInfo::exists("/.config/vantorel")) {
      Fail("no home: the settings went to /.config/vantorel");
    }
    if (!rootHadState && QFileInfo::exists("/.local/state/vantorel")) {
      Fail("no home: the window's place went to /.local/state/vantorel");
    }
    Say(QString("no home, start %1: built-in settings, one message at the close").arg(time));
  }

  QTemporaryDir work;
  QTemporaryDir home;
  Program program;
  StartOptions options;
  options.workingDirectory = work.path();
  options.environment = {
      {"HOME", home.path()}, {"XDG_CONFIG_HOME", "relative"}, {"XDG_STATE_HOME", "relative"}};
  Start(program, path, work.path(), options);
  WaitForBoard(player, opponent, "relative XDG_CONFIG_HOME");
  ExitWithCtrlQ(program);
  if (QFileInfo(home.path() + "/.config/vantorel/Qorb.ini").size() !=
      static_cast<qint64>(CSettings::FILE_SIZE)) {
    Fail("relative XDG_CONFIG_HOME: the settings are not in $HOME/.config/vantorel");
  }
  if (QFileInfo::exists(work.path() + "/relative")) {
    Fail("relative XDG_CONFIG_HOME: a folder was made in the working folder");
  }
  Say("relative XDG_CONFIG_HOME: ignored, the settings are in $HOME/.config/vantorel");
}

// ---- Windows on a screen at scales 1.5 and 2, under a window manager ----

// A window's frame as the window manager drew it: the client's place on the screen grown by
// the frame extents the manager announces.
QRect FrameOnScreen(const QString& window) {
  const QString info = Run("xwininfo", {"-id", window});
  auto value = [&info](const char* label) {
    const QRegularExpression pattern(QString(label) + R"(:\s*(-?\d+))");
    return pattern.match(info).captured(1).toInt();
  };
  QRect frame(value("Absolute upper-left X"), value("Absolute upper-left Y"), value("Width"),
              value("Height"));
  const QString extents = Run("xprop", {"-id", window, "_NET_FRAME_EXTENTS"});
  const QRegularExpressionMatch m =
      QRegularExpression(R"((\d+), (\d+), (\d+), (\d+))").match(extents);
  if (m.hasMatch()) {
    frame.adjust(-m.captured(1).toInt(), -m.captured(3).toInt(), m.captured(2).toInt(),
                 m.captured(4).toInt());
  }
  return frame;
}

void ExpectOnScreen(const QString& window, const QRect& screen, const QString& what) {
  // The window manager frames and places a window a moment after it shows, later on a busy
  // machine: the place it settles at is the one that counts.
  QRect frame = FrameOnScreen(window);
  for (int wait = 0; wait < 10 && !screen.contains(frame); ++wait) {
    Sleep(300);
    frame = FrameOnScreen(window);
  }
  if (!screen.contains(frame)) {
    Screenshot(what + "-outside");
    Fail(QString("%1: the window with its frame, %2,%3 %4x%5, is not inside the %6x%7 screen")
             .arg(what)
             .arg(frame.x())
             .arg(frame.y())
             .arg(frame.width())
             .arg(frame.height())
             .arg(screen.width())
             .arg(screen.height()));
  }
  Say(QString("%1: %2,%3 %4x%5 inside")
          .arg(what)
          .arg(frame.x())
          .arg(frame.y())
          .arg(frame.width())
          .arg(frame.height()));
}

// The main window, the help and the Board Designer lie wholly on the screen with the frames
// that a window manager puts around them after they show.
void Screens(const QString& path, const QString& config) {
  QProcess manager;
  manager.start("openbox", {});
  if (!manager.waitForStarted(10000)) {
    Fail("the window manager did not start");
  }
  Sleep(1500);
  const QImage screenshot = Screenshot();
  const QRect screen(0, 0, screenshot.width(), screenshot.height());
  for (const char* scale : {"2", "1.5"}) {
    Program program;
    StartOptions options;
    options.placeWindow = false;
    options.environment = {{"QT_SCALE_FACTOR", scale}};
    Start(program, path, config, options);
    const QString at = QString(" at scale %1").arg(scale);
    ExpectOnScreen(program.window, screen, "main window" + at);
    Keys(program.window, {"F1"});
    const QString help = WaitForWindow("Help", 10000);
    if (help.isEmpty()) {
      Fail("F1 showed no help" + at);
    }
    Sleep(800);
    ExpectOnScreen(help, screen, "help" + at);
    Keys(help, {"Escape"});
    Keys(program.window, {"alt+o", "b"});
    const QString designer = WaitForWindow("Board Designer", 10000);
    if (designer.isEmpty()) {
      Fail("no Board Designer" + at);
    }
    Sleep(800);
    Screenshot(QString("designer-%1").arg(scale));
    ExpectOnScreen(designer, screen, "Board Designer" + at);
    Keys(designer, {"Escape"});
    ExitWithCtrlQ(program);
  }
  manager.terminate();
  manager.waitForFinished(5000);
}

// ---- The window's place from one start to the next, under a window manager ----

// The frame once the window manager has placed it and it has stayed put for a moment.
QRect SettledFrame(const QString& window) {
  QRect frame = FrameOnScreen(window);
  for (int wait = 0; wait < 20; ++wait) {
    Sleep(400);
    const QRect again = FrameOnScreen(window);
    if (again == frame) {
      return frame;
    }
    frame = again;
  }
  return frame;
}

QString Describe(const QRect& r) {
  return QString("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

void ExpectClass(const QString& window, const QString& what) {
  const QString wmClass = Run("xprop", {"-id", window, "WM_CLASS"});
  if (!wmClass.endsWith("\"vantorel\", \"org.vantorel.vantorel\"")) {
    Fail(QString("%1: the window's class is not the desktop entry's name: %2").arg(what, wmClass));
  }
  Say(what + ": " + wmClass);
}

// Five starts under openbox, with and without the title picture, ended by Ctrl+Q, by the
// window manager's close (Alt+F4) and by SIGTERM: each opens where the one before closed.
void Places(const QString& path, const QString& config) {
  QProcess manager;
  manager.start("openbox", {});
  if (!manager.waitForStarted(10000)) {
    Fail("the window manager did not start");
  }
  Sleep(1500);
  StartOptions options;
  options.place = QRect(230, 170, 720, 620);
  Program first;
  Start(first, path, config, options);
  const QRect kept = SettledFrame(first.window);
  Say("placed at " + Describe(kept));
  // Every window's class names the desktop entry, a window made later (the help) as well.
  ExpectClass(first.window, "the main window");
  Keys(first.window, {"F1"});
  const QString help = WaitForWindow("Help", 10000);
  if (help.isEmpty()) {
    Fail("F1 showed no help");
  }
  ExpectClass(help, "the help");
  Keys(help, {"Escape"});
  ExitWithCtrlQ(first);
  const QString placeFile = config + "/state/vantorel/window-geometry";
  const QString settingsFile = config + "/vantorel/Qorb.ini";
  const struct {
    bool splash;
    const char* end;
  } starts[] = {
      {true, "ctrl+q"}, {false, "alt+F4"}, {true, "SIGTERM"}, {false, "ctrl+q"}, {true, "alt+F4"}};
  int number = 2;
  for (const auto& start : starts) {
    StartOptions again;
    again.placeWindow = false;
    if (!start.splash) {
      again.arguments = {"-embedding"};
    }
    Program program;
    Start(program, path, config, again);
    const QRect frame = SettledFrame(program.window);
    const QString which = QString("start %1 (%2 the title picture)")
                              .arg(number)
                              .arg(start.splash ? "with" : "without");
    if (frame != kept) {
      Screenshot(QString("place-%1").arg(number));
      Fail(QString("%1: the window opened at %2, not where it closed, %3")
               .arg(which, Describe(frame), Describe(kept)));
    }
    Say(which + ": at " + Describe(frame) + ", ended by " + start.end);
    if (QString(start.end) == "SIGTERM") {
      // Both files go, so that only this run can write them again.
      QFile::remove(placeFile);
      QFile::remove(settingsFile);
      program.process.terminate();
    } else {
      Keys(program.window, {start.end});
    }
    if (!program.process.waitForFinished(15000)) {
      program.process.kill();
      Fail(QString("%1: the program did not end by %2").arg(which, start.end));
    }
    if (program.process.exitStatus() != QProcess::NormalExit || program.process.exitCode() != 0) {
      Fail(QString("%1: the program ended badly by %2 (exit code %3)")
               .arg(which, start.end)
               .arg(program.process.exitCode()));
    }
    if (QFileInfo(settingsFile).size() != static_cast<qint64>(CSettings::FILE_SIZE) ||
        !QFileInfo::exists(placeFile)) {
      Fail(QString("%1: ended by %2, the settings or the window's place were not written")
               .arg(which, start.end));
    }
    ++number;
  }
  manager.terminate();
  manager.waitForFinished(5000);
}

// ---- Wayland: the program under weston's headless back end, with no X server ----

// Qt's geometry record (version 3.0) of a window whose inner area is `inner` on a screen
// `screenWidth` pixels wide.
QByteArray GeometryRecord(const QRect& inner, int screenWidth) {
  QByteArray record;
  QDataStream stream(&record, QIODevice::WriteOnly);
  stream.setVersion(QDataStream::Qt_4_0);
  stream << quint32(0x1D9D0CB) << quint16(3) << quint16(0) << inner << inner << qint32(0)
         << quint8(0) << quint8(0) << qint32(screenWidth) << inner;
  return record;
}

// The inner size a geometry record keeps.
QSize RecordSize(const QByteArray& record) {
  QDataStream stream(record);
  stream.setVersion(QDataStream::Qt_4_0);
  quint32 magic = 0;
  quint16 major = 0;
  quint16 minor = 0;
  QRect frame;
  QRect normal;
  stream >> magic >> major >> minor >> frame >> normal;
  return stream.status() == QDataStream::Ok ? normal.size() : QSize();
}

// Runs the program on weston's headless back end twice, with and without the title picture,
// opening a 12 x 12 match from the command line: the board shows in weston's own screenshot,
// the size kept from the last run is the window's, SIGTERM (a logout's end) closes it cleanly
// and writes the settings and the size, and nothing is said on standard error. Keys cannot be
// given: headless weston has no seat, so no window ever has the keyboard's focus.
void Wayland(const QString& path, const QString& config, const QString& folder) {
  for (const char* tool : {"weston", "weston-screenshooter"}) {
    if (QStandardPaths::findExecutable(tool).isEmpty()) {
      Fail(QString("%1 is not installed (scripts/setup-deps installs it)").arg(tool));
    }
  }
  QTemporaryDir runtime;  // the compositor's socket; made with the owner's rights alone
  const QString socket = QString("vantorel-e2e-%1").arg(QCoreApplication::applicationPid());
  QProcess weston;
  QProcessEnvironment compositor = QProcessEnvironment::systemEnvironment();
  compositor.insert("XDG_RUNTIME_DIR", runtime.path());
  compositor.remove("DISPLAY");
  compositor.remove("WAYLAND_DISPLAY");
  weston.setProcessEnvironment(compositor);
  weston.setStandardOutputFile(folder + "/weston.log");
  weston.setStandardErrorFile(folder + "/weston.log", QIODevice::Append);
  constexpr int kScreenWidth = 1024;
  weston.start("weston", {"--backend=headless-backend.so", "--socket=" + socket,
                          QString("--width=%1").arg(kScreenWidth), "--height=768", "--debug",
                          "--use-pixman", "--idle-time=0", "--no-config"});
  if (!weston.waitForStarted(10000)) {
    Fail("weston did not start");
  }
  QElapsedTimer clock;
  clock.start();
  while (!QFileInfo::exists(runtime.path() + "/" + socket) && clock.elapsed() < 10000) {
    Sleep(100);
  }
  if (!QFileInfo::exists(runtime.path() + "/" + socket)) {
    Fail("weston made no socket");
  }
  const QString match = folder + "/twelve.Mat";
  {
    CCoreObjects core((folder + "/unused.ini").toStdString().c_str());
    CBoard twelve(12);
    if (!WriteMatchFile(match.toStdString().c_str(), CPosition(MSG_MOVE, &twelve, ""))) {
      Fail("could not write the match file");
    }
  }
  const QString placeFile = config + "/state/vantorel/window-geometry";
  const QString settingsFile = config + "/vantorel/Qorb.ini";
  QDir().mkpath(config + "/state/vantorel");
  const QSize kept(760, 610);
  {
    QFile file(placeFile);
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(GeometryRecord(QRect(QPoint(40, 30), kept), kScreenWidth)) < 0) {
      Fail("could not write the window's place");
    }
  }
  CBoardStyle style;
  const QRgb player = FromColorRef(style.entries[STYLE_PLAYER_PIECE].color);
  const QRgb opponent = FromColorRef(style.entries[STYLE_OPPONENT_PIECE].color);
  for (const bool splash : {true, false}) {
    const QString which = splash ? "with the title picture" : "without the title picture";
    QProcess game;
    QProcessEnvironment environment = compositor;
    environment.insert("WAYLAND_DISPLAY", socket);
    environment.insert("QT_QPA_PLATFORM", "wayland");
    environment.insert("XDG_CONFIG_HOME", config);
    environment.insert("XDG_STATE_HOME", config + "/state");
    environment.insert("SDL_AUDIODRIVER", "dummy");
    environment.insert("VANTOREL_PORT_MAPPING", "0");
    game.setProcessEnvironment(environment);
    QStringList arguments;
    if (!splash) {
      arguments << "-embedding";
    }
    game.start(path, arguments << match);
    if (!game.waitForStarted(10000)) {
      Fail("the program did not start under weston");
    }
    // weston's screenshooter writes into the folder it runs in, with the time in the name.
    std::optional<Board> board;
    QString shot;
    for (int attempt = 0; attempt < 20 && !board; ++attempt) {
      Sleep(1000);
      if (game.state() != QProcess::Running) {
        Fail(QString("%1: the program ended under weston: %2")
                 .arg(which, QString::fromUtf8(game.readAllStandardError())));
      }
      QDir shots(folder);
      for (const QString& old : shots.entryList({"wayland-screenshot-*.png"})) {
        shots.remove(old);
      }
      QProcess shooter;
      shooter.setProcessEnvironment(environment);
      shooter.setWorkingDirectory(folder);
      shooter.start("weston-screenshooter", {});
      if (!shooter.waitForFinished(15000) || shooter.exitCode() != 0) {
        shooter.kill();
        continue;
      }
      const QStringList taken = shots.entryList({"wayland-screenshot-*.png"});
      if (taken.isEmpty()) {
        continue;
      }
      shot = QDir(g_shots).filePath(QString("wayland-%1.png").arg(splash ? "splash" : "plain"));
      QFile::remove(shot);
      QFile::rename(shots.filePath(taken.first()), shot);
      board = ReadBoard(QImage(shot).convertToFormat(QImage::Format_RGB32), player, opponent);
    }
    if (!board || board->n != 12) {
      Fail(QString("%1: no 12 x 12 board in weston's screenshot %2").arg(which, shot));
    }
    Say(QString("%1: the match's 12 x 12 board in weston's screenshot").arg(which));
    QFile::remove(settingsFile);
    QFile::remove(placeFile);
    game.terminate();
    if (!game.waitForFinished(15000)) {
      game.kill();
      Fail(which + ": SIGTERM did not end the program");
    }
    if (game.exitStatus() != QProcess::NormalExit || game.exitCode() != 0) {
      Fail(QString("%1: the program ended badly after SIGTERM (exit code %2)")
               .arg(which)
               .arg(game.exitCode()));
    }
    const QString said = QString::fromUtf8(game.readAllStandardError()).trimmed();
    if (!said.isEmpty()) {
      Fail(QString("%1: the program said on standard error: %2").arg(which, said));
    }
    if (QFileInfo(settingsFile).size() != static_cast<qint64>(CSettings::FILE_SIZE)) {
      Fail(which + ": SIGTERM did not write the settings");
    }
    QFile file(placeFile);
    if (!file.open(QIODevice::ReadOnly)) {
      Fail(which + ": SIGTERM did not write the window's place");
    }
    const QSize size = RecordSize(file.readAll());
    if (size != kept) {
      Fail(QString("%1: the window was %2 x %3, not the %4 x %5 kept from the last run")
               .arg(which)
               .arg(size.width())
               .arg(size.height())
               .arg(kept.width())
               .arg(kept.height()));
    }
    Say(QString("%1: ended by SIGTERM, nothing on standard error, its %2 x %3 kept")
            .arg(which)
            .arg(size.width())
            .arg(size.height()));
  }
  weston.terminate();
  if (!weston.waitForFinished(10000)) {
    weston.kill();
  }
}

// ---- Remote play: two programs on this machine ----

QRect WindowGeometry(const QString& window) {
  const QString shell = Run("xdotool", {"getwindowgeometry", "--shell", window});
  QRect rect;
  for (const QString& line : shell.split('\n')) {
    const QStringList pair = line.split('=');
    if (pair.size() != 2) {
      continue;
    }
    const int value = pair[1].toInt();
    if (pair[0] == "X") {
      rect.moveLeft(value);
    } else if (pair[0] == "Y") {
      rect.moveTop(value);
    } else if (pair[0] == "WIDTH") {
      rect.setWidth(value);
    } else if (pair[0] == "HEIGHT") {
      rect.setHeight(value);
    }
  }
  return rect;
}

// A window that appears after the others of its name, within a time.
QString WaitForNewWindow(const QString& name, const QStringList& before, int timeoutMs) {
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < timeoutMs) {
    for (const QString& id : FindWindows(name)) {
      if (!before.contains(id)) {
        return id;
      }
    }
    Sleep(200);
  }
  return QString();
}

// Clicks a place of a dialog given in dialog units of its template (cx by cy units): the
// dialog's size in pixels tells the units' size.
void ClickDialogUnits(const QString& dialog, int cx, int cy, int x, int y) {
  const QRect r = WindowGeometry(dialog);
  Click(r.x() + x * r.width() / cx, r.y() + y * r.height() / cy);
}

// The board shown in one program's window.
std::optional<Board> ReadBoardIn(const QRect& window, QRgb player, QRgb opponent) {
  const QImage shot = Screenshot().copy(window);
  std::optional<Board> board = ReadBoard(shot, player, opponent);
  if (board) {
    for (Cell& c : board->cells) {
      c.left += window.x();
      c.top += window.y();
    }
  }
  return board;
}

uint16_t FreePort() {
  QTcpServer server;
  if (!server.listen(QHostAddress::LocalHost, 0)) {
    Fail("no free port on loopback");
  }
  return server.serverPort();
}

uint16_t FreeUdpPort() {
  QUdpSocket socket;
  if (!socket.bind(QHostAddress::LocalHost, 0)) {
    Fail("no free UDP port on loopback");
  }
  return socket.localPort();
}

QStringList ChatLines(const QString& log) {
  QFile file(log);
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
    return {};
  }
  return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
}

void WaitForChatLine(const QString& log, const QString& line, const QString& who) {
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < 15000) {
    if (ChatLines(log).contains(line)) {
      return;
    }
    Sleep(200);
  }
  Fail(QString("%1's chat window never showed \"%2\" (it shows: %3)")
           .arg(who, line, ChatLines(log).join(" | ")));
}

// `floatAt`: the floating chat window's place on the screen; none: docked at the right edge,
// beside the board.
void PrepareRemoteSettings(const QString& config, const char* name, std::optional<QPoint> floatAt) {
  QDir().mkpath(config + "/vantorel");
  CCoreObjects core((config + "/vantorel/Qorb.ini").toStdString().c_str());
  CopyTextField(g_settings->playerName, name);
  g_settings->opponentMode = OPP_REMOTE;
  g_settings->chatDocked = floatAt ? 0 : 1;
  if (floatAt) {
    g_settings->chatX = floatAt->x();
    g_settings->chatY = floatAt->y();
  }
  g_settings->matchType = MATCH_BEST_OF;
  g_settings->bestOf = 3;
  if (!g_settings->Save()) {
    Fail("could not prepare a settings file");
  }
}

// The six tallies of a program's settings file.
std::vector<int> SavedTallies(const QString& config) {
  CCoreObjects core((config + "/vantorel/Qorb.ini").toStdString().c_str());
  if (!g_settings->Load()) {
    Fail("the settings file could not be read back");
  }
  const CSettings& s = *g_settings;
  return {s.playerMatches, s.opponentMatches, s.playerGames,
          s.opponentGames, s.playerPoints,    s.opponentPoints};
}

// Opens Match Play in a program and starts a remote match from it.
QString StartRemoteMatch(const Program& program) {
  const QStringList before = FindWindows("Remote Play");
  Keys(program.window, {"alt+g", "m"});
  const QString match = WaitForWindow("Match Play", 10000);
  if (match.isEmpty()) {
    Fail("Match Play did not open");
  }
  Keys(match, {"Return"});
  const QString remote = WaitForNewWindow("Remote Play", before, 10000);
  if (remote.isEmpty()) {
    Fail("the Remote Play dialog did not open after Start New Match");
  }
  return remote;
}

// The pieces of one board with the sides exchanged: what the other machine must show.
std::vector<char> Mirrored(const std::vector<char>& pieces) {
  std::vector<char> mirrored = pieces;
  for (char& p : mirrored) {
    p = p == 'P' ? 'O' : p == 'O' ? 'P' : p;
  }
  return mirrored;
}

// One move of the program to move: a piece of its own, then the first square marked for it.
bool MoveIn(const QRect& window, QRgb player, QRgb opponent) {
  const std::optional<Board> board = ReadBoardIn(window, player, opponent);
  if (!board) {
    return false;
  }
  std::vector<int> order;
  for (int i = 0; i < board->n * board->n; ++i) {
    if (board->pieces[i] == 'P' && board->CanMove(i)) {
      order.push_back(i);
    }
  }
  for (int i : order) {
    const Cell& piece = board->cells[i];
    Click(piece.left + piece.width / 2, piece.top + piece.height / 2);
    Sleep(250);
    const std::optional<Board> marked = ReadBoardIn(window, player, opponent);
    if (!marked) {
      return false;
    }
    for (int t = 0; t < marked->n * marked->n; ++t) {
      if (marked->cells[t].sunken && marked->pieces[t] == '.') {
        const Cell& target = marked->cells[t];
        Click(target.left + target.width / 2, target.top + target.height / 2);
        return true;
      }
    }
  }
  return false;
}

// The guest joins a session over the internet connection: "Connect To A Session", the host's
// address typed into the prompt, the session that the host offers.
void JoinThroughPrompt(const Program& guest, const QString& address, const QString& shots) {
  const QString guestRemote = StartRemoteMatch(guest);
  ClickDialogUnits(guestRemote, 265, 151, 120, 60);
  Sleep(300);
  Screenshot(shots + "-guest-remote-play");
  Keys(guestRemote, {"Return"});
  const QString prompt = WaitForWindow("Internet TCP/IP Connection", 10000);
  if (prompt.isEmpty()) {
    Fail("the internet connection did not ask for the host's address");
  }
  Type(prompt, address);
  Screenshot(shots + "-address");
  Keys(prompt, {"Return"});
  const QString choose = WaitForWindow("Choose A Session", 10000);
  if (choose.isEmpty()) {
    Fail("the Choose A Session dialog did not open");
  }
  Sleep(500);
  Screenshot(shots + "-choose-session");
  Keys(choose, {"Return"});
}

bool WaitUntil(const std::function<bool()>& done, int timeoutMs) {
  QElapsedTimer clock;
  clock.start();
  while (!done()) {
    if (clock.elapsed() > timeoutMs) {
      return false;
    }
    Sleep(250);
  }
  return true;
}

// Leaves remote play: Match Play, another opponent ("Beginner"), Disconnect. Returns the Match
// Play window, still open: the caller closes it once the other machine's own Match Play
// (which takes the focus when it opens) is up.
struct CDisconnectQuestion {
  QString matchPlay;   // the Match Play window that asked
  QString disconnect;  // its "Disconnect Remote Play" question
};

// Match Play, another opponent ("Beginner"): the question whether to disconnect, on the screen.
CDisconnectQuestion AskToLeaveRemotePlay(const Program& program, const QString& shots) {
  const QStringList before = FindWindows("Match Play");
  Keys(program.window, {"alt+g", "m"});
  const QString match = WaitForNewWindow("Match Play", before, 10000);
  if (match.isEmpty()) {
    Fail("Match Play did not open for leaving remote play");
  }
  ClickDialogUnits(match, 391, 165, 200, 87);  // "Beginner"
  const QString disconnect = WaitForWindow("Disconnect Remote Play", 10000);
  if (disconnect.isEmpty()) {
    Fail("choosing another opponent did not ask about disconnecting");
  }
  Screenshot(shots + "-disconnect");
  return {match, disconnect};
}

QString LeaveRemotePlay(const Program& program, const QString& shots) {
  const CDisconnectQuestion asked = AskToLeaveRemotePlay(program, shots);
  Keys(asked.disconnect, {"Return"});
  return asked.matchPlay;
}

// A whole game between two connected programs, the guest moving first, until the score card
// shows on both screens; after every move both boards must show the same game, each from its
// own side. Closes the score cards; whether the final board is a draw.
bool PlayRemoteGame(const Program& host, const Program& guest, const QString& shots) {
  CBoardStyle style;
  const QRgb player = FromColorRef(style.entries[STYLE_PLAYER_PIECE].color);
  const QRgb opponent = FromColorRef(style.entries[STYLE_OPPONENT_PIECE].color);
  const QRect hostWindow = WindowGeometry(host.window);
  const QRect guestWindow = WindowGeometry(guest.window);
  bool guestToMove = true;
  int moves = 0;
  QElapsedTimer clock;
  clock.start();
  while (FindWindows("Score Card").size() < 2) {
    if (clock.elapsed() > 900000) {
      Fail(QString("no score card on both screens after %1 moves").arg(moves));
    }
    if (!FindWindows("Score Card").isEmpty()) {
      Sleep(500);  // the other machine shows its own within its next ticks
      continue;
    }
    // Both boards show the same game, each from its own side.
    const std::optional<Board> hostBoard = ReadBoardIn(hostWindow, player, opponent);
    const std::optional<Board> guestBoard = ReadBoardIn(guestWindow, player, opponent);
    if (!hostBoard || !guestBoard) {
      const QImage shot = Screenshot(shots + "-unreadable");
      shot.copy(hostBoard ? guestWindow : hostWindow).save(QDir(g_shots).filePath("crop.png"));
      Fail(QString("the %1's board could not be read in %2,%3 %4x%5")
               .arg(hostBoard ? "guest" : "host")
               .arg((hostBoard ? guestWindow : hostWindow).x())
               .arg((hostBoard ? guestWindow : hostWindow).y())
               .arg((hostBoard ? guestWindow : hostWindow).width())
               .arg((hostBoard ? guestWindow : hostWindow).height()));
    }
    if (hostBoard->pieces != Mirrored(guestBoard->pieces)) {
      Screenshot(shots + "-out-of-step");
      Fail(QString("the boards are not mirrored after %1 moves").arg(moves));
    }
    if (moves == 0) {
      Screenshot(shots + "-boards");
    }
    if (!MoveIn(guestToMove ? guestWindow : hostWindow, player, opponent)) {
      Screenshot(shots + "-stuck");
      Fail(QString("no move could be made after %1 moves").arg(moves));
    }
    ++moves;
    guestToMove = !guestToMove;
    // The other machine takes the selection and the move on two ticks of a second each.
    Sleep(2600);
  }
  Screenshot(shots + "-score-cards");
  Say(QString("%1: score card on both screens after %2 moves").arg(shots).arg(moves));
  for (const QString& card : FindWindows("Score Card")) {
    Keys(card, {"Return"});
  }
  // The final board, uncovered on the host: a drawn game scores nothing on either machine.
  Sleep(500);
  const std::optional<Board> finalBoard = ReadBoardIn(hostWindow, player, opponent);
  if (!finalBoard) {
    Screenshot(shots + "-final-unreadable");
    Fail("the host's final board could not be read");
  }
  const bool drawn = std::count(finalBoard->pieces.begin(), finalBoard->pieces.end(), 'P') ==
                     std::count(finalBoard->pieces.begin(), finalBoard->pieces.end(), 'O');
  return drawn;
}

// Three chat lines each way: the guest's from its docked window (in its main window), the
// host's from its floating window, the last one sent with the host's main window focused. The
// host is Hanna, the guest Gus.
void ChatBothWays(const Program& host, const Program& guest, const QString& hostLog,
                  const QString& guestLog, const QString& shots) {
  for (int i = 1; i <= 3; ++i) {
    const QString text = QString("hello host %1").arg(i);
    Type(guest.window, text);
    Keys(guest.window, {"Return"});
    WaitForChatLine(hostLog, "Gus, " + text, "the host");
  }
  const QString hostChat = FindWindow("^Chat$");
  if (hostChat.isEmpty()) {
    Fail("the host's chat window does not float");
  }
  for (int i = 1; i <= 3; ++i) {
    const QString text = QString("well played %1").arg(i);
    Type(hostChat, text);
    Keys(i < 3 ? hostChat : host.window, {"Return"});
    WaitForChatLine(guestLog, "Hanna, " + text, "the guest");
  }
  Screenshot(shots + "-chat");
}

int RunRemote(const QString& path) {
  QTemporaryDir hostConfig;
  QTemporaryDir guestConfig;
  // The host's chat window floats beside its main window, clear of the board; the guest's is
  // docked. Both play "Best Of" 3.
  PrepareRemoteSettings(hostConfig.path(), "Hanna", QPoint(1085, 40));
  PrepareRemoteSettings(guestConfig.path(), "Gus", std::nullopt);
  const QString port = QString::number(FreePort());
  const QString discovery = QString::number(FreeUdpPort());
  const QString hostLog = hostConfig.path() + "/chat.txt";
  const QString guestLog = guestConfig.path() + "/chat.txt";
  auto environment = [&](const QString& log) {
    return std::map<QString, QString>{{"VANTOREL_SESSION_PORT", port},
                                      {"VANTOREL_DISCOVERY_PORT", discovery},
                                      {"VANTOREL_DISCOVERY_ADDRESS", "127.255.255.255"},
                                      {"VANTOREL_LISTEN_ADDRESS", "127.0.0.1"},
                                      {"VANTOREL_CHAT_LOG", log}};
  };
  const QRect hostPlace(0, 0, 1075, 500);
  const QRect guestPlace(0, 512, 1270, 500);
  Program host;
  StartOptions hostOptions;
  hostOptions.environment = environment(hostLog);
  hostOptions.place = hostPlace;
  Start(host, path, hostConfig.path(), hostOptions);
  Program guest;
  StartOptions guestOptions;
  guestOptions.environment = environment(guestLog);
  guestOptions.others = {host.window};
  guestOptions.place = guestPlace;
  Start(guest, path, guestConfig.path(), guestOptions);

  // The host creates a session over the internet connection (the first one listed). What the
  // session service, loaded as a module, says of hosting reaches the program's chat window.
  const QString hostRemote = StartRemoteMatch(host);
  Screenshot("remote-host-remote-play");
  Keys(hostRemote, {"Return"});
  // It listens on loopback alone: no router port to open, only this machine can join.
  WaitForChatLine(hostLog, "Waiting for a player. Only this machine can join, at 127.0.0.1:" + port,
                  "the host");

  // The guest joins: "Connect To A Session", the host's address in the prompt, the session.
  JoinThroughPrompt(guest, "127.0.0.1:" + port, "remote");

  WaitForChatLine(hostLog, "Connected To : Gus", "the host");
  WaitForChatLine(guestLog, "Connected To : Hanna", "the guest");
  Sleep(1500);
  Screenshot("remote-connected");
  Say("remote: both chat windows greet the other player");

  const bool drawn = PlayRemoteGame(host, guest, "remote");
  ChatBothWays(host, guest, hostLog, guestLog, "remote");
  Say("remote: three chat lines went each way, from a docked and a floating window");

  // The guest leaves remote play: Match Play, another opponent, Disconnect.
  const QString match = LeaveRemotePlay(guest, "remote");
  // The host's own Match Play (any that is not the guest's) opens at about the same moment and
  // takes the focus: it is answered first, then the guest's.
  const QString hostMatch = WaitForNewWindow("Match Play", {match}, 15000);
  if (hostMatch.isEmpty()) {
    Fail("the host was not asked for a new opponent after the guest disconnected");
  }
  Sleep(500);
  Screenshot("remote-host-match-play");
  Keys(hostMatch, {"Escape"});
  Keys(match, {"Escape"});
  Say("remote: the guest's disconnect sent the host into Match Play");

  ExitThroughGameMenu(guest);
  ExitThroughGameMenu(host);
  // The finished game's result is kept on both machines, each from its own side.
  const std::vector<int> hostTallies = SavedTallies(hostConfig.path());
  const std::vector<int> guestTallies = SavedTallies(guestConfig.path());
  const std::vector<int> mirrored = {guestTallies[1], guestTallies[0], guestTallies[3],
                                     guestTallies[2], guestTallies[5], guestTallies[4]};
  if (hostTallies != mirrored ||
      (!drawn && guestTallies[2] + guestTallies[3] + guestTallies[4] + guestTallies[5] == 0)) {
    Fail(QString("the tallies are not each other's mirror: host %1 %2, %3 %4, %5 %6; "
                 "guest %7 %8, %9 %10, %11 %12")
             .arg(hostTallies[0])
             .arg(hostTallies[1])
             .arg(hostTallies[2])
             .arg(hostTallies[3])
             .arg(hostTallies[4])
             .arg(hostTallies[5])
             .arg(guestTallies[0])
             .arg(guestTallies[1])
             .arg(guestTallies[2])
             .arg(guestTallies[3])
             .arg(guestTallies[4])
             .arg(guestTallies[5]));
  }
  Say("remote: both machines kept the game's result, mirrored");
  Say("remote: passed");
  return 0;
}

// ---------------------------------------------------------------------------------------------
// Hosting from home through a real router daemon, in the network namespaces that
// tests/router/router-test makes: the host at home behind the router, the friend on the
// internet side. The driver looks at the router through that script.

QString RouterControl(const QStringList& command) {
  return Run(qEnvironmentVariable("VANTOREL_ROUTER_CONTROL"), QStringList{"control"} + command);
}

// Where the router forwards its ports to: the "address:port" of each of its NAT rules.
QStringList RouterForwards() {
  QStringList forwards;
  for (const QString& line : RouterControl({"rules"}).split('\n')) {
    const qsizetype at = line.indexOf("dnat ip to ");
    if (at >= 0) {
      forwards << line.mid(at + 11).trimmed();
    }
  }
  return forwards;
}

// When the router's lease of TCP `port` ends (its lease file's time), 0 without one.
qint64 LeaseEnd(int port) {
  for (const QString& line : RouterControl({"leases"}).split('\n')) {
    const QStringList fields = line.split(':');
    if (fields.size() >= 6 && fields[0] == "TCP" && fields[1].toInt() == port) {
      return fields[4].toLongLong();
    }
  }
  return 0;
}

// The installed program finds its network module where it was installed: hosting a session,
// on loopback only, puts the host's address in its chat window.
void InstalledHosting(const QString& path) {
  QTemporaryDir config;
  PrepareRemoteSettings(config.path(), "Hanna", std::nullopt);
  const QString log = config.path() + "/chat.txt";
  const QString port = QString::number(FreePort());
  Program host;
  StartOptions options;
  options.environment = {{"VANTOREL_SESSION_PORT", port},
                         {"VANTOREL_DISCOVERY_PORT", QString::number(FreeUdpPort())},
                         {"VANTOREL_DISCOVERY_ADDRESS", "127.255.255.255"},
                         {"VANTOREL_LISTEN_ADDRESS", "127.0.0.1"},
                         {"VANTOREL_CHAT_LOG", log}};
  Start(host, path, config.path(), options);
  Keys(StartRemoteMatch(host), {"Return"});
  WaitForChatLine(log, "Waiting for a player. Only this machine can join, at 127.0.0.1:" + port,
                  "the installed program");
  Say("installed: the network module hosts a session");
  ExitWithCtrlQ(host);
}

// Whether the router's firewall lets TCP in to the host's IPv6 address: nftables writes the
// address of such a rule as the raw bytes it matches.
bool HasPinhole() {
  const QString rules = RouterControl({"pinholes"});
  return rules.contains("2001:db8:47::10") || rules.contains("0x20010db8004700000000000000000010");
}

// Create A Session with the internet connection, the first provider listed.
void HostOverInternet(const Program& host, const QString& shots) {
  const QString remote = StartRemoteMatch(host);
  Screenshot(shots + "-remote-play");
  Keys(remote, {"Return"});
}

// The program's windows on the screen (its main window, its dialogs, an open menu).
QStringList VisibleWindowsOf(const Program& program) {
  const QString ids = Run("xdotool", {"search", "--onlyvisible", "--pid",
                                      QString::number(program.process.processId())});
  return ids.isEmpty() ? QStringList() : ids.split('\n');
}

// Waits, polling quickly, until `done`; false after `timeoutMs`.
bool WaitBriefly(const std::function<bool()>& done, int timeoutMs) {
  QElapsedTimer clock;
  clock.start();
  while (!done()) {
    if (clock.elapsed() > timeoutMs) {
      return false;
    }
    Sleep(10);
  }
  return true;
}

// How free the window is right after Disconnect: Disconnect, then Match Play closed with
// Escape, then the Game menu opened, each key sent as soon as the window before it has gone
// (the server gives the next one the focus at once, as no window manager runs here). A window
// that is busy takes none of them until it is free again. Returns the milliseconds from
// Disconnect to the menu on the screen, and the part of it from the menu's key to the menu.
std::pair<qint64, qint64> DisconnectThenMenu(const Program& program, const QString& shots) {
  const CDisconnectQuestion asked = AskToLeaveRemotePlay(program, shots);
  const QString& match = asked.matchPlay;
  const QString& disconnect = asked.disconnect;
  Focus(disconnect);
  const QStringList before = VisibleWindowsOf(program);
  constexpr int kPatience = 120000;
  QElapsedTimer clock;
  clock.start();
  Run("xdotool", {"key", "Return"});
  if (!WaitBriefly([&] { return FindWindow("Disconnect Remote Play").isEmpty(); }, kPatience)) {
    Fail("the Disconnect Remote Play dialog did not close");
  }
  Run("xdotool", {"windowfocus", "--sync", match});
  Run("xdotool", {"key", "Escape"});
  if (!WaitBriefly([&] { return !VisibleWindowsOf(program).contains(match); }, kPatience)) {
    Fail("Match Play did not close after Disconnect");
  }
  const qint64 keyAt = clock.elapsed();
  Run("xdotool", {"windowfocus", "--sync", program.window});
  Run("xdotool", {"key", "alt+g"});
  QString menu;
  WaitBriefly(
      [&] {
        for (const QString& id : VisibleWindowsOf(program)) {
          if (!before.contains(id)) {
            menu = id;
          }
        }
        return !menu.isEmpty();
      },
      kPatience);
  const qint64 total = clock.elapsed();
  if (menu.isEmpty()) {
    Fail("the Game menu did not open after Disconnect");
  }
  Screenshot(shots + "-menu-after-disconnect");
  Keys(program.window, {"Escape"});
  return {total, total - keyAt};
}

// Game, Exit: the milliseconds until the window has gone and until the program has ended.
std::pair<qint64, qint64> TimedExit(Program& program) {
  Keys(program.window, {"alt+g"});
  QElapsedTimer clock;
  clock.start();
  Run("xdotool", {"key", "x"});
  if (!WaitBriefly([&] { return VisibleWindowsOf(program).isEmpty(); }, 60000)) {
    Fail("the window did not go at Game, Exit");
  }
  const qint64 gone = clock.elapsed();
  if (!program.process.waitForFinished(30000)) {
    program.process.kill();
    Fail("the program did not end through Game, Exit");
  }
  if (program.process.exitStatus() != QProcess::NormalExit || program.process.exitCode() != 0) {
    Fail(QString("the program ended badly (exit code %1)").arg(program.process.exitCode()));
  }
  return {gone, clock.elapsed()};
}

// Hosts over the internet and waits for `line`: the milliseconds from the Remote Play
// dialog's OK until the chat window shows it.
qint64 TimedHosting(const Program& host, const QString& log, const QString& line,
                    const QString& shots) {
  const QString remote = StartRemoteMatch(host);
  Screenshot(shots + "-remote-play");
  Focus(remote);
  const int before = ChatLines(log).count(line);
  QElapsedTimer clock;
  clock.start();
  Run("xdotool", {"key", "Return"});
  if (!WaitBriefly([&] { return ChatLines(log).count(line) > before; }, 30000)) {
    Fail(QString("the host's chat window never showed \"%1\" (it shows: %2)")
             .arg(line, ChatLines(log).join(" | ")));
  }
  return clock.elapsed();
}

// A fresh host at home (or in `netns`), with its own settings and chat log.
struct RouterHost {
  QTemporaryDir config;
  QString log;
  Program program;
};

void StartRouterHost(RouterHost& host, const QString& path, const QString& netns,
                     const QStringList& others) {
  PrepareRemoteSettings(host.config.path(), "Hanna", std::nullopt);
  host.log = host.config.path() + "/chat.txt";
  StartOptions options;
  options.netns = netns;
  options.environment = {{"VANTOREL_PORT_MAPPING", "1"},
                         {"VANTOREL_PORT_MAPPING_LEASE", "10"},
                         {"VANTOREL_CHAT_LOG", host.log}};
  options.others = others;
  options.place = QRect(0, 0, 1270, 500);
  Start(host.program, path, host.config.path(), options);
}

// The fake device's log lines that contain `text`.
int FakeLogLines(const QString& text) {
  return static_cast<int>(RouterControl({"fake-log"}).split('\n').filter(text).size());
}

// Hostile and broken devices in the router's place, and a double NAT: the host is told what
// it can do within seconds, never sends a request elsewhere than to the router, never shows a
// port the router did not grant, and its window stays free while a device drips.
void RouterHostileDevices(const QString& path, const QString& homeNs, const QString& home2Ns,
                          const QStringList& others, const QString& openPort,
                          const QString& hidden) {
  constexpr qint64 kAnswerBoundMs = 6000;  // a search of 1 s and an exchange of 2 s, loaded
  constexpr qint64 kFreeBoundMs = 3000;    // Disconnect to an open menu, with xdotool's steps
  constexpr qint64 kExitWaitMs = 2500;     // the program's own wait for the router at its exit

  // 8. A device that drips its description: the host is told within seconds; after
  // Disconnect, and at an exit while it still drips, the window is free at once.
  RouterControl({"fake", "drip"});
  {
    RouterHost host;
    StartRouterHost(host, path, homeNs, others);
    const qint64 told = TimedHosting(host.program, host.log, openPort, "router-drip");
    if (told > kAnswerBoundMs || FakeLogLines("GET /rootDesc.xml") == 0) {
      Fail(QString("with a dripping device the host was told after %1 ms (the device was "
                   "asked %2 times)")
               .arg(told)
               .arg(FakeLogLines("GET /rootDesc.xml")));
    }
    const auto [free, menu] = DisconnectThenMenu(host.program, "router-drip");
    if (free > kFreeBoundMs) {
      Fail(QString("after Disconnect with a dripping device a menu opened after %1 ms").arg(free));
    }
    Say(QString("router: a dripping device: told in %1 ms; Disconnect to an open menu %2 ms "
                "(the menu's own key %3 ms)")
            .arg(told)
            .arg(free)
            .arg(menu));
    // Exit while the device is still dripping (hosting again, before its answer).
    Keys(StartRemoteMatch(host.program), {"Return"});
    const auto [gone, ended] = TimedExit(host.program);
    if (gone > kFreeBoundMs || ended > kExitWaitMs + kFreeBoundMs) {
      Fail(QString("an exit while a device drips: window gone after %1 ms, program ended "
                   "after %2 ms")
               .arg(gone)
               .arg(ended));
    }
    Say(QString("router: an exit while a device drips: the window went in %1 ms, the program "
                "ended in %2 ms")
            .arg(gone)
            .arg(ended));
  }

  // 9. A control point that takes each command and never answers.
  RouterControl({"fake", "mute"});
  {
    RouterHost host;
    StartRouterHost(host, path, homeNs, others);
    const qint64 told = TimedHosting(host.program, host.log, openPort, "router-mute");
    if (told > kAnswerBoundMs || FakeLogLines("GetExternalIPAddress") == 0) {
      Fail(QString("with a control point that never answers the host was told after %1 ms")
               .arg(told));
    }
    const auto [gone, ended] = TimedExit(host.program);
    Say(QString("router: a control point that never answers: told in %1 ms; exit: window "
                "gone in %2 ms, program ended in %3 ms")
            .arg(told)
            .arg(gone)
            .arg(ended));
  }

  // 10. Devices that point elsewhere: at an internet host for the description, at 127.0.0.1
  // and at the internet host for the control point. Nothing reaches either.
  RouterControl({"fake", "elsewhere"});
  {
    RouterHost host;
    StartRouterHost(host, path, homeNs, others);
    TimedHosting(host.program, host.log, openPort, "router-elsewhere");
    Sleep(1000);
    const QString log = RouterControl({"fake-log"});
    if (FakeLogLines("GET /other.xml") == 0 || FakeLogLines("GET /gateway.xml") == 0) {
      Fail("the devices that point elsewhere were not asked for their descriptions: " + log);
    }
    if (FakeLogLines("connection") != 0 || FakeLogLines("POST") != 0) {
      Fail("a request went elsewhere than to the router: " + log);
    }
    Screenshot("router-elsewhere");
    ExitThroughGameMenu(host.program);
    Say("router: devices that point elsewhere were refused before anything was sent there");
  }

  // 11. Grants of a port that is none: "404040" (which a cut would make 40404) and
  // "28470; reboot" (which a cut would make 28470).
  for (const QString& grant : {QString("404040"), QString("28470; reboot")}) {
    RouterControl({"fake", "grant", grant});
    RouterHost host;
    StartRouterHost(host, path, homeNs, others);
    TimedHosting(host.program, host.log, openPort, "router-grant");
    if (FakeLogLines("AddAnyPortMapping") == 0) {
      Fail("the device that grants " + grant + " was never asked for another port");
    }
    const QStringList shown = ChatLines(host.log).filter("on the internet: 192.0.2.1");
    if (!shown.isEmpty()) {
      Fail("a grant of \"" + grant + "\" showed " + shown.join(" | "));
    }
    ExitThroughGameMenu(host.program);
    Say("router: a grant of \"" + grant + "\" was refused: the host shows " + openPort);
  }
  RouterControl({"fake-stop"});

  // 12. A real double NAT: a host behind the inner router, whose daemon has no public outside
  // address, is given the provider's message.
  {
    RouterHost host;
    StartRouterHost(host, path, home2Ns, others);
    const qint64 told = TimedHosting(host.program, host.log, hidden, "router-double-nat");
    Screenshot("router-double-nat");
    ExitThroughGameMenu(host.program);
    Say(QString("router: behind two routers the host shows the provider's message in %1 ms")
            .arg(told));
  }
}

int RunRouter(const QString& path) {
  const QString homeNs = qEnvironmentVariable("VANTOREL_ROUTER_HOME");
  const QString internetNs = qEnvironmentVariable("VANTOREL_ROUTER_INTERNET");
  if (homeNs.isEmpty() || internetNs.isEmpty() ||
      qEnvironmentVariable("VANTOREL_ROUTER_CONTROL").isEmpty()) {
    Fail("the router scenario runs from tests/router/router-test, which makes its namespaces");
  }
  const QString forward = "192.168.47.10:28470";
  const QString mapped = "Waiting for a player. Your address on the internet: 192.0.2.1:28470";
  const QString openPort =
      "Waiting for a player. Open TCP port 28470 on your router to be reached from the internet";
  const QString hidden =
      "Waiting for a player. Your provider's network hides this machine: a friend cannot reach "
      "it from the internet";
  QTemporaryDir hostConfig;
  QTemporaryDir guestConfig;
  PrepareRemoteSettings(hostConfig.path(), "Hanna", std::nullopt);
  PrepareRemoteSettings(guestConfig.path(), "Gus", std::nullopt);
  const QString hostLog = hostConfig.path() + "/chat.txt";
  const QString guestLog = guestConfig.path() + "/chat.txt";
  constexpr int kLease = 10;  // seconds: renewed every five

  Program host;
  StartOptions hostOptions;
  hostOptions.netns = homeNs;
  hostOptions.environment = {{"VANTOREL_PORT_MAPPING", "1"},
                             {"VANTOREL_PORT_MAPPING_LEASE", QString::number(kLease)},
                             {"VANTOREL_CHAT_LOG", hostLog}};
  hostOptions.place = QRect(0, 0, 1270, 500);
  Start(host, path, hostConfig.path(), hostOptions);
  Program guest;
  StartOptions guestOptions;
  guestOptions.netns = internetNs;
  guestOptions.environment = {{"VANTOREL_CHAT_LOG", guestLog}};
  guestOptions.others = {host.window};
  guestOptions.place = QRect(0, 512, 1270, 500);
  Start(guest, path, guestConfig.path(), guestOptions);

  // 1. Hosting asks the router: its rule forwards the port to the host, and the host is told
  // the router's outside address.
  HostOverInternet(host, "router-mapped");
  WaitForChatLine(hostLog, mapped, "the host");
  if (!RouterForwards().contains(forward)) {
    Fail("the router forwards nothing to the host: " + RouterControl({"rules"}));
  }
  // Both protocols have answered by now (two seconds): the mapping is still there.
  Sleep(3000);
  if (!RouterForwards().contains(forward)) {
    Fail("the mapping went again soon after it was made: " + RouterControl({"rules"}));
  }
  const qint64 firstLeaseEnd = LeaseEnd(28470);
  if (firstLeaseEnd == 0) {
    Fail("the router keeps no lease of the mapping: " + RouterControl({"leases"}));
  }
  // IGD 2: a pinhole lets the friend reach the host's global IPv6 address through the
  // router's firewall.
  WaitForChatLine(hostLog, "Your IPv6 address on the internet: [2001:db8:47::10]:28470",
                  "the host");
  if (!HasPinhole()) {
    Fail("the router opened no IPv6 pinhole: " + RouterControl({"pinholes"}));
  }
  if (RouterControl({"connect", "2001:db8:47::10", "28470"}) != "open") {
    Fail("the friend cannot reach the host over IPv6: " + RouterControl({"pinholes"}));
  }
  Screenshot("router-host-waiting");
  Say("router: hosting mapped the port and opened an IPv6 pinhole; the host shows " + mapped);

  // 2. The friend on the internet joins through the router's outside address, makes a move
  // and sends a chat line.
  JoinThroughPrompt(guest, "192.0.2.1:28470", "router");
  WaitForChatLine(hostLog, "Connected To : Gus", "the host");
  WaitForChatLine(guestLog, "Connected To : Hanna", "the guest");
  Sleep(1500);
  CBoardStyle style;
  const QRgb player = FromColorRef(style.entries[STYLE_PLAYER_PIECE].color);
  const QRgb opponent = FromColorRef(style.entries[STYLE_OPPONENT_PIECE].color);
  const QRect hostWindow = WindowGeometry(host.window);
  const QRect guestWindow = WindowGeometry(guest.window);
  if (!MoveIn(guestWindow, player, opponent)) {
    Screenshot("router-stuck");
    Fail("the guest could not move");
  }
  Sleep(2600);
  const std::optional<Board> hostBoard = ReadBoardIn(hostWindow, player, opponent);
  const std::optional<Board> guestBoard = ReadBoardIn(guestWindow, player, opponent);
  if (!hostBoard || !guestBoard || hostBoard->pieces != Mirrored(guestBoard->pieces)) {
    Screenshot("router-out-of-step");
    Fail("the guest's move did not reach the host's board");
  }
  Type(guest.window, "hello through the router");
  Keys(guest.window, {"Return"});
  WaitForChatLine(hostLog, "Gus, hello through the router", "the host");
  Screenshot("router-connected");
  Say("router: the friend joined through 192.0.2.1, moved and chatted");

  // 3. The lease is renewed while hosting.
  if (!WaitUntil([&] { return LeaseEnd(28470) > firstLeaseEnd; }, 3 * kLease * 1000)) {
    Fail("the router's lease was not renewed: " + RouterControl({"leases"}));
  }
  Say("router: the lease was renewed");

  // 4. Closing the session removes the mapping; the friend is sent to Match Play.
  const QString hostMatch = LeaveRemotePlay(host, "router-host");
  if (!WaitUntil([&] { return !RouterForwards().contains(forward); }, 10000)) {
    Fail("the mapping is still there after the session closed: " + RouterControl({"rules"}));
  }
  if (HasPinhole()) {
    Fail("the pinhole is still there after the session closed: " + RouterControl({"pinholes"}));
  }
  WaitForChatLine(guestLog, "Hanna has left the game", "the friend");
  const QString guestMatch = WaitForNewWindow("Match Play", {hostMatch}, 15000);
  if (guestMatch.isEmpty()) {
    Screenshot("router-friend-not-asked");
    Fail("the friend was not asked for a new opponent after the host left");
  }
  Screenshot("router-friend-match-play");
  Keys(guestMatch, {"Escape"});
  Keys(hostMatch, {"Escape"});
  Say("router: closing the session removed the mapping");

  // 5. With no router daemon, the host is told to open the port itself (a second hosting).
  RouterControl({"stop"});
  HostOverInternet(host, "router-none");
  WaitForChatLine(hostLog, openPort, "the host");
  Screenshot("router-no-router");
  const auto [noneFree, noneMenu] = DisconnectThenMenu(host, "router-none");
  if (noneFree > 3000) {
    Fail(QString("after Disconnect from a hosting with no router a menu opened after %1 ms")
             .arg(noneFree));
  }
  Say(QString("router: without an answer the host shows %1; Disconnect to an open menu %2 ms "
              "(the menu's own key %3 ms)")
          .arg(openPort)
          .arg(noneFree)
          .arg(noneMenu));

  // 6. A router whose own outside address is the provider's shared range (a third hosting).
  RouterControl({"start", "100.64.0.1"});
  HostOverInternet(host, "router-hidden");
  WaitForChatLine(hostLog, hidden, "the host");
  if (!RouterForwards().isEmpty()) {
    Fail("a mapping was made behind the provider's NAT: " + RouterControl({"rules"}));
  }
  // IPv6 needs no NAT: the pinhole still lets a friend in.
  if (!WaitUntil(HasPinhole, 5000) ||
      RouterControl({"connect", "2001:db8:47::10", "28470"}) != "open") {
    Fail("no IPv6 pinhole behind the provider's NAT: " + RouterControl({"pinholes"}));
  }
  Screenshot("router-hidden");
  Say("router: behind the provider's NAT the host shows " + hidden + ", and IPv6 reaches it");
  ExitThroughGameMenu(host);
  if (HasPinhole()) {
    Fail("the pinhole outlived the program's exit: " + RouterControl({"pinholes"}));
  }

  // 7. UPnP alone, and a normal exit while hosting removes the mapping.
  RouterControl({"start", "192.0.2.1"});
  Program upnpHost;
  StartOptions upnpOptions = hostOptions;
  upnpOptions.environment["VANTOREL_PORT_MAPPING"] = "upnp";
  upnpOptions.others = {guest.window};
  Start(upnpHost, path, hostConfig.path(), upnpOptions);
  HostOverInternet(upnpHost, "router-upnp");
  if (!WaitUntil([&] { return ChatLines(hostLog).count(mapped) == 2; }, 15000)) {
    Fail("hosting with UPnP alone did not show " + mapped);
  }
  if (!RouterForwards().contains(forward)) {
    Fail("UPnP made no rule: " + RouterControl({"rules"}));
  }
  ExitThroughGameMenu(upnpHost);
  if (!RouterForwards().isEmpty()) {
    Fail("the mapping outlived the program's exit: " + RouterControl({"rules"}));
  }
  Say("router: UPnP alone mapped the port, and the program's exit removed it");

  RouterHostileDevices(path, homeNs, qEnvironmentVariable("VANTOREL_ROUTER_HOME2"), {guest.window},
                       openPort, hidden);

  // 13. NAT-PMP alone answers at once: the host does not wait for the UPnP search.
  RouterControl({"start", "192.0.2.1", "natpmp"});
  {
    RouterHost natpmpHost;
    StartRouterHost(natpmpHost, path, homeNs, {guest.window});
    const qint64 told = TimedHosting(natpmpHost.program, natpmpHost.log, mapped, "router-natpmp");
    if (!RouterForwards().contains(forward)) {
      Fail("NAT-PMP made no rule: " + RouterControl({"rules"}));
    }
    if (told > 2000) {
      Fail(QString("a router with NAT-PMP alone was answered after %1 ms").arg(told));
    }
    const auto [gone, ended] = TimedExit(natpmpHost.program);
    if (!RouterForwards().isEmpty()) {
      Fail("the NAT-PMP mapping outlived the program's exit: " + RouterControl({"rules"}));
    }
    Say(QString("router: NAT-PMP alone answered in %1 ms; the exit removed its mapping (window "
                "gone in %2 ms, program ended in %3 ms)")
            .arg(told)
            .arg(gone)
            .arg(ended));
  }
  ExitThroughGameMenu(guest);
  Say("router: passed");
  return 0;
}

// ---------------------------------------------------------------------------------------------
// The online lobby, in the network namespaces that tests/lobby/lobby-test makes: the host at
// home A and the guest and a third player at home B, each home behind a router that maps no
// port, so that only the XMPP server between them connects the games.

struct CLobbyNetwork {
  QString homeA, homeB, net;  // namespaces
  QString domain, room, server, caFile, state, client;
  QString stranger, misnamed, plain;  // servers that are wrong in one way each ("address:port")
  QString control;                    // the test script, which starts the server again
};

CLobbyNetwork LobbyNetwork() {
  const auto value = [](const char* name) {
    const QString v = qEnvironmentVariable(name);
    if (v.isEmpty()) {
      Fail(QString("%1 is not set: the lobby scenario runs from tests/lobby/lobby-test").arg(name));
    }
    return v;
  };
  return {value("VANTOREL_LOBBY_HOME_A"),   value("VANTOREL_LOBBY_HOME_B"),
          value("VANTOREL_LOBBY_NET"),      value("VANTOREL_LOBBY_DOMAIN"),
          value("VANTOREL_LOBBY_ROOM"),     value("VANTOREL_LOBBY_SERVER"),
          value("VANTOREL_LOBBY_CA_FILE"),  value("VANTOREL_LOBBY_STATE"),
          value("VANTOREL_LOBBY_CLIENT"),   value("VANTOREL_LOBBY_STRANGER"),
          value("VANTOREL_LOBBY_MISNAMED"), value("VANTOREL_LOBBY_PLAIN"),
          value("VANTOREL_LOBBY_CONTROL")};
}

// A player of the lobby: its settings (the player's name, remote play, "Best Of" 3), the
// lobby's own settings file with its account, room and server, a chat log and what it says on
// standard error.
struct CLobbyPlayer {
  QTemporaryDir config;
  QString account;
  QString log;
  QString errors;
  Program program;
};

// `peer`: a player to join directly, by address, instead of the room's list.
void WriteLobbySettings(const QString& config, const QString& address, const QString& room,
                        const QString& server, const QString& peer = QString()) {
  QFile file(config + "/vantorel/lobby.conf");
  QString text = QString("address=%1\nserver=%2\nanonymous=0\nremember=0\n").arg(address, server);
  text += room.isEmpty() ? QString() : "room=" + room + "\n";
  text += peer.isEmpty() ? QString() : "peer=" + peer + "\n";
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text.toUtf8()) < 0) {
    Fail("could not write the lobby's settings file");
  }
}

void StartLobbyPlayer(CLobbyPlayer& player, const QString& path, const CLobbyNetwork& lobby,
                      const char* name, const QString& account, const QString& netns,
                      std::optional<QPoint> chatAt, const QRect& place, const QStringList& others,
                      const QString& server = QString(), const QString& room = QString()) {
  PrepareRemoteSettings(player.config.path(), name, chatAt);
  player.account = account;
  WriteLobbySettings(player.config.path(), account + "@" + lobby.domain,
                     room.isEmpty() ? lobby.room : room, server.isEmpty() ? lobby.server : server);
  player.log = player.config.path() + "/chat.txt";
  player.errors = player.config.path() + "/errors.txt";
  StartOptions options;
  options.netns = netns;
  options.environment = {{"VANTOREL_CHAT_LOG", player.log},
                         {"VANTOREL_XMPP_CA_FILE", lobby.caFile}};
  options.errorLog = player.errors;
  options.others = others;
  options.place = place;
  Start(player.program, path, player.config.path(), options);
}

QString ErrorsOf(const CLobbyPlayer& player) {
  QFile file(player.errors);
  return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).trimmed() : QString();
}

// Match Play, Remote Play with "Create A Session" or "Connect To A Session" and the online
// lobby (the last of the sorted list of connections), and the login dialog with its password
// typed: OK logs in.
void LogInToLobby(const CLobbyPlayer& player, bool create, const QString& password,
                  const QString& shots) {
  const QString remote = StartRemoteMatch(player.program);
  ClickDialogUnits(remote, 265, 151, create ? 40 : 130, 60);
  ClickDialogUnits(remote, 265, 151, 100, 80);
  Keys(remote, {"End"});
  Screenshot(shots + "-remote-play");
  Keys(remote, {"Return"});
  const QString login = WaitForWindow("^   Online Lobby \\(XMPP\\)$", 10000);
  if (login.isEmpty()) {
    Screenshot(shots + "-no-login");
    Fail("choosing the online lobby did not ask for the login");
  }
  // The address comes from the lobby's settings: the keys are in the password field.
  Type(login, password);
  Screenshot(shots + "-login");
  Keys(login, {"Return"});
}

// The selected lines of a list box in a dialog (the list at x, y, w by h dialog units of a
// template cx by cy units), seen as rows of the selection's colour.
int SelectedRows(const QString& dialog, int cx, int cy, const QRect& list) {
  const QRect r = WindowGeometry(dialog);
  const QRect box(r.x() + list.x() * r.width() / cx, r.y() + list.y() * r.height() / cy,
                  list.width() * r.width() / cx, list.height() * r.height() / cy);
  const QImage shot = Screenshot().copy(box);
  int rows = 0;
  for (int y = 0; y < shot.height(); ++y) {
    int selected = 0;
    for (int x = 0; x < shot.width(); ++x) {
      const QColor c(shot.pixel(x, y));
      // The highlight: a saturated blue, as every Qt palette draws a selection.
      selected += c.blue() > 150 && c.blue() - c.red() > 80 && c.saturation() > 100;
    }
    rows += selected > shot.width() / 2;
  }
  return rows;
}

int ChooseSessionRows(const QString& choose) {
  return SelectedRows(choose, 195, 151, QRect(15, 55, 115, 75));
}

// The forged record: a chat line in a DATA frame as the guest's game would send it, in the text
// of a <frame> element.
QString ForgedChatFrame(const char* line) {
  CPosition record(MSG_CHAT, nullptr, line);
  const CNetBytes payload =
      EncodeNetData(CNetDataHead{2, 0}, record.Image(), CPosition::IMAGE_SIZE);
  return QString::fromStdString(EncodeXmppFrame(ENetFrameKind::DATA, payload));
}

// Logins that the lobby refuses, each with the sentence that says why, on standard error and in
// a message box: a wrong password, certificates that do not verify, a server without TLS and a
// room that does not exist.
void LobbyRefusals(const QString& path, const CLobbyNetwork& lobby) {
  const QString none = "lobby-none@" + lobby.room.section('@', 1);
  const struct {
    const char* what;
    QString server;
    QString room;
    const char* password;
    bool create;
    const char* said;
  } cases[] = {
      {"a wrong password", lobby.server, lobby.room, "wrong", false,
       "The XMPP server refused the login"},
      {"a certificate from an unknown authority", lobby.stranger, lobby.room, "pw-tess", false,
       "certificate could not be verified"},
      {"a certificate for another name", lobby.misnamed, lobby.room, "pw-tess", false,
       "certificate could not be verified"},
      {"a server that offers no TLS", lobby.plain, lobby.room, "pw-tess", false,
       "offers no encryption (TLS)"},
      {"a room that does not exist", lobby.server, none, "pw-tess", true,
       "The lobby room does not exist"},
  };
  int shot = 0;
  for (const auto& c : cases) {
    const QString name = QString("lobby-refused-%1").arg(++shot);
    CLobbyPlayer player;
    StartLobbyPlayer(player, path, lobby, "Tess", "tess", lobby.homeB, std::nullopt,
                     QRect(0, 0, 900, 700), {}, c.server, c.room);
    LogInToLobby(player, c.create, c.password, name);
    if (!WaitUntil([&] { return ErrorsOf(player).contains(c.said); }, 20000)) {
      Screenshot(name + "-unsaid");
      Fail(QString("%1 was not refused with \"%2\": %3").arg(c.what, c.said, ErrorsOf(player)));
    }
    if (WaitForWindow("^Online lobby \\(XMPP\\)", 5000).isEmpty()) {
      Screenshot(name + "-no-message");
      Fail(QString("%1 was refused without a message on the screen").arg(c.what));
    }
    Screenshot(name);
    player.program.process.terminate();
    if (!player.program.process.waitForFinished(10000)) {
      Fail(QString("after %1 the program did not end on SIGTERM").arg(c.what));
    }
    Say(QString("lobby: %1 was refused: %2").arg(c.what, ErrorsOf(player).section('\n', -1)));
  }
}

// The test's XMPP client as the account "mallory" in the server's own namespace: it enters the
// room, waits for the host's open game and runs `steps`.
QString Forger(const CLobbyNetwork& lobby, const QStringList& steps) {
  return Run("ip", QStringList{"netns", "exec", lobby.net, lobby.client, "--jid",
                               "mallory@" + lobby.domain + "/elsewhere", "--password", "pw-mallory",
                               "--host", lobby.server.section(':', 0, 0), "--port",
                               lobby.server.section(':', 1, 1), "--cafile", lobby.caFile, "--",
                               "join " + lobby.room + "/mallory", "await-game 10"} +
                       steps);
}

int RunLobby(const QString& path) {
  const CLobbyNetwork lobby = LobbyNetwork();
  const QRect hostPlace(0, 0, 1075, 500);
  const QRect guestPlace(0, 512, 1270, 500);
  LobbyRefusals(path, lobby);

  // 1. The host logs in at home A and shows its game in the room.
  CLobbyPlayer host;
  StartLobbyPlayer(host, path, lobby, "Hanna", "hanna", lobby.homeA, QPoint(1085, 40), hostPlace,
                   {});
  LogInToLobby(host, true, "pw-hanna", "lobby-host");
  Sleep(2000);
  if (ErrorsOf(host).contains("online lobby")) {
    Screenshot("lobby-host-refused");
    Fail("the host could not enter the lobby: " + ErrorsOf(host));
  }
  Screenshot("lobby-host-waiting");
  Say("lobby: the host logged in from home A and waits in " + lobby.room);

  // 2. A third player at home B lists the room's open games: the host's is there.
  CLobbyPlayer third;
  StartLobbyPlayer(third, path, lobby, "Tess", "tess", lobby.homeB, std::nullopt,
                   QRect(1290, 0, 620, 500), {host.program.window});
  LogInToLobby(third, false, "pw-tess", "lobby-third");
  const QString thirdChoose = WaitForWindow("Choose A Session", 20000);
  if (thirdChoose.isEmpty()) {
    Fail("the third player's Choose A Session did not open: " + ErrorsOf(third));
  }
  if (!WaitUntil([&] { return ChooseSessionRows(thirdChoose) > 0; }, 10000)) {
    Screenshot("lobby-third-empty");
    Fail("the third player does not see the host's open game");
  }
  Screenshot("lobby-third-sees-game");
  // Out of the way of the guest's windows, on the screen's right (1920 pixels wide).
  Run("xdotool", {"windowmove", thirdChoose, "1290", "560"});
  Say("lobby: a third player at home B sees the host's open game");

  // A hostile account greets the host first, as a guest's game would, and then says nothing: the
  // game is full only for the few seconds a greeting may take, then open again.
  const QString shown = Forger(lobby, {});
  const QStringList ad = shown.section("\ngame ", -1).section('\n', 0, 0).split(' ');
  const std::optional<CGuid> instance =
      ad.size() == 4 ? CGuid::Parse(ad[3].toStdString()) : std::nullopt;
  if (!instance) {
    Fail("the host's open game does not show its instance: " + shown);
  }
  const CNetBytes hello = EncodeNetHello({kNetProtocolVersion, APPLICATION_GUID, *instance});
  const QString greeted = Forger(
      lobby,
      {"frame-to-game " + QString::fromStdString(EncodeXmppFrame(ENetFrameKind::HELLO, hello)),
       "sleep 1"});
  if (!greeted.contains("framed to ")) {
    Fail("the hostile account could not greet the host: " + greeted);
  }
  if (!WaitUntil([&] { return ChooseSessionRows(thirdChoose) == 0; }, 10000)) {
    Screenshot("lobby-hostile-not-taken");
    Fail("the host did not take the hostile account's greeting");
  }
  if (!WaitUntil([&] { return ChooseSessionRows(thirdChoose) > 0; }, 15000)) {
    Screenshot("lobby-hostile-kept");
    Fail("a hostile account that greeted and said nothing more keeps the host's game full");
  }
  Say("lobby: a hostile account that greeted first and then said nothing held the game only "
      "for its greeting's time");

  // 3. The guest at home B joins it from the list.
  CLobbyPlayer guest;
  StartLobbyPlayer(guest, path, lobby, "Gus", "gus", lobby.homeB, std::nullopt, guestPlace,
                   {host.program.window, third.program.window});
  LogInToLobby(guest, false, "pw-gus", "lobby-guest");
  QString guestChoose;
  WaitUntil(
      [&] {
        for (const QString& id : FindWindows("Choose A Session")) {
          if (id != thirdChoose) {
            guestChoose = id;
          }
        }
        return !guestChoose.isEmpty();
      },
      20000);
  if (guestChoose.isEmpty()) {
    Fail("the guest's Choose A Session did not open: " + ErrorsOf(guest));
  }
  if (!WaitUntil([&] { return ChooseSessionRows(guestChoose) > 0; }, 10000)) {
    Screenshot("lobby-guest-empty");
    Fail("the guest does not see the host's open game");
  }
  Screenshot("lobby-guest-choose");
  Keys(guestChoose, {"Return"});
  WaitForChatLine(host.log, "Connected To : Gus", "the host");
  WaitForChatLine(guest.log, "Connected To : Hanna", "the guest");
  Say("lobby: the guest joined the host through the server; both chat windows greet");

  // 4. The game is full: it leaves the third player's list.
  if (!WaitUntil([&] { return ChooseSessionRows(thirdChoose) == 0; }, 15000)) {
    Screenshot("lobby-third-still-sees");
    Fail("the full game did not leave the third player's list");
  }
  Screenshot("lobby-third-list-empty");
  Keys(thirdChoose, {"Escape"});
  third.program.process.terminate();
  if (!third.program.process.waitForFinished(10000)) {
    Fail("the third player's program did not end on SIGTERM");
  }
  Say("lobby: the full game left the third player's list");

  // 5. A whole game and chat lines both ways, through the server.
  PlayRemoteGame(host.program, guest.program, "lobby");
  ChatBothWays(host.program, guest.program, host.log, guest.log, "lobby");
  Say("lobby: a whole game and three chat lines each way went through the server");

  // 6. A forged record from a third account in the room, to the host: a chat line as the guest's
  // game would send it. The host drops it; the session goes on.
  const QString forged = "Gus, a forged line";
  const QString forger =
      Forger(lobby, {"frame-to-game " + ForgedChatFrame(forged.toUtf8().constData()), "sleep 2"});
  if (!forger.contains("framed to ")) {
    Fail("the forger could not send its record: " + forger);
  }
  Sleep(3000);
  if (ChatLines(host.log).contains(forged)) {
    Fail("the host showed a record from a third account: " + ChatLines(host.log).join(" | "));
  }
  Type(guest.program.window, "still here");
  Keys(guest.program.window, {"Return"});
  WaitForChatLine(host.log, "Gus, still here", "the host");
  Say("lobby: a forged record from a third account was dropped; the session goes on");

  // 7. The server stops: both games tell the loss and open Match Play.
  QFile pidFile(lobby.state + "/good/server.pid");
  bool pidOk = false;
  const qint64 pid =
      pidFile.open(QIODevice::ReadOnly) ? pidFile.readAll().trimmed().toLongLong(&pidOk) : 0;
  if (!pidOk || pid <= 1 || kill(static_cast<pid_t>(pid), SIGTERM) != 0) {
    Fail("the server could not be stopped");
  }
  WaitForChatLine(host.log, "The connection to Gus was lost", "the host");
  WaitForChatLine(guest.log, "The connection to Hanna was lost", "the guest");
  if (!WaitUntil([] { return FindWindows("Match Play").size() >= 2; }, 15000)) {
    Screenshot("lobby-no-match-play");
    Fail("Match Play did not open on both screens after the server stopped");
  }
  Screenshot("lobby-server-stopped");
  Say("lobby: the server stopped; both games told the loss and opened Match Play");
  for (const QString& match : FindWindows("Match Play")) {
    Keys(match, {"Escape"});
  }

  // 8. The second time: the server is back, and the same two programs meet again, the guest
  // this time naming the host by its address, with no room.
  const QString started = Run(lobby.control, {"control", "start-server"});
  if (started != "started") {
    Fail("the server did not start again: " + started);
  }
  LogInToLobby(host, true, "pw-hanna", "lobby-host-again");
  Sleep(2000);
  WriteLobbySettings(guest.config.path(), "gus@" + lobby.domain, QString(), lobby.server,
                     "hanna@" + lobby.domain);
  LogInToLobby(guest, false, "pw-gus", "lobby-guest-again");
  const QString again = WaitForWindow("Choose A Session", 20000);
  if (again.isEmpty() || !WaitUntil([&] { return ChooseSessionRows(again) > 0; }, 10000)) {
    Screenshot("lobby-again-empty");
    Fail("the second time the guest does not see the host's game: " + ErrorsOf(guest));
  }
  Keys(again, {"Return"});
  const auto greetedTwice = [](const QString& log, const QString& line) {
    return WaitUntil([&] { return ChatLines(log).count(line) >= 2; }, 20000);
  };
  if (!greetedTwice(host.log, "Connected To : Gus") ||
      !greetedTwice(guest.log, "Connected To : Hanna")) {
    Screenshot("lobby-again-not-connected");
    Fail("the second time the two did not connect: " + ChatLines(host.log).join(" | "));
  }
  Type(guest.program.window, "back again");
  Keys(guest.program.window, {"Return"});
  WaitForChatLine(host.log, "Gus, back again", "the host");
  Screenshot("lobby-again");
  Say("lobby: with the server back, the guest joined the host again by its address alone");

  // The guest leaves: the host is told and asked for a new opponent; then both exit.
  const QString guestMatch = LeaveRemotePlay(guest.program, "lobby");
  const QString hostMatch = WaitForNewWindow("Match Play", {guestMatch}, 15000);
  if (hostMatch.isEmpty()) {
    Fail("the host was not asked for a new opponent after the guest left");
  }
  Keys(hostMatch, {"Escape"});
  Keys(guestMatch, {"Escape"});
  ExitThroughGameMenu(guest.program);
  ExitThroughGameMenu(host.program);
  Say("lobby: passed");
  return 0;
}

}  // namespace

// Two people at this machine: the settings file of a previous run says so.
void PrepareTwoPeople(const QString& config) {
  QDir().mkpath(config + "/vantorel");
  const std::string file = (config + "/vantorel/Qorb.ini").toStdString();
  CCoreObjects core(file.c_str());
  g_settings->opponentMode = OPP_LOCAL;
  if (!g_settings->Save()) {
    Fail("could not prepare the settings file");
  }
}

// ---- Wayland with keys: the program under sway's headless back end ----

// A window as sway's tree has it.
struct SwayView {
  qint64 pid = 0;
  QString appId;
  QString name;
  QRect rect;
  bool focused = false;
};

void CollectViews(const QJsonObject& node, std::vector<SwayView>& views) {
  if (node.value("pid").toInteger() > 0) {
    const QJsonObject r = node.value("rect").toObject();
    views.push_back(SwayView{node.value("pid").toInteger(), node.value("app_id").toString(),
                             node.value("name").toString(),
                             QRect(r.value("x").toInt(), r.value("y").toInt(),
                                   r.value("width").toInt(), r.value("height").toInt()),
                             node.value("focused").toBool()});
  }
  for (const char* children : {"nodes", "floating_nodes"}) {
    for (const QJsonValue child : node.value(children).toArray()) {
      CollectViews(child.toObject(), views);
    }
  }
}

// The windows sway shows, through its IPC socket (SWAYSOCK).
std::vector<SwayView> SwayViews() {
  std::vector<SwayView> views;
  CollectViews(QJsonDocument::fromJson(Run("swaymsg", {"-t", "get_tree", "-r"}).toUtf8()).object(),
               views);
  return views;
}

QString DescribeFocus(const std::vector<SwayView>& views) {
  for (const SwayView& view : views) {
    if (view.focused) {
      return QString("\"%1\" of process %2").arg(view.name).arg(view.pid);
    }
  }
  return "no window";
}

// Waits until the program's window whose title matches `title` has sway's keyboard focus, and
// returns it.
SwayView WaitForSwayFocus(qint64 pid, const QString& title) {
  const QRegularExpression pattern(title);
  std::vector<SwayView> views;
  SwayView found;
  const bool focused = WaitUntil(
      [&] {
        views = SwayViews();
        for (const SwayView& view : views) {
          if (view.focused && view.pid == pid && pattern.match(view.name).hasMatch()) {
            found = view;
            return true;
          }
        }
        return false;
      },
      20000);
  if (!focused) {
    Fail(QString("the window %1 has not the focus (%2 has it)").arg(title, DescribeFocus(views)));
  }
  if (found.appId != "org.vantorel.vantorel") {
    Fail(QString("the window %1 has the application id \"%2\"").arg(title, found.appId));
  }
  return found;
}

// True when the tool ran and ended with status 0.
bool RunOk(const QString& program, const QStringList& arguments) {
  QProcess process;
  process.start(program, arguments);
  if (!process.waitForFinished(20000)) {
    process.kill();
    return false;
  }
  return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// Keys sent through sway's virtual keyboard, once the window has the focus: "ctrl+o" with the
// modifier held, "Down", "space" and the like by their key names.
void SwayKeys(qint64 pid, const QString& title, const QStringList& keys) {
  WaitForSwayFocus(pid, title);
  for (const QString& key : keys) {
    QStringList arguments;
    const QStringList parts = key.split('+');
    for (int i = 0; i + 1 < parts.size(); ++i) {
      arguments << "-M" << parts[i];
    }
    arguments << "-k" << parts.last();
    for (int i = parts.size() - 2; i >= 0; --i) {
      arguments << "-m" << parts[i];
    }
    if (!RunOk("wtype", arguments)) {
      Fail("wtype did not send " + key);
    }
  }
}

void SwayType(qint64 pid, const QString& title, const QString& text) {
  WaitForSwayFocus(pid, title);
  if (!RunOk("wtype", {"--", text})) {
    Fail("wtype did not type " + text);
  }
}

// sway's own screenshot of the whole screen, into `file`.
QImage GrimShot(const QString& file) {
  QFile::remove(file);
  if (!RunOk("grim", {file})) {
    Fail("grim took no screenshot");
  }
  return QImage(file).convertToFormat(QImage::Format_RGB32);
}

// Waits until grim's screenshot shows a board that `good` accepts, and keeps that screenshot
// under `name`.
Board WaitForSwayBoard(const QString& name, QRgb player, QRgb opponent,
                       const std::function<bool(const Board&)>& good, const QString& what) {
  const QString work = QDir(g_shots).filePath("work.png");
  std::optional<Board> board;
  if (!WaitUntil(
          [&] {
            board = ReadBoard(GrimShot(work), player, opponent);
            return board && good(*board);
          },
          20000)) {
    Fail(QString("%1: not in grim's screenshot %2").arg(what, work));
  }
  const QString kept =
      QDir(g_shots).filePath(QString("%1-%2.png").arg(++g_shotCount, 2, 10, QChar('0')).arg(name));
  QFile::remove(kept);
  QFile::copy(work, kept);
  return *board;
}

// The keys that take the focus square from `from` to `to` on a board of `n` squares a side.
QStringList FocusKeys(int n, int from, int to) {
  QStringList keys;
  for (int r = from / n; r < to / n; ++r)
    keys << "Down";
  for (int r = from / n; r > to / n; --r)
    keys << "Up";
  for (int c = from % n; c < to % n; ++c)
    keys << "Right";
  for (int c = from % n; c > to % n; --c)
    keys << "Left";
  return keys;
}

// The process gets SIGTERM when the driver ends, by a failure too, so that no compositor is
// left running after a test.
void EndWithDriver(QProcess& process) {
  process.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGTERM); });
}

// Starts sway headless on a screen of its own, with a configuration of its own: no bar, no X
// server, no input device but the virtual keyboards of wtype, and the program's windows
// floating, so that they keep the size they ask for. sway refuses to run as root: then it runs
// as "nobody", in a folder of that user's. Sets WAYLAND_DISPLAY and SWAYSOCK for the tools.
void StartSway(QProcess& sway, const QString& folder, const QString& log) {
  const QString config = folder + "/sway.config";
  {
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly) ||
        file.write("output HEADLESS-1 resolution 1024x768\n"
                   "xwayland disable\n"
                   "default_border none\n"
                   "default_floating_border none\n"
                   "focus_follows_mouse no\n"
                   "for_window [app_id=\"org.vantorel.vantorel\"] floating enable\n") < 0) {
      Fail("could not write sway's configuration");
    }
  }
  QProcessEnvironment environment;
  environment.insert("PATH", qEnvironmentVariable("PATH"));
  environment.insert("HOME", folder);
  environment.insert("XDG_CONFIG_HOME", folder);
  environment.insert("XDG_RUNTIME_DIR", folder);
  environment.insert("SWAYSOCK", folder + "/ipc.sock");
  environment.insert("WLR_BACKENDS", "headless");
  environment.insert("WLR_LIBINPUT_NO_DEVICES", "1");
  environment.insert("WLR_RENDERER", "pixman");
  sway.setProcessEnvironment(environment);
  sway.setStandardOutputFile(log);
  sway.setStandardErrorFile(log, QIODevice::Append);
  QStringList command = {"sway", "--config", config};
  if (geteuid() == 0) {
    const passwd* nobody = getpwnam("nobody");
    if (!nobody || QStandardPaths::findExecutable("setpriv").isEmpty()) {
      Fail(
          "sway refuses to run as root, and there is no user \"nobody\" or no setpriv to run "
          "it as another user");
    }
    for (const QString& path : {folder, config}) {
      if (chown(QFile::encodeName(path).constData(), nobody->pw_uid, nobody->pw_gid) != 0) {
        Fail("could not give sway's folder to the user \"nobody\"");
      }
    }
    command = QStringList{"setpriv",
                          QString("--reuid=%1").arg(nobody->pw_uid),
                          QString("--regid=%1").arg(nobody->pw_gid),
                          "--clear-groups",
                          "--pdeathsig",
                          "TERM",
                          "--"} +
              command;
  }
  EndWithDriver(sway);
  sway.start(command.first(), command.mid(1));
  if (!sway.waitForStarted(10000)) {
    Fail("sway did not start");
  }
  qputenv("SWAYSOCK", (folder + "/ipc.sock").toUtf8());
  QString display;
  if (!WaitUntil(
          [&] {
            if (sway.state() != QProcess::Running) {
              return true;
            }
            const QStringList sockets = QDir(folder)
                                            .entryList({"wayland-*"}, QDir::System)
                                            .filter(QRegularExpression("^wayland-[0-9]+$"));
            if (sockets.isEmpty() || Run("swaymsg", {"-t", "get_version"}).isEmpty()) {
              return false;
            }
            display = folder + "/" + sockets.first();
            return true;
          },
          20000) ||
      display.isEmpty()) {
    QFile said(log);
    said.open(QIODevice::ReadOnly);
    Fail("sway did not start: " + QString::fromUtf8(said.readAll()).trimmed());
  }
  // An absolute path: the clients keep a runtime folder of their own.
  qputenv("WAYLAND_DISPLAY", display.toUtf8());
}

// Runs the program under sway with the keyboard alone: a move played with the arrow keys and
// Space, the match saved through Ctrl+S and the chooser under a new name, a match opened
// through Ctrl+O and the chooser, each checked on grim's screenshot or in the file; the size
// kept from the last run is the window's, Ctrl+Q ends it with status 0, nothing is said on
// standard error.
void WaylandKeys(const QString& path, const QString& config, const QString& folder) {
  for (const char* tool : {"sway", "swaymsg", "wtype", "grim"}) {
    if (QStandardPaths::findExecutable(tool).isEmpty()) {
      Fail(QString("%1 is not installed (scripts/setup-deps installs it)").arg(tool));
    }
  }
  QTemporaryDir compositorFolder;
  QTemporaryDir runtime;  // the clients' own, with the owner's rights alone
  qunsetenv("DISPLAY");
  qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
  QProcess sway;
  StartSway(sway, compositorFolder.path(), folder + "/sway.log");
  // One virtual keyboard for the whole run, so that the seat keeps its keyboard between the
  // keys: each wtype brings its own, which the program would otherwise have to take up anew.
  QProcess keyboard;
  EndWithDriver(keyboard);
  keyboard.start("wtype", {"-s", "600000"});
  if (!WaitUntil(
          [] {
            return Run("swaymsg", {"-t", "get_inputs", "-r"}).contains("keyboard");
          },
          20000)) {
    Fail("sway has no keyboard from wtype");
  }

  const QString match = folder + "/twelve.Mat";
  {
    CCoreObjects core((folder + "/unused.ini").toStdString().c_str());
    CBoard twelve(12);
    if (!WriteMatchFile(match.toStdString().c_str(), CPosition(MSG_MOVE, &twelve, ""))) {
      Fail("could not write the match file");
    }
  }
  PrepareTwoPeople(config);
  const QString placeFile = config + "/state/vantorel/window-geometry";
  QDir().mkpath(config + "/state/vantorel");
  const QSize kept(760, 610);
  {
    QFile file(placeFile);
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(GeometryRecord(QRect(QPoint(40, 30), kept), 1024)) < 0) {
      Fail("could not write the window's place");
    }
  }
  CBoardStyle style;
  const QRgb player = FromColorRef(style.entries[STYLE_PLAYER_PIECE].color);
  const QRgb opponent = FromColorRef(style.entries[STYLE_OPPONENT_PIECE].color);

  QProcess game;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("QT_QPA_PLATFORM", "wayland");
  environment.insert("HOME", folder);
  environment.insert("XDG_CONFIG_HOME", config);
  environment.insert("XDG_STATE_HOME", config + "/state");
  environment.insert("SDL_AUDIODRIVER", "dummy");
  environment.insert("VANTOREL_PORT_MAPPING", "0");
  game.setProcessEnvironment(environment);
  EndWithDriver(game);
  game.start(path, {});
  if (!game.waitForStarted(10000)) {
    Fail("the program did not start under sway");
  }
  const qint64 pid = game.processId();
  const QString main = "Vantorel$";
  const SwayView window = WaitForSwayFocus(pid, main);
  if (window.rect.size() != kept) {
    Fail(QString("the window is %1 x %2, not the %3 x %4 kept from the last run")
             .arg(window.rect.width())
             .arg(window.rect.height())
             .arg(kept.width())
             .arg(kept.height()));
  }
  Say(QString("the window has the focus at the kept %1 x %2").arg(kept.width()).arg(kept.height()));

  // A move with the keys: a piece of the player's with an empty square beside it, cloned there.
  const Board start = WaitForSwayBoard(
      "sway-start", player, opponent, [](const Board& b) { return b.n == 8; }, "the 8 x 8 board");
  int from = -1;
  int to = -1;
  for (int i = 0; i < 64 && to < 0; ++i) {
    for (int t = 0; t < 64 && start.pieces[i] == 'P'; ++t) {
      if (start.empty[t] && std::abs(t / 8 - i / 8) <= 1 && std::abs(t % 8 - i % 8) <= 1) {
        from = i;
        to = t;
        break;
      }
    }
  }
  if (to < 0) {
    Fail("no piece of the player's has an empty square beside it");
  }
  // Home and Page Up take the focus square to the top left corner from wherever it is.
  SwayKeys(pid, main,
           QStringList{"Home", "Prior"} + FocusKeys(8, 0, from) + QStringList{"space"} +
               FocusKeys(8, from, to) + QStringList{"space"});
  const int before = CountPieces(start, 'P') + CountPieces(start, 'O');
  const auto cloned = [&](const Board& b) {
    return b.n == 8 && b.pieces[to] == 'P' && b.pieces[from] == 'P' &&
           CountPieces(b, 'P') + CountPieces(b, 'O') == before + 1;
  };
  const Board moved =
      WaitForSwayBoard("sway-moved", player, opponent, cloned, "the piece cloned with the keys");
  Say(QString("a piece cloned with the keys from square %1 to %2: %3 against %4")
          .arg(from)
          .arg(to)
          .arg(CountPieces(moved, 'P'))
          .arg(CountPieces(moved, 'O')));

  // Saved under a new name, which the chooser gives its extension.
  SwayKeys(pid, main, {"ctrl+s"});
  SwayKeys(pid, "^Save Current Match$", {"ctrl+a"});
  SwayType(pid, "^Save Current Match$", folder + "/after the move");
  SwayKeys(pid, "^Save Current Match$", {"Return"});
  const QString saved = folder + "/after the move.Mat";
  if (!WaitUntil([&] { return QFileInfo(saved).size() == qint64(CPosition::IMAGE_SIZE); }, 20000)) {
    Fail(QString("the saved match is %1 bytes, not %2")
             .arg(QFileInfo(saved).size())
             .arg(CPosition::IMAGE_SIZE));
  }
  {
    CCoreObjects core((folder + "/unused.ini").toStdString().c_str());
    CPosition record(MSG_NONE, nullptr, "");
    if (!ReadMatchFile(saved.toStdString().c_str(), record)) {
      Fail("the saved match cannot be read back");
    }
    // The turned pieces may follow the clone a tick later; their sum is the same.
    if (record.size != 8 || record.cells[from] != CELL_PLAYER || record.cells[to] != CELL_PLAYER ||
        record.playerCount + record.opponentCount != before + 1) {
      Fail(QString("the saved match does not hold the move: a board of %1, squares %2 and %3 "
                   "hold %4 and %5, %6 and %7 pieces")
               .arg(record.size)
               .arg(from)
               .arg(to)
               .arg(record.cells[from])
               .arg(record.cells[to])
               .arg(record.playerCount)
               .arg(record.opponentCount));
    }
  }
  WaitForSwayFocus(pid, main);
  WaitForSwayBoard("sway-saved", player, opponent, cloned, "the board after the save");
  Say(QString("saved through Ctrl+S as \"after the move.Mat\", %1 bytes, the move in it")
          .arg(CPosition::IMAGE_SIZE));

  // Opened through Ctrl+O.
  SwayKeys(pid, main, {"ctrl+o"});
  SwayKeys(pid, "^Open Match$", {"ctrl+a"});
  SwayType(pid, "^Open Match$", match);
  SwayKeys(pid, "^Open Match$", {"Return"});
  WaitForSwayFocus(pid, main);
  WaitForSwayBoard(
      "sway-opened", player, opponent,
      [](const Board& b) { return b.n == 12 && CountPieces(b, 'P') == 12; },
      "the 12 x 12 match opened through Ctrl+O");
  Say("the match opened through Ctrl+O shows its 12 x 12 board in grim's screenshot");

  QFile::remove(placeFile);
  SwayKeys(pid, main, {"ctrl+q"});
  if (!game.waitForFinished(15000)) {
    game.kill();
    Fail("Ctrl+Q did not end the program");
  }
  if (game.exitStatus() != QProcess::NormalExit || game.exitCode() != 0) {
    Fail(QString("the program ended badly after Ctrl+Q (exit code %1)").arg(game.exitCode()));
  }
  const QString said = QString::fromUtf8(game.readAllStandardError()).trimmed();
  if (!said.isEmpty()) {
    Fail("the program said on standard error: " + said);
  }
  QFile file(placeFile);
  if (!file.open(QIODevice::ReadOnly) || RecordSize(file.readAll()) != kept) {
    Fail("Ctrl+Q did not keep the window's size");
  }
  Say("ended by Ctrl+Q with status 0, its size kept, nothing on standard error");
  keyboard.terminate();
  keyboard.waitForFinished(5000);
  sway.terminate();
  if (!sway.waitForFinished(10000)) {
    sway.kill();
  }
}

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  if (argc != 4) {
    std::fprintf(stderr,
                 "usage: driver <program> "
                 "<computer|local|remote|router|lobby|options|files|cmdline|installed|places|"
                 "screens|wayland|"
                 "wayland-keys> "
                 "<folder>\n");
    return 2;
  }
  const QString path = QFileInfo(argv[1]).absoluteFilePath();
  const QString scenario = argv[2];
  g_shots = argv[3];
  QDir().mkpath(g_shots);
  if (scenario == "remote") {
    return RunRemote(path);
  }
  if (scenario == "router") {
    return RunRouter(path);
  }
  if (scenario == "lobby") {
    return RunLobby(path);
  }
  QTemporaryDir config;
  if (scenario == "options") {
    QtOptions(path, config.path());
    Say("options: passed");
    return 0;
  }
  if (scenario == "files") {
    QTemporaryDir folder;
    Files(path, config.path(), folder.path());
    Say("files: passed");
    return 0;
  }
  if (scenario == "installed") {
    QTemporaryDir folder;
    Installed(path, config.path(), folder.path());
    InstalledHosting(path);
    Say("installed: passed");
    return 0;
  }
  if (scenario == "wayland") {
    QTemporaryDir folder;
    Wayland(path, config.path(), folder.path());
    Say("wayland: passed");
    return 0;
  }
  if (scenario == "wayland-keys") {
    QTemporaryDir folder;
    WaylandKeys(path, config.path(), folder.path());
    Say("wayland-keys: passed");
    return 0;
  }
  if (scenario == "places") {
    Places(path, config.path());
    Say("places: passed");
    return 0;
  }
  if (scenario == "screens") {
    Screens(path, config.path());
    Say("screens: passed");
    return 0;
  }
  if (scenario == "cmdline") {
    HostileCommandLines(path, config.path());
    SettingsPlaces(path);
    Say("cmdline: passed");
    return 0;
  }
  if (scenario == "local") {
    PrepareTwoPeople(config.path());
  }

  Program first;
  Start(first, path, config.path());
  PlayUntilScoreCard(scenario);
  Keys(FindWindow("Score Card"), {"Return"});
  if (!FindWindow("Score Card").isEmpty()) {
    Fail("the score card did not close with its OK button's key");
  }
  // The final board, uncovered: each side scores its own count, and a draw scores nothing.
  CBoardStyle style;
  const std::optional<Board> last = ReadBoard(
      Screenshot(scenario + "-final-board"), FromColorRef(style.entries[STYLE_PLAYER_PIECE].color),
      FromColorRef(style.entries[STYLE_OPPONENT_PIECE].color));
  if (!last) {
    Fail("the final board could not be read from the screen");
  }
  const int players = static_cast<int>(std::count(last->pieces.begin(), last->pieces.end(), 'P'));
  const int opponents = static_cast<int>(std::count(last->pieces.begin(), last->pieces.end(), 'O'));
  const int expected = players == opponents ? 0 : players + opponents;
  ExitThroughGameMenu(first);
  const QByteArray written = ReadSettings(config.path());
  if (written.size() != static_cast<int>(CSettings::FILE_SIZE)) {
    Fail(QString("the settings file has %1 bytes").arg(written.size()));
  }
  CCoreObjects core((config.path() + "/vantorel/Qorb.ini").toStdString().c_str());
  if (!g_settings->Load()) {
    Fail("the settings file could not be read back");
  }
  const int points = g_settings->playerPoints + g_settings->opponentPoints;
  if (points != expected) {
    Fail(QString("the settings file holds %1 points; the final board of %2 and %3 pieces gives %4")
             .arg(points)
             .arg(players)
             .arg(opponents)
             .arg(expected));
  }
  if (scenario == "local" && g_settings->opponentMode != OPP_LOCAL) {
    Fail("the opponent kind was not kept");
  }
  Say(QString("%1: settings file of %2 bytes, %3 points")
          .arg(scenario)
          .arg(written.size())
          .arg(points));

  // A second start reads the file back: closing it again writes the same settings.
  Program second;
  Start(second, path, config.path());
  Screenshot(scenario + "-second-start");
  ExitThroughGameMenu(second);
  if (ReadSettings(config.path()) != written) {
    Fail("the second start did not read the settings back");
  }
  Say(scenario + ": passed");
  return 0;
}
