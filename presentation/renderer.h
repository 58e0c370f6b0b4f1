// SPDX-License-Identifier: MIT
// The board renderer. The cells that touch g_dirtyRect are redrawn into a work image of the
// view's client area from their states and g_style; then only g_dirtyRect is copied from the
// work image into the window's paint device. That device is the window's own backing store,
// which the window system keeps off screen and shows only when the paint handler has returned,
// so the window never shows a partly drawn cell, and every pixel is written twice, not three
// times. A full repaint of the board's grid writes the window's pixels straight from the cells'
// drawings, once; the work image takes them only where it is next used.
//
// The work image has the window's device pixels: at a device pixel ratio of r it is r times the
// client size, every cell is drawn at its rectangle scaled by r, and bevels, outlines and the
// insets of the pieces grow with r, so edges step at the screen's own pixels. Texture tiles are
// copied unscaled onto the device pixels. At ratio 1 device and client pixels are the same.
#pragma once

#include <QImage>
#include <QPainter>
#include <QRegion>

#include <functional>
#include <vector>

#include "platform/windows/drawcontext.h"
#include "records/boardstyle.h"
#include "rules/types.h"

class CBoardRenderer {
 public:
  // A work image of g_clientSize at this device pixel ratio, grey (0x808080); its memory is
  // written only where the image is first used, by then as grey or as the board. Valid only
  // for the current client size; a new layout of the cells (another board size) is found at
  // the next pass, which then clears the work image and redraws the whole of it.
  explicit CBoardRenderer(qreal devicePixelRatio = 1);
  ~CBoardRenderer();
  CBoardRenderer(const CBoardRenderer&) = delete;
  CBoardRenderer& operator=(const CBoardRenderer&) = delete;

  // Redraws the cells that touch g_dirtyRect in the work image and copies g_dirtyRect from it
  // to the same place of the target: the window's paint device, in client coordinates. Rows
  // are copied as soon as no cell still to be drawn can change them. With g_dirtyRect empty
  // nothing is drawn or copied. After a change of layout the whole client area is drawn and
  // copied.
  void Draw(QPainter& target);
  // Copies an area (client coordinates) of the work image as it stands, drawing nothing.
  void CopyPresented(QPainter& target, const QRegion& area);
  // The passes that drew anything, by every renderer of the process so far: what one command
  // costs the board, counted.
  static long PassCount();

  // Whether the board's cells are laid out otherwise than in the last pass: the next pass then
  // clears the work image and redraws and copies the whole client area, so that nothing of the
  // old board stays in the margins.
  bool LayoutChanged() const;

  qreal DevicePixelRatio() const { return ratio; }
  // A client rectangle in the work image's device pixels: each edge scaled and rounded, so
  // that cells side by side stay side by side. At ratio 1 the rectangle itself.
  RECT DeviceRect(const RECT& r) const;

  // The work image (device pixels), for looking at what was drawn. From the first call on,
  // every pass writes the work image at once, so that the image handed out always shows the
  // last pass.
  const QImage& WorkImage();

 private:
  enum class EShape { ELLIPSE, RECTANGLE };

  // Everything a cell's pixels depend on besides its position.
  struct SpriteKey {
    int width = 0;
    int height = 0;
    int32_t material = MATERIAL_NONE;
    uint32_t squareColour = 0;
    uint64_t atlas = 0;  // the atlas picture's serial, while the square uses a tile
    int32_t shape = -1;
    uint32_t pieceColour = 0;
    friend bool operator==(const SpriteKey&, const SpriteKey&) = default;
  };
  // The drawing of one kind of cell at the origin.
  struct CellSprite {
    SpriteKey key;
    CBitmap bitmap;
    bool valid = false;
  };
  // A cell's drawing as the pixel copies read it: its first row and the distance between its
  // rows, in pixels; no bits for no drawing.
  struct Drawing {
    const uint32_t* bits = nullptr;
    qsizetype stride = 0;
  };
  // The board's grid of cells in device pixels: `size` cells a row, column c from xs[c] to
  // xs[c + 1], row r from ys[r] to ys[r + 1]. At a whole device pixel ratio the cells are all of
  // one size; at a fractional one their edges are rounded to device pixels, so that columns and
  // rows differ by a pixel.
  struct Grid {
    std::vector<int> xs;
    std::vector<int> ys;
    int size = 0;
    QRect Area() const {
      return size == 0 ? QRect() : QRect(xs[0], ys[0], xs[size] - xs[0], ys[size] - ys[0]);
    }
    // The columns (or rows) [first, end) that meet the device pixels [from, to].
    static void Span(const std::vector<int>& edges, int from, int to, int& first, int& end);
  };
  // What the window shows that the work image does not yet hold: after a full repaint that went
  // straight into the window, the cells' drawings as they were then, and the grey margins. The
  // work image is written from them where it is next read or drawn into, and only there, so a
  // full repaint writes its pixels once.
  struct Owed {
    QRegion grey;                  // device pixels still to fill grey
    Grid grid;                     // the cells still to copy, while cellsLeft is not 0
    std::vector<Drawing> cells;    // per cell, in index order; no bits once copied
    std::vector<QImage> drawings;  // the pixels of `cells`, kept as they were
    int cellsLeft = 0;
  };

