// SPDX-License-Identifier: MIT
#include "platform/windows/drawcontext.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <unordered_map>

namespace {

const CBrush kWhiteBrush(RGBRef(255, 255, 255));
const CPen kBlackPen(RGBRef(0, 0, 0));

// Boxes beyond this size draw no ellipse: their squared extents would not fit 64 bits.
constexpr int kMaxEllipseExtent = 32767;

// One row of an ellipse, as offsets from the box's left edge. The row's pixels run from
// `first` to width - 1 - first (none when first is negative); the brush fills `inner` to
// width - 1 - inner, the rest of the row is outline.
struct EllipseRow {
  int32_t first;
  int32_t inner;
};

int64_t FloorSqrt(int64_t q) {
  auto r = static_cast<int64_t>(std::sqrt(static_cast<double>(q)));
  while (r > 0 && r * r > q) {
    --r;
  }
  while ((r + 1) * (r + 1) <= q) {
    ++r;
  }
  return r;
}

// The rows of the ellipse in a w x h box. With pixel centres at odd half-units, u = 2x + 1 - w
// and v = 2y + 1 - h measure a pixel from the box's centre; the pixel belongs to the ellipse when
// u^2 h^2 + v^2 w^2 <= w^2 h^2. The test is exact integer arithmetic and depends on u^2 and v^2
// only, so the shape is symmetric about both centre lines. A pixel is outline when one of its
// four neighbours is not in the ellipse.
std::vector<EllipseRow> ComputeEllipseRows(int w, int h) {
  const int64_t w2 = static_cast<int64_t>(w) * w;
  const int64_t h2 = static_cast<int64_t>(h) * h;
  std::vector<EllipseRow> rows(h);
  for (int y = 0; y < h; ++y) {
    const int64_t v = 2 * y + 1 - h;
    const int64_t q = w2 * (h2 - v * v) / h2;  // u^2 <= q
    int64_t u = FloorSqrt(q);
    if ((u ^ (w - 1)) & 1) {
      --u;  // u has the parity of w - 1
    }
    rows[y].first = u < 0 ? -1 : static_cast<int32_t>((w - 1 - u) / 2);
  }
  for (int y = 0; y < h; ++y) {
    EllipseRow& row = rows[y];
    const int32_t above = y > 0 ? rows[y - 1].first : -1;
    const int32_t below = y + 1 < h ? rows[y + 1].first : -1;
    if (row.first < 0 || above < 0 || below < 0) {
      row.inner = w;  // no interior
    } else {
      row.inner = std::max({row.first + 1, above, below});
    }
  }
  return rows;
}

// The board draws thousands of ellipses of a few sizes: their rows are computed once a size.
const std::vector<EllipseRow>& EllipseRows(int w, int h) {
  thread_local std::unordered_map<uint64_t, std::vector<EllipseRow>> cache;
  const uint64_t key = static_cast<uint64_t>(w) << 32 | static_cast<uint32_t>(h);
  auto found = cache.find(key);
  if (found != cache.end()) {
    return found->second;
  }
  if (cache.size() >= 64) {
    cache.clear();
  }
  return cache.emplace(key, ComputeEllipseRows(w, h)).first->second;
}

// Writes x0 .. x1 - 1 of one row, clipped to the row's width.
inline void FillSpan(uint32_t* row, int width, int x0, int x1, uint32_t pixel) {
  x0 = std::max(x0, 0);
  x1 = std::min(x1, width);
  if (x0 < x1) {
    std::fill(row + x0, row + x1, pixel);
  }
}

}  // namespace

bool CBitmap::CreateCompatibleBitmap(int width, int height) {
  return CreateFilledBitmap(width, height, RGBRef(0, 0, 0));
}

bool CBitmap::CreateFilledBitmap(int width, int height, COLORREF color) {
  if (!CreateUnfilledBitmap(width, height)) {
    return false;
  }
  bitmapImage.fill(PixelOf(color));
  return true;
}

bool CBitmap::CreateUnfilledBitmap(int width, int height) {
  Clear();
  if (width <= 0 || height <= 0) {
    return false;
  }
  QImage image(width, height, QImage::Format_RGB32);
  if (image.isNull()) {
    return false;
  }
  bitmapImage = std::move(image);
  return true;
}

bool CBitmap::CreateFromImage(const QImage& picture, int block) {
  Clear();
  if (picture.isNull()) {
    return false;
  }
  if (picture.format() != QImage::Format_Indexed8 || block <= 0) {
    bitmapImage = picture.convertToFormat(QImage::Format_RGB32);
    return !bitmapImage.isNull();
  }
  CIndexedPicture rows;
  rows.top = picture.constBits();
  rows.stride = picture.bytesPerLine();
  rows.width = picture.width();
  rows.height = picture.height();
  rows.colours = picture.colorTable();
  if (!CreateFromIndexed(rows, block)) {
    return false;
  }
  sourceImage = picture;  // keeps the rows
  return true;
}

