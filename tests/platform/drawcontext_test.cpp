// SPDX-License-Identifier: MIT
#include "platform/windows/drawcontext.h"

#include <gtest/gtest.h>

#include <climits>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr COLORREF kBlack = RGBRef(0, 0, 0);
constexpr COLORREF kWhite = RGBRef(255, 255, 255);
constexpr COLORREF kRed = RGBRef(255, 0, 0);
constexpr COLORREF kBlue = RGBRef(0, 0, 255);
constexpr COLORREF kGround = RGBRef(0, 128, 0);

// A bitmap of the ground colour, selected into a context.
struct Canvas {
  Canvas(int width, int height) {
    EXPECT_TRUE(bitmap.CreateCompatibleBitmap(width, height));
    dc.SelectBitmap(&bitmap);
    dc.FillRect(0, 0, width, height, CBrush(kGround));
  }
  // The pixels as text: '.' ground, '#' black, 'w' white, 'r' red, 'b' blue, '?' other.
  std::vector<std::string> Picture() const {
    static const std::map<COLORREF, char> kChars = {
        {kGround, '.'}, {kBlack, '#'}, {kWhite, 'w'}, {kRed, 'r'}, {kBlue, 'b'}};
    std::vector<std::string> rows;
    for (int y = 0; y < bitmap.Height(); ++y) {
      std::string row;
      for (int x = 0; x < bitmap.Width(); ++x) {
        auto found = kChars.find(dc.GetPixel(x, y));
        row += found == kChars.end() ? '?' : found->second;
      }
      rows.push_back(row);
    }
    return rows;
  }
  CBitmap bitmap;
  CDrawContext dc;
};

TEST(DrawContext, ColourReferencesAreRedInTheLowestByte) {
  EXPECT_EQ(RGBRef(200, 100, 51), 0x003364C8u);
  EXPECT_EQ(PixelOf(RGBRef(200, 100, 51)), 0xFFC86433u);
  EXPECT_EQ(ColorOfPixel(0xFFC86433u), RGBRef(200, 100, 51));
  // The top byte of a reference does not reach the pixel.
  EXPECT_EQ(PixelOf(0x01FFFFFF), 0xFFFFFFFFu);
}

TEST(DrawContext, QtColoursOfReferencesAndBack) {
  EXPECT_EQ(QColorOf(0x003364C8u), QColor(200, 100, 51));
  EXPECT_EQ(QColorOf(0xFF0000FFu), QColor(255, 0, 0)) << "the top byte is not alpha";
  EXPECT_EQ(QColorOf(0x00FF0000u).alpha(), 255);
  EXPECT_EQ(ColorRefOf(QColor(200, 100, 51)), 0x003364C8u);
  EXPECT_EQ(ColorRefOf(QColor(1, 2, 3, 0)), 0x00030201u) << "alpha is dropped";
  for (const COLORREF c : {0x00000000u, 0x00FFFFFFu, 0x00C0C0C0u, 0x00123456u, 0x00ABCDEFu}) {
    EXPECT_EQ(ColorRefOf(QColorOf(c)), c) << std::hex << c;
  }
}

TEST(DrawContext, FillRectExcludesRightAndBottom) {
  Canvas c(8, 6);
  c.dc.FillRect(2, 1, 6, 4, CBrush(kRed));
  EXPECT_EQ(c.Picture(), (std::vector<std::string>{
                             "........",
                             "..rrrr..",
                             "..rrrr..",
                             "..rrrr..",
                             "........",
                             "........",
                         }));
}

TEST(DrawContext, FillRectIsClippedToTheBitmapAndIgnoresEmptyRectangles) {
  Canvas c(5, 4);
  c.dc.FillRect(-3, -2, 2, 2, CBrush(kRed));
  c.dc.FillRect(3, 1, 3, 4, CBrush(kBlue));  // zero width
  c.dc.FillRect(4, 3, 2, 1, CBrush(kBlue));  // inverted
  c.dc.FillRect(4, 2, 99, 99, CBrush(kBlue));
  EXPECT_EQ(c.Picture(), (std::vector<std::string>{
                             "rr...",
                             "rr...",
                             "....b",
                             "....b",
                         }));
}

