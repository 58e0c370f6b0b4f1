// SPDX-License-Identifier: MIT
// Speed of the board renderer in a 1920 x 1080 view with a 32 x 32 board: a full repaint (every
// cell redrawn, the whole area copied work -> presentation -> window) and the repaint of one
// move (a jump and its conversions, 12 cells), each next to a plain copy of a 1920 x 1080 image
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

BENCHMARK(BM_FrameCopy)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FrameMemcpy)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FullRepaint)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MoveRepaint)->Unit(benchmark::kMicrosecond);

// Prints every benchmark as usual and keeps the time per iteration for the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type == Run::RT_Iteration && run.iterations > 0) {
        seconds[run.benchmark_name()] =
            run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> seconds;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  auto ratio = [&](const std::string& what, const std::string& reference, const char* target) {
    const auto a = reporter.seconds.find(what);
    const auto b = reporter.seconds.find(reference);
    if (a != reporter.seconds.end() && b != reporter.seconds.end() && b->second > 0) {
      std::printf("ratio %-16s / %-14s = %7.3f%s\n", what.c_str(), reference.c_str(),
                  a->second / b->second, target);
    }
  };
  ratio("BM_FullRepaint", "BM_FrameCopy", "   (target: at most 3)");
  ratio("BM_MoveRepaint", "BM_FrameCopy", "   (target: under 0.1)");
  ratio("BM_FrameCopy", "BM_FrameMemcpy", "");
  std::printf("atlas: %s\n", TheScene().realAtlas ? "bitmap 132" : "stand-in of the same format");
  benchmark::Shutdown();
  return 0;
}
