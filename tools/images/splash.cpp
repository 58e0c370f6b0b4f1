// SPDX-License-Identifier: MIT
// The title picture: the name in bevelled gold over a grid of grey squares, beside a small
// board in the game's own look (flame squares, a woven post, violet discs, dark red cubes).
#include <cmath>
#include <string>

#include "draw.h"
#include "font.h"
#include "noise.h"
#include "pictures.h"
#include "textures.h"

namespace img {
namespace {

constexpr int W = kSplashWidth, H = kSplashHeight;

void Background(Canvas& c) {
  constexpr int kSquare = 20;
  const int ox = (W % kSquare) / 2 + kSquare / 2, oy = (H % kSquare) / 2 + kSquare / 2;
  for (int y = 0; y < H; ++y) {
    for (int x = 0; x < W; ++x) {
      const int gx = x - ox + kSquare * 4, gy = y - oy + kSquare * 4;
      const int sx = gx / kSquare, sy = gy / kSquare;
      const int lx = gx % kSquare, ly = gy % kSquare;
      const float tone = 0.93f + 0.1f * Unit(Hash(sx, sy, 7u));
      const float nx = (x - W * 0.62f) / (W * 0.62f), ny = (y - H * 0.5f) / (H * 0.62f);
      const float vignette = std::clamp(1.0f - 0.55f * (nx * nx + ny * ny), 0.25f, 1.0f);
      float level = tone * vignette;
      if (lx == 0 || ly == 0) {
        level *= 0.62f;  // the joint
      } else if (lx == 1 || ly == 1) {
        level *= 1.22f;  // lit upper and left edges
      } else if (lx == kSquare - 1 || ly == kSquare - 1) {
        level *= 0.82f;  // shaded lower and right edges
      }
      c.at(x, y) = C(112, 116, 124) * level;
    }
  }
}

// A square of the board: part of a material tile, reduced three times.
void TileSquare(Canvas& c, const Canvas& tile, int x0, int y0, int size, int sx, int sy) {
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      Rgb acc;
      for (int j = 0; j < 3; ++j) {
        for (int i = 0; i < 3; ++i) {
          acc = acc + tile.at((sx + x * 3 + i) % kTileSize, (sy + y * 3 + j) % kTileSize);
        }
      }
      c.at(x0 + x, y0 + y) = acc * (1.0f / 9);
    }
  }
}

void Disc(Canvas& c, float cx, float cy, float r) {
  Shadow(c, Circle(cx + 2.5f, cy + 3, r), 2.0f, 0.55f);
  const Rgb light = C(172, 110, 236), mid = C(64, 0, 128), dark = C(30, 0, 62);
  Paint(c, Circle(cx, cy, r), [=](float x, float y) {
    const float d = std::hypot(x - (cx - r * 0.35f), y - (cy - r * 0.4f)) / (r * 1.6f);
    return d < 0.5f ? Mix(light, mid, d / 0.5f) : Mix(mid, dark, std::min(1.0f, (d - 0.5f) * 2));
  });
  Paint(c, Circle(cx - r * 0.38f, cy - r * 0.42f, r * 0.2f), Solid(C(236, 220, 255)), 0.8f);
}

void Cube(Canvas& c, float cx, float cy, float r) {
  Shadow(c, RoundBox(cx - r + 2.5f, cy - r + 3, cx + r + 2.5f, cy + r + 3, 2), 2.0f, 0.55f);
  const float b = r * 0.28f;
  Paint(c, RoundBox(cx - r, cy - r, cx + r, cy + r, 1.5f), Solid(C(70, 0, 0)));
  // Upper and left bevels lit, the face in the middle.
  Paint(c,
        Polygon({cx - r, cy - r, cx + r, cy - r, cx + r - b, cy - r + b, cx - r + b, cy + r - b,
                 cx - r, cy + r}),
        Solid(C(196, 52, 46)));
  Paint(c, RoundBox(cx - r + b, cy - r + b, cx + r - b, cy + r - b, 1), [=](float x, float y) {
    return Mix(C(160, 16, 16), C(110, 0, 0),
               std::clamp((x - cx + y - cy) / (4 * r) + 0.5f, 0.0f, 1.0f));
  });
}

