// SPDX-License-Identifier: MIT
#include "presentation/renderer.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "presentation/texture.h"
#include "records/boardstyle.h"
#include "support/core_fixture.h"

namespace {

constexpr COLORREF kGrey = 0x808080;
constexpr COLORREF kWhite = 0xFFFFFF;
constexpr COLORREF kDark = 0x404040;
constexpr COLORREF kBlack = 0x000000;
constexpr COLORREF kSilver = 0xC0C0C0;
constexpr COLORREF kMagenta = RGBRef(255, 0, 255);

// A distinct solid colour for every style entry.
constexpr COLORREF kEntryColour[STYLE_ENTRY_COUNT] = {
    RGBRef(200, 100, 51),   // player piece
    RGBRef(10, 20, 30),     // player square
    RGBRef(120, 0, 0),      // opponent piece
    RGBRef(40, 50, 60),     // opponent square
    RGBRef(70, 80, 90),     // empty square
    RGBRef(100, 110, 120),  // post square
    RGBRef(130, 140, 150),  // available move
    RGBRef(160, 170, 180),  // eventual move
};

// The atlas in its own format: 8 bits a pixel with a 256-colour table. Pixel (x, y) holds
// index (7x + 13y) mod 256, entry k is (k, 255 - k, 3k mod 256), so a shifted copy shows.
QImage SyntheticAtlas() {
  QImage atlas(1440, 720, QImage::Format_Indexed8);
  QList<QRgb> table;
  for (int k = 0; k < 256; ++k) {
    table.append(qRgb(k, 255 - k, (3 * k) & 255));
  }
  atlas.setColorTable(table);
  for (int y = 0; y < 720; ++y) {
    uchar* row = atlas.scanLine(y);
    for (int x = 0; x < 1440; ++x) {
      row[x] = static_cast<uchar>((x * 7 + y * 13) & 255);
    }
  }
  return atlas;
}

COLORREF AtlasColour(int x, int y) {
  const int k = (x * 7 + y * 13) & 255;
  return RGBRef(k, 255 - k, (3 * k) & 255);
}

COLORREF At(const QImage& image, int x, int y) {
  return ColorOfPixel(image.pixel(x, y));
}

const std::vector<std::string> kEmpty8 = {
    "........", "........", "........", "........", "........", "........", "........", "........",
};

class RendererTest : public CoreTest {
 protected:
  RendererTest() {
    for (int k = 0; k < STYLE_ENTRY_COUNT; ++k) {
      g_style->SetColor(k, kEntryColour[k]);
    }
    g_style->playerShape = SHAPE_ROUND;
    g_style->opponentShape = SHAPE_ROUND;
  }
  ~RendererTest() override {
    g_renderer = nullptr;
    g_texture = nullptr;
  }

  // The board of this picture laid out in a cx by cy client area, with a fresh renderer.
  CBoard& Show(const std::vector<std::string>& rows, int cx, int cy, qreal ratio = 1) {
    CBoard& board = Live(BoardFromPicture(rows));
    g_clientSize = SIZE{cx, cy};
    board.LayoutCells(cx, cy);
    renderer = std::make_unique<CBoardRenderer>(ratio);
    g_renderer = renderer.get();
    return board;
  }

  void UseSyntheticAtlas() {
    texture = std::make_unique<CTextureBitmap>(-1);
    ASSERT_TRUE(texture->LoadPicture(SyntheticAtlas()));
    g_texture = texture.get();
  }

  // Draws g_dirtyRect into a magenta target the size of the client area, as the view does.
  QImage DrawInto(const RECT& dirty) {
    QImage target(g_clientSize.cx, g_clientSize.cy, QImage::Format_RGB32);
    target.fill(QColor(255, 0, 255));
    g_dirtyRect = dirty;
    {
      QPainter painter(&target);
      renderer->Draw(painter);
    }
    g_dirtyRect = RECT{};
    return target;
  }
  QImage DrawAll() { return DrawInto(RECT{0, 0, g_clientSize.cx, g_clientSize.cy}); }

  const QImage& Work() const { return renderer->WorkImage(); }
  const RECT& Cell(int i) const { return g_board->cellRects[i]; }

