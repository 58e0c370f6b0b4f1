// SPDX-License-Identifier: MIT
#include "presentation/renderer.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#include <QPaintEngine>
#include <QTransform>

#include "presentation/texture.h"
#include "records/boardstyle.h"
#include "rules/board.h"
#include "session/globals.h"

CBoardRenderer* g_renderer = nullptr;

namespace {

long g_passCount = 0;

constexpr COLORREF kBackground = 0x808080;
constexpr COLORREF kBevelLight = 0xFFFFFF;
constexpr COLORREF kBevelDark = 0x404040;
constexpr COLORREF kOutline = 0x000000;  // the context's default pen
constexpr int kPieceDivisor = 20;
constexpr int kHalfTile = kTileSize / 2;

// The look of one cell state.
struct CellLook {
  int squareEntry;  // -1: the state is not drawn
  bool raised;
  int pieceSide;  // 0 for no piece, else SIDE_PLAYER or SIDE_OPPONENT
  bool bevelAfterPiece;
};

CellLook LookOf(int32_t state) {
  switch (state) {
    case CELL_EMPTY:
      return {STYLE_EMPTY_SQUARE, true, 0, false};
    case CELL_PLAYER:
      return {STYLE_PLAYER_SQUARE, true, SIDE_PLAYER, false};
    case CELL_PLAYER_SELECTED:
      return {STYLE_AVAILABLE_MOVE, false, SIDE_PLAYER, true};
    case CELL_OPPONENT:
      return {STYLE_OPPONENT_SQUARE, true, SIDE_OPPONENT, false};
    case CELL_OPPONENT_SELECTED:
      return {STYLE_AVAILABLE_MOVE, false, SIDE_OPPONENT, true};
    case CELL_POST:
      return {STYLE_POST_SQUARE, true, 0, false};
    case CELL_AVAILABLE:
      return {STYLE_AVAILABLE_MOVE, false, 0, false};
    case CELL_EVENTUAL:
      return {STYLE_EVENTUAL_MOVE, true, 0, false};
    default:
      return {-1, false, 0, false};
  }
}

bool Intersects(const RECT& a, const RECT& b) {
  return std::max(a.left, b.left) < std::min(a.right, b.right) &&
         std::max(a.top, b.top) < std::min(a.bottom, b.bottom);
}

bool Intersects(const RECT& a, const QRect& b) {
  return Intersects(a, RECT{b.left(), b.top(), b.left() + b.width(), b.top() + b.height()});
}

// A device coordinate of a client one; exact at ratio 1.
int32_t Scaled(int32_t v, qreal ratio) {
  return ratio == 1 ? v : static_cast<int32_t>(std::lround(v * ratio));
}

// Hands the rows of an area that can no longer change to `finished`, in bands of at least
// kBandRows rows. Cells are drawn in index order, and a cell draws only within its own rows:
// once every cell still to come starts below a row, that row is final. The copies then see
// exactly what they would see after the last cell.
class FinishedRows {
 public:
  FinishedRows(const QRect& area, const std::vector<int>& order,
               const std::vector<RECT>& deviceRects, const std::function<void(int, int)>& finished)
      : firstRowAfter(order.size() + 1, INT_MAX),
        done(area.top()),
        end(area.top() + area.height()),
        finished(finished) {
    for (size_t k = order.size(); k-- > 0;) {
      firstRowAfter[k] = std::min(firstRowAfter[k + 1], deviceRects[order[k]].top);
    }
  }

  // After the first `drawn` cells of the order: the final rows, once they make a band.
  void AfterCells(size_t drawn) { Release(std::min(firstRowAfter[drawn], end), false); }
  // After the last cell: every row not yet handed on.
  void Finish() { Release(end, true); }

 private:
  static constexpr int kBandRows = 32;

  void Release(int limit, bool last) {
    if (limit - done >= kBandRows || (last && limit > done)) {
      finished(done, limit);
      done = limit;
    }
  }

  std::vector<int> firstRowAfter;  // per count of drawn cells: the top row of those still to come
  int done;                        // rows above this one are handed on
  int end;
  const std::function<void(int, int)>& finished;
};

// Consecutive cells of one size side by side in one row, each a copy of its sprite, copied
// together, row by row. They do not overlap, so the order of their pixels is free.
class SpriteRun {
 public:
  explicit SpriteRun(CDrawContext& dc) : dc(dc) {}