bool CBitmap::CreateFromIndexed(const CIndexedPicture& picture, int block) {
  Clear();
  if (!picture.top || picture.width <= 0 || picture.height <= 0 || block <= 0) {
    return false;
  }
  // Allocated, not written: a block's pixels are written when it is converted.
  QImage image(picture.width, picture.height, QImage::Format_RGB32);
  if (image.isNull()) {
    return false;
  }
  bitmapImage = std::move(image);
  source = picture;
  // The colour table as pixels, opaque; entries beyond it are black.
  for (int k = 0; k < 256; ++k) {
    sourcePixels[k] = 0xFF000000u | (k < picture.colours.size() ? picture.colours[k] : 0u);
  }
  blockImage = block;
  const int columns = (picture.width + block - 1) / block;
  const int rows = (picture.height + block - 1) / block;
  tilesLeft = static_cast<size_t>(columns) * rows;
  convertedTiles.assign(tilesLeft, false);
  return true;
}

void CBitmap::Clear() {
  bitmapImage = QImage();
  sourceImage = QImage();
  source = CIndexedPicture{};
  convertedTiles.clear();
  tilesLeft = 0;
}

const QImage& CBitmap::ImageFor(const QRect& area) const {
  if (!source.top) {
    return bitmapImage;
  }
  const QRect part = area & bitmapImage.rect();
  if (part.isEmpty()) {
    return bitmapImage;
  }
  const int columns = (bitmapImage.width() + blockImage - 1) / blockImage;
  for (int by = part.top() / blockImage; by <= part.bottom() / blockImage; ++by) {
    for (int bx = part.left() / blockImage; bx <= part.right() / blockImage; ++bx) {
      const size_t index = static_cast<size_t>(by) * columns + bx;
      if (convertedTiles[index]) {
        continue;
      }
      const QRect cell =
          QRect(bx * blockImage, by * blockImage, blockImage, blockImage) & bitmapImage.rect();
      const qsizetype stride = bitmapImage.bytesPerLine() / 4;
      uint32_t* bits = reinterpret_cast<uint32_t*>(bitmapImage.bits());
      for (int y = cell.top(); y <= cell.bottom(); ++y) {
        const uchar* from = source.top + y * source.stride + cell.left();
        uint32_t* to = bits + y * stride + cell.left();
        for (int x = 0; x < cell.width(); ++x) {
          to[x] = sourcePixels[from[x]];
        }
      }
      convertedTiles[index] = true;
      --tilesLeft;
    }
  }
  if (tilesLeft == 0) {
    // Nothing is left to convert: the picture is no longer needed.
    source = CIndexedPicture{};
    sourceImage = QImage();
    convertedTiles.clear();
  }
  return bitmapImage;
}

bool CBitmap::ConvertInto(const QRect& area, uint32_t* to, qsizetype stride) const {
  if (!source.top) {
    return false;
  }
  for (int y = 0; y < area.height(); ++y, to += stride) {
    const uchar* from = source.top + (area.top() + y) * source.stride + area.left();
    for (int x = 0; x < area.width(); ++x) {
      to[x] = sourcePixels[from[x]];
    }
  }
  return true;
}

uint32_t* CBitmap::MutableBits(qsizetype& stride) {
  if (bitmapImage.isNull()) {
    return nullptr;
  }
  Image();  // a bitmap that is written is converted whole first
  stride = bitmapImage.bytesPerLine() / 4;
  return reinterpret_cast<uint32_t*>(bitmapImage.bits());
}

CDrawContext::CDrawContext() : selectedBrush(&kWhiteBrush), selectedPen(&kBlackPen) {}

CBitmap* CDrawContext::SelectBitmap(CBitmap* bitmap) {
  CBitmap* previous = selectedBitmap;
  selectedBitmap = bitmap;
  return previous;
}

const CBrush* CDrawContext::SelectBrush(const CBrush* brush) {
  const CBrush* previous = selectedBrush;
  selectedBrush = brush ? brush : &kWhiteBrush;
  return previous;
}

const CPen* CDrawContext::SelectPen(const CPen* pen) {
  const CPen* previous = selectedPen;
  selectedPen = pen ? pen : &kBlackPen;
  return previous;
}

CPalette* CDrawContext::SelectPalette(CPalette* palette, bool /*forceBackground*/) {
  CPalette* previous = selectedPalette;
  selectedPalette = palette;
  return previous;
}

int CDrawContext::RealizePalette() {
  return 0;
}

