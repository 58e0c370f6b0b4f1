// SPDX-License-Identifier: MIT
// The board renderer: two off-screen images of the view's client size. The cells that touch
// g_dirtyRect are redrawn into the work image from their states and g_style; then only
// g_dirtyRect is copied from the work image to the presentation image and from there to the
// window, so the window never shows a partly drawn cell.
#pragma once

#include <QImage>
#include <QPainter>
#include <QRegion>

#include <functional>

#include "platform/drawcontext.h"
#include "presentation/boardstyle.h"
#include "rules/types.h"

class CBoardRenderer {
 public:
  // Images of g_clientSize; the work image starts grey (0x808080), the presentation image is
  // left as it was made. Valid only for the current client size and cell layout.
  CBoardRenderer();
  virtual ~CBoardRenderer();
  CBoardRenderer(const CBoardRenderer&) = delete;
  CBoardRenderer& operator=(const CBoardRenderer&) = delete;

  // Render(), then a plain copy of g_dirtyRect to the same place of the target, as it now stands
  // in the presentation image. With g_dirtyRect empty nothing is drawn or copied.
  void Draw(QPainter& target);
  // Copies an area of the presentation image as it stands, drawing nothing.
  void CopyPresented(QPainter& target, const QRegion& area) const;

  // Redraws the cells that touch g_dirtyRect in the work image, then copies g_dirtyRect from
  // the work image to the presentation image.
  void Render();

  // The drawing steps of Render, into memDC while it holds the work image (Render selects it;
  // on their own they draw nothing). DrawCells redraws every cell that touches g_dirtyRect.
  void DrawCells();
  // The tile of this material, unscaled, centred on the cell. Where the centred area falls
  // outside the atlas, or while there is no atlas, the square shows the colour a material entry
  // holds, silver 0xC0C0C0.
  void DrawMaterial(int cell, int material);
  // A disc (or square) over a darker one of the same size, offset by cell size / divisor.
  void DrawRoundPiece(int cell, const CBrush& pieceBrush, const CBrush& shadowBrush, int divisor);
  void DrawCubePiece(int cell, const CBrush& pieceBrush, const CBrush& shadowBrush, int divisor);

  // The two images, for looking at what was drawn.
  const QImage& WorkImage() const { return workBitmap.Image(); }
  const QImage& PresentImage() const { return presentBitmap.Image(); }

 private:
  enum class Shape { kEllipse, kRectangle };

  // Everything a cell's pixels depend on besides its position.
  struct SpriteKey {
    int width = 0;
    int height = 0;
    int32_t material = MATERIAL_NONE;
    uint32_t squareColour = 0;
    qint64 atlas = 0;  // the atlas image's identity, while the square uses a tile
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

  // Render, and with a target the copy to it as well.
  void RenderInto(QPainter* target);
  // A plain copy of a rectangle of the image to the same place of the target.
  static void CopyRect(QPainter& target, const QImage& image, const QRect& rect);
  // DrawCells; each time the rows from the last call up to some row of `area` can no longer
  // change, calls finished(first row, end row), and at the end for the rest of `area`.
  void DrawCellsInBands(const QRect& area, const std::function<void(int, int)>& finished);
  // The drawing of this cell at the origin, or null when the cell must be drawn in place (its
  // pieces reach beyond it, or it has no area).
  const CBitmap* SpriteFor(int cell);
  static SpriteKey KeyOf(int32_t state, int width, int height);
  // Whether the pieces of a cell this size lie within its left and right edges.
  static bool StaysInsideCell(int width, int height);

  // The drawing steps on any context and rectangle.
  static void PaintCell(CDrawContext& dc, const RECT& r, int32_t state);
  static void PaintMaterial(CDrawContext& dc, const RECT& r, int material);
  static void PaintBevel(CDrawContext& dc, const RECT& r, bool raised);
  static void PaintPiece(CDrawContext& dc, const RECT& r, const CBrush& pieceBrush,
                         const CBrush& shadowBrush, int divisor, Shape shape);

  CDrawContext memDC;
  CBitmap presentBitmap;
  CBitmap workBitmap;
  CellSprite sprites[CELL_EVENTUAL + 1];  // one per drawn cell state
};

// The live renderer, owned by the view; null until the view's first set-up.
extern CBoardRenderer* g_renderer;
