// SPDX-License-Identifier: MIT
#include "presentation/renderer.h"

#include <algorithm>

#include "presentation/boardstyle.h"
#include "presentation/texture.h"
#include "rules/board.h"
#include "session/globals.h"

CBoardRenderer* g_renderer = nullptr;

namespace {

constexpr COLORREF kBackground = 0x808080;
constexpr COLORREF kBevelLight = 0xFFFFFF;
constexpr COLORREF kBevelDark = 0x404040;
constexpr int kPieceDivisor = 20;
constexpr int kHalfTile = 120;

// The look of one cell state.
struct CellLook {
  int squareEntry;  // -1: the state is not drawn
  bool raised;
  int pieceSide;  // 0 for no piece, else SIDE_PLAYER or SIDE_OPPONENT
  bool bevelAfterPiece;
};

CellLook LookOf(int32_t state) {
  switch (state) {
    case CELL_EMPTY:
      return {STYLE_EMPTY_SQUARE, true, 0, false};
    case CELL_PLAYER:
      return {STYLE_PLAYER_SQUARE, true, SIDE_PLAYER, false};
    case CELL_PLAYER_SELECTED:
      return {STYLE_AVAILABLE_MOVE, false, SIDE_PLAYER, true};
    case CELL_OPPONENT:
      return {STYLE_OPPONENT_SQUARE, true, SIDE_OPPONENT, false};
    case CELL_OPPONENT_SELECTED:
      return {STYLE_AVAILABLE_MOVE, false, SIDE_OPPONENT, true};
    case CELL_POST:
      return {STYLE_POST_SQUARE, true, 0, false};
    case CELL_AVAILABLE:
      return {STYLE_AVAILABLE_MOVE, false, 0, false};
    case CELL_EVENTUAL:
      return {STYLE_EVENTUAL_MOVE, true, 0, false};
    default:
      return {-1, false, 0, false};
  }
}

bool Intersects(const RECT& a, const RECT& b) {
  return std::max(a.left, b.left) < std::min(a.right, b.right) &&
         std::max(a.top, b.top) < std::min(a.bottom, b.bottom);
}

// Shrinks a box by 2 pixels on every side, then makes it square on its height, centred on its
// old width.
RECT PieceBox(int left, int top, int right, int bottom) {
  RECT box{left + 2, top + 2, right - 2, bottom - 2};
  const int bw = box.right - box.left;
  const int bh = box.bottom - box.top;
  box.left = box.left + bw / 2 - bh / 2;
  box.right = box.left + bh;
  return box;
}

// g_dirtyRect within the images.
QRect DirtyArea(const QImage& image) {
  const RECT& d = g_dirtyRect;
  return QRect(d.left, d.top, d.right - d.left, d.bottom - d.top) & image.rect();
}

}  // namespace

CBoardRenderer::CBoardRenderer() {
  presentBitmap.CreateCompatibleBitmap(g_clientSize.cx, g_clientSize.cy);
  workBitmap.CreateCompatibleBitmap(g_clientSize.cx, g_clientSize.cy);
  CBitmap* previous = memDC.SelectBitmap(&workBitmap);
  const CBrush grey(kBackground);
  memDC.FillRect(0, 0, g_clientSize.cx, g_clientSize.cy, grey);
  memDC.SelectBitmap(previous);
}

CBoardRenderer::~CBoardRenderer() = default;

void CBoardRenderer::Draw(QPainter& target) {
  Render();
  CopyPresented(target, QRegion(DirtyArea(presentBitmap.Image())));
}

void CBoardRenderer::CopyPresented(QPainter& target, const QRegion& area) const {
  const QImage& image = presentBitmap.Image();
  if (image.isNull() || area.isEmpty()) {
    return;
  }
  const QPainter::CompositionMode mode = target.compositionMode();
  target.setCompositionMode(QPainter::CompositionMode_Source);
  for (const QRect& rect : area) {
    const QRect part = rect & image.rect();
    if (!part.isEmpty()) {
      target.drawImage(part.topLeft(), image, part);
    }
  }
  target.setCompositionMode(mode);
}

void CBoardRenderer::Render() {
  CBitmap* previous = memDC.SelectBitmap(&workBitmap);
  DrawCells();
  memDC.SelectBitmap(previous);

  const QRect area = DirtyArea(workBitmap.Image());
  if (area.isEmpty()) {
    return;
  }
  CDrawContext workDC;
  workDC.SelectBitmap(&workBitmap);
  previous = memDC.SelectBitmap(&presentBitmap);
  memDC.BitBlt(area.x(), area.y(), area.width(), area.height(), workDC, area.x(), area.y());
  memDC.SelectBitmap(previous);
}