TEST(DrawContext, RectangleOutlinesWithTheDefaultBlackPenAndFillsWithTheBrush) {
  Canvas c(8, 6);
  const CBrush red(kRed);
  c.dc.SelectBrush(&red);
  c.dc.Rectangle(1, 1, 6, 5);
  EXPECT_EQ(c.Picture(), (std::vector<std::string>{
                             "........",
                             ".#####..",
                             ".#rrr#..",
                             ".#rrr#..",
                             ".#####..",
                             "........",
                         }));
}

TEST(DrawContext, StockBrushIsWhiteAndSelectionsReturnThePreviousObject) {
  Canvas c(4, 4);
  const CBrush red(kRed);
  const CBrush* stock = c.dc.SelectBrush(&red);
  EXPECT_EQ(c.dc.SelectBrush(stock), &red);
  c.dc.Rectangle(0, 0, 4, 4);
  EXPECT_EQ(c.Picture(), (std::vector<std::string>{"####", "#ww#", "#ww#", "####"}));

  const CPen blue(kBlue);
  const CPen* stockPen = c.dc.SelectPen(&blue);
  c.dc.SelectBrush(&red);
  c.dc.Rectangle(0, 0, 3, 3);
  EXPECT_EQ(c.dc.SelectPen(stockPen), &blue);
  EXPECT_EQ(c.Picture(), (std::vector<std::string>{"bbb#", "brb#", "bbb#", "####"}));

  CBitmap other;
  EXPECT_TRUE(other.CreateCompatibleBitmap(1, 1));
  EXPECT_EQ(c.dc.SelectBitmap(&other), &c.bitmap);
  EXPECT_EQ(c.dc.SelectBitmap(nullptr), &other);
  // Without a bitmap nothing is drawn and nothing can be read.
  c.dc.FillRect(0, 0, 4, 4, red);
  EXPECT_EQ(c.dc.GetPixel(0, 0), CLR_INVALID);
  c.dc.SelectBitmap(&c.bitmap);
  EXPECT_EQ(c.dc.GetPixel(1, 1), kRed);
  EXPECT_EQ(c.dc.GetPixel(4, 0), CLR_INVALID);
}

TEST(DrawContext, ThinRectanglesAreAllOutline) {
  Canvas c(5, 4);
  c.dc.Rectangle(0, 0, 5, 1);
  c.dc.Rectangle(1, 1, 2, 4);
  c.dc.Rectangle(3, 2, 5, 4);
  c.dc.Rectangle(4, 1, 4, 2);  // empty
  EXPECT_EQ(c.Picture(), (std::vector<std::string>{
                             "#####",
                             ".#...",
                             ".#.##",
                             ".#.##",
                         }));
}

TEST(DrawContext, LinesLeaveOutTheirEndPoint) {
  Canvas c(7, 6);
  c.dc.MoveTo(1, 1);
  c.dc.LineTo(5, 1);  // x 1 to 4
  c.dc.LineTo(5, 4);  // y 1 to 3 at x 5
  const CPen red(kRed);
  c.dc.SelectPen(&red);
  c.dc.LineTo(2, 4);  // x 5 down to 3
  c.dc.LineTo(2, 2);  // y 4 down to 3
  c.dc.MoveTo(0, 5);
  c.dc.LineTo(3, 2);  // (0,5) (1,4) (2,3)
  EXPECT_EQ(c.Picture(), (std::vector<std::string>{
                             ".......",
                             ".#####.",
                             ".....#.",
                             "..r..#.",
                             ".rrrrr.",
                             "r......",
                         }));
}