void CDrawContext::FillRect(int left, int top, int right, int bottom, const CBrush& brush) {
  qsizetype stride = 0;
  uint32_t* bits = Bits(stride);
  if (!bits) {
    return;
  }
  const int width = BitmapWidth();
  const uint32_t pixel = PixelOf(brush.Color());
  const int y1 = std::min(bottom, BitmapHeight());
  for (int y = std::max(top, 0); y < y1; ++y) {
    FillSpan(bits + y * stride, width, left, right, pixel);
  }
}

void CDrawContext::Rectangle(int left, int top, int right, int bottom) {
  qsizetype stride = 0;
  uint32_t* bits = Bits(stride);
  if (!bits || right <= left || bottom <= top) {
    return;
  }
  const int width = BitmapWidth();
  const uint32_t outline = PixelOf(selectedPen->Color());
  const uint32_t inside = PixelOf(selectedBrush->Color());
  const int y0 = std::max(top, 0);
  const int y1 = std::min(bottom, BitmapHeight());
  for (int y = y0; y < y1; ++y) {
    uint32_t* row = bits + y * stride;
    if (y == top || y == bottom - 1) {
      FillSpan(row, width, left, right, outline);
    } else {
      FillSpan(row, width, left, left + 1, outline);
      FillSpan(row, width, left + 1, right - 1, inside);
      FillSpan(row, width, right - 1, right, outline);
    }
  }
}

void CDrawContext::Ellipse(int left, int top, int right, int bottom) {
  qsizetype stride = 0;
  uint32_t* bits = Bits(stride);
  const int64_t extentX = int64_t{right} - left;
  const int64_t extentY = int64_t{bottom} - top;
  if (!bits || extentX <= 0 || extentY <= 0 || extentX > kMaxEllipseExtent ||
      extentY > kMaxEllipseExtent) {
    return;
  }
  const int w = static_cast<int>(extentX);
  const int h = static_cast<int>(extentY);
  const std::vector<EllipseRow>& rows = EllipseRows(w, h);
  const int width = BitmapWidth();
  const uint32_t outline = PixelOf(selectedPen->Color());
  const uint32_t inside = PixelOf(selectedBrush->Color());
  const int y0 = std::max(top, 0);
  const int y1 = std::min(bottom, BitmapHeight());
  for (int y = y0; y < y1; ++y) {
    const EllipseRow& r = rows[y - top];
    if (r.first < 0) {
      continue;
    }
    uint32_t* row = bits + y * stride;
    const int x0 = left + r.first;
    const int x1 = right - r.first;
    if (2 * r.inner >= w) {
      FillSpan(row, width, x0, x1, outline);
    } else {
      FillSpan(row, width, x0, left + r.inner, outline);
      FillSpan(row, width, left + r.inner, right - r.inner, inside);
      FillSpan(row, width, right - r.inner, x1, outline);
    }
  }
}

void CDrawContext::MoveTo(int x, int y) {
  penX = x;
  penY = y;
}

void CDrawContext::LineTo(int x, int y) {
  const int x0 = penX;
  const int y0 = penY;
  penX = x;
  penY = y;
  qsizetype stride = 0;
  uint32_t* bits = Bits(stride);
  if (!bits) {
    return;
  }
  const int width = BitmapWidth();
  const int height = BitmapHeight();
  const uint32_t pixel = PixelOf(selectedPen->Color());
  if (y0 == y) {
    if (y0 >= 0 && y0 < height) {
      // The end point is not drawn.
      FillSpan(bits + y0 * stride, width, x > x0 ? x0 : x + 1, x > x0 ? x : x0 + 1, pixel);
    }
    return;
  }
  if (x0 == x) {
    if (x0 >= 0 && x0 < width) {
      const int from = std::max(y > y0 ? y0 : y + 1, 0);
      const int to = std::min(y > y0 ? y : y0 + 1, height);
      for (int row = from; row < to; ++row) {
        bits[row * stride + x0] = pixel;
      }
    }
    return;
  }
  // Any other direction: Bresenham's steps, the end point left out.
  const int dx = std::abs(x - x0);
  const int dy = -std::abs(y - y0);
  const int sx = x > x0 ? 1 : -1;
  const int sy = y > y0 ? 1 : -1;
  int err = dx + dy;
  int px = x0;
  int py = y0;
  while (px != x || py != y) {
    if (px >= 0 && px < width && py >= 0 && py < height) {
      bits[py * stride + px] = pixel;
    }
    const int e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      px += sx;
    }
    if (e2 <= dx) {
      err += dx;
      py += sy;
    }
  }
}

