// SPDX-License-Identifier: MIT
// The texture atlas (bitmap 132: 18 tiles of 240 x 240 in 6 columns and 3 rows) as a drawable
// bitmap, and the program's palette built from the colour table of bitmap 131.
//
// The display is true-colour: the atlas is converted through its own colour table into the
// display's 32-bit format, part by part as the parts are first drawn (a board uses a few of the
// eighteen tiles, and of each the part its squares show), and the palette changes no pixel. The
// palette is still built, selected and realized as the frame's palette handling asks, so that the
// table it holds and the points where it is rebuilt stay observable; realizing never remaps an
// entry, so it never causes a repaint.
#pragma once

#include <QImage>

#include <cstdint>
#include <memory>

#include "platform/windows/drawcontext.h"

// The picture's bitmap information header, as a 40-byte BMP header of the picture would carry
// it (the loader hands over pixels, not the file's bytes).
struct BitmapInfoHeader {
  uint32_t biSize = 0;
  int32_t biWidth = 0;
  int32_t biHeight = 0;  // positive: rows bottom-up
  uint16_t biPlanes = 0;
  uint16_t biBitCount = 0;
  uint32_t biCompression = 0;
  uint32_t biSizeImage = 0;
  int32_t biXPelsPerMeter = 0;
  int32_t biYPelsPerMeter = 0;
  uint32_t biClrUsed = 0;
  uint32_t biClrImportant = 0;
};

class CTextureBitmap {
 public:
  explicit CTextureBitmap(int resourceId);
  ~CTextureBitmap();
  CTextureBitmap(const CTextureBitmap&) = delete;
  CTextureBitmap& operator=(const CTextureBitmap&) = delete;

  // Replaces the bitmap with the picture of this bitmap resource; true when a bitmap exists
  // afterwards. A missing resource leaves none. An 8-bit resource is read where the program
  // holds it, not copied.
  [[nodiscard]] bool Load(int resourceId);
  // The same from a picture in memory.
  [[nodiscard]] bool LoadPicture(const QImage& picture);

  int32_t colorCount = 0;           // 2^bits per pixel for 8 bits or less, else 0
  std::unique_ptr<CBitmap> bitmap;  // null when no picture could be loaded
  BitmapInfoHeader header;
  int32_t resourceId = 0;  // the resource last asked for
  // Changes with every picture loaded, so that drawings made from an earlier one are known.
  uint64_t serial = 0;

 private:
  // Takes the picture's size, bits a pixel and resolution as those of a new picture.
  void Describe(int width, int height, int bits, int dotsPerMeterX, int dotsPerMeterY);
};

// The atlas, owned by the document.
extern CTextureBitmap* g_texture;

// The program's palette; null until the frame first asks for it.
extern CPalette* g_palette;

// Rebuilds g_palette from the colour table of a bitmap resource (the program uses 131). With
// the resource missing, or a picture of more than 8 bits a pixel, g_palette stays null.
void CreatePaletteFromResource(int resourceId);
// The same from a picture in memory.
void CreatePaletteFromPicture(const QImage& picture);
// Deletes g_palette.
void DeleteAppPalette();
// Selects g_palette into the context and realizes it. Returns the number of entries that
// realizing mapped differently; when that is not 0 and another palette was selected before,
// the previous one is selected back and the frame must be invalidated without erasing.
int RealizeAppPalette(CDrawContext& dc, bool background);
// The frame's handling of the query-new-palette notice: rebuild from bitmap 131, realize in
// the frame's context as the foreground palette. Returns what RealizeAppPalette returned.
int QueryNewPalette(CDrawContext& frameDC);
// The frame's handling of the palette-changed notice: the same as QueryNewPalette, unless the
// frame itself changed the palette. Returns whether the palette was rebuilt.
bool PaletteChanged(bool changedByFrame, CDrawContext& frameDC);