TEST(DrawContext, BitBltCopiesOnlyWhereBothBitmapsHavePixels) {
  Canvas source(4, 3);
  source.dc.FillRect(0, 0, 2, 3, CBrush(kRed));
  source.dc.FillRect(2, 0, 4, 3, CBrush(kBlue));
  source.dc.SetPixel(0, 0, kWhite);
  Canvas c(6, 5);
  // From (-1, -1): the row and column before the source do not exist and are left alone.
  EXPECT_TRUE(c.dc.BitBlt(1, 1, 6, 3, source.dc, -1, -1));
  // Partly off the destination.
  EXPECT_TRUE(c.dc.BitBlt(4, 4, 3, 3, source.dc, 2, 0));
  const std::vector<std::string> expected = {
      "......", "......", "..wrbb", "..rrbb", "....bb",
  };
  EXPECT_EQ(c.Picture(), expected);
  // Coordinates at the ends of the integers change nothing and do not overflow.
  EXPECT_TRUE(c.dc.BitBlt(INT_MIN, INT_MIN, INT_MAX, INT_MAX, source.dc, INT_MAX, 0));
  EXPECT_TRUE(c.dc.BitBlt(INT_MAX, 0, INT_MAX, 2, source.dc, INT_MIN, 0));
  c.dc.BitBltStrip(INT_MIN, 3, {{INT_MAX, &source.bitmap}});
  c.dc.Ellipse(INT_MIN, 0, INT_MAX, 5);
  c.dc.Rectangle(INT_MIN, INT_MIN, INT_MIN + 1, INT_MAX);
  EXPECT_EQ(c.Picture(), expected);
  CDrawContext empty;
  EXPECT_FALSE(c.dc.BitBlt(0, 0, 2, 2, empty, 0, 0));
  EXPECT_FALSE(empty.BitBlt(0, 0, 2, 2, c.dc, 0, 0));
}

TEST(DrawContext, BitBltWithinOneBitmapHandlesOverlap) {
  // Rows b r b r b r; four of them shifted by one row down (from row 0) or up (from row 2).
  // Either way rows 1 to 4 become b r b r; a copy in the wrong order would smear one colour.
  for (int from : {0, 2}) {
    Canvas c(1, 6);
    for (int y = 0; y < 6; ++y) {
      c.dc.SetPixel(0, y, y % 2 ? kRed : kBlue);
    }
    // The picture after the copy is what is checked.
    static_cast<void>(c.dc.BitBlt(0, 1, 1, 4, c.dc, 0, from));
    EXPECT_EQ(c.Picture(), (std::vector<std::string>{"b", "b", "r", "b", "r", "r"}))
        << "from row " << from;
  }
}

TEST(DrawContext, BitBltCopiesSpansOfEveryLengthAndAlignment) {
  // Spans of every length and alignment around 16-byte steps: each pixel lands where it should.
  auto colour = [](int x) { return RGBRef(x, 255 - x, x * 3); };
  Canvas source(40, 3);
  for (int x = 0; x < 40; ++x) {
    source.dc.SetPixel(x, 1, colour(x));
  }
  for (int x = 0; x < 8; ++x) {
    for (int width = 0; width < 24; ++width) {
      Canvas copy(40, 3);
      // The picture after the copy is what is checked (a zero width copies nothing).
      static_cast<void>(copy.dc.BitBlt(x, 0, width, 3, source.dc, 7, 0));
      for (int c = 0; c < 40; ++c) {
        const bool inside = c >= x && c < x + width;
        ASSERT_EQ(copy.dc.GetPixel(c, 1), inside ? colour(7 + c - x) : kGround)
            << x << " " << width << " " << c;
        ASSERT_EQ(copy.dc.GetPixel(c, 0), kGround) << x << " " << width << " " << c;
      }
    }
  }
}

TEST(DrawContext, BitBltStripCopiesEachPartWholeAndClipped) {
  auto part = [](int width, COLORREF colour) {
    CBitmap bitmap;
    EXPECT_TRUE(bitmap.CreateCompatibleBitmap(width, 2));
    CDrawContext dc;
    dc.SelectBitmap(&bitmap);
    dc.FillRect(0, 0, width, 2, CBrush(colour));
    dc.SetPixel(0, 1, kWhite);
    return bitmap;
  };
  const CBitmap red = part(3, kRed);
  const CBitmap blue = part(2, kBlue);
  Canvas c(8, 3);
  c.dc.BitBltStrip(-1, 2, {{-1, &red}, {2, &blue}, {4, &red}, {7, &blue}});
  EXPECT_EQ(c.Picture(), (std::vector<std::string>{
                             "rrwbwrrw",
                             "........",
                             "........",
                         }));
  Canvas d(8, 3);
  d.dc.BitBltStrip(1, 2, {{0, &red}, {3, &blue}});
  EXPECT_EQ(d.Picture(), (std::vector<std::string>{
                             "........",
                             "rrrbb...",
                             "wrrwb...",
                         }));
}

