// SPDX-License-Identifier: MIT
// A small drawing context with the semantics of the classic Windows one, over 32-bit QImages:
// memory contexts with a selected bitmap, solid brushes, a one-pixel solid pen (black by
// default), FillRect, Rectangle, Ellipse, lines and BitBlt. Rectangles exclude their right and
// bottom edges. Everything is drawn pixel-exact with direct span writes, never with anti-aliased
// or half-pixel geometry, so the same calls always give the same pixels.
#pragma once

#include <QColor>
#include <QImage>

#include <cstdint>
#include <vector>

// A colour reference, 0x00BBGGRR (red in the lowest byte). The top byte is ignored.
using COLORREF = uint32_t;

constexpr COLORREF RGBRef(int r, int g, int b) {
  return static_cast<COLORREF>((r & 0xFF) | (g & 0xFF) << 8 | (b & 0xFF) << 16);
}
constexpr int GetRValue(COLORREF c) {
  return static_cast<int>(c & 0xFF);
}
constexpr int GetGValue(COLORREF c) {
  return static_cast<int>(c >> 8 & 0xFF);
}
constexpr int GetBValue(COLORREF c) {
  return static_cast<int>(c >> 16 & 0xFF);
}

// The 32-bit pixel (0xFFRRGGBB, QImage::Format_RGB32) of a colour reference, and back.
constexpr uint32_t PixelOf(COLORREF c) {
  return 0xFF000000u | (c & 0xFF) << 16 | (c & 0xFF00) | (c >> 16 & 0xFF);
}
constexpr COLORREF ColorOfPixel(uint32_t pixel) {
  return (pixel >> 16 & 0xFF) | (pixel & 0xFF00) | (pixel & 0xFF) << 16;
}

// The Qt colour of a colour reference, opaque, and the reference of a Qt colour (its alpha is
// dropped).
inline QColor QColorOf(COLORREF c) {
  return QColor(GetRValue(c), GetGValue(c), GetBValue(c));
}
inline COLORREF ColorRefOf(const QColor& colour) {
  return RGBRef(colour.red(), colour.green(), colour.blue());
}

// What GetPixel returns for a point outside the selected bitmap.
constexpr COLORREF CLR_INVALID = 0xFFFFFFFF;

// An 8-bit picture where its bytes lie, unconverted: the top row, the distance in bytes from
// one row to the one below it (negative for rows stored bottom-up), the size, the colour table
// and the resolution.
struct CIndexedPicture {
  const uchar* top = nullptr;
  qsizetype stride = 0;
  int width = 0;
  int height = 0;
  QList<QRgb> colours;
  int dotsPerMeterX = 0;
  int dotsPerMeterY = 0;
};

// A bitmap in the display's format: 32 bits a pixel, opaque (QImage::Format_RGB32).
class CBitmap {
 public:
  CBitmap() = default;

  // A bitmap of this size; its pixels are black. Returns false (and stays null) for a size
  // that is not positive or cannot be allocated.
  [[nodiscard]] bool CreateCompatibleBitmap(int width, int height);
  // The same with every pixel of this colour, written once.
  [[nodiscard]] bool CreateFilledBitmap(int width, int height, COLORREF color);
  // The same with pixels of no particular colour: the memory is taken but not written, so that
  // it costs nothing until the owner fills it.
  [[nodiscard]] bool CreateUnfilledBitmap(int width, int height);
  // A device copy of a picture of any format, converted through the picture's own colours.
  // An 8-bit picture is converted as it is read, so that a large picture of which only some
  // parts are used costs only those parts: a copy from it (BitBlt) converts the pixels it
  // copies straight from the picture, and asking for its pixels (Image, ImageFor, GetPixel)
  // converts the blocks (of `block` pixels square) that hold them, once; untouched blocks are
  // never written. The picture is shared, not copied.
  [[nodiscard]] bool CreateFromImage(const QImage& picture, int block);
  // The same from an 8-bit picture's bytes where they lie, which must stay there as long as
  // the bitmap lives (the program's own pictures): nothing is read before a block is.
  [[nodiscard]] bool CreateFromIndexed(const CIndexedPicture& picture, int block);
  void DeleteObject() { Clear(); }

  // The device pixel ratio the image carries, so that a painter of a window at that ratio puts
  // its pixels one to one onto the window's. Set once where the bitmap is made: setting it on a
  // copy of the image would make Qt duplicate all of its pixels.
  void SetDevicePixelRatio(qreal ratio) { bitmapImage.setDevicePixelRatio(ratio); }

  bool IsNull() const { return bitmapImage.isNull(); }
  int Width() const { return bitmapImage.width(); }
  int Height() const { return bitmapImage.height(); }
  // Always QImage::Format_RGB32 when not null; all of it converted.
  const QImage& Image() const { return ImageFor(bitmapImage.rect()); }
  // The same, with only the blocks that meet `area` sure to be converted.
  const QImage& ImageFor(const QRect& area) const;
  // For the drawing context only: the pixels to write, detached from any copy of the image.
  uint32_t* MutableBits(qsizetype& stride);
  // For the drawing context only: while an 8-bit picture is not wholly converted, writes the
  // converted pixels of `area` (inside the bitmap) to `to`, rows `stride` pixels apart, and
  // answers true; false otherwise.
  [[nodiscard]] bool ConvertInto(const QRect& area, uint32_t* to, qsizetype stride) const;