  // Whether a cell at r continues the run: one of the same rows further right. Its width may
  // differ by the rounding of a fractional ratio.
  bool Joins(const RECT& r) const {
    return !parts.empty() && r.top == cell.top && r.bottom == cell.bottom && r.left >= cell.right;
  }
  void Add(const RECT& r, const CBitmap* sprite) {
    parts.push_back(CDrawContext::StripPart{r.left, sprite});
    cell = r;
  }
  // Copies the run, if any, and starts a new one.
  void Flush() {
    if (!parts.empty()) {
      dc.BitBltStrip(cell.top, cell.bottom - cell.top, parts);
      parts.clear();
    }
  }

 private:
  CDrawContext& dc;
  std::vector<CDrawContext::StripPart> parts;
  RECT cell{};  // the last cell of the run
};

}  // namespace

CBoardRenderer::CBoardRenderer(qreal devicePixelRatio)
    : ratio(devicePixelRatio > 0 ? devicePixelRatio : 1),
      line(std::max(1, static_cast<int>(std::lround(ratio)))),
      inset(std::max(2, static_cast<int>(std::lround(2 * ratio)))) {
  const int width = static_cast<int>(std::ceil(g_clientSize.cx * ratio));
  const int height = static_cast<int>(std::ceil(g_clientSize.cy * ratio));
  // Grey only where it is first used: a full repaint of the board writes every pixel anyway.
  if (workBitmap.CreateUnfilledBitmap(width, height)) {
    owed.grey = QRegion(0, 0, width, height);
  }
  workBitmap.SetDevicePixelRatio(ratio);
}

CBoardRenderer::~CBoardRenderer() = default;

RECT CBoardRenderer::DeviceRect(const RECT& r) const {
  return RECT{Scaled(r.left, ratio), Scaled(r.top, ratio), Scaled(r.right, ratio),
              Scaled(r.bottom, ratio)};
}

QRect CBoardRenderer::DeviceArea(const QRect& clientArea) const {
  if (clientArea.isEmpty()) {
    return QRect();
  }
  if (ratio == 1) {
    return clientArea & workBitmap.Image().rect();
  }
  const int left = static_cast<int>(std::floor(clientArea.left() * ratio));
  const int top = static_cast<int>(std::floor(clientArea.top() * ratio));
  const int right = static_cast<int>(std::ceil((clientArea.left() + clientArea.width()) * ratio));
  const int bottom = static_cast<int>(std::ceil((clientArea.top() + clientArea.height()) * ratio));
  return QRect(left, top, right - left, bottom - top) & workBitmap.Image().rect();
}

bool CBoardRenderer::LayoutChanged() const {
  if (fresh || !g_board) {
    return false;
  }
  const int count = std::clamp(g_board->size * g_board->size, 0, MAX_CELLS);
  return g_board->size != drawnSize || drawnLayout.size() != static_cast<size_t>(count) ||
         !std::equal(drawnLayout.begin(), drawnLayout.end(), g_board->cellRects);
}

void CBoardRenderer::Draw(QPainter& target) {
  QRect area = DirtyArea();
  if (area.isEmpty()) {
    return;
  }
  ++g_passCount;
  // A new layout of the cells goes out whole.
  const bool newLayout = LayoutChanged();
  const QRect whole(0, 0, workBitmap.Width(), workBitmap.Height());
  if (DrawStraight(target, newLayout ? whole : area)) {
    return;
  }
  if (newLayout) {
    ClearForNewLayout();
    area = whole;
  }
  // Every cell that meets the area is drawn whole; what else the area shows is written first.
  WriteOwed(area);
  RememberLayout(newLayout);
  // Rows of the dirty area that no cell still to be drawn can change go to the target at once,
  // while they are still in the processor's cache.
  auto finished = [&](int y0, int y1) {
    CopyRect(target, QRect(area.x(), y0, area.width(), y1 - y0));
  };
  CBitmap* previous = memDC.SelectBitmap(&workBitmap);
  DrawCells(area, finished);
  memDC.SelectBitmap(previous);
}