TEST(DrawContext, DrawingDoesNotChangeACopyOfTheImage) {
  Canvas c(3, 3);
  const QImage before = c.bitmap.Image();
  c.dc.FillRect(0, 0, 3, 3, CBrush(kRed));
  c.dc.SetPixel(1, 1, kBlue);
  EXPECT_EQ(ColorOfPixel(before.pixel(1, 1)), kGround);
  EXPECT_EQ(c.dc.GetPixel(1, 1), kBlue);
  EXPECT_EQ(c.dc.GetPixel(0, 0), kRed);
}

// An 8-bit picture given where its bytes lie, rows bottom-up as a BMP stores them, is read
// block by block as its pixels are first asked for, and each block once: bytes changed before
// a block is read show, bytes changed after it do not. A copy from it converts what it copies
// and keeps nothing.
TEST(DrawContext, AnIndexedPictureIsReadInPlaceBlockByBlockAsItIsAskedFor) {
  constexpr int kWidth = 10;
  constexpr int kHeight = 7;
  constexpr int kStride = 12;  // rows padded to 4 bytes
  std::vector<uchar> bytes(kStride * kHeight, 0);
  // Stored bottom-up: picture row y is stored row kHeight - 1 - y; index y * 10 + x.
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      bytes[(kHeight - 1 - y) * kStride + x] = static_cast<uchar>(y * 10 + x);
    }
  }
  CIndexedPicture picture;
  picture.top = bytes.data() + (kHeight - 1) * kStride;
  picture.stride = -kStride;
  picture.width = kWidth;
  picture.height = kHeight;
  for (int k = 0; k < 100; ++k) {  // entries 100 and up are missing: black
    picture.colours.append(qRgb(k, 2 * k, 255 - k));
  }
  auto colourOf = [](int k) { return k < 100 ? RGBRef(k, 2 * k, 255 - k) : kBlack; };
  CBitmap bitmap;
  ASSERT_TRUE(bitmap.CreateFromIndexed(picture, 4));
  ASSERT_EQ(bitmap.Width(), kWidth);
  ASSERT_EQ(bitmap.Height(), kHeight);
  CDrawContext dc;
  dc.SelectBitmap(&bitmap);
  Canvas copy(6, 4);
  ASSERT_TRUE(copy.dc.BitBlt(1, 1, 6, 4, dc, 7, 4));  // (7..9, 4..6) to (1..3, 1..3)
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 6; ++x) {
      const bool copied = x >= 1 && x <= 3 && y >= 1;
      ASSERT_EQ(copy.dc.GetPixel(x, y), copied ? colourOf((y + 3) * 10 + x + 6) : kGround)
          << x << "," << y;
    }
  }
  EXPECT_EQ(dc.GetPixel(5, 2), colourOf(25));    // reads the block of (4..7, 0..3)
  bytes[(kHeight - 1 - 1) * kStride + 6] = 120;  // (6, 1): in the block already read
  bytes[(kHeight - 1 - 5) * kStride + 9] = 99;   // (9, 5): in a block not yet read
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const int k = x == 9 && y == 5 ? 99 : y * 10 + x;
      ASSERT_EQ(dc.GetPixel(x, y), colourOf(k)) << x << "," << y;
    }
  }
  // Wholly read, the picture's bytes are no longer looked at.
  bytes.assign(bytes.size(), 1);
  EXPECT_EQ(ColorOfPixel(bitmap.Image().pixel(3, 3)), colourOf(33));
  CBitmap none;
  EXPECT_FALSE(none.CreateFromIndexed(CIndexedPicture{}, 4));
  EXPECT_TRUE(none.IsNull());
}

