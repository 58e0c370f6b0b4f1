// SPDX-License-Identifier: MIT
#include "presentation/texture.h"

#include <vector>

#include "platform/resources.h"
#include "presentation/boardstyle.h"
#include "res/pictures.h"

CTextureBitmap* g_texture = nullptr;
CPalette* g_palette = nullptr;

namespace {

// The palette object itself; g_palette points at it.
std::unique_ptr<CPalette>& OwnedPalette() {
  static std::unique_ptr<CPalette> palette;
  return palette;
}

int ColorCountOf(const QImage& picture) {
  const int bits = picture.depth();
  return bits >= 1 && bits <= 8 ? 1 << bits : 0;
}

}  // namespace

CTextureBitmap::CTextureBitmap(int id) {
  Load(id);
}

CTextureBitmap::~CTextureBitmap() = default;

bool CTextureBitmap::Load(int id) {
  resourceId = id;
  bitmap.reset();
  return LoadPicture(LoadBitmapResource(id));
}

bool CTextureBitmap::LoadPicture(const QImage& picture) {
  bitmap.reset();
  if (picture.isNull()) {
    return false;
  }
  colorCount = ColorCountOf(picture);
  const int bits = picture.depth();
  header = BitmapInfoHeader{};
  header.biSize = 40;
  header.biWidth = picture.width();
  header.biHeight = picture.height();
  header.biPlanes = 1;
  header.biBitCount = static_cast<uint16_t>(bits);
  header.biCompression = 0;
  header.biSizeImage =
      static_cast<uint32_t>((picture.width() * bits + 31) / 32 * 4 * picture.height());
  header.biXPelsPerMeter = picture.dotsPerMeterX();
  header.biYPelsPerMeter = picture.dotsPerMeterY();
  // The display shows every colour as it is, so no palette is selected while converting: the
  // picture's own colour table gives each pixel its colour.
  static uint64_t pictures = 0;
  serial = ++pictures;
  auto converted = std::make_unique<CBitmap>();
  if (!converted->CreateFromImage(picture, kTileSize)) {
    return false;
  }
  bitmap = std::move(converted);
  return true;
}

void CreatePaletteFromResource(int resourceId) {
  DeleteAppPalette();
  CreatePaletteFromPicture(LoadBitmapResource(resourceId));
}

void CreatePaletteFromPicture(const QImage& picture) {
  DeleteAppPalette();
  if (picture.isNull()) {
    return;
  }
  const int count = ColorCountOf(picture);
  if (count == 0) {
    return;
  }
  const QList<QRgb> table = picture.colorTable();
  std::vector<PALETTEENTRY> entries(count, PALETTEENTRY{0, 0, 0, 0});
  for (int i = 0; i < count && i < table.size(); ++i) {
    entries[i] =
        PALETTEENTRY{static_cast<uint8_t>(qRed(table[i])), static_cast<uint8_t>(qGreen(table[i])),
                     static_cast<uint8_t>(qBlue(table[i])), 0};
  }
  OwnedPalette() = std::make_unique<CPalette>(0x300, std::move(entries));
  g_palette = OwnedPalette().get();
}

void DeleteAppPalette() {
  g_palette = nullptr;
  OwnedPalette().reset();
}

int RealizeAppPalette(CDrawContext& dc, bool background) {
  if (!g_palette) {
    return 0;
  }
  CPalette* previous = dc.SelectPalette(g_palette, background);
  const int changed = dc.RealizePalette();
  if (previous && changed != 0) {
    dc.SelectPalette(previous, background);
  }
  return changed;
}

int QueryNewPalette(CDrawContext& frameDC) {
  CreatePaletteFromResource(IDB_PALETTE);
  return RealizeAppPalette(frameDC, false);
}

bool PaletteChanged(bool changedByFrame, CDrawContext& frameDC) {
  if (changedByFrame) {
    return false;
  }
  QueryNewPalette(frameDC);
  return true;
}