void CBoardRenderer::DrawCells() {
  if (!g_board || !g_style || g_dirtyRect.IsEmpty()) {
    return;
  }
  const int count = std::clamp(g_board->size * g_board->size, 0, MAX_CELLS);
  for (int i = 0; i < count; ++i) {
    const RECT& r = g_board->cellRects[i];
    if (!Intersects(g_dirtyRect, r)) {
      continue;
    }
    const CellLook look = LookOf(g_board->cells[i]);
    if (look.squareEntry < 0) {
      continue;
    }
    const StyleEntry& square = g_style->entries[look.squareEntry];
    if (square.material >= 0 && square.material < MATERIAL_COUNT) {
      DrawMaterial(i, square.material);
    } else {
      const CBrush brush(square.color);
      memDC.FillRect(r.left, r.top, r.right, r.bottom, brush);
    }
    if (!look.bevelAfterPiece) {
      DrawBevel(i, look.raised);
    }
    if (look.pieceSide != 0) {
      const bool player = look.pieceSide == SIDE_PLAYER;
      const int shape = player ? g_style->playerShape : g_style->opponentShape;
      const COLORREF colour =
          g_style->entries[player ? STYLE_PLAYER_PIECE : STYLE_OPPONENT_PIECE].color & 0xFFFFFF;
      const CBrush pieceBrush(colour);
      const CBrush shadowBrush(colour >> 1 & 0x7F7F7F);
      if (shape == SHAPE_ROUND) {
        DrawRoundPiece(i, pieceBrush, shadowBrush, kPieceDivisor);
      } else if (shape == SHAPE_CUBE) {
        DrawCubePiece(i, pieceBrush, shadowBrush, kPieceDivisor);
      }
    }
    if (look.bevelAfterPiece) {
      DrawBevel(i, look.raised);
    }
  }
}

void CBoardRenderer::DrawMaterial(int cell, int material) {
  const RECT& r = g_board->cellRects[cell];
  const int w = r.right - r.left;
  const int h = r.bottom - r.top;
  CBitmap* atlas = g_texture ? g_texture->bitmap.get() : nullptr;
  if (material < 0 || material >= MATERIAL_COUNT || !atlas || atlas->IsNull()) {
    const CBrush silver(MATERIAL_COLOR);
    memDC.FillRect(r.left, r.top, r.right, r.bottom, silver);
    return;
  }
  const TileRect& tile = g_style->tileRects[material];
  const int sx = tile.x + kHalfTile - w / 2;
  const int sy = tile.y + kHalfTile - h / 2;
  if (sx < 0 || sy < 0 || sx + w > atlas->Width() || sy + h > atlas->Height()) {
    // Only part of the area has atlas pixels: the rest shows silver.
    const CBrush silver(MATERIAL_COLOR);
    memDC.FillRect(r.left, r.top, r.right, r.bottom, silver);
  }
  CDrawContext textureDC;
  textureDC.SelectBitmap(atlas);
  memDC.BitBlt(r.left, r.top, w, h, textureDC, sx, sy);
  textureDC.SelectBitmap(nullptr);
}

void CBoardRenderer::DrawBevel(int cell, bool raised) {
  const RECT& r = g_board->cellRects[cell];
  const CBrush first(raised ? kBevelLight : kBevelDark);
  const CBrush second(raised ? kBevelDark : kBevelLight);
  // Top and left in the first colour, then right and bottom in the second, which therefore
  // owns the top-right and bottom-left corners.
  memDC.FillRect(r.left, r.top, r.right - 1, r.top + 1, first);
  memDC.FillRect(r.left, r.top, r.left + 1, r.bottom - 1, first);
  memDC.FillRect(r.right - 1, r.top, r.right, r.bottom, second);
  memDC.FillRect(r.left, r.bottom - 1, r.right, r.bottom, second);
}

void CBoardRenderer::DrawRoundPiece(int cell, const CBrush& pieceBrush, const CBrush& shadowBrush,
                                    int divisor) {
  DrawPiece(cell, pieceBrush, shadowBrush, divisor, Shape::kEllipse);
}

void CBoardRenderer::DrawCubePiece(int cell, const CBrush& pieceBrush, const CBrush& shadowBrush,
                                   int divisor) {
  DrawPiece(cell, pieceBrush, shadowBrush, divisor, Shape::kRectangle);
}

void CBoardRenderer::DrawPiece(int cell, const CBrush& pieceBrush, const CBrush& shadowBrush,
                               int divisor, Shape shape) {
  const RECT& r = g_board->cellRects[cell];
  const int w = r.right - r.left;
  const int h = r.bottom - r.top;
  const int dx = w / divisor;
  const int dy = h / divisor;
  auto draw = [&](const RECT& box, const CBrush& brush) {
    const CBrush* previous = memDC.SelectBrush(&brush);
    if (shape == Shape::kEllipse) {
      memDC.Ellipse(box.left, box.top, box.right, box.bottom);
    } else {
      memDC.Rectangle(box.left, box.top, box.right, box.bottom);
    }
    memDC.SelectBrush(previous);
  };
  draw(PieceBox(r.left + dx, r.top + dy, r.right, r.bottom), shadowBrush);
  draw(PieceBox(r.left, r.top, r.right - dx, r.bottom - dy), pieceBrush);
}