long CBoardRenderer::PassCount() {
  return g_passCount;
}

void CBoardRenderer::CopyPresented(QPainter& target, const QRegion& area) {
  for (const QRect& rect : area) {
    const QRect device = DeviceArea(rect);
    WriteOwed(device);
    CopyRect(target, device);
  }
}

namespace {

// The window's image behind a painter, when the painter writes it one to one at whole-pixel
// offsets and may write all of `area` (device pixels of the painter's coordinates): an opaque
// 32-bit image of this device pixel ratio, scaled by just that ratio, no clip that cuts into
// the area. Null otherwise. `offset` is where the painter's origin lies, in device pixels.
QImage* PlainImageBehind(QPainter& target, qreal ratio, const QRect& area, QPoint& offset) {
  QPaintEngine* engine = target.paintEngine();
  QPaintDevice* device = engine ? engine->paintDevice() : nullptr;
  if (!device || device->devType() != QInternal::Image) {
    return nullptr;
  }
  auto* image = static_cast<QImage*>(device);
  if ((image->format() != QImage::Format_RGB32 &&
       image->format() != QImage::Format_ARGB32_Premultiplied) ||
      image->devicePixelRatio() != ratio || !image->isDetached()) {
    return nullptr;
  }
  const QTransform transform = target.deviceTransform();
  offset = QPoint(static_cast<int>(transform.dx()), static_cast<int>(transform.dy()));
  if (transform.type() > QTransform::TxScale || transform.m11() != ratio ||
      transform.m22() != ratio || offset.x() != transform.dx() || offset.y() != transform.dy()) {
    return nullptr;
  }
  const QRect placed = area.translated(offset);
  auto covers = [&](const QRegion& clip) {
    return clip.rectCount() == 1 && clip.boundingRect().contains(placed);
  };
  const QRegion system = engine->systemClip();
  if (!image->rect().contains(placed) || (!system.isEmpty() && !covers(system)) ||
      (target.hasClipping() && !covers(transform.map(target.clipRegion())))) {
    return nullptr;
  }
  return image;
}

// Fills the parts of a region that lie in the image with grey.
void FillGrey(uint32_t* bits, qsizetype stride, const QRegion& region) {
  const uint32_t grey = PixelOf(kBackground);
  for (const QRect& r : region) {
    for (int y = r.top(); y <= r.bottom(); ++y) {
      uint32_t* row = bits + y * stride;
      std::fill(row + r.left(), row + r.left() + r.width(), grey);
    }
  }
}

}  // namespace

void CBoardRenderer::Grid::Span(const std::vector<int>& edges, int from, int to, int& first,
                                int& end) {
  // Edges rise; the last one closes the grid.
  first = static_cast<int>(std::upper_bound(edges.begin(), edges.end(), from) - edges.begin()) - 1;
  end = static_cast<int>(std::upper_bound(edges.begin(), edges.end(), to) - edges.begin());
  first = std::clamp(first, 0, static_cast<int>(edges.size()) - 1);
  end = std::clamp(end, first, static_cast<int>(edges.size()) - 1);
}

bool CBoardRenderer::GridOfBoard(Grid& grid) const {
  const int size = g_board->size;
  const int count = std::clamp(size * size, 0, MAX_CELLS);
  if (count == 0 || count != size * size) {
    return false;
  }
  // The edges from the first row and the first column; every cell must lie on them.
  grid.size = size;
  grid.xs.resize(size + 1);
  grid.ys.resize(size + 1);
  for (int k = 0; k < size; ++k) {
    const RECT column = DeviceRect(g_board->cellRects[k]);
    const RECT row = DeviceRect(g_board->cellRects[k * size]);
    grid.xs[k] = column.left;
    grid.xs[k + 1] = column.right;
    grid.ys[k] = row.top;
    grid.ys[k + 1] = row.bottom;
  }
  for (int k = 0; k < size; ++k) {
    if (grid.xs[k + 1] <= grid.xs[k] || grid.ys[k + 1] <= grid.ys[k] ||
        (k > 0 && (DeviceRect(g_board->cellRects[k - 1]).right != grid.xs[k] ||
                   DeviceRect(g_board->cellRects[(k - 1) * size]).bottom != grid.ys[k]))) {
      return false;
    }
  }
  for (int i = 0; i < count; ++i) {
    const RECT r = DeviceRect(g_board->cellRects[i]);
    const int row = i / size;
    const int column = i % size;
    if (r.left != grid.xs[column] || r.right != grid.xs[column + 1] || r.top != grid.ys[row] ||
        r.bottom != grid.ys[row + 1]) {
      return false;
    }
  }
  return grid.xs[0] >= 0 && grid.ys[0] >= 0;
}

