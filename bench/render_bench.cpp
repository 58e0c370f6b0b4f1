// SPDX-License-Identifier: MIT
// Speed of the board renderer in a 1920 x 1080 view with a 32 x 32 board: a full repaint (every
// cell redrawn into the work image, the whole area copied into the window's image), the repaint
// of one move (a jump and its conversions, 12 cells) and one step of a resize (the cells laid
// out anew, a new renderer, a full repaint), each next to a plain copy of a 1920 x 1080 image
// onto the window's image, the least any frame costs. The board is as full as a game gets: a
// piece on every square that is not a post, half of the squares textured. The ratios are printed
// at the end of the run.
#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/resources.h"
#include "presentation/boardstyle.h"
#include "presentation/renderer.h"
#include "presentation/texture.h"
#include "rules/board.h"
#include "session/globals.h"
#include "session/vantorelview.h"

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kBoardSize = 32;

// An 8-bit atlas of the real one's size and format, for runs without the program's pictures.
QImage StandInAtlas() {
  QImage atlas(1440, 720, QImage::Format_Indexed8);
  QList<QRgb> table;
  for (int k = 0; k < 256; ++k) {
    table.append(qRgb(k, (k * 5) & 255, 255 - k));
  }
  atlas.setColorTable(table);
  for (int y = 0; y < 720; ++y) {
    uchar* row = atlas.scanLine(y);
    for (int x = 0; x < 1440; ++x) {
      row[x] = static_cast<uchar>((x ^ y) * 3);
    }
  }
  return atlas;
}

struct Scene {
  Scene() : core("") {
    texture = std::make_unique<CTextureBitmap>(132);
    realAtlas = texture->bitmap != nullptr;
    if (!realAtlas) {
      texture->LoadPicture(StandInAtlas());
    }
    g_texture = texture.get();
    // Pieces on solid squares, empty squares and posts textured.
    g_style->SetColor(STYLE_PLAYER_SQUARE, 0x00A0A0);
    g_style->SetColor(STYLE_OPPONENT_SQUARE, 0xA000A0);
    auto board = std::make_unique<CBoard>(kBoardSize);
    for (int i = 0; i < board->CellCount(); ++i) {
      if (board->cells[i] != CELL_POST) {
        board->cells[i] = (i * 7 / 3) % 2 ? CELL_PLAYER : CELL_OPPONENT;
      }
    }
    // One selected piece and a few textured squares, as during a move.
    board->cells[16 * kBoardSize + 14] = CELL_PLAYER_SELECTED;
    for (int i = 0; i < board->CellCount(); i += 2) {
      if (board->cells[i] == CELL_OPPONENT) {
        board->cells[i] = CELL_EMPTY;
      }
    }
    g_clientSize = SIZE{kWidth, kHeight};
    board->LayoutCells(kWidth, kHeight);
    core.SetBoard(std::move(board));
    renderer = std::make_unique<CBoardRenderer>();
    g_renderer = renderer.get();
    window = QImage(kWidth, kHeight, QImage::Format_RGB32);
    window.fill(Qt::black);
    frame = QImage(kWidth, kHeight, QImage::Format_RGB32);
    frame.fill(Qt::darkGray);
  }
  ~Scene() {
    g_renderer = nullptr;
    g_texture = nullptr;
  }

  void Paint(const RECT& dirty) {
    g_dirtyRect = dirty;
    QPainter painter(&window);
    renderer->Draw(painter);
    g_dirtyRect = RECT{};
  }

  CCoreObjects core;
  bool realAtlas = false;
  std::unique_ptr<CTextureBitmap> texture;
  std::unique_ptr<CBoardRenderer> renderer;
  QImage window;
  QImage frame;
};

Scene& TheScene() {
  static Scene scene;
  return scene;
}

void BM_FrameCopy(benchmark::State& state) {
  Scene& scene = TheScene();
  for (auto _ : state) {
    QPainter painter(&scene.window);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(0, 0, scene.frame);
    benchmark::ClobberMemory();
  }
}

void BM_FrameMemcpy(benchmark::State& state) {
  Scene& scene = TheScene();
  uchar* to = scene.window.bits();
  const uchar* from = scene.frame.constBits();
  const size_t bytes = static_cast<size_t>(scene.frame.sizeInBytes());
  for (auto _ : state) {
    std::memcpy(to, from, bytes);
    benchmark::ClobberMemory();
  }
}

void BM_FullRepaint(benchmark::State& state) {
  Scene& scene = TheScene();
  for (auto _ : state) {
    scene.Paint(RECT{0, 0, kWidth, kHeight});
    benchmark::ClobberMemory();
  }
}

