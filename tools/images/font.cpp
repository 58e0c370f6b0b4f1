// SPDX-License-Identifier: MIT
#include "font.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "noise.h"

namespace img {
namespace {

// Coordinates in em with y up from the baseline; x-height 0.5, cap height 0.72.
struct Stroke {
  bool arc;
  float ax, ay, bx, by;  // line ends
  float cx, cy, r;       // arc centre and radius
  float a0, a1;          // arc from a0 to a1 degrees, counter-clockwise
};
// Equal ends are allowed and give a round dot, as for the dot of the j and the middle dot.
Stroke L(float ax, float ay, float bx, float by) {
  return {false, ax, ay, bx, by, 0, 0, 0, 0, 0};
}
Stroke A(float cx, float cy, float r, float a0, float a1) {
  return {true, 0, 0, 0, 0, cx, cy, r, a0, a1};
}

// Strokes are placed relative to the pen position where the glyph starts; advance leads to the
// next glyph, before tracking.
struct Glyph {
  char c;
  float advance;
  std::vector<Stroke> strokes;
};

// Built on first use and not changed afterwards, so pointers into it stay valid. The distance
// fields made by TextShape keep such pointers.
const std::vector<Glyph>& Glyphs() {
  static const std::vector<Glyph> glyphs = {
      {'V', 0.66f, {L(0, 0.72f, 0.3f, 0), L(0.3f, 0, 0.6f, 0.72f)}},
      {'a', 0.62f, {A(0.26f, 0.25f, 0.25f, 0, 360), L(0.51f, 0.5f, 0.51f, 0)}},
      {'c', 0.56f, {A(0.26f, 0.25f, 0.25f, 45, 315)}},
      {'e', 0.6f, {A(0.26f, 0.25f, 0.25f, 0, 320), L(0.01f, 0.25f, 0.51f, 0.25f)}},
      {'j',
       0.24f,
       {L(0.1f, 0.5f, 0.1f, -0.08f), A(-0.05f, -0.08f, 0.15f, 270, 360),
        L(0.1f, 0.68f, 0.1f, 0.68f)}},
      {'l', 0.22f, {L(0.02f, 0, 0.02f, 0.76f)}},
      {'m',
       0.8f,
       {L(0, 0, 0, 0.5f), A(0.17f, 0.33f, 0.17f, 0, 180), L(0.34f, 0.33f, 0.34f, 0),
        A(0.51f, 0.33f, 0.17f, 0, 180), L(0.68f, 0.33f, 0.68f, 0)}},
      {'n', 0.56f, {L(0, 0, 0, 0.5f), A(0.22f, 0.28f, 0.22f, 0, 180), L(0.44f, 0.28f, 0.44f, 0)}},
      {'o', 0.62f, {A(0.26f, 0.25f, 0.25f, 0, 360)}},
      {'p', 0.62f, {A(0.26f, 0.25f, 0.25f, 0, 360), L(0.01f, 0.5f, 0.01f, -0.26f)}},
      {'r', 0.36f, {L(0, 0, 0, 0.5f), A(0.22f, 0.28f, 0.22f, 80, 180)}},
      {'t', 0.36f, {L(0.12f, 0.7f, 0.12f, 0), L(0, 0.5f, 0.28f, 0.5f)}},
      {'u',
       0.56f,
       {L(0, 0.5f, 0, 0.22f), A(0.22f, 0.22f, 0.22f, 180, 360), L(0.44f, 0.5f, 0.44f, 0)}},
      {'v', 0.56f, {L(0, 0.5f, 0.24f, 0), L(0.24f, 0, 0.48f, 0.5f)}},
      {' ', 0.3f, {}},
      {'.', 0.3f, {L(0.1f, 0.25f, 0.1f, 0.25f)}},  // drawn as a middle dot
  };
  return glyphs;
}

// Gives null for a character without a glyph. TextWidth and TextShape both skip these, so measured
// and drawn text agree.
const Glyph* Find(char c) {
  for (const Glyph& g : Glyphs()) {
    if (g.c == c) {
      return &g;
    }
  }
  return nullptr;
}

// Measures to the stroke's centre line; TextShape takes off the pen's half-width afterwards.
float StrokeDistance(const Stroke& s, float x, float y) {
  if (!s.arc) {
    const float px = x - s.ax, py = y - s.ay, dx = s.bx - s.ax, dy = s.by - s.ay;
    const float len2 = dx * dx + dy * dy;
    const float t = len2 > 0 ? std::clamp((px * dx + py * dy) / len2, 0.0f, 1.0f) : 0.0f;
    return std::hypot(px - dx * t, py - dy * t);
  }
  const float px = x - s.cx, py = y - s.cy;
  float a = std::atan2(py, px) * 180 / kPi;
  // atan2 gives -180 to 180 degrees, so smaller angles are raised by a turn. For an arc from 45 to
  // 315, -60 becomes 300 and is on the arc, while -30 becomes 330 and falls in the gap.
  if (a < s.a0) {
    a += 360;
  }
  if (a <= s.a1) {
    return std::abs(std::hypot(px, py) - s.r);
  }
  const float r0 = s.a0 * kPi / 180, r1 = s.a1 * kPi / 180;
  // Beyond the arc's span the nearer of its two ends counts, which gives it round caps.
  return std::min(std::hypot(px - s.r * std::cos(r0), py - s.r * std::sin(r0)),
                  std::hypot(px - s.r * std::cos(r1), py - s.r * std::sin(r1)));
}

}  // namespace

float TextWidth(const std::string& text, float tracking) {
  float w = 0;
  for (char c : text) {
    if (const Glyph* g = Find(c)) {
      w += g->advance + tracking;
    }
  }
  // Takes off the tracking after the last glyph: "ac" at tracking 0.05 is 0.62 + 0.56 + 0.05 =
  // 1.23. With no glyphs a positive tracking would go negative, so the result stops at 0.
  return std::max(0.0f, w - tracking);
}

Sdf TextShape(const std::string& text, float x, float baseline, float em, float halfWidth,
              float tracking) {
  struct Placed {
    const Glyph* g;
    float x;
  };
  // Shared, because copying a std::function copies what it captures; copies of the shape then use
  // one layout.
  auto placed = std::make_shared<std::vector<Placed>>();
  float pen = 0;
  for (char c : text) {
    if (const Glyph* g = Find(c)) {
      placed->push_back({g, pen});
      pen += g->advance + tracking;
    }
  }
  return [=](float px, float py) {
    // Turns pixels into em and flips y, which grows downwards in the picture. With em 100 and
    // baseline 80, pixel row 30 is at 0.5, the x-height.
    const float ex = (px - x) / em, ey = (baseline - py) / em;
    float best = 1e9f;
    for (const Placed& p : *placed) {
      // Skips glyphs over 0.3 em away sideways to save work. Distances farther out are therefore
      // not exact, and pen width, offsets and blur need to stay within that margin.
      if (ex < p.x - 0.3f || ex > p.x + p.g->advance + 0.3f) {
        continue;
      }
      for (const Stroke& s : p.g->strokes) {
        best = std::min(best, StrokeDistance(s, ex - p.x, ey));
      }
    }
    return (best - halfWidth) * em;
  };
}

}  // namespace img