bool CBoardRenderer::DrawStraight(QPainter& target, const QRect& area) {
  const QRect image(0, 0, workBitmap.Width(), workBitmap.Height());
  if (area != image || !g_board || !g_style) {
    return false;
  }
  QPoint offset;
  QImage* window = PlainImageBehind(target, ratio, area, offset);
  Grid grid;
  if (!window || !GridOfBoard(grid) || !image.contains(grid.Area())) {
    return false;
  }
  // Each cell is the copy of a drawing, one for each state and size met.
  const int count = grid.size * grid.size;
  std::vector<Drawing> cells(count);
  struct Met {
    int32_t state;
    int width;
    int height;
    Drawing drawing;
  };
  std::vector<Met> met;
  std::vector<QImage> drawings;
  // The drawing each state took last, which its next cell mostly takes too.
  size_t lastOfState[CELL_EVENTUAL + 1];
  std::fill(std::begin(lastOfState), std::end(lastOfState), SIZE_MAX);
  for (int i = 0; i < count; ++i) {
    const int32_t state = g_board->cells[i];
    if (LookOf(state).squareEntry < 0) {
      return false;
    }
    const int column = i % grid.size;
    const int row = i / grid.size;
    const RECT r{grid.xs[column], grid.ys[row], grid.xs[column + 1], grid.ys[row + 1]};
    const int w = r.right - r.left;
    const int h = r.bottom - r.top;
    auto fits = [&](const Met& m) { return m.state == state && m.width == w && m.height == h; };
    size_t& last = lastOfState[state];
    if (last == SIZE_MAX || !fits(met[last])) {
      last = static_cast<size_t>(std::find_if(met.begin(), met.end(), fits) - met.begin());
    }
    if (last == met.size()) {
      const CBitmap* drawing = SpriteFor(state, r);
      if (!drawing) {
        return false;
      }
      // Kept as it is now: the sprite may be replaced by another size later.
      drawings.push_back(drawing->Image());
      const QImage& kept = drawings.back();
      met.push_back(Met{
          state, w, h,
          Drawing{reinterpret_cast<const uint32_t*>(kept.constBits()), kept.bytesPerLine() / 4}});
    }
    cells[i] = met[last].drawing;
  }
  // The window: the margins grey, then the cells.
  const qsizetype stride = window->bytesPerLine() / 4;
  uint32_t* bits = reinterpret_cast<uint32_t*>(window->bits()) + offset.y() * stride + offset.x();
  const QRegion margins = QRegion(image) - QRegion(grid.Area());
  FillGrey(bits, stride, margins);
  CopyCells(bits, stride, grid, cells.data(), 0, grid.size, 0, grid.size);
  // The work image owes all of it, whatever it held before.
  owed.grey = margins;
  owed.grid = std::move(grid);
  owed.cells = std::move(cells);
  owed.drawings = std::move(drawings);
  owed.cellsLeft = count;
  if (workImageShown) {
    WriteOwed(image);
  }
  RememberLayout(LayoutChanged());
  return true;
}