  std::unique_ptr<CBoardRenderer> renderer;
  std::unique_ptr<CTextureBitmap> texture;
};

// The worked examples: the shadow box, the piece box and the shape, checked pixel for pixel
// against the same calls made directly on a context, over the inside of the cell (its border
// is the bevel).
struct PieceCase {
  int cx, cy;  // client area of an 8 x 8 board
  int shape;
  RECT shadow;  // relative to the cell
  RECT piece;
};

class PieceBoxes : public RendererTest, public ::testing::WithParamInterface<PieceCase> {};

TEST_P(PieceBoxes, MatchTheWorkedExamples) {
  const PieceCase& c = GetParam();
  g_style->playerShape = c.shape;
  std::vector<std::string> rows = kEmpty8;
  rows[0][0] = 'P';
  Show(rows, c.cx, c.cy);
  DrawAll();
  const RECT cell = Cell(0);
  ASSERT_EQ(cell.left, 0);
  ASSERT_EQ(cell.top, 0);

  const int w = cell.right - cell.left;
  const int h = cell.bottom - cell.top;
  CBitmap expected;
  EXPECT_TRUE(expected.CreateCompatibleBitmap(w, h));
  CDrawContext dc;
  dc.SelectBitmap(&expected);
  dc.FillRect(0, 0, w, h, CBrush(kEntryColour[STYLE_PLAYER_SQUARE]));
  const CBrush shadow(RGBRef(100, 50, 25));
  const CBrush piece(kEntryColour[STYLE_PLAYER_PIECE]);
  for (auto [box, brush] : {std::pair{c.shadow, &shadow}, {c.piece, &piece}}) {
    dc.SelectBrush(brush);
    if (c.shape == SHAPE_ROUND) {
      dc.Ellipse(box.left, box.top, box.right, box.bottom);
    } else {
      dc.Rectangle(box.left, box.top, box.right, box.bottom);
    }
  }
  for (int y = 1; y < h - 1; ++y) {
    for (int x = 1; x < w - 1; ++x) {
      ASSERT_EQ(At(Work(), x, y), dc.GetPixel(x, y)) << x << "," << y;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cells, PieceBoxes,
    ::testing::Values(PieceCase{480, 480, SHAPE_ROUND, {5, 5, 58, 58}, {2, 2, 55, 55}},
                      PieceCase{640, 480, SHAPE_ROUND, {16, 5, 69, 58}, {12, 2, 65, 55}},
                      PieceCase{480, 480, SHAPE_CUBE, {5, 5, 58, 58}, {2, 2, 55, 55}},
                      PieceCase{640, 480, SHAPE_CUBE, {16, 5, 69, 58}, {12, 2, 65, 55}}));

TEST_F(RendererTest, ShadowIsThePieceColourAtHalfIntensity) {
  std::vector<std::string> rows = kEmpty8;
  rows[0][0] = 'P';
  Show(rows, 480, 480);
  DrawAll();
  // (56, 31) lies right of the disc, inside its shadow; (28, 28) is the disc's centre.
  EXPECT_EQ(At(Work(), 56, 31), RGBRef(100, 50, 25));
  EXPECT_EQ(At(Work(), 28, 28), RGBRef(200, 100, 51));
}

// Each state's square entry, its bevel and its piece, in one 8 x 8 board of 60-pixel cells.
struct StateCase {
  int32_t state;
  int entry;  // -1: not drawn
  bool raised;
  COLORREF piece;  // colour at the disc's centre; the square colour when there is no piece
};

TEST_F(RendererTest, EachStateShowsItsSquareBevelAndPiece) {
  const StateCase cases[] = {
      {CELL_EMPTY, STYLE_EMPTY_SQUARE, true, 0},
      {CELL_PLAYER, STYLE_PLAYER_SQUARE, true, kEntryColour[STYLE_PLAYER_PIECE]},
      {CELL_PLAYER_SELECTED, STYLE_AVAILABLE_MOVE, false, kEntryColour[STYLE_PLAYER_PIECE]},
      {CELL_OPPONENT, STYLE_OPPONENT_SQUARE, true, kEntryColour[STYLE_OPPONENT_PIECE]},
      {CELL_OPPONENT_SELECTED, STYLE_AVAILABLE_MOVE, false, kEntryColour[STYLE_OPPONENT_PIECE]},
      {CELL_POST, STYLE_POST_SQUARE, true, 0},
      {CELL_AVAILABLE, STYLE_AVAILABLE_MOVE, false, 0},
      {CELL_EVENTUAL, STYLE_EVENTUAL_MOVE, true, 0},
      {8, -1, false, 0},
      {-1, -1, false, 0},
  };
  CBoard& board = Show(kEmpty8, 480, 480);
  int i = 0;
  for (const StateCase& c : cases) {
    board.cells[i++] = c.state;
  }
  DrawAll();
  i = 0;
  for (const StateCase& c : cases) {
    SCOPED_TRACE("state " + std::to_string(c.state));
    const RECT r = Cell(i++);
    if (c.entry < 0) {
      for (int y = r.top; y < r.bottom; ++y) {
        for (int x = r.left; x < r.right; ++x) {
          ASSERT_EQ(At(Work(), x, y), kGrey) << x << "," << y;
        }
      }
      continue;
    }
    const COLORREF first = c.raised ? kWhite : kDark;
    const COLORREF second = c.raised ? kDark : kWhite;
    const COLORREF square = kEntryColour[c.entry];
    EXPECT_EQ(At(Work(), r.left + 1, r.top + 1), square);
    EXPECT_EQ(At(Work(), r.right - 2, r.bottom - 2), square);
    EXPECT_EQ(At(Work(), r.left + 28, r.top + 28), c.piece ? c.piece : square);
    // The frame: top and left in the first colour, right and bottom in the second, which owns
    // the top-right and bottom-left corners.
    for (int x = r.left; x < r.right; ++x) {
      ASSERT_EQ(At(Work(), x, r.top), x == r.right - 1 ? second : first) << x;
      ASSERT_EQ(At(Work(), x, r.bottom - 1), second) << x;
    }
    for (int y = r.top; y < r.bottom; ++y) {
      ASSERT_EQ(At(Work(), r.left, y), y == r.bottom - 1 ? second : first) << y;
      ASSERT_EQ(At(Work(), r.right - 1, y), second) << y;
    }
  }
}

TEST_F(RendererTest, ShapesChooseThePieceAndHideOrUnknownDrawNone) {
  struct {
    int shape;
    COLORREF atBoxCorner;  // (2, 2): the cube's outline, outside the disc
    COLORREF atCentre;
  } const cases[] = {
      {SHAPE_ROUND, kEntryColour[STYLE_OPPONENT_SQUARE], kEntryColour[STYLE_OPPONENT_PIECE]},
      {SHAPE_CUBE, kBlack, kEntryColour[STYLE_OPPONENT_PIECE]},
      {SHAPE_HIDE, kEntryColour[STYLE_OPPONENT_SQUARE], kEntryColour[STYLE_OPPONENT_SQUARE]},
      {7, kEntryColour[STYLE_OPPONENT_SQUARE], kEntryColour[STYLE_OPPONENT_SQUARE]},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("shape " + std::to_string(c.shape));
    g_style->opponentShape = c.shape;
    g_style->playerShape = SHAPE_CUBE;  // the other side's shape does not matter
    std::vector<std::string> rows = kEmpty8;
    rows[0][0] = 'O';
    Show(rows, 480, 480);
    DrawAll();
    EXPECT_EQ(At(Work(), 2, 2), c.atBoxCorner);
    EXPECT_EQ(At(Work(), 28, 28), c.atCentre);
    if (c.shape == SHAPE_HIDE || c.shape == 7) {
      // The square alone: no disc, no shadow.
      for (int y = 1; y < 59; ++y) {
        for (int x = 1; x < 59; ++x) {
          ASSERT_EQ(At(Work(), x, y), kEntryColour[STYLE_OPPONENT_SQUARE]) << x << "," << y;
        }
      }
    }
  }
}

// In a cell taller than wide the piece is as wide as the shrunk box is high and reaches into
// the neighbours. An unselected piece covers its raised bevel; a selected one is framed after.
TEST_F(RendererTest, BevelIsDrawnBeforeAnUnselectedPieceAndAfterASelectedOne) {
  std::vector<std::string> rows = kEmpty8;
  rows[0][3] = 'P';
  rows[1][3] = 'p';
  Show(rows, 320, 640);  // 40 x 80 cells
  DrawAll();
  for (int index : {3, 11}) {
    SCOPED_TRACE("cell " + std::to_string(index));
    const RECT r = Cell(index);
    const int mid = r.top + 38;
    // The piece's box is (L - 17, T + 2, L + 55, T + 74): it covers the left neighbour's right
    // part; the right neighbour is drawn later and covers the rest.
    EXPECT_EQ(At(Work(), r.left - 10, mid), kEntryColour[STYLE_PLAYER_PIECE]);
    EXPECT_EQ(At(Work(), r.right + 5, mid), kEntryColour[STYLE_EMPTY_SQUARE]);
    if (index == 3) {
      EXPECT_EQ(At(Work(), r.left, mid), kEntryColour[STYLE_PLAYER_PIECE]);
      EXPECT_EQ(At(Work(), r.right - 1, mid), kEntryColour[STYLE_PLAYER_PIECE]);
    } else {
      EXPECT_EQ(At(Work(), r.left, mid), kDark);
      EXPECT_EQ(At(Work(), r.right - 1, mid), kWhite);
    }
  }
}

// The renderer keeps no look of its own between passes: every change of g_style or of the atlas
// shows at the next drawing of the cells.
TEST_F(RendererTest, ChangesOfTheLookShowAtTheNextPass) {
  UseSyntheticAtlas();
  std::vector<std::string> rows = kEmpty8;
  rows[0][0] = 'P';
  rows[0][1] = 'O';
  Show(rows, 480, 480);
  DrawAll();
  ASSERT_EQ(At(Work(), 28, 28), kEntryColour[STYLE_PLAYER_PIECE]);
  ASSERT_EQ(At(Work(), 62, 2), kEntryColour[STYLE_OPPONENT_SQUARE]);
  ASSERT_EQ(At(Work(), 122, 2), kEntryColour[STYLE_EMPTY_SQUARE]);

  g_style->SetColor(STYLE_PLAYER_PIECE, RGBRef(1, 2, 250));
  g_style->opponentShape = SHAPE_CUBE;
  g_style->SetMaterial(STYLE_EMPTY_SQUARE, 7);
  DrawAll();
  EXPECT_EQ(At(Work(), 28, 28), RGBRef(1, 2, 250));
  EXPECT_EQ(At(Work(), 56, 31), RGBRef(0, 1, 125));
  EXPECT_EQ(At(Work(), 62, 2), kBlack);  // the cube's corner
  // Tile 7 at (240, 240), centred on a 60-pixel cell: from (330, 330).
  EXPECT_EQ(At(Work(), 122, 2), AtlasColour(332, 332));

  // Another atlas: the squares show its pixels.
  QImage other = SyntheticAtlas();
  other.fill(5);
  ASSERT_TRUE(texture->LoadPicture(other));
  DrawAll();
  EXPECT_EQ(At(Work(), 122, 2), RGBRef(5, 250, 15));
}

// Cells of different sizes side by side and pieces that reach beyond their cell: one pass over
// all of them gives what drawing them one at a time, in index order, gives.
TEST_F(RendererTest, IrregularCellsMatchDrawingThemOneAtATime) {
  UseSyntheticAtlas();
  g_style->SetMaterial(STYLE_OPPONENT_SQUARE, 9);
  g_style->opponentShape = SHAPE_CUBE;
  std::vector<std::string> rows = kEmpty8;
  rows[0] = "PPPPOOPP";
  rows[1] = "pO*#PPoP";
  const RECT custom[16] = {
      {0, 0, 40, 60},      {40, 0, 120, 60},    {120, 0, 180, 60},   {180, 0, 280, 60},
      {280, 0, 330, 60},   {330, 0, 410, 60},   {410, 0, 430, 60},   {430, 0, 640, 60},
      {0, 60, 80, 120},    {80, 60, 160, 120},  {160, 70, 240, 110}, {240, 60, 320, 120},
      {320, 60, 380, 120}, {380, 60, 400, 120}, {400, 60, 480, 120}, {480, 60, 640, 120},
  };
  auto layOut = [&](CBoard& board) {
    for (int i = 0; i < 16; ++i) {
      board.cellRects[i] = custom[i];
    }
  };
  layOut(Show(rows, 640, 480));
  DrawAll();
  const QImage onePass = Work().copy();

  layOut(Show(rows, 640, 480));
  for (int i = 0; i < 64; ++i) {
    DrawInto(Cell(i));
  }
  for (int y = 0; y < 480; ++y) {
    for (int x = 0; x < 640; ++x) {
      ASSERT_EQ(Work().pixel(x, y), onePass.pixel(x, y)) << x << "," << y;
    }
  }
}

TEST_F(RendererTest, ALaterCellCoversAnEarlierOneWhereTheyOverlap) {
  std::vector<std::string> rows = kEmpty8;
  rows[0] = "#*......";
  CBoard& board = Show(rows, 480, 480);
  board.cellRects[1] = RECT{30, 0, 90, 60};
  DrawAll();
  EXPECT_EQ(At(Work(), 20, 20), kEntryColour[STYLE_POST_SQUARE]);
  EXPECT_EQ(At(Work(), 30, 20), kDark);  // the sunken bevel of cell 1
  EXPECT_EQ(At(Work(), 45, 20), kEntryColour[STYLE_AVAILABLE_MOVE]);
}

TEST_F(RendererTest, MarginsKeepTheGreyBackground) {
  // 485 x 483 over 8 squares: 60-pixel cells, margins of 2 and 3 columns, 1 and 2 rows.
  Show(kEmpty8, 485, 483);
  EXPECT_EQ(At(Work(), 0, 0), kGrey);  // filled at creation
  const QImage target = DrawAll();
  ASSERT_EQ(Cell(0).left, 2);
  ASSERT_EQ(Cell(0).top, 1);
  ASSERT_EQ(Cell(63).right, 482);
  ASSERT_EQ(Cell(63).bottom, 481);
  for (const QImage* image : {&Work(), &target}) {
    for (int y = 0; y < 483; ++y) {
      for (int x = 0; x < 485; ++x) {
        if (x < 2 || x >= 482 || y < 1 || y >= 481) {
          ASSERT_EQ(At(*image, x, y), kGrey) << x << "," << y;
        }
      }
    }
    EXPECT_EQ(At(*image, 3, 2), kEntryColour[STYLE_EMPTY_SQUARE]);
  }
}

TEST_F(RendererTest, APartlyCoveredCellIsRedrawnWholeButOnlyTheDirtyAreaIsCopied) {
  CBoard& board = Show(kEmpty8, 480, 480);
  DrawAll();
  // Cell 9 is (60, 60, 120, 120); the dirty area meets it and cells 10, 17 and 18.
  board.cells[9] = CELL_POST;
  board.cells[0] = CELL_POST;  // far from the dirty area
  const RECT dirty{100, 100, 130, 130};
  const QImage target = DrawInto(dirty);
  const COLORREF empty = kEntryColour[STYLE_EMPTY_SQUARE];
  const COLORREF post = kEntryColour[STYLE_POST_SQUARE];
  EXPECT_EQ(At(Work(), 65, 65), post);   // redrawn outside the dirty area too
  EXPECT_EQ(At(Work(), 10, 10), empty);  // not redrawn
  for (int y = 0; y < 480; ++y) {
    for (int x = 0; x < 480; ++x) {
      const bool inside = dirty.Contains(x, y);
      ASSERT_EQ(At(target, x, y) == kMagenta, !inside) << x << "," << y;
      if (inside) {
        ASSERT_EQ(target.pixel(x, y), Work().pixel(x, y)) << x << "," << y;
      }
    }
  }
  EXPECT_EQ(At(target, 105, 105), post);
  EXPECT_EQ(At(target, 125, 125), empty);
}

TEST_F(RendererTest, AnEmptyDirtyAreaRedrawsAndCopiesNothing) {
  CBoard& board = Show(kEmpty8, 480, 480);
  DrawAll();
  const QImage work = Work().copy();
  board.cells[0] = CELL_POST;
  QImage magenta(480, 480, QImage::Format_RGB32);
  magenta.fill(QColor(255, 0, 255));
  for (const RECT& empty : {RECT{}, RECT{0, 0, 0, 480}, RECT{60, 60, 0, 0}}) {
    EXPECT_EQ(DrawInto(empty), magenta);
    EXPECT_EQ(Work(), work);
  }
}

TEST_F(RendererTest, DrawCopiesTheWholeClientAreaAndCopyPresentedOnlyItsRegion) {
  std::vector<std::string> rows = kEmpty8;
  rows[2] = "P#*oO.pP";
  Show(rows, 480, 480);
  EXPECT_EQ(DrawAll(), Work());

  QImage target(480, 480, QImage::Format_ARGB32_Premultiplied);
  target.fill(QColor(255, 0, 255));
  QRegion region(QRect(0, 0, 10, 10));
  region += QRect(470, 400, 50, 50);  // reaches beyond the image
  {
    QPainter painter(&target);
    renderer->CopyPresented(painter, region);
  }
  for (auto [x, y, inside] : {std::tuple{0, 0, true},
                              {9, 9, true},
                              {10, 9, false},
                              {479, 400, true},
                              {479, 399, false},
                              {300, 300, false}}) {
    EXPECT_EQ(target.pixel(x, y) == Work().pixel(x, y), inside) << x << "," << y;
  }
}

TEST_F(RendererTest, AnEmptyClientAreaDrawsNothing) {
  Show(kEmpty8, 0, 0);
  EXPECT_TRUE(Work().isNull());
  QImage target(4, 4, QImage::Format_RGB32);
  target.fill(QColor(255, 0, 255));
  g_dirtyRect = RECT{0, 0, 4, 4};
  QPainter painter(&target);
  renderer->Draw(painter);
  painter.end();
  EXPECT_EQ(At(target, 0, 0), kMagenta);
}

// A board of another size in the same client area: the margins of the new layout lose every
// pixel of the old board. 40 x 40 pixels hold 8 cells of 5 with no margin, or 32 cells of 1 with
// margins of 4.
TEST_F(RendererTest, ANewBoardSizeLeavesNoTraceOfTheOldBoardInTheMargins) {
  std::vector<std::string> full(8, std::string(8, 'P'));
  Show(full, 40, 40);
  DrawAll();
  ASSERT_NE(At(Work(), 1, 1), kGrey);
  CBoard& big = Live(BoardFromPicture(std::vector<std::string>(32, std::string(32, '.'))));
  big.LayoutCells(40, 40);
  ASSERT_EQ(Cell(0).left, 4);
  EXPECT_TRUE(renderer->LayoutChanged());
  // Even a pass asked for one cell redraws and copies the whole area.
  const QImage target = DrawInto(Cell(0));
  EXPECT_FALSE(renderer->LayoutChanged());
  for (const QImage* image : {&Work(), &target}) {
    for (int y = 0; y < 40; ++y) {
      for (int x = 0; x < 40; ++x) {
        if (x < 4 || x >= 36 || y < 4 || y >= 36) {
          ASSERT_EQ(At(*image, x, y), kGrey) << x << "," << y;
        } else {
          ASSERT_NE(At(*image, x, y), kMagenta) << x << "," << y;
        }
      }
    }
  }
  // The same layout again: a pass copies only its own area.
  const QImage again = DrawInto(Cell(0));
  EXPECT_EQ(At(again, 4, 4), At(Work(), 4, 4));
  EXPECT_EQ(At(again, 5, 4), kMagenta);
}

// The same board laid out anew in the same client area (smaller cells): the next pass draws
// the whole new layout, and a later pass of one cell draws it where it now lies, as a renderer
// made for the new layout draws it.
TEST_F(RendererTest, CellsLaidOutAnewAreDrawnWhereTheyNowLie) {
  std::vector<std::string> rows = kEmpty8;
  rows[1] = "..P..o..";
  CBoard& board = Show(rows, 480, 480);
  DrawAll();
  board.LayoutCells(400, 400);
  ASSERT_TRUE(renderer->LayoutChanged());
  DrawInto(Cell(0));
  board.cells[10] = CELL_POST;
  const QImage target = DrawInto(Cell(10));
  EXPECT_EQ(At(target, Cell(10).left + 5, Cell(10).top + 5), kEntryColour[STYLE_POST_SQUARE]);
  CBoardRenderer reference;
  QImage whole(480, 480, QImage::Format_RGB32);
  g_dirtyRect = RECT{0, 0, 480, 480};
  {
    QPainter painter(&whole);
    reference.Draw(painter);
  }
  g_dirtyRect = RECT{};
  EXPECT_EQ(Work(), reference.WorkImage());
}

// A full repaint into a window's plain 32-bit image writes the cells' drawings straight into it;
// into any other target, or where a clip cuts into the board, the cells go through the work
// image first. Both give the same pixels, in the window and in the work image, also where the
// painter is moved within a larger window, and nothing outside the clip changes.
TEST_F(RendererTest, AFullRepaintGivesTheSamePixelsWhicheverWayItGoes) {
  UseSyntheticAtlas();
  g_style->SetMaterial(STYLE_EMPTY_SQUARE, 7);
  g_style->opponentShape = SHAPE_CUBE;
  std::vector<std::string> rows = kEmpty8;
  rows[2] = "P#*oO.pP";
  rows[5] = "..o#..P.";
  Show(rows, 203, 171);  // margins on every side
  // The general way: a target that is not an opaque 32-bit image.
  QImage general(203, 171, QImage::Format_ARGB32);
  general.fill(QColor(255, 0, 255));
  g_dirtyRect = RECT{0, 0, 203, 171};
  {
    QPainter painter(&general);
    renderer->Draw(painter);
  }
  const QImage generalWork = Work().copy();
  for (const QRect& clip : {QRect(), QRect(0, 0, 203, 171), QRect(30, 20, 100, 90)}) {
    SCOPED_TRACE(clip.width());
    Show(rows, 203, 171);
    QImage window(260, 220, QImage::Format_RGB32);
    window.fill(QColor(255, 0, 255));
    g_dirtyRect = RECT{0, 0, 203, 171};
    {
      QPainter painter(&window);
      painter.translate(17, 9);
      if (!clip.isNull()) {
        painter.setClipRect(clip);
      }
      renderer->Draw(painter);
    }
    g_dirtyRect = RECT{};
    EXPECT_EQ(Work(), generalWork);
    for (int y = 0; y < window.height(); ++y) {
      for (int x = 0; x < window.width(); ++x) {
        const QPoint client(x - 17, y - 9);
        const QRect drawn = clip.isNull() ? QRect(0, 0, 203, 171) : clip;
        const COLORREF expected =
            drawn.contains(client) ? ColorOfPixel(general.pixel(client)) : kMagenta;
        ASSERT_EQ(At(window, x, y), expected) << x << "," << y;
      }
    }
  }
}

// A full repaint that goes straight into the window leaves the work image to be written where
// it is next used: what it then holds is what the window showed, however the look and the cells
// changed meanwhile. Two renderers go through the same passes, one into a window's plain image
// (its full repaints go straight), one into an image of another format (every pass through the
// work image); at every step their windows show the same pixels, and at the end so do their
// work images. At a fractional ratio the cells' columns and rows differ by a pixel.
class StraightRepaints : public RendererTest, public ::testing::WithParamInterface<qreal> {};

TEST_P(StraightRepaints, LeaveTheWorkImageAsTheWindowShowedIt) {
  const qreal ratio = GetParam();
  UseSyntheticAtlas();
  g_style->SetMaterial(STYLE_EMPTY_SQUARE, 7);
  std::vector<std::string> rows = kEmpty8;
  rows[2] = "P#*oO.pP";
  rows[5] = "..o#..P.";
  CBoard& board = Show(rows, 203, 171, ratio);  // margins on every side
  CBoardRenderer reference(ratio);
  const QSize device(static_cast<int>(std::ceil(203 * ratio)),
                     static_cast<int>(std::ceil(171 * ratio)));
  QImage window(device, QImage::Format_RGB32);
  QImage general(device, QImage::Format_ARGB32);
  for (QImage* image : {&window, &general}) {
    image->fill(QColor(255, 0, 255));
    image->setDevicePixelRatio(ratio);
  }
  auto pass = [&](const RECT& dirty) {
    for (auto [drawer, image] : {std::pair{renderer.get(), &window}, {&reference, &general}}) {
      g_dirtyRect = dirty;
      QPainter painter(image);
      drawer->Draw(painter);
    }
    g_dirtyRect = RECT{};
  };
  auto copy = [&](const QRegion& region) {
    for (auto [drawer, image] : {std::pair{renderer.get(), &window}, {&reference, &general}}) {
      QPainter painter(image);
      drawer->CopyPresented(painter, region);
    }
  };
  auto same = [&](const char* step) {
    SCOPED_TRACE(step);
    const QImage expected = general.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < device.height(); ++y) {
      for (int x = 0; x < device.width(); ++x) {
        ASSERT_EQ(window.pixel(x, y), expected.pixel(x, y)) << x << "," << y;
      }
    }
  };
  const COLORREF before = kEntryColour[STYLE_PLAYER_SQUARE];
  const COLORREF after = RGBRef(1, 222, 3);
  auto squareAt = [&](const QImage& image, int cell) {
    const RECT r = renderer->DeviceRect(Cell(cell));
    const int in = static_cast<int>(std::lround(2 * ratio));
    return At(image, r.left + in, r.top + in);  // inside the bevel, off the piece
  };

  pass(RECT{0, 0, 203, 171});
  same("full repaint");
  const COLORREF empty = squareAt(window, 0);  // a textured square
  ASSERT_NE(empty, before);
  // Cell 16 and the margin to its left are redrawn in the new look; cell 23, of the same
  // state, keeps the old one, and so does the changed cell 0, which is not redrawn.
  g_style->SetColor(STYLE_PLAYER_SQUARE, after);
  board.cells[0] = CELL_PLAYER;
  pass(RECT{0, Cell(16).top, Cell(16).right, Cell(16).bottom});
  same("one square and a margin");
  ASSERT_EQ(squareAt(window, 16), after);
  // Squares and margins not drawn since the full repaint come from the work image.
  copy(QRegion(Cell(22).left, Cell(22).top, 203 - Cell(22).left, 40) + QRegion(0, 0, 30, 30));
  same("a copy of squares and margins");
  EXPECT_EQ(squareAt(window, 23), before);
  copy(QRegion(0, 0, 203, 171));
  same("a copy of everything");
  EXPECT_EQ(squareAt(window, 0), empty);
  pass(Cell(0));
  same("the changed square");
  EXPECT_EQ(squareAt(window, 0), after);
  // Another full repaint replaces what the work image owed.
  g_style->SetColor(STYLE_PLAYER_SQUARE, before);
  pass(RECT{0, 0, 203, 171});
  same("second full repaint");
  pass(Cell(40));
  copy(QRegion(0, 0, 203, 171));
  same("after the second full repaint");
  EXPECT_EQ(renderer->WorkImage(), reference.WorkImage());
}

INSTANTIATE_TEST_SUITE_P(Ratios, StraightRepaints, ::testing::Values(1.0, 1.25, 1.5, 2.0));

// At a device pixel ratio of 2 the work image has twice the pixels each way and the disc is
// drawn at them: its edge steps at single device pixels, where a doubled picture of ratio 1
// would step only at even ones, and its outline is two device pixels thick.
TEST_F(RendererTest, AtRatioTwoTheDiscsEdgeLiesAtTheFinerPixels) {
  std::vector<std::string> rows = kEmpty8;
  rows[0][0] = 'P';
  Show(rows, 480, 480, 2);
  ASSERT_EQ(Work().size(), QSize(960, 960));
  DrawAll();
  const RECT cell = renderer->DeviceRect(Cell(0));
  ASSERT_EQ(cell, (RECT{0, 0, 120, 120}));
  // The piece box: the cell less a twentieth at the right and bottom, shrunk by 4 device
  // pixels (2 at ratio 1): (4, 4, 110, 110). Its first pixel in each row is black.
  int oddStarts = 0;
  for (int y = 4; y < 57; ++y) {
    int first = -1;
    for (int x = 4; x < 57 && first < 0; ++x) {
      if (At(Work(), x, y) == kBlack) {
        first = x;
      }
    }
    ASSERT_GE(first, 4) << y;
    oddStarts += first % 2;
    // Near the middle rows, where the edge runs upright: two pixels of outline, then the
    // piece's colour.
    if (y >= 50) {
      EXPECT_EQ(At(Work(), first + 1, y), kBlack) << y;
      EXPECT_EQ(At(Work(), first + 2, y), kEntryColour[STYLE_PLAYER_PIECE]) << y;
    }
  }
  EXPECT_GT(oddStarts, 5);
  // The leftmost and topmost pixels of the disc: the box's middle.
  EXPECT_EQ(At(Work(), 4, 56), kBlack);
  EXPECT_EQ(At(Work(), 3, 56), kEntryColour[STYLE_PLAYER_SQUARE]);
  EXPECT_EQ(At(Work(), 56, 4), kBlack);
  // The bevel is two device pixels wide: white top and left, dark right and bottom.
  EXPECT_EQ(At(Work(), 60, 1), kWhite);
  EXPECT_EQ(At(Work(), 60, 2), kEntryColour[STYLE_PLAYER_SQUARE]);
  EXPECT_EQ(At(Work(), 118, 60), kDark);
  EXPECT_EQ(At(Work(), 117, 60), kEntryColour[STYLE_PLAYER_SQUARE]);
}

// The window's paint device at ratios above 1 receives the work image's device pixels one to
// one, also where the ratio is not a whole number.
class DeviceCopies : public RendererTest, public ::testing::WithParamInterface<qreal> {};

TEST_P(DeviceCopies, PutTheWorkImagesPixelsOneToOneOntoTheWindow) {
  const qreal ratio = GetParam();
  std::vector<std::string> rows = kEmpty8;
  rows[3] = "P#*oO.pP";
  Show(rows, 485, 483, ratio);
  const QSize device = Work().size();
  ASSERT_EQ(device, QSize(static_cast<int>(std::ceil(485 * ratio)),
                          static_cast<int>(std::ceil(483 * ratio))));
  QImage window(device, QImage::Format_RGB32);
  window.setDevicePixelRatio(ratio);
  window.fill(QColor(255, 0, 255));
  g_dirtyRect = RECT{0, 0, 485, 483};
  {
    QPainter painter(&window);
    renderer->Draw(painter);
  }
  g_dirtyRect = RECT{};
  window.setDevicePixelRatio(1);
  for (int y = 0; y < device.height(); ++y) {
    for (int x = 0; x < device.width(); ++x) {
      ASSERT_EQ(window.pixel(x, y), Work().pixel(x, y)) << x << "," << y;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Ratios, DeviceCopies, ::testing::Values(1.0, 1.25, 1.5, 2.0, 3.0));

// A click goes to the square under it by the client rectangles; at every ratio that square is
// the one drawn under the click: the centre of every client pixel lies, in device pixels, in
// the device rectangle of the cell that the click finds.
TEST_F(RendererTest, ClicksFindTheSquareDrawnUnderThemAtEveryRatio) {
  for (const qreal ratio : {1.0, 1.25, 1.5, 1.75, 2.0, 3.0}) {
    CBoard& board = Show(kEmpty8, 205, 163, ratio);
    for (int y = 0; y < 163; ++y) {
      for (int x = 0; x < 205; ++x) {
        const int hit = board.HitTest(x, y);
        const int dx = static_cast<int>(std::floor((x + 0.5) * ratio));
        const int dy = static_cast<int>(std::floor((y + 0.5) * ratio));
        int drawn = -1;
        for (int i = 0; i < 64; ++i) {
          if (renderer->DeviceRect(Cell(i)).Contains(dx, dy)) {
            drawn = i;
          }
        }
        ASSERT_EQ(drawn, hit) << ratio << ": " << x << "," << y;
      }
    }
  }
}

// Materials: the tile copied unscaled and centred on the cell.
struct MaterialCase {
  int material;
  RECT cell;
  int sx, sy;  // atlas point shown at the cell's top left
};

class Materials : public RendererTest, public ::testing::WithParamInterface<MaterialCase> {};

TEST_P(Materials, AreCentredTiles) {
  const MaterialCase& c = GetParam();
  UseSyntheticAtlas();
  g_style->SetMaterial(STYLE_EMPTY_SQUARE, c.material);
  CBoard& board = Show(kEmpty8, 1440, 720);
  board.cellRects[63] = c.cell;  // the last cell drawn: nothing covers it
  DrawAll();
  const RECT& r = c.cell;
  for (int y = r.top + 1; y < r.bottom - 1; ++y) {
    for (int x = r.left + 1; x < r.right - 1; ++x) {
      const int ax = c.sx + x - r.left;
      const int ay = c.sy + y - r.top;
      const bool outside = ax < 0 || ay < 0 || ax >= 1440 || ay >= 720;
      ASSERT_EQ(At(Work(), x, y), outside ? kSilver : AtlasColour(ax, ay)) << x << "," << y;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Tiles, Materials,
                         ::testing::Values(
                             // 60 x 60 on tile 7 at (240, 240): from (330, 330).
                             MaterialCase{7, {600, 300, 660, 360}, 330, 330},
                             // 80 x 60 on tile 4 at (960, 0): from (1040, 90).
                             MaterialCase{4, {100, 100, 180, 160}, 1040, 90},
                             // 240 x 240 on tile 8 at (480, 240): the whole tile.
                             MaterialCase{8, {500, 200, 740, 440}, 480, 240}));

// An atlas whose tile t holds only colour indices 14t to 14t + 13, so that every pixel tells
// which tile it came from: pixel (x, y) of tile t holds index 14t + (7x + 13y) mod 14, with x
// and y counted from the tile's corner. Entry k of the table is (k, 255 - k, 3k mod 256).
QImage TileMarkedAtlas() {
  QImage atlas = SyntheticAtlas();
  for (int y = 0; y < 720; ++y) {
    uchar* row = atlas.scanLine(y);
    for (int x = 0; x < 1440; ++x) {
      const int tile = y / 240 * 6 + x / 240;
      row[x] = static_cast<uchar>(14 * tile + (7 * (x % 240) + 13 * (y % 240)) % 14);
    }
  }
  return atlas;
}

// Squares larger than a tile show their own tile repeated from the centred offset, and no
// pixel of any other tile, at any size and ratio, in the atlas's corners too.
struct LargeSquare {
  int size;  // client pixels, square
  qreal ratio;
  int material;
};

class LargeSquares : public RendererTest, public ::testing::WithParamInterface<LargeSquare> {};

TEST_P(LargeSquares, ShowTheirOwnTileRepeated) {
  const LargeSquare& c = GetParam();
  texture = std::make_unique<CTextureBitmap>(-1);
  ASSERT_TRUE(texture->LoadPicture(TileMarkedAtlas()));
  g_texture = texture.get();
  g_style->SetMaterial(STYLE_EMPTY_SQUARE, c.material);
  CBoard& board = Show(kEmpty8, c.size + 20, c.size + 20, c.ratio);
  board.cellRects[63] = RECT{10, 10, 10 + c.size, 10 + c.size};  // drawn last: nothing covers it
  DrawAll();
  const RECT d = renderer->DeviceRect(board.cellRects[63]);
  const int w = d.right - d.left;
  const int ox = ((120 - w / 2) % 240 + 240) % 240;  // the centred offset, within the tile
  int others = 0;
  // Inside the bevel, which is at most two device pixels wide here.
  for (int y = d.top + 2; y < d.bottom - 2; ++y) {
    for (int x = d.left + 2; x < d.right - 2; ++x) {
      const COLORREF shown = At(Work(), x, y);
      const int index = GetRValue(shown);
      others += index / 14 != c.material ? 1 : 0;
      const int tx = (ox + x - d.left) % 240;
      const int ty = (ox + y - d.top) % 240;
      const int k = 14 * c.material + (7 * tx + 13 * ty) % 14;
      ASSERT_EQ(shown, RGBRef(k, 255 - k, (3 * k) & 255)) << x << "," << y;
    }
  }
  EXPECT_EQ(others, 0);
}

INSTANTIATE_TEST_SUITE_P(Sizes, LargeSquares,
                         ::testing::Values(LargeSquare{300, 1, 8}, LargeSquare{500, 1, 8},
                                           LargeSquare{1000, 1, 8}, LargeSquare{300, 1, 0},
                                           LargeSquare{1000, 1, 17}, LargeSquare{245, 1, 5},
                                           LargeSquare{500, 2, 8}, LargeSquare{300, 1.5, 0}),
                         [](const ::testing::TestParamInfo<LargeSquare>& info) {
                           return "Size" + std::to_string(info.param.size) + "Ratio" +
                                  std::to_string(static_cast<int>(info.param.ratio * 100)) +
                                  "Tile" + std::to_string(info.param.material);
                         });

TEST_F(RendererTest, MaterialSquaresAreSilverWithoutAnAtlas) {
  g_style->SetMaterial(STYLE_POST_SQUARE, 3);
  std::vector<std::string> rows = kEmpty8;
  rows[0][0] = '#';
  Show(rows, 480, 480);
  DrawAll();
  for (int y = 1; y < 59; ++y) {
    for (int x = 1; x < 59; ++x) {
      ASSERT_EQ(At(Work(), x, y), kSilver) << x << "," << y;
    }
  }
  EXPECT_EQ(At(Work(), 61, 61), kEntryColour[STYLE_EMPTY_SQUARE]);
}

}  // namespace