TEST(DrawContext, SmallEllipseLooksRound) {
  Canvas c(9, 9);
  const CBrush red(kRed);
  c.dc.SelectBrush(&red);
  c.dc.Ellipse(1, 1, 8, 8);
  EXPECT_EQ(c.Picture(), (std::vector<std::string>{
                             ".........",
                             "...###...",
                             "..#rrr#..",
                             ".#rrrrr#.",
                             ".#rrrrr#.",
                             ".#rrrrr#.",
                             "..#rrr#..",
                             "...###...",
                             ".........",
                         }));
}

struct EllipseCase {
  int width;
  int height;
};

class EllipseShape : public ::testing::TestWithParam<EllipseCase> {};

// For every box: inside the box, symmetric about both centre lines (and the diagonal for a
// square box), one run per row, a black outline one pixel thick around the brush, touching all
// four sides of the box.
TEST_P(EllipseShape, IsSymmetricOutlinedAndInsideItsBox) {
  // Plain names rather than structured bindings: the lambdas below capture them.
  const int w = GetParam().width;
  const int h = GetParam().height;
  const int left = 3;
  const int top = 2;
  Canvas c(w + 6, h + 5);
  const CBrush red(kRed);
  c.dc.SelectBrush(&red);
  c.dc.Ellipse(left, top, left + w, top + h);
  auto at = [&](int x, int y) { return c.dc.GetPixel(left + x, top + y); };
  auto painted = [&](int x, int y) {
    return x >= 0 && x < w && y >= 0 && y < h && at(x, y) != kGround;
  };
  for (int y = -top; y < h + 3; ++y) {
    for (int x = -left; x < w + 3; ++x) {
      if (x < 0 || x >= w || y < 0 || y >= h) {
        ASSERT_EQ(at(x, y), kGround) << "outside the box at " << x << "," << y;
      }
    }
  }
  bool top_row = false, bottom_row = false, left_column = false, right_column = false;
  for (int y = 0; y < h; ++y) {
    int runs = 0;
    for (int x = 0; x < w; ++x) {
      const COLORREF p = at(x, y);
      ASSERT_EQ(p, at(w - 1 - x, y)) << x << "," << y;
      ASSERT_EQ(p, at(x, h - 1 - y)) << x << "," << y;
      if (w == h) {
        ASSERT_EQ(p, at(y, x)) << x << "," << y;
      }
      runs += painted(x, y) && !painted(x - 1, y);
      if (!painted(x, y)) {
        continue;
      }
      ASSERT_TRUE(p == kBlack || p == kRed) << x << "," << y;
      const bool edge =
          !painted(x - 1, y) || !painted(x + 1, y) || !painted(x, y - 1) || !painted(x, y + 1);
      ASSERT_EQ(p == kBlack, edge) << "outline at " << x << "," << y;
      top_row |= y == 0;
      bottom_row |= y == h - 1;
      left_column |= x == 0;
      right_column |= x == w - 1;
    }
    ASSERT_LE(runs, 1) << "row " << y;
  }
  EXPECT_TRUE(top_row && bottom_row && left_column && right_column);
}

INSTANTIATE_TEST_SUITE_P(Boxes, EllipseShape,
                         ::testing::Values(EllipseCase{1, 1}, EllipseCase{2, 2}, EllipseCase{3, 3},
                                           EllipseCase{4, 7}, EllipseCase{8, 5},
                                           EllipseCase{53, 53}, EllipseCase{54, 54},
                                           EllipseCase{53, 31}, EllipseCase{31, 72},
                                           EllipseCase{26, 26}, EllipseCase{240, 239}));

TEST(DrawContext, EllipseIsClippedToTheBitmap) {
  Canvas whole(20, 20);
  whole.dc.Ellipse(0, 0, 20, 20);
  Canvas part(12, 12);
  part.dc.Ellipse(-8, -8, 12, 12);
  for (int y = 0; y < 12; ++y) {
    for (int x = 0; x < 12; ++x) {
      ASSERT_EQ(part.dc.GetPixel(x, y), whole.dc.GetPixel(x + 8, y + 8)) << x << "," << y;
    }
  }
}

}  // namespace