// A jump from square (16, 14) to (16, 16) turns the eight squares around the target: the union
// of their rectangles, rows 15 to 17 and columns 14 to 17.
void BM_MoveRepaint(benchmark::State& state) {
  Scene& scene = TheScene();
  const RECT* rects = g_board->cellRects;
  const RECT dirty = UnionRect(rects[15 * kBoardSize + 14], rects[17 * kBoardSize + 17]);
  for (auto _ : state) {
    scene.Paint(dirty);
    benchmark::ClobberMemory();
  }
}

// The keyboard's focus square moving one square to the right, in the middle of the board: the
// two squares are copied from the finished image and the outline is drawn over the new one, as
// the view paints a focus move.
void BM_FocusMoveRepaint(benchmark::State& state) {
  Scene& scene = TheScene();
  const RECT* rects = g_board->cellRects;
  const RECT from = rects[16 * kBoardSize + 14];
  const RECT to = rects[16 * kBoardSize + 15];
  const QRegion squares =
      QRegion(from.left, from.top, from.right - from.left, from.bottom - from.top) +
      QRegion(to.left, to.top, to.right - to.left, to.bottom - to.top);
  for (auto _ : state) {
    QPainter painter(&scene.window);
    painter.setClipRegion(squares);
    scene.renderer->CopyPresented(painter, squares);
    CVantorelView::DrawFocusOutline(painter, to);
    benchmark::ClobberMemory();
  }
}

// A window dragged wider by one pixel a step, between 1920 and 1919 pixels: every step lays the
// cells out for the new size, replaces the renderer and repaints the whole client area.
void BM_ResizeStep(benchmark::State& state) {
  Scene& scene = TheScene();
  int width = kWidth;
  for (auto _ : state) {
    width = width == kWidth ? kWidth - 1 : kWidth;
    g_clientSize = SIZE{width, kHeight};
    g_board->LayoutCells(width, kHeight);
    g_renderer = nullptr;
    scene.renderer.reset();
    scene.renderer = std::make_unique<CBoardRenderer>();
    g_renderer = scene.renderer.get();
    scene.Paint(RECT{0, 0, width, kHeight});
    benchmark::ClobberMemory();
  }
  g_clientSize = SIZE{kWidth, kHeight};
  g_board->LayoutCells(kWidth, kHeight);
}

// Five runs of each, interleaved at random, so that a change of load on the machine reaches
// the references as much as the repaints; the ratios are those of the medians.
BENCHMARK(BM_FrameCopy)->Unit(benchmark::kMicrosecond)->Repetitions(5);
BENCHMARK(BM_FrameMemcpy)->Unit(benchmark::kMicrosecond)->Repetitions(5);
BENCHMARK(BM_FullRepaint)->Unit(benchmark::kMicrosecond)->Repetitions(5);
BENCHMARK(BM_MoveRepaint)->Unit(benchmark::kMicrosecond)->Repetitions(5);
BENCHMARK(BM_FocusMoveRepaint)->Unit(benchmark::kMicrosecond)->Repetitions(5);
BENCHMARK(BM_ResizeStep)->Unit(benchmark::kMicrosecond)->Repetitions(5);

// Prints every benchmark as usual and keeps the median time of each for the ratios (or the
// single run's time when there is no median).
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      const double seconds =
          run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
      const std::string name = run.run_name.function_name;
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
        medians[name] = seconds;
      } else if (run.run_type == Run::RT_Iteration && run.iterations > 0) {
        single[name] = seconds;
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  bool Find(const std::string& name, double& seconds) const {
    auto found = medians.find(name);
    if (found == medians.end()) {
      found = single.find(name);
      if (found == single.end()) {
        return false;
      }
    }
    seconds = found->second;
    return true;
  }
  std::map<std::string, double> medians;
  std::map<std::string, double> single;
};

}  // namespace

int main(int argc, char** argv) {
  std::vector<char*> args(argv, argv + argc);
  char interleave[] = "--benchmark_enable_random_interleaving=true";
  args.insert(args.begin() + 1, interleave);  // later arguments may turn it off
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  auto ratio = [&](const std::string& what, const std::string& reference, const char* target) {
    double a = 0;
    double b = 0;
    if (reporter.Find(what, a) && reporter.Find(reference, b) && b > 0) {
      std::printf("ratio %-16s / %-14s = %7.3f%s\n", what.c_str(), reference.c_str(), a / b,
                  target);
    }
  };
  ratio("BM_FullRepaint", "BM_FrameCopy", "   (target: at most 2)");
  ratio("BM_MoveRepaint", "BM_FrameCopy", "   (target: at most 0.05)");
  ratio("BM_ResizeStep", "BM_FrameCopy", "   (target: at most 3)");
  ratio("BM_FocusMoveRepaint", "BM_MoveRepaint", "   (target: at most 1)");
  ratio("BM_FrameCopy", "BM_FrameMemcpy", "");
  std::printf("atlas: %s\n", TheScene().realAtlas ? "bitmap 132" : "stand-in of the same format");
  benchmark::Shutdown();
  return 0;
}