void Board(Canvas& c) {
  constexpr int kCells = 4, kSize = 27, kX = 20, kY = 21;
  const Canvas flame = MakeTile(4), weave = MakeTile(0), bands = MakeTile(3);
  const int extent = kCells * kSize;
  Shadow(c, RoundBox(kX - 5 + 5, kY - 5 + 6, kX + extent + 5 + 5, kY + extent + 5 + 6, 5), 6, 0.7f);
  Paint(c, RoundBox(kX - 5, kY - 5, kX + extent + 5, kY + extent + 5, 5), [](float, float y) {
    return Mix(C(92, 64, 48), C(40, 24, 18), std::clamp((y - 16) / 120, 0.0f, 1.0f));
  });
  Paint(c,
        Outline(RoundBox(kX - 4.5f, kY - 4.5f, kX + extent + 4.5f, kY + extent + 4.5f, 4.5f), 0.5f),
        Solid(C(150, 118, 92)), 0.8f);
  // . empty, P violet disc, O red cube, # post, * available move.
  const char* rows[kCells] = {".O.P", "*P*#", "***O", "#PO."};
  for (int r = 0; r < kCells; ++r) {
    for (int q = 0; q < kCells; ++q) {
      const char k = rows[r][q];
      const Canvas& tile = k == '#' ? weave : (k == '*' ? bands : flame);
      TileSquare(c, tile, kX + q * kSize, kY + r * kSize, kSize, (q * 53 + r * 31) % 240,
                 (r * 59 + q * 17) % 240);
    }
  }
  // Thin joints between the squares.
  for (int k = 1; k < kCells; ++k) {
    Paint(c, RoundBox(kX + k * kSize - 0.5f, kY, kX + k * kSize + 0.5f, kY + extent, 0),
          Solid(C(30, 10, 4)), 0.6f);
    Paint(c, RoundBox(kX, kY + k * kSize - 0.5f, kX + extent, kY + k * kSize + 0.5f, 0),
          Solid(C(30, 10, 4)), 0.6f);
  }
  for (int r = 0; r < kCells; ++r) {
    for (int q = 0; q < kCells; ++q) {
      const float cx = kX + q * kSize + kSize / 2.0f, cy = kY + r * kSize + kSize / 2.0f;
      if (rows[r][q] == 'P') {
        Disc(c, cx, cy, kSize * 0.36f);
      } else if (rows[r][q] == 'O') {
        Cube(c, cx, cy, kSize * 0.33f);
      }
    }
  }
}

// Gold lettering: a vertical gradient, a bevel lit from the upper left, a dark rim and a soft
// shadow.
void Title(Canvas& c) {
  const std::string title = "Vantorel";
  const float em = 60, half = 0.078f, tracking = 0.05f;
  const float width = TextWidth(title, tracking) * em;
  const float centre = 272, baseline = 86;
  const float x0 = centre - width / 2;
  const Sdf text = TextShape(title, x0, baseline, em, half, tracking);
  const float top = baseline - 0.76f * em - half * em, bottom = baseline + half * em;

  // A soft light behind the title.
  for (int y = 0; y < H; ++y) {
    for (int x = 120; x < W; ++x) {
      const float nx = (x - centre) / 150.0f, ny = (y - 72) / 60.0f;
      const float glow = std::max(0.0f, 1 - (nx * nx + ny * ny));
      c.at(x, y) = c.at(x, y) * (1 + 0.35f * glow * glow) + C(10, 8, 4) * glow;
    }
  }
  Shadow(c, Shift(text, 3, 4), 4, 0.75f);
  Paint(c, Offset(text, 2.2f), Solid(C(44, 22, 6)));
  Paint(c, text, [&](float x, float y) {
    const float t = std::clamp((y - top) / (bottom - top), 0.0f, 1.0f);
    Rgb base = t < 0.45f ? Mix(C(255, 240, 170), C(246, 190, 60), t / 0.45f)
                         : Mix(C(226, 150, 30), C(160, 86, 14), (t - 0.45f) / 0.55f);
    // Bevel from the distance field's gradient.
    const float d = text(x, y);
    const float gx = (text(x + 0.5f, y) - text(x - 0.5f, y));
    const float gy = (text(x, y + 0.5f) - text(x, y - 0.5f));
    const float bevel = std::clamp(1 + d / 3.0f, 0.0f, 1.0f);  // 1 at the edge, 0 inside
    const float lit = (-gx - gy) * 0.7071f * bevel;            // edges facing the upper left
    base = base * (1 + 0.45f * lit) * (1 - 0.12f * bevel);
    if (lit > 0.55f) {
      base = Mix(base, C(255, 252, 230), (lit - 0.55f) * 1.6f);
    }
    return base;
  });

  // A fine rule and the motto.
  const float ruleY = 101;
  Paint(c, Capsule(centre - 112, ruleY, centre + 112, ruleY, 0.7f), [&](float x, float) {
    const float f = 1 - std::abs(x - centre) / 112;
    return Mix(C(120, 90, 40), C(240, 200, 110), f);
  });
  Paint(c, Circle(centre, ruleY, 2.2f), Solid(C(250, 214, 120)));
  const std::string motto = "clone . jump . convert";
  const float mem = 15, mtrack = 0.12f;
  const float mw = TextWidth(motto, mtrack) * mem;
  const Sdf m = TextShape(motto, centre - mw / 2, 124, mem, 0.075f, mtrack);
  Shadow(c, Shift(m, 1, 1.5f), 1.2f, 0.8f);
  Paint(c, m, Solid(C(222, 226, 234)));
}

}  // namespace

Canvas MakeSplash() {
  Canvas c(W, H);
  Background(c);
  Board(c);
  Title(c);
  // A thin bevelled border around the whole picture.
  Paint(c, Outline(RoundBox(0.5f, 0.5f, W - 0.5f, H - 0.5f, 0), 0.5f), Solid(C(20, 20, 24)));
  Paint(c, Outline(RoundBox(1.5f, 1.5f, W - 1.5f, H - 1.5f, 0), 0.5f), Solid(C(160, 164, 172)),
        0.6f);
  return c;
}

}  // namespace img
