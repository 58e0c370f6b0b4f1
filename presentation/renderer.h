// SPDX-License-Identifier: MIT
// The board renderer: two off-screen images of the view's client size. The cells that touch
// g_dirtyRect are redrawn into the work image from their states and g_style; then only
// g_dirtyRect is copied from the work image to the presentation image and from there to the
// window, so the window never shows a partly drawn cell.
#pragma once

#include <QImage>
#include <QPainter>
#include <QRegion>

#include "platform/drawcontext.h"

class CBoardRenderer {
 public:
  // Images of g_clientSize; the work image starts grey (0x808080), the presentation image is
  // left as it was made. Valid only for the current client size and cell layout.
  CBoardRenderer();
  virtual ~CBoardRenderer();
  CBoardRenderer(const CBoardRenderer&) = delete;
  CBoardRenderer& operator=(const CBoardRenderer&) = delete;

  // Render(), then copies g_dirtyRect of the presentation image to the same place of the
  // target. With g_dirtyRect empty nothing is drawn or copied.
  void Draw(QPainter& target);
  // Copies an area of the presentation image as it stands, drawing nothing.
  void CopyPresented(QPainter& target, const QRegion& area) const;

  // Redraws the cells that touch g_dirtyRect in the work image, then copies g_dirtyRect from
  // the work image to the presentation image.
  void Render();

  // The drawing steps of Render, into memDC while it holds the work image (Render selects it;
  // on their own they draw nothing).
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
  void DrawPiece(int cell, const CBrush& pieceBrush, const CBrush& shadowBrush, int divisor,
                 Shape shape);
  void DrawBevel(int cell, bool raised);

  CDrawContext memDC;
  CBitmap presentBitmap;
  CBitmap workBitmap;
};

// The live renderer, owned by the view; null until the view's first set-up.
extern CBoardRenderer* g_renderer;
