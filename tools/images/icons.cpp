// SPDX-License-Identifier: MIT
// Icons: a small 3 x 3 board drawn with distance fields at each size, its cells snapped to
// whole pixels so that small sizes stay crisp.
#include <algorithm>
#include <cmath>

#include "draw.h"
#include "pictures.h"

namespace img {
namespace {

// Chooses one of three fixed nine-cell layouts and paints it into a transparent layer: board,
// well, then each cell followed by its piece, with later paint covering earlier. Shadows, bevels,
// rims and rounded cells are switched on by size, so a small icon is a simpler drawing and not a
// shrunken one. Cells start on whole pixels, while piece centres may fall on half pixels. The
// layer becomes 8-bit RGBA at the end, still transparent outside the board's rounded corners.
enum class EContent { EMPTY, DISC, BLOCK, GREEN };

void DrawDisc(Layer& l, float cx, float cy, float r) {
  if (r >= 3) {
    // Painted first, so the disc hides all but the rim that sticks out at the lower right. At size
    // 32 a cell is 8 pixels and the radius 3.04, just enough for a shadow; at 16 it is 2.
    Shadow(l, Circle(cx + r * 0.12f, cy + r * 0.18f, r), std::max(0.8f, r * 0.15f), 0.45f);
  }
  Paint(l, Circle(cx, cy, r), [=](float x, float y) {
    // Distance from a light spot up and left of the centre. The farthest rim point lies about 1.53
    // r away, so d ends near 0.9 and the blend stops about 0.81 of the way to dark.
    const float d = std::hypot(x - (cx - r * 0.35f), y - (cy - r * 0.4f)) / (r * 1.7f);
    const Rgb light = C(150, 200, 255), mid = C(30, 96, 220), dark = C(8, 34, 120);
    return d < 0.45f ? Mix(light, mid, d / 0.45f)
                     : Mix(mid, dark, std::min(1.0f, (d - 0.45f) * 1.8f));
  });
  if (r >= 3) {
    Paint(l, Circle(cx - r * 0.36f, cy - r * 0.4f, r * 0.22f), Solid(C(235, 245, 255)), 0.8f);
  }
}

void DrawBlock(Layer& l, float cx, float cy, float r) {
  if (r >= 3) {
    Shadow(l,
           RoundBox(cx - r + r * 0.15f, cy - r + r * 0.2f, cx + r + r * 0.15f, cy + r + r * 0.2f,
                    r * 0.15f),
           std::max(0.8f, r * 0.15f), 0.45f);
  }
  const float round = std::max(0.0f, r * 0.12f);
  // This dark square is the bevel's shaded side: the layers above leave it showing along the right
  // and bottom.
  Paint(l, RoundBox(cx - r, cy - r, cx + r, cy + r, round), Solid(C(110, 6, 6)));
  if (r >= 3) {
    const float b = r * 0.26f;
    // The triangle covers the upper left half, and intersecting it with the box keeps the rounded
    // corners. The face painted next leaves a lit band b wide along the top and left.
    Paint(l,
          Intersect(RoundBox(cx - r, cy - r, cx + r, cy + r, round),
                    Polygon({cx - r, cy - r, cx + r, cy - r, cx - r, cy + r})),
          Solid(C(244, 90, 80)));
    Paint(l, RoundBox(cx - r + b, cy - r + b, cx + r - b, cy + r - b, round * 0.5f),
          [=](float x, float y) {
            // Would run from 0 at the block's top left corner to 1 at its bottom right; the face
            // is inset, so it uses about 0.13 to 0.87.
            const float t = std::clamp((x - cx + y - cy) / (4 * r) + 0.5f, 0.0f, 1.0f);
            return Mix(C(232, 40, 36), C(168, 14, 14), t);
          });
  } else {
    // Too small for a bevel: a lit square one pixel short leaves a dark edge at the right and
    // bottom. A side of 4 shows 3 x 3 lit pixels.
    Paint(l, RoundBox(cx - r, cy - r, cx + r - 1, cy + r - 1, 0), Solid(C(226, 40, 36)));
  }
}

Rgba8 Board(int size, const EContent (&cells)[9], bool wooden) {
  Layer l(size, size);
  const float s = float(size);
  const int frame = std::max(1, int(std::lround(s * 0.07f)));
  const int gap = std::max(1, int(std::lround(s / 40)));
  // Rounds down, and what is left over widens the margins. Size 48 has frame 3 and gap 1, so cells
  // are 40 / 3 = 13 and the grid takes 41; origin 3 leaves 3 pixels before it and 4 after.
  const int cell = (size - 2 * frame - 2 * gap) / 3;
  const int used = 3 * cell + 2 * gap;
  const int origin = (size - used) / 2;
  const float radius = size <= 16 ? 1.5f : s * 0.12f;

  // The board: a rounded square with a lit rim.
  const Rgb top = wooden ? C(120, 78, 48) : C(150, 156, 166);
  const Rgb bottom = wooden ? C(56, 32, 18) : C(76, 80, 90);
  Paint(l, RoundBox(0, 0, s, s, radius), [=](float, float y) { return Mix(top, bottom, y / s); });
  if (size >= 32) {
    Paint(l,
          Outline(RoundBox(s * 0.02f, s * 0.02f, s * 0.98f, s * 0.98f, radius * 0.9f),
                  s * 0.008f + 0.3f),
          Solid(wooden ? C(176, 134, 96) : C(214, 218, 226)), 0.7f);
  }
  // The well the cells sit in.
  Paint(l,
        Intersect(RoundBox(0, 0, s, s, radius),
                  RoundBox(float(origin - gap), float(origin - gap), float(origin + used + gap),
                           float(origin + used + gap), size <= 16 ? 0 : s * 0.03f)),
        Solid(wooden ? C(34, 18, 10) : C(44, 46, 54)));

  for (int k = 0; k < 9; ++k) {
    const float x0 = float(origin + (k % 3) * (cell + gap));
    const float y0 = float(origin + (k / 3) * (cell + gap));
    const float x1 = x0 + cell, y1 = y0 + cell;
    // Up to size 32 the corners stay square, so a cell fills whole pixels without soft edges.
    const float cr = size <= 32 ? 0 : cell * 0.08f;
    if (cells[k] == EContent::GREEN) {
      Paint(l, RoundBox(x0, y0, x1, y1, cr), [=](float x, float y) {
        const float t = std::clamp(((x - x0) + (y - y0)) / (2.0f * cell), 0.0f, 1.0f);
        return Mix(C(120, 224, 110), C(24, 130, 44), t);
      });
      if (size >= 48) {
        // Moving the outline in by half a pixel, with a half-width of 0.5, puts a one-pixel line
        // just inside the cell's border.
        Paint(l, Outline(RoundBox(x0 + 0.5f, y0 + 0.5f, x1 - 0.5f, y1 - 0.5f, cr), 0.5f),
              Solid(C(170, 245, 160)), 0.35f);
      }
    } else {
      Paint(l, RoundBox(x0, y0, x1, y1, cr), [=](float x, float y) {
        const float t = std::clamp(((x - x0) + (y - y0)) / (2.0f * cell), 0.0f, 1.0f);
        return Mix(C(250, 244, 226), C(206, 194, 166), t);
      });
    }
    const float cx = (x0 + x1) / 2, cy = (y0 + y1) / 2;
    // Small sizes fill more of the cell; a block's side keeps the cell's parity so that its
    // edges fall on pixel borders.
    const bool small = size <= 16;
    if (cells[k] == EContent::DISC) {
      DrawDisc(l, cx, cy, cell * (small ? 0.5f : 0.38f));
    } else if (cells[k] == EContent::BLOCK) {
      int side = int(std::lround(cell * (small ? 1.0f : 0.72f)));
      if ((cell - side) % 2 != 0) {
        // A cell of 12 gives a side of 9, which would leave 1.5 pixels on each side; 8 leaves 2.
        side -= 1;
      }
      DrawBlock(l, cx, cy, side / 2.0f);
    }
  }
  return ToRgba(l);
}

}  // namespace

Rgba8 MakeIcon(EIcon icon, int size) {
  using enum EContent;
  // Read three at a time, top row first. Here the discs run down the diagonal from the top left;
  // the other two layouts fill the same five cells, corners and centre, and differ only in the
  // piece.
  static const EContent kApplication[9] = {DISC,  GREEN, BLOCK, BLOCK, DISC,
                                           GREEN, GREEN, BLOCK, DISC};
  static const EContent kOpponent[9] = {BLOCK, EMPTY, BLOCK, EMPTY, BLOCK,
                                        EMPTY, BLOCK, EMPTY, BLOCK};
  static const EContent kPlayer[9] = {DISC, EMPTY, DISC, EMPTY, DISC, EMPTY, DISC, EMPTY, DISC};
  switch (icon) {
    case EIcon::APPLICATION:
      return Board(size, kApplication, true);
    case EIcon::OPPONENT:
      return Board(size, kOpponent, false);
    case EIcon::PLAYER:
      // Leaves the switch for the final return, which also gives any unlisted value the player's
      // board.
      break;
  }
  return Board(size, kPlayer, false);
}

}  // namespace img