void CBoardRenderer::CopyCells(uint32_t* bits, qsizetype stride, const Grid& grid,
                               const Drawing* cells, int row0, int row1, int column0, int column1) {
  const int* xs = grid.xs.data();
  // Columns of one width (always at a whole ratio) copy one size of row.
  const int width = xs[1] - xs[0];
  bool uniform = true;
  for (int column = column0; column < column1; ++column) {
    uniform = uniform && xs[column + 1] - xs[column] == width;
  }
  for (int row = row0; row < row1; ++row) {
    const Drawing* first = cells + static_cast<size_t>(row) * grid.size + column0;
    const Drawing* last = first + (column1 - column0);
    const int height = grid.ys[row + 1] - grid.ys[row];
    uint32_t* line = bits + static_cast<qsizetype>(grid.ys[row]) * stride + xs[column0];
    for (int y = 0; y < height; ++y, line += stride) {
      if (uniform) {
        const size_t bytes = static_cast<size_t>(width) * 4;
        uint32_t* to = line;
        for (const Drawing* cell = first; cell != last; ++cell, to += width) {
          if (cell->bits) {
            std::memcpy(to, cell->bits + y * cell->stride, bytes);
          }
        }
        continue;
      }
      const int* edge = xs + column0;
      for (const Drawing* cell = first; cell != last; ++cell, ++edge) {
        if (cell->bits) {
          std::memcpy(line + (edge[0] - xs[column0]), cell->bits + y * cell->stride,
                      static_cast<size_t>(edge[1] - edge[0]) * 4);
        }
      }
    }
  }
}

void CBoardRenderer::WriteOwed(const QRect& area) {
  const QRect part = area & QRect(0, 0, workBitmap.Width(), workBitmap.Height());
  const bool grey = owed.grey.intersects(part);
  const QRect cellArea = owed.cellsLeft > 0 ? part & owed.grid.Area() : QRect();
  if (!grey && cellArea.isEmpty()) {
    return;
  }
  qsizetype stride = 0;
  uint32_t* bits = workBitmap.MutableBits(stride);
  if (grey) {
    const QRegion fill = owed.grey & part;
    FillGrey(bits, stride, fill);
    owed.grey -= fill;
  }
  if (!cellArea.isEmpty()) {
    const Grid& grid = owed.grid;
    int column0 = 0;
    int column1 = 0;
    int row0 = 0;
    int row1 = 0;
    Grid::Span(grid.xs, cellArea.left(), cellArea.right(), column0, column1);
    Grid::Span(grid.ys, cellArea.top(), cellArea.bottom(), row0, row1);
    CopyCells(bits, stride, grid, owed.cells.data(), row0, row1, column0, column1);
    for (int row = row0; row < row1; ++row) {
      for (int column = column0; column < column1; ++column) {
        Drawing& cell = owed.cells[static_cast<size_t>(row) * grid.size + column];
        if (cell.bits) {
          cell = Drawing{};
          --owed.cellsLeft;
        }
      }
    }
    if (owed.cellsLeft == 0) {
      owed.cells.clear();
      owed.drawings.clear();
    }
  }
}

void CBoardRenderer::CopyRect(QPainter& target, const QRect& rect) const {
  const QImage& image = workBitmap.Image();
  const QRect part = rect & image.rect();
  if (part.isEmpty()) {
    return;
  }
  const QPainter::CompositionMode mode = target.compositionMode();
  target.setCompositionMode(QPainter::CompositionMode_Source);
  if (ratio == 1) {
    target.drawImage(part.topLeft(), image, part);
  } else {
    // The image carries the ratio (set where it was made), so that the painter, scaled by the
    // same ratio, puts its device pixels one to one onto the target's.
    target.drawImage(
        QRectF(part.x() / ratio, part.y() / ratio, part.width() / ratio, part.height() / ratio),
        image, QRectF(part));
  }
  target.setCompositionMode(mode);
}

QRect CBoardRenderer::DirtyArea() const {
  const RECT& d = g_dirtyRect;
  return d.IsEmpty() ? QRect()
                     : DeviceArea(QRect(QPoint(d.left, d.top), QPoint(d.right - 1, d.bottom - 1)));
}

const QImage& CBoardRenderer::WorkImage() {
  workImageShown = true;
  WriteOwed(QRect(0, 0, workBitmap.Width(), workBitmap.Height()));
  return workBitmap.Image();
}

void CBoardRenderer::ClearForNewLayout() {
  // Nothing of the old board is owed any longer: all of it is grey until the cells are drawn.
  owed = Owed{};
  owed.grey = QRegion(0, 0, workBitmap.Width(), workBitmap.Height());
}

