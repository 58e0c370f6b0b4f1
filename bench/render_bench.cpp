// SPDX-License-Identifier: MIT
// Speed of the board renderer in a 1920 x 1080 view with a 32 x 32 board: a full repaint (every
// cell redrawn into the work image, the whole area copied into the window's image), the repaint
// of one move (a jump and its conversions, 12 cells) and one step of a resize (the cells laid
// out anew, a new renderer, a full repaint), each next to a plain copy of a 1920 x 1080 image
// onto the window's image, the least any frame costs. The board is as full as a game gets: a
// piece on every square that is not a post, half of the squares textured. Everything is measured
// at device pixel ratios 1, 1.25, 1.5 and 2 (names with "@1.25", "@1.5" and "@2": windows of
// 2400 x 1350, 2880 x 1620 and 3840 x 2160 device pixels, the frame copy of the same size); the
// ratios to the frame copy at the same device pixel ratio are printed at the end of the run.
#include <benchmark/benchmark.h>
#include <unistd.h>
#include <cstdlib>

#include <QImage>
#include <QPainter>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/vantorelview.h"
#include "bench/medianreporter.h"
#include "platform/windows/resources.h"
#include "presentation/renderer.h"
#include "presentation/texture.h"
#include "records/boardstyle.h"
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

// The board, the look and the atlas, shared by both device pixel ratios.
struct Scene {
  Scene() : core("") {
    texture = std::make_unique<CTextureBitmap>(132);
    realAtlas = texture->bitmap != nullptr;
    if (!realAtlas) {
      if (!texture->LoadPicture(StandInAtlas())) {
        std::fprintf(stderr, "render_bench: the stand-in atlas could not be made\n");
        std::exit(1);
      }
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
  }
  ~Scene() { g_texture = nullptr; }

  CCoreObjects core;
  bool realAtlas = false;
  std::unique_ptr<CTextureBitmap> texture;
};

Scene& TheScene() {
  static Scene scene;
  return scene;
}

// The window's image and the renderer at one device pixel ratio: the window has the device's
// pixels (ratio times the client size each way) and carries the ratio, as a window's backing
// store does, and a frame of the same pixels stands for the least any frame costs.
struct Surface {
  explicit Surface(qreal ratio)
      : ratio(ratio),
        window(static_cast<int>(kWidth * ratio), static_cast<int>(kHeight * ratio),
               QImage::Format_RGB32),
        frame(window.size(), QImage::Format_RGB32) {
    TheScene();
    window.fill(Qt::black);
    window.setDevicePixelRatio(ratio);
    frame.fill(Qt::darkGray);
    frame.setDevicePixelRatio(ratio);
    renderer = std::make_unique<CBoardRenderer>(ratio);
  }

  // Makes this surface's renderer the live one, for its benchmark.
  void Use() { g_renderer = renderer.get(); }

  void Paint(const RECT& dirty) {
    g_dirtyRect = dirty;
    QPainter painter(&window);
    renderer->Draw(painter);
    g_dirtyRect = RECT{};
  }