 private:
  // Forgets the picture and any source of it.
  void Clear();

  mutable QImage bitmapImage;
  // An 8-bit picture not yet wholly converted (no rows once it is): its bytes, the image that
  // holds them when it was given as one, its colours as pixels, its block size and the blocks
  // done.
  mutable CIndexedPicture source;
  mutable QImage sourceImage;
  uint32_t sourcePixels[256] = {};
  int blockImage = 0;
  mutable std::vector<bool> convertedTiles;
  mutable size_t tilesLeft = 0;
};

class CBrush {
 public:
  explicit CBrush(COLORREF color) : colorRef(color) {}
  COLORREF Color() const { return colorRef; }

 private:
  COLORREF colorRef;
};

// A solid pen, one pixel wide.
class CPen {
 public:
  explicit CPen(COLORREF color) : colorRef(color) {}
  COLORREF Color() const { return colorRef; }

 private:
  COLORREF colorRef;
};

struct PALETTEENTRY {
  uint8_t peRed;
  uint8_t peGreen;
  uint8_t peBlue;
  uint8_t peFlags;
};

// A logical palette: a version and a table of colours. On a true-colour display it changes no
// pixel; the window layer still selects and realizes it when the main window is activated, so
// that the colour table is in use wherever a display has one.
class CPalette {
 public:
  CPalette(uint16_t version, std::vector<PALETTEENTRY> entries)
      : paletteVersion(version), paletteEntries(std::move(entries)) {}
  uint16_t Version() const { return paletteVersion; }
  const std::vector<PALETTEENTRY>& Entries() const { return paletteEntries; }

 private:
  uint16_t paletteVersion;
  std::vector<PALETTEENTRY> paletteEntries;
};

// A memory drawing context. It draws into the bitmap selected into it; without one (the
// initial state) drawing does nothing. The stock objects are a white brush and a black pen.
class CDrawContext {
 public:
  CDrawContext();
  CDrawContext(const CDrawContext&) = delete;
  CDrawContext& operator=(const CDrawContext&) = delete;

  // Selections return the previous object; passing null selects the stock object again.
  CBitmap* SelectBitmap(CBitmap* bitmap);
  const CBrush* SelectBrush(const CBrush* brush);
  const CPen* SelectPen(const CPen* pen);
  CPalette* SelectPalette(CPalette* palette, bool forceBackground);
  // The number of palette entries that realizing maps differently: always 0 here, the display
  // shows every colour as it is.
  int RealizePalette();

  CBitmap* SelectedBitmap() const { return selectedBitmap; }
  CPalette* SelectedPalette() const { return selectedPalette; }

  // Fills (left, top) to (right - 1, bottom - 1) with the brush.
  void FillRect(int left, int top, int right, int bottom, const CBrush& brush);
  // The pen's one-pixel outline on (left .. right - 1, top .. bottom - 1), the selected brush
  // inside it.
  void Rectangle(int left, int top, int right, int bottom);
  // An ellipse in the same box: an outline of the pen's colour one pixel thick along the
  // ellipse's edge, the selected brush inside. Always symmetric about the box's centre lines
  // and never outside the box.
  void Ellipse(int left, int top, int right, int bottom);
  // Moves the current position. LineTo draws with the pen from the current position up to,
  // but not including, the given point, which becomes the current position.
  void MoveTo(int x, int y);
  void LineTo(int x, int y);

  void SetPixel(int x, int y, COLORREF color);
  COLORREF GetPixel(int x, int y) const;

  // Plain copy of width x height pixels from (sx, sy) of the source to (x, y) here. Only pixels
  // that lie inside both bitmaps are copied; the rest of the destination is left as it was.
  // The source may be this context.
  [[nodiscard]] bool BitBlt(int x, int y, int width, int height, const CDrawContext& source, int sx,
                            int sy);
  // Copies the top `height` rows of several bitmaps, each to (part.x, y), row by row across all
  // of them: one pass down the rows instead of one per bitmap, which suits the memory far
  // better. The parts must not overlap (then the order of their pixels does not matter); a part
  // less than `height` high is left out.
  struct StripPart {
    int x;
    const CBitmap* bitmap;
  };
  void BitBltStrip(int y, int height, const std::vector<StripPart>& parts);

 private:
  // The selected bitmap's pixels for writing (null without a bitmap), fetched for every
  // operation, so that a copy of the image taken meanwhile keeps its own pixels.
  uint32_t* Bits(qsizetype& stride) {
    return selectedBitmap ? selectedBitmap->MutableBits(stride) : nullptr;
  }
  int BitmapWidth() const { return selectedBitmap ? selectedBitmap->Width() : 0; }
  int BitmapHeight() const { return selectedBitmap ? selectedBitmap->Height() : 0; }

  CBitmap* selectedBitmap = nullptr;
  const CBrush* selectedBrush;
  const CPen* selectedPen;
  CPalette* selectedPalette = nullptr;
  int penX = 0;
  int penY = 0;
};