void CBoardRenderer::RememberLayout(bool changed) {
  if (!g_board || (!fresh && !changed)) {
    return;  // the layout the work image shows already
  }
  fresh = false;
  drawnSize = g_board->size;
  const int count = std::clamp(g_board->size * g_board->size, 0, MAX_CELLS);
  drawnLayout.assign(g_board->cellRects, g_board->cellRects + count);
  deviceRects.resize(count);
  for (int i = 0; i < count; ++i) {
    deviceRects[i] = DeviceRect(drawnLayout[i]);
  }
}

std::vector<int> CBoardRenderer::CellsToDraw(const QRect& area) {
  std::vector<int> order;
  if (!g_board || !g_style || area.isEmpty()) {
    return order;
  }
  const int count = static_cast<int>(deviceRects.size());
  order.reserve(count);
  for (int i = 0; i < count; ++i) {
    if (Intersects(deviceRects[i], area) &&
        LookOf(g_board->cells[i]).squareEntry >= 0) {  // other codes are not drawn
      order.push_back(i);
    }
  }
  return order;
}

void CBoardRenderer::DrawCells(const QRect& area, const std::function<void(int, int)>& finished) {
  const std::vector<int> order = CellsToDraw(area);
  FinishedRows rows(area, order, deviceRects, finished);
  SpriteRun run(memDC);
  rows.AfterCells(0);
  for (size_t k = 0; k < order.size(); ++k) {
    const int cell = order[k];
    const RECT& r = deviceRects[cell];
    // A cell of another size may replace a sprite that the run still uses: copy the run first.
    if (!run.Joins(r)) {
      run.Flush();
      rows.AfterCells(k);
    } else if (!HasSprite(g_board->cells[cell], r)) {
      run.Flush();  // the new drawing may take the place of one the run copies
    }
    if (const CBitmap* sprite = SpriteFor(g_board->cells[cell], r)) {
      run.Add(r, sprite);
    } else {
      run.Flush();
      rows.AfterCells(k);
      // Its pieces may reach into cells the pass does not draw: those must be written first.
      WriteOwed(QRect(0, 0, workBitmap.Width(), workBitmap.Height()));
      DrawCell(memDC, r, g_board->cells[cell]);
      rows.AfterCells(k + 1);
    }
  }
  run.Flush();
  rows.AfterCells(order.size());
  rows.Finish();
}

bool CBoardRenderer::HasSprite(int32_t state, const RECT& r) const {
  const int w = r.right - r.left;
  const int h = r.bottom - r.top;
  if (w <= 0 || h <= 0 || state < 0 || state > CELL_EVENTUAL) {
    return true;  // no drawing is made for it
  }
  const SpriteKey key = KeyOf(state, w, h);
  return std::any_of(std::begin(sprites[state]), std::end(sprites[state]),
                     [&](const CellSprite& sprite) { return sprite.valid && sprite.key == key; });
}

const CBitmap* CBoardRenderer::SpriteFor(int32_t state, const RECT& r) {
  const int w = r.right - r.left;
  const int h = r.bottom - r.top;
  if (w <= 0 || h <= 0 || state < 0 || state > CELL_EVENTUAL || !StaysInsideCell(w, h)) {
    return nullptr;
  }
  // A cell's pixels depend only on its size, its state and the look: every cell of the same
  // kind is a copy of one drawing.
  const SpriteKey key = KeyOf(state, w, h);
  for (CellSprite& sprite : sprites[state]) {
    if (sprite.valid && sprite.key == key) {
      return &sprite.bitmap;
    }
  }
  CellSprite& sprite = sprites[state][nextSprite[state]];
  nextSprite[state] = (nextSprite[state] + 1) % kSpriteSizes;
  sprite.key = key;
  // Not filled first: the cell's drawing covers every pixel.
  sprite.valid = sprite.bitmap.CreateUnfilledBitmap(w, h);
  if (!sprite.valid) {
    return nullptr;
  }
  CDrawContext spriteDC;
  spriteDC.SelectBitmap(&sprite.bitmap);
  DrawCell(spriteDC, RECT{0, 0, w, h}, state);
  return &sprite.bitmap;
}