void CDrawContext::SetPixel(int x, int y, COLORREF color) {
  qsizetype stride = 0;
  uint32_t* bits = Bits(stride);
  if (bits && x >= 0 && x < BitmapWidth() && y >= 0 && y < BitmapHeight()) {
    bits[y * stride + x] = PixelOf(color);
  }
}

COLORREF CDrawContext::GetPixel(int x, int y) const {
  if (!selectedBitmap || selectedBitmap->IsNull() || x < 0 || x >= BitmapWidth() || y < 0 ||
      y >= BitmapHeight()) {
    return CLR_INVALID;
  }
  const auto* row = reinterpret_cast<const uint32_t*>(
      selectedBitmap->ImageFor(QRect(x, y, 1, 1)).constScanLine(y));
  return ColorOfPixel(row[x]);
}

bool CDrawContext::BitBlt(int x, int y, int width, int height, const CDrawContext& source, int sx,
                          int sy) {
  if (!selectedBitmap || selectedBitmap->IsNull() || !source.selectedBitmap ||
      source.selectedBitmap->IsNull()) {
    return false;
  }
  // The part of the width x height block that lies inside both bitmaps, in 64 bits so that no
  // coordinate overflows.
  const int64_t left = std::max<int64_t>({0, -int64_t{x}, -int64_t{sx}});
  const int64_t top = std::max<int64_t>({0, -int64_t{y}, -int64_t{sy}});
  const int64_t right =
      std::min<int64_t>({width, int64_t{BitmapWidth()} - x, int64_t{source.BitmapWidth()} - sx});
  const int64_t bottom =
      std::min<int64_t>({height, int64_t{BitmapHeight()} - y, int64_t{source.BitmapHeight()} - sy});
  if (right <= left || bottom <= top) {
    return true;
  }
  const bool same = selectedBitmap == source.selectedBitmap;
  // Fetch the source after the destination: writing may detach the destination's image, and
  // when both are the same image the source must be the detached one.
  qsizetype stride = 0;
  uint32_t* bits = Bits(stride);
  const QRect part(static_cast<int>(sx + left), static_cast<int>(sy + top),
                   static_cast<int>(right - left), static_cast<int>(bottom - top));
  if (!same &&
      source.selectedBitmap->ConvertInto(part, bits + (y + top) * stride + x + left, stride)) {
    return true;
  }
  const QImage& from = source.selectedBitmap->ImageFor(part);
  const auto* sourceBits = reinterpret_cast<const uint32_t*>(from.constBits());
  const qsizetype sourceStride = from.bytesPerLine() / 4;
  const size_t count = static_cast<size_t>(right - left);
  auto copyRow = [&](int64_t r) {
    uint32_t* to = bits + (y + r) * stride + x + left;
    const uint32_t* src = sourceBits + (sy + r) * sourceStride + sx + left;
    if (same) {
      std::memmove(to, src, count * 4);
    } else {
      std::memcpy(to, src, count * 4);
    }
  };
  if (same && y > sy) {
    for (int64_t r = bottom - 1; r >= top; --r) {
      copyRow(r);
    }
  } else {
    for (int64_t r = top; r < bottom; ++r) {
      copyRow(r);
    }
  }
  return true;
}

void CDrawContext::BitBltStrip(int y, int height, const std::vector<StripPart>& parts) {
  qsizetype stride = 0;
  uint32_t* bits = Bits(stride);
  if (!bits || parts.empty()) {
    return;
  }
  // Each part's columns within the bitmap, found once.
  struct Span {
    int column;
    const uint32_t* from;
    qsizetype fromStride;
    size_t count;
  };
  const int width = BitmapWidth();
  const int64_t top = std::max<int64_t>(0, -int64_t{y});
  const int64_t bottom = std::min<int64_t>(height, int64_t{BitmapHeight()} - y);
  std::vector<Span> spans;
  spans.reserve(parts.size());
  for (const StripPart& part : parts) {
    if (!part.bitmap || part.bitmap->IsNull() || part.bitmap->Height() < height) {
      continue;
    }
    const int64_t left = std::max<int64_t>(0, -int64_t{part.x});
    const int64_t right = std::min<int64_t>(part.bitmap->Width(), int64_t{width} - part.x);
    if (right <= left) {
      continue;
    }
    const QImage& image = part.bitmap->Image();
    const qsizetype fromStride = image.bytesPerLine() / 4;
    spans.push_back(Span{static_cast<int>(part.x + left),
                         reinterpret_cast<const uint32_t*>(image.constBits()) + left, fromStride,
                         static_cast<size_t>(right - left)});
  }
  for (int64_t r = top; r < bottom; ++r) {
    uint32_t* row = bits + (y + r) * stride;
    for (const Span& span : spans) {
      std::memcpy(row + span.column, span.from + r * span.fromStride, span.count * 4);
    }
  }
}