  // A plain copy of a rectangle (device pixels) of the work image to the same place of the
  // target.
  void CopyRect(QPainter& target, const QRect& rect) const;
  // The device pixels of a client area, rounded outwards, within the work image.
  QRect DeviceArea(const QRect& clientArea) const;
  // The device pixels of g_dirtyRect; empty when it is.
  QRect DirtyArea() const;
  // Writes into the work image what it owes within `area` (device pixels).
  void WriteOwed(const QRect& area);
  // Copies the drawings of the cells in rows [row0, row1) and columns [column0, column1) of a
  // grid (`cells` in index order) into an image, one row of pixels at a time across a row of
  // cells, so that each drawing stays in the processor's cache and the image is written in
  // order. Cells without a drawing are left as they are.
  static void CopyCells(uint32_t* bits, qsizetype stride, const Grid& grid, const Drawing* cells,
                        int row0, int row1, int column0, int column1);
  // The board's cells as a grid, when they are one: each cell where its row and column put it.
  bool GridOfBoard(Grid& grid) const;
  // For another layout than the work image shows (a board of another size): the whole image
  // owes grey, so that nothing of the old board stays where no cell of the new one lies.
  void ClearForNewLayout();
  // Takes the live board's layout, and its cells' device rectangles, as those the work image
  // shows, before the first pass or when `changed` (LayoutChanged()) says it is another.
  void RememberLayout(bool changed);
  // Redraws every cell that touches `area` (device pixels); each time the rows from the last
  // call up to some row of `area` can no longer change, calls finished(first row, end row),
  // and at the end for the rest of `area`.
  void DrawCells(const QRect& area, const std::function<void(int, int)>& finished);
  // The indices of the drawn cells that touch `area`, in index order.
  std::vector<int> CellsToDraw(const QRect& area);
  // The drawing of a cell of this state and rectangle at the origin, or null when the cell must
  // be drawn in place (its pieces reach beyond it, or it has no area). A state keeps the
  // drawings of a few sizes (the cells of a fractional ratio differ by a pixel); a new size
  // replaces the one made longest ago.
  const CBitmap* SpriteFor(int32_t state, const RECT& r);
  // Whether SpriteFor has the drawing already, so that it replaces none.
  bool HasSprite(int32_t state, const RECT& r) const;
  // A full repaint of the board's grid of cells into a window's plain 32-bit image: each row of
  // each cell's drawing is copied straight into the window, and the work image owes the same
  // pixels until they are needed. False, with nothing
  // drawn, when the repaint, the cells or the painter are of any other kind.
  bool DrawStraight(QPainter& target, const QRect& area);
  static SpriteKey KeyOf(int32_t state, int width, int height);
  // Whether the pieces of a cell this size lie within its left and right edges.
  bool StaysInsideCell(int width, int height) const;
  // The piece's box: shrunk on every side, then made square on its height.
  RECT PieceBox(int left, int top, int right, int bottom) const;

  // The drawing steps on any context and rectangle (device pixels).
  void DrawCell(CDrawContext& dc, const RECT& r, int32_t state) const;
  // The tile of this material, unscaled, centred on the cell; a cell larger than the tile
  // shows it repeated, never a neighbouring tile. Where the tile lies outside the atlas, or
  // while there is no atlas, the square shows the colour a material entry holds, silver
  // 0xC0C0C0.
  static void DrawMaterial(CDrawContext& dc, const RECT& r, int material);
  void DrawBevel(CDrawContext& dc, const RECT& r, bool raised) const;
  // A disc (or square) over a darker one of the same size, offset by cell size / divisor.
  void DrawRoundPiece(CDrawContext& dc, const RECT& r, const CBrush& pieceBrush,
                      const CBrush& shadowBrush, int divisor) const;
  void DrawCubePiece(CDrawContext& dc, const RECT& r, const CBrush& pieceBrush,
                     const CBrush& shadowBrush, int divisor) const;
  void DrawPiece(CDrawContext& dc, const RECT& r, const CBrush& pieceBrush,
                 const CBrush& shadowBrush, int divisor, EShape shape) const;

  qreal ratio;
  int line;   // device pixels of a bevel or an outline: 1 at ratio 1
  int inset;  // device pixels by which a piece's box is shrunk: 2 at ratio 1
  CDrawContext memDC;
  CBitmap workBitmap;
  static constexpr int kSpriteSizes = 4;
  CellSprite sprites[CELL_EVENTUAL + 1][kSpriteSizes];  // per drawn cell state, a few sizes
  int nextSprite[CELL_EVENTUAL + 1] = {};               // the slot a new size takes
  // The layout the work image shows: the board size and the cells' client rectangles.
  bool fresh = true;  // nothing drawn yet: the image is grey
  Owed owed;
  bool workImageShown = false;  // WorkImage() has handed the image out
  int drawnSize = 0;
  std::vector<RECT> drawnLayout;
  // The device rectangles of the cells of drawnLayout.
  std::vector<RECT> deviceRects;
};

// The live renderer, owned by the view; null until the view's first set-up.
extern CBoardRenderer* g_renderer;
