// SPDX-License-Identifier: MIT
#include "presentation/texture.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>

#include <cstring>
#include <optional>

#include "platform/windows/resources.h"

namespace {

// An 8-bit indexed picture with a 256-colour table whose entry k is (k, 255 - k, 3k mod 256).
QImage IndexedPicture(int width, int height) {
  QImage picture(width, height, QImage::Format_Indexed8);
  QList<QRgb> table;
  for (int k = 0; k < 256; ++k) {
    table.append(qRgb(k, 255 - k, (3 * k) & 255));
  }
  picture.setColorTable(table);
  for (int y = 0; y < height; ++y) {
    uchar* row = picture.scanLine(y);
    for (int x = 0; x < width; ++x) {
      row[x] = static_cast<uchar>((x * 7 + y * 13) & 255);
    }
  }
  return picture;
}

class PaletteTest : public ::testing::Test {
 protected:
  ~PaletteTest() override { DeleteAppPalette(); }
};

TEST(TextureBitmap, AnIndexedAtlasBecomesADrawableBitmapThroughItsColourTable) {
  CTextureBitmap texture(-1);
  ASSERT_TRUE(texture.LoadPicture(IndexedPicture(1440, 720)));
  ASSERT_TRUE(texture.bitmap);
  EXPECT_EQ(texture.bitmap->Width(), 1440);
  EXPECT_EQ(texture.bitmap->Height(), 720);
  EXPECT_EQ(texture.bitmap->Image().format(), QImage::Format_RGB32);
  EXPECT_EQ(texture.colorCount, 256);
  EXPECT_EQ(texture.header.biSize, 40u);
  EXPECT_EQ(texture.header.biWidth, 1440);
  EXPECT_EQ(texture.header.biHeight, 720);
  EXPECT_EQ(texture.header.biPlanes, 1);
  EXPECT_EQ(texture.header.biBitCount, 8);
  EXPECT_EQ(texture.header.biCompression, 0u);
  EXPECT_EQ(texture.header.biSizeImage, 1440u * 720u);
  CDrawContext dc;
  dc.SelectBitmap(texture.bitmap.get());
  for (auto [x, y] : {std::pair{0, 0}, {1, 0}, {0, 1}, {1439, 719}, {700, 300}}) {
    const int k = (x * 7 + y * 13) & 255;
    EXPECT_EQ(dc.GetPixel(x, y), RGBRef(k, 255 - k, (3 * k) & 255)) << x << "," << y;
  }
}

// The atlas is converted tile by tile as it is read: a copy across the corner of four tiles, a
// single pixel and then the whole picture all show the colours of the picture's own table.
TEST(TextureBitmap, TilesConvertedAsTheyAreReadShowTheColourTable) {
  CTextureBitmap texture(-1);
  const QImage picture = IndexedPicture(1440, 720);
  ASSERT_TRUE(texture.LoadPicture(picture));
  CDrawContext atlas;
  atlas.SelectBitmap(texture.bitmap.get());
  CBitmap copy;
  ASSERT_TRUE(copy.CreateCompatibleBitmap(20, 20));
  CDrawContext dc;
  dc.SelectBitmap(&copy);
  ASSERT_TRUE(dc.BitBlt(0, 0, 20, 20, atlas, 230, 230));
  for (int y = 0; y < 20; ++y) {
    for (int x = 0; x < 20; ++x) {
      const int k = ((230 + x) * 7 + (230 + y) * 13) & 255;
      ASSERT_EQ(dc.GetPixel(x, y), RGBRef(k, 255 - k, (3 * k) & 255)) << x << "," << y;
    }
  }
  const int k = (1000 * 7 + 600 * 13) & 255;
  EXPECT_EQ(atlas.GetPixel(1000, 600), RGBRef(k, 255 - k, (3 * k) & 255));
  EXPECT_EQ(texture.bitmap->Image(), picture.convertToFormat(QImage::Format_RGB32));
}

// The program's own 8-bit pictures are read straight from its bytes; every picture, the tool
// bar's PNG with its transparency too, reads as the general decoder reads it: format, size, colour
// table, resolution and pixels.
TEST(BitmapResources, ReadAsTheGeneralDecoderReadsThem) {
  for (const int id : {128, 131, 132, 147}) {
    SCOPED_TRACE(id);
    // The tool bar strip is a PNG, the others BMPs.
    const char* format = id == 128 ? "png" : "bmp";
    const QString path = QString(":/res/bitmap%1.%2").arg(id).arg(format);
    ASSERT_TRUE(QFile::exists(path));
    const QImage general(path, format);
    const QImage loaded = LoadBitmapResource(id);
    if (general.isNull()) {
      EXPECT_TRUE(loaded.isNull());
      continue;
    }
    EXPECT_EQ(loaded.format(), general.format());
    EXPECT_EQ(loaded.colorTable(), general.colorTable());
    EXPECT_EQ(loaded.dotsPerMeterX(), general.dotsPerMeterX());
    EXPECT_EQ(loaded.dotsPerMeterY(), general.dotsPerMeterY());
    EXPECT_EQ(loaded, general);
  }
  EXPECT_EQ(LoadBitmapResource(132).format(), QImage::Format_Indexed8);
  // The tool bar's buttons stand on transparent pixels of the strip itself.
  const QImage strip = LoadBitmapResource(128);
  ASSERT_TRUE(strip.hasAlphaChannel());
  EXPECT_EQ(qAlpha(strip.pixel(0, 0)), 0);
}

// The program's 8-bit bitmaps read where they lie show the pixels, colours and resolution that
// decoding them gives, and the atlas drawn from them is the atlas drawn from a decoded copy.
TEST(BitmapResources, IndexedBitmapsReadInPlaceMatchTheirDecodedCopies) {
  for (const int id : {131, 132, 147}) {
    SCOPED_TRACE(id);
    const QImage decoded = LoadBitmapResource(id);
    const std::optional<CIndexedPicture> picture = IndexedBitmapResource(id);
    if (decoded.format() != QImage::Format_Indexed8) {  // the title picture has 24 bits
      EXPECT_FALSE(picture);
      continue;
    }
    ASSERT_TRUE(picture);
    ASSERT_EQ(QSize(picture->width, picture->height), decoded.size());
    EXPECT_EQ(picture->colours, decoded.colorTable());
    EXPECT_EQ(picture->dotsPerMeterX, decoded.dotsPerMeterX());
    EXPECT_EQ(picture->dotsPerMeterY, decoded.dotsPerMeterY());
    for (int y = 0; y < picture->height; ++y) {
      ASSERT_EQ(std::memcmp(picture->top + y * picture->stride, decoded.constScanLine(y),
                            static_cast<size_t>(picture->width)),
                0)
          << y;
    }
  }
  EXPECT_FALSE(IndexedBitmapResource(128));  // the tool bar strip is a PNG
  EXPECT_FALSE(IndexedBitmapResource(4242));
  CTextureBitmap inPlace(132);
  CTextureBitmap copied(-1);
  if (!inPlace.bitmap) {
    return;  // built without the program's pictures
  }
  ASSERT_TRUE(copied.LoadPicture(LoadBitmapResource(132)));
  EXPECT_EQ(inPlace.colorCount, copied.colorCount);
  EXPECT_EQ(std::memcmp(&inPlace.header, &copied.header, sizeof inPlace.header), 0);
  EXPECT_EQ(inPlace.bitmap->Image(), copied.bitmap->Image());
}

TEST(TextureBitmap, ColourCountFollowsTheBitsPerPixel) {
  CTextureBitmap texture(-1);
  ASSERT_TRUE(texture.LoadPicture(QImage(4, 4, QImage::Format_Mono)));
  EXPECT_EQ(texture.colorCount, 2);
  ASSERT_TRUE(texture.LoadPicture(QImage(4, 4, QImage::Format_RGB32)));
  EXPECT_EQ(texture.colorCount, 0);
  EXPECT_EQ(texture.header.biBitCount, 32);
}

TEST(TextureBitmap, LoadReplacesTheBitmapAndAMissingResourceLeavesNone) {
  CTextureBitmap texture(-1);
  EXPECT_EQ(texture.resourceId, -1);
  EXPECT_FALSE(texture.bitmap);
  ASSERT_TRUE(texture.LoadPicture(IndexedPicture(8, 8)));
  ASSERT_TRUE(texture.LoadPicture(IndexedPicture(16, 4)));
  EXPECT_EQ(texture.bitmap->Width(), 16);
  EXPECT_FALSE(texture.Load(4242));
  EXPECT_EQ(texture.resourceId, 4242);
  EXPECT_FALSE(texture.bitmap);
}

// The real atlas, once the program's pictures are compiled in; without them Load fails
// quietly and leaves no bitmap.
TEST(TextureBitmap, Resource132IsTheAtlasWhenPresent) {
  const bool present = !LoadBitmapResource(132).isNull();
  CTextureBitmap texture(132);
  EXPECT_EQ(texture.resourceId, 132);
  EXPECT_EQ(texture.Load(132), present);
  ASSERT_EQ(texture.bitmap != nullptr, present);
  if (present) {
    EXPECT_EQ(texture.bitmap->Width(), 1440);
    EXPECT_EQ(texture.bitmap->Height(), 720);
    EXPECT_EQ(texture.colorCount, 256);
  }
}

TEST_F(PaletteTest, IsBuiltFromTheColourTableOfAnIndexedPicture) {
  EXPECT_EQ(g_palette, nullptr);
  CreatePaletteFromPicture(IndexedPicture(8, 8));
  ASSERT_NE(g_palette, nullptr);
  EXPECT_EQ(g_palette->Version(), 0x300);
  ASSERT_EQ(g_palette->Entries().size(), 256u);
  for (int k : {0, 1, 9, 128, 246, 255}) {
    const PALETTEENTRY& e = g_palette->Entries()[k];
    EXPECT_EQ(e.peRed, k);
    EXPECT_EQ(e.peGreen, 255 - k);
    EXPECT_EQ(e.peBlue, (3 * k) & 255);
    EXPECT_EQ(e.peFlags, 0);
  }
}

TEST_F(PaletteTest, APictureWithoutColourTableOrAMissingResourceLeavesNoPalette) {
  CreatePaletteFromPicture(IndexedPicture(8, 8));
  CreatePaletteFromPicture(QImage(8, 8, QImage::Format_RGB32));
  EXPECT_EQ(g_palette, nullptr);
  CreatePaletteFromPicture(IndexedPicture(8, 8));
  CreatePaletteFromResource(4242);
  EXPECT_EQ(g_palette, nullptr);
}

TEST_F(PaletteTest, RealizingSelectsThePaletteAndRemapsNothing) {
  CDrawContext dc;
  EXPECT_EQ(RealizeAppPalette(dc, false), 0);
  EXPECT_EQ(dc.SelectedPalette(), nullptr);
  CreatePaletteFromPicture(IndexedPicture(8, 8));
  EXPECT_EQ(RealizeAppPalette(dc, false), 0);
  EXPECT_EQ(dc.SelectedPalette(), g_palette);
}

TEST_F(PaletteTest, OnlyAChangeByAnotherWindowRebuildsThePalette) {
  CDrawContext frameDC;
  CreatePaletteFromPicture(IndexedPicture(8, 8));
  const CPalette* before = g_palette;
  EXPECT_FALSE(PaletteChanged(true, frameDC));
  EXPECT_EQ(g_palette, before);
  EXPECT_EQ(g_palette->Entries()[7].peRed, 7);

  // Rebuilt from bitmap 131: its table when the pictures are compiled in, else none.
  EXPECT_TRUE(PaletteChanged(false, frameDC));
  const QImage source = LoadBitmapResource(131);
  if (source.isNull()) {
    EXPECT_EQ(g_palette, nullptr);
  } else {
    ASSERT_NE(g_palette, nullptr);
    ASSERT_EQ(g_palette->Entries().size(), 256u);
    EXPECT_EQ(g_palette->Entries()[255].peRed, qRed(source.color(255)));
    EXPECT_EQ(frameDC.SelectedPalette(), g_palette);
  }
}

}  // namespace
