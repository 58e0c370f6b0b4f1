// SPDX-License-Identifier: MIT
#include "presentation/texture.h"

#include <optional>
#include <vector>

#include "platform/windows/resources.h"
#include "res/pictures.h"

CTextureBitmap* g_texture = nullptr;
CPalette* g_palette = nullptr;

namespace {

// The palette object itself; g_palette points at it.
std::unique_ptr<CPalette>& OwnedPalette() {
  static std::unique_ptr<CPalette> palette;
  return palette;
}

// 2^bits for a picture of 8 bits a pixel or less, else 0.
int ColorCountOf(int bits) {
  return bits >= 1 && bits <= 8 ? 1 << bits : 0;
}

// The atlas is converted in blocks of this many pixels square as they are first drawn: a square
// shows the centred part of its tile, so little more than that part is converted, and little
// more of the converted atlas's memory is touched.
constexpr int kConvertBlock = 16;

}  // namespace

CTextureBitmap::CTextureBitmap(int id) {
  // Without a bitmap the board is drawn in plain colours; the application says so.
  static_cast<void>(Load(id));
}

CTextureBitmap::~CTextureBitmap() = default;

bool CTextureBitmap::Load(int id) {
  resourceId = id;
  bitmap.reset();
  // The program's own atlas is read where it lies, block by block as it is first drawn.
  if (const std::optional<CIndexedPicture> picture = IndexedBitmapResource(id)) {
    Describe(picture->width, picture->height, 8, picture->dotsPerMeterX, picture->dotsPerMeterY);
    auto converted = std::make_unique<CBitmap>();
    if (converted->CreateFromIndexed(*picture, kConvertBlock)) {
      bitmap = std::move(converted);
    }
    return bitmap != nullptr;
  }
  return LoadPicture(LoadBitmapResource(id));
}

bool CTextureBitmap::LoadPicture(const QImage& picture) {
  bitmap.reset();
  if (picture.isNull()) {
    return false;
  }
  Describe(picture.width(), picture.height(), picture.depth(), picture.dotsPerMeterX(),
           picture.dotsPerMeterY());
  auto converted = std::make_unique<CBitmap>();
  if (converted->CreateFromImage(picture, kConvertBlock)) {
    bitmap = std::move(converted);
  }
  return bitmap != nullptr;
}

void CTextureBitmap::Describe(int width, int height, int bits, int dotsPerMeterX,
                              int dotsPerMeterY) {
  colorCount = ColorCountOf(bits);
  header = BitmapInfoHeader{};
  header.biSize = 40;
  header.biWidth = width;
  header.biHeight = height;
  header.biPlanes = 1;
  header.biBitCount = static_cast<uint16_t>(bits);
  header.biCompression = 0;
  header.biSizeImage = static_cast<uint32_t>((width * bits + 31) / 32 * 4 * height);
  header.biXPelsPerMeter = dotsPerMeterX;
  header.biYPelsPerMeter = dotsPerMeterY;
  // The display shows every colour as it is, so no palette is selected while converting: the
  // picture's own colour table gives each pixel its colour.
  static uint64_t pictures = 0;
  serial = ++pictures;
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
  const int count = ColorCountOf(picture.depth());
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