CBoardRenderer::SpriteKey CBoardRenderer::KeyOf(int32_t state, int w, int h) {
  const CellLook look = LookOf(state);
  const StyleEntry& square = g_style->entries[look.squareEntry];
  SpriteKey key;
  key.width = w;
  key.height = h;
  key.material =
      square.material >= 0 && square.material < MATERIAL_COUNT ? square.material : MATERIAL_NONE;
  key.squareColour = square.color;
  if (key.material != MATERIAL_NONE && g_texture && g_texture->bitmap) {
    key.atlas = g_texture->serial;
  }
  if (look.pieceSide != 0) {
    const bool player = look.pieceSide == SIDE_PLAYER;
    key.shape = player ? g_style->playerShape : g_style->opponentShape;
    key.pieceColour =
        g_style->entries[player ? STYLE_PLAYER_PIECE : STYLE_OPPONENT_PIECE].color & 0xFFFFFF;
  }
  return key;
}

RECT CBoardRenderer::PieceBox(int left, int top, int right, int bottom) const {
  RECT box{left + inset, top + inset, right - inset, bottom - inset};
  const int bw = box.right - box.left;
  const int bh = box.bottom - box.top;
  box.left = box.left + bw / 2 - bh / 2;
  box.right = box.left + bh;
  return box;
}

bool CBoardRenderer::StaysInsideCell(int w, int h) const {
  const int dx = w / kPieceDivisor;
  const int dy = h / kPieceDivisor;
  for (const RECT& box : {PieceBox(dx, dy, w, h), PieceBox(0, 0, w - dx, h - dy)}) {
    if (box.right > box.left && (box.left < 0 || box.right > w)) {
      return false;
    }
  }
  return true;
}

void CBoardRenderer::DrawCell(CDrawContext& dc, const RECT& r, int32_t state) const {
  const CellLook look = LookOf(state);
  if (look.squareEntry < 0) {
    return;
  }
  const StyleEntry& square = g_style->entries[look.squareEntry];
  if (square.material >= 0 && square.material < MATERIAL_COUNT) {
    DrawMaterial(dc, r, square.material);
  } else {
    const CBrush brush(square.color);
    dc.FillRect(r.left, r.top, r.right, r.bottom, brush);
  }
  if (!look.bevelAfterPiece) {
    DrawBevel(dc, r, look.raised);
  }
  if (look.pieceSide != 0) {
    const bool player = look.pieceSide == SIDE_PLAYER;
    const int shape = player ? g_style->playerShape : g_style->opponentShape;
    const COLORREF colour =
        g_style->entries[player ? STYLE_PLAYER_PIECE : STYLE_OPPONENT_PIECE].color & 0xFFFFFF;
    const CBrush pieceBrush(colour);
    const CBrush shadowBrush(colour >> 1 & 0x7F7F7F);
    if (shape == SHAPE_ROUND) {
      DrawRoundPiece(dc, r, pieceBrush, shadowBrush, kPieceDivisor);
    } else if (shape == SHAPE_CUBE) {
      DrawCubePiece(dc, r, pieceBrush, shadowBrush, kPieceDivisor);
    }
  }
  if (look.bevelAfterPiece) {
    DrawBevel(dc, r, look.raised);
  }
}