  qreal ratio;
  QImage window;
  QImage frame;
  std::unique_ptr<CBoardRenderer> renderer;
};

// The device pixel ratios measured: the whole ones and the fractional ones that laptops use.
constexpr qreal kRatios[] = {1, 1.25, 1.5, 2};

Surface& SurfaceAt(qreal ratio) {
  static std::map<qreal, std::unique_ptr<Surface>> surfaces;
  std::unique_ptr<Surface>& surface = surfaces[ratio];
  if (!surface) {
    surface = std::make_unique<Surface>(ratio);
  }
  return *surface;
}

void BM_FrameCopy(benchmark::State& state, qreal ratio) {
  Surface& surface = SurfaceAt(ratio);
  for (auto _ : state) {
    QPainter painter(&surface.window);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(0, 0, surface.frame);
    benchmark::ClobberMemory();
  }
}

void BM_FrameMemcpy(benchmark::State& state, qreal ratio) {
  Surface& surface = SurfaceAt(ratio);
  uchar* to = surface.window.bits();
  const uchar* from = surface.frame.constBits();
  const size_t bytes = static_cast<size_t>(surface.frame.sizeInBytes());
  for (auto _ : state) {
    std::memcpy(to, from, bytes);
    benchmark::ClobberMemory();
  }
}

void BM_FullRepaint(benchmark::State& state, qreal ratio) {
  Surface& surface = SurfaceAt(ratio);
  surface.Use();
  for (auto _ : state) {
    surface.Paint(RECT{0, 0, kWidth, kHeight});
    benchmark::ClobberMemory();
  }
  g_renderer = nullptr;
}

// A jump from square (16, 14) to (16, 16) turns the eight squares around the target: the union
// of their rectangles, rows 15 to 17 and columns 14 to 17.
void BM_MoveRepaint(benchmark::State& state, qreal ratio) {
  Surface& surface = SurfaceAt(ratio);
  surface.Use();
  const RECT* rects = g_board->cellRects;
  const RECT dirty = UnionRect(rects[15 * kBoardSize + 14], rects[17 * kBoardSize + 17]);
  for (auto _ : state) {
    surface.Paint(dirty);
    benchmark::ClobberMemory();
  }
  g_renderer = nullptr;
}

// The keyboard's focus square moving one square to the right, in the middle of the board: the
// two squares are copied from the finished image and the outline is drawn over the new one, as
// the view paints a focus move.
void BM_FocusMoveRepaint(benchmark::State& state, qreal ratio) {
  Surface& surface = SurfaceAt(ratio);
  surface.Use();
  const RECT* rects = g_board->cellRects;
  const RECT from = rects[16 * kBoardSize + 14];
  const RECT to = rects[16 * kBoardSize + 15];
  const QRegion squares =
      QRegion(from.left, from.top, from.right - from.left, from.bottom - from.top) +
      QRegion(to.left, to.top, to.right - to.left, to.bottom - to.top);
  for (auto _ : state) {
    QPainter painter(&surface.window);
    painter.setClipRegion(squares);
    surface.renderer->CopyPresented(painter, squares);
    CVantorelView::DrawFocusOutline(painter, to);
    benchmark::ClobberMemory();
  }
  g_renderer = nullptr;
}

// A window dragged wider by one pixel a step, between 1920 and 1919 pixels: every step lays the
// cells out for the new size, replaces the renderer and repaints the whole client area.
void BM_ResizeStep(benchmark::State& state, qreal ratio) {
  Surface& surface = SurfaceAt(ratio);
  int width = kWidth;
  for (auto _ : state) {
    width = width == kWidth ? kWidth - 1 : kWidth;
    g_clientSize = SIZE{width, kHeight};
    g_board->LayoutCells(width, kHeight);
    g_renderer = nullptr;
    surface.renderer.reset();
    surface.renderer = std::make_unique<CBoardRenderer>(surface.ratio);
    surface.Use();
    surface.Paint(RECT{0, 0, width, kHeight});
    benchmark::ClobberMemory();
  }
  g_renderer = nullptr;
  g_clientSize = SIZE{kWidth, kHeight};
  g_board->LayoutCells(kWidth, kHeight);
  // The next full repaint draws at the restored layout.
  surface.renderer = std::make_unique<CBoardRenderer>(surface.ratio);
}

// The benchmarks' names: above ratio 1 "@" and the ratio follow the name ("@1.25").
std::string NameAt(const char* name, qreal ratio) {
  if (ratio == 1) {
    return name;
  }
  char suffix[16];
  std::snprintf(suffix, sizeof suffix, "@%g", static_cast<double>(ratio));
  return std::string(name) + suffix;
}

// Five runs of each, interleaved at random, so that a change of load on the machine reaches
// the references as much as the repaints; the ratios are those of the medians.
void RegisterAll() {
  using Function = void (*)(benchmark::State&, qreal);
  const std::pair<const char*, Function> all[] = {
      {"BM_FrameCopy", BM_FrameCopy},     {"BM_FrameMemcpy", BM_FrameMemcpy},
      {"BM_FullRepaint", BM_FullRepaint}, {"BM_MoveRepaint", BM_MoveRepaint},
      {"BM_ResizeStep", BM_ResizeStep},   {"BM_FocusMoveRepaint", BM_FocusMoveRepaint},
  };
  for (const qreal ratio : kRatios) {
    for (const auto& [name, function] : all) {
      benchmark::RegisterBenchmark(NameAt(name, ratio).c_str(), function, ratio)
          ->Unit(benchmark::kMicrosecond)
          ->Repetitions(5);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<char*> args(argv, argv + argc);
  char interleave[] = "--benchmark_enable_random_interleaving=true";
  args.insert(args.begin() + 1, interleave);  // later arguments may turn it off
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  RegisterAll();
  CMedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  auto ratio = [&](const std::string& what, const std::string& reference, const char* target) {
    double a = 0;
    double b = 0;
    if (reporter.Find(what, a) && reporter.Find(reference, b) && b > 0) {
      std::printf("ratio %-21s / %-19s = %7.3f%s\n", what.c_str(), reference.c_str(), a / b,
                  target);
    }
  };
  for (const qreal r : kRatios) {
    ratio(NameAt("BM_FullRepaint", r), NameAt("BM_FrameCopy", r), "   (target: at most 1)");
    ratio(NameAt("BM_MoveRepaint", r), NameAt("BM_FrameCopy", r), "   (target: at most 0.05)");
    ratio(NameAt("BM_ResizeStep", r), NameAt("BM_FrameCopy", r), "   (target: at most 1.5)");
    ratio(NameAt("BM_FocusMoveRepaint", r), NameAt("BM_MoveRepaint", r), "   (target: at most 1)");
    ratio(NameAt("BM_FrameCopy", r), NameAt("BM_FrameMemcpy", r), "");
  }
  std::printf("atlas: %s\n", TheScene().realAtlas ? "bitmap 132" : "stand-in of the same format");
  benchmark::Shutdown();
  return 0;
}
