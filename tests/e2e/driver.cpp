// SPDX-License-Identifier: MIT
// Plays the real program under X as a person would: finds the board in screenshots, clicks a
// piece, looks for the squares it may move to, clicks one, and goes on until the score card
// appears. Scenarios:
//   computer  a game against the computer ("Beginner"), then Exit through the Game menu; the
//             settings file is 1036 bytes, and a second start reads it back (it writes the
//             same tallies again when it closes).
//   local     a game of two people at this machine, both sides clicked.
// Usage: driver <program> <scenario> <folder for screenshots>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>
#include <vector>

#include "presentation/boardstyle.h"
#include "records/settings.h"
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

QString FindWindow(const QString& name) {
  const QString ids = Run("xdotool", {"search", "--onlyvisible", "--name", name});
  return ids.isEmpty() ? QString() : ids.split('\n').first();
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

// Keys typed into a window, through the X test extension as from a real keyboard.
void Keys(const QString& window, const QStringList& keys) {
  Run("xdotool", {"windowfocus", "--sync", window});
  Sleep(200);
  for (const QString& key : keys) {
    Run("xdotool", {"key", key});
    Sleep(400);
  }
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
  if (candidates.size() < 64) {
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
  Board board;
  for (int n = 8; n <= 32; n += 2) {
    if (static_cast<int>(found.size()) == n * n) {
      board.n = n;
    }
  }
  if (board.n == 0) {
    return std::nullopt;
  }
  board.cells.assign(board.n * board.n, Cell{});
  board.pieces.assign(board.n * board.n, '.');
  board.empty.assign(board.n * board.n, false);
  for (const Cell& c : found) {
    const int index = ((c.top - top) / h) * board.n + (c.left - left) / w;
    board.cells.at(index) = c;
    // The centre of the piece, which sits a twentieth of the square towards the top left.
    const int px = c.left + (w - w / 20) / 2;
    const int py = c.top + (h - h / 20) / 2;
    const QRgb centre = image.pixel(px, py);
    board.pieces[index] = centre == player ? 'P' : centre == opponent ? 'O' : '.';
    board.empty[index] = board.pieces[index] == '.' && !c.sunken && MeanBlue(image, c) < 15;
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

void Start(Program& program, const QString& path, const QString& config) {
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("XDG_CONFIG_HOME", config);
  environment.insert("SDL_AUDIODRIVER", "dummy");
  program.process.setProcessEnvironment(environment);
  program.process.setProcessChannelMode(QProcess::ForwardedChannels);
  program.process.start(path, {});
  if (!program.process.waitForStarted(10000)) {
    Fail("the program did not start");
  }
  program.window = WaitForWindow("^Vantorel$", 60000);
  if (program.window.isEmpty()) {
    if (program.process.state() == QProcess::NotRunning) {
      Fail(QString("the program ended before its window appeared (exit code %1)")
               .arg(program.process.exitCode()));
    }
    Fail("no main window appeared");
  }
  Sleep(1500);  // the title picture goes after 750 ms
  Run("xdotool", {"windowsize", program.window, "900", "800"});
  Run("xdotool", {"windowmove", program.window, "0", "0"});
  Sleep(800);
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

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  if (argc != 4) {
    std::fprintf(stderr, "usage: driver <program> <computer|local> <screenshot folder>\n");
    return 2;
  }
  const QString path = argv[1];
  const QString scenario = argv[2];
  g_shots = argv[3];
  QDir().mkpath(g_shots);
  QTemporaryDir config;
  if (scenario == "local") {
    // Two people at this machine: the settings file of a previous run says so.
    QDir().mkpath(config.path() + "/vantorel");
    const std::string file = (config.path() + "/vantorel/Qorb.ini").toStdString();
    CCoreObjects core(file.c_str());
    g_settings->opponentMode = OPP_LOCAL;
    if (!g_settings->Save()) {
      Fail("could not prepare the settings file");
    }
  }

  Program first;
  Start(first, path, config.path());
  PlayUntilScoreCard(scenario);
  Keys(FindWindow("Score Card"), {"Return"});
  if (!FindWindow("Score Card").isEmpty()) {
    Fail("the score card did not close with its OK button's key");
  }
  ExitThroughGameMenu(first);
  const QByteArray written = ReadSettings(config.path());
  if (written.size() != static_cast<int>(CSettings::FILE_SIZE)) {
    Fail(QString("the settings file has %1 bytes").arg(written.size()));
  }
  CCoreObjects core((config.path() + "/vantorel/Qorb.ini").toStdString().c_str());
  g_settings->Load();
  const int points = g_settings->playerPoints + g_settings->opponentPoints;
  if (points == 0) {
    Fail("the finished game's points are not in the settings file");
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