void CBoardRenderer::DrawMaterial(CDrawContext& dc, const RECT& r, int material) {
  const int w = r.right - r.left;
  const int h = r.bottom - r.top;
  CBitmap* atlas = g_texture ? g_texture->bitmap.get() : nullptr;
  if (material < 0 || material >= MATERIAL_COUNT || !atlas || atlas->IsNull()) {
    const CBrush silver(MATERIAL_COLOR);
    dc.FillRect(r.left, r.top, r.right, r.bottom, silver);
    return;
  }
  // The tile is centred on the cell; a cell wider or taller than the tile shows it repeated
  // (the tiles are seamless), starting at the centred offset, so no pixel comes from another
  // tile. Up to 240 pixels this is the centred area of the tile itself.
  const TileRect& tile = g_style->tileRects[material];
  const int ox = ((kHalfTile - w / 2) % kTileSize + kTileSize) % kTileSize;
  const int oy = ((kHalfTile - h / 2) % kTileSize + kTileSize) % kTileSize;
  if (tile.x < 0 || tile.y < 0 || tile.x + kTileSize > atlas->Width() ||
      tile.y + kTileSize > atlas->Height()) {
    // Only part of the tile has atlas pixels: the rest shows silver.
    const CBrush silver(MATERIAL_COLOR);
    dc.FillRect(r.left, r.top, r.right, r.bottom, silver);
  }
  CDrawContext textureDC;
  textureDC.SelectBitmap(atlas);
  for (int y = 0, ty = oy; y < h; y += kTileSize - ty, ty = 0) {
    const int rows = std::min(h - y, kTileSize - ty);
    for (int x = 0, tx = ox; x < w; x += kTileSize - tx, tx = 0) {
      const int columns = std::min(w - x, kTileSize - tx);
      // A part that cannot be copied leaves the square's own colour, drawn before.
      static_cast<void>(
          dc.BitBlt(r.left + x, r.top + y, columns, rows, textureDC, tile.x + tx, tile.y + ty));
    }
  }
}

void CBoardRenderer::DrawBevel(CDrawContext& dc, const RECT& r, bool raised) const {
  const CBrush first(raised ? kBevelLight : kBevelDark);
  const CBrush second(raised ? kBevelDark : kBevelLight);
  // Top and left in the first colour, then right and bottom in the second, which therefore
  // owns the top-right and bottom-left corners. Above ratio 1 the frame is `line` frames, each
  // inside the one before.
  for (int k = 0; k < line; ++k) {
    const RECT f{r.left + k, r.top + k, r.right - k, r.bottom - k};
    if (f.IsEmpty()) {
      break;
    }
    dc.FillRect(f.left, f.top, f.right - 1, f.top + 1, first);
    dc.FillRect(f.left, f.top, f.left + 1, f.bottom - 1, first);
    dc.FillRect(f.right - 1, f.top, f.right, f.bottom, second);
    dc.FillRect(f.left, f.bottom - 1, f.right, f.bottom, second);
  }
}

void CBoardRenderer::DrawRoundPiece(CDrawContext& dc, const RECT& r, const CBrush& pieceBrush,
                                    const CBrush& shadowBrush, int divisor) const {
  DrawPiece(dc, r, pieceBrush, shadowBrush, divisor, EShape::ELLIPSE);
}

void CBoardRenderer::DrawCubePiece(CDrawContext& dc, const RECT& r, const CBrush& pieceBrush,
                                   const CBrush& shadowBrush, int divisor) const {
  DrawPiece(dc, r, pieceBrush, shadowBrush, divisor, EShape::RECTANGLE);
}

void CBoardRenderer::DrawPiece(CDrawContext& dc, const RECT& r, const CBrush& pieceBrush,
                               const CBrush& shadowBrush, int divisor, EShape shape) const {
  const int w = r.right - r.left;
  const int h = r.bottom - r.top;
  const int dx = divisor != 0 ? w / divisor : 0;
  const int dy = divisor != 0 ? h / divisor : 0;
  const CBrush outline(kOutline);
  auto shapeIn = [&](const RECT& box, const CBrush& brush) {
    const CBrush* previous = dc.SelectBrush(&brush);
    if (shape == EShape::ELLIPSE) {
      dc.Ellipse(box.left, box.top, box.right, box.bottom);
    } else {
      dc.Rectangle(box.left, box.top, box.right, box.bottom);
    }
    dc.SelectBrush(previous);
  };
  // The pen's outline is one pixel; above ratio 1 it is `line` pixels: the shape in the pen's
  // colour, and the brush's shape inside it.
  auto draw = [&](const RECT& box, const CBrush& brush) {
    if (line == 1) {
      shapeIn(box, brush);
      return;
    }
    shapeIn(box, outline);
    const int k = line - 1;
    const RECT inner{box.left + k, box.top + k, box.right - k, box.bottom - k};
    if (!inner.IsEmpty()) {
      shapeIn(inner, brush);
    }
  };
  draw(PieceBox(r.left + dx, r.top + dy, r.right, r.bottom), shadowBrush);
  draw(PieceBox(r.left, r.top, r.right - dx, r.bottom - dy), pieceBrush);
}
