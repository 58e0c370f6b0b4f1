// SPDX-License-Identifier: MIT
#include "draw.h"

#include <algorithm>
#include <cmath>

namespace img {
namespace {

// Coverage of a pixel from a 4 x 4 grid of samples; where the outline is far from the pixel a
// single sample decides.
float Coverage(const Sdf& shape, int px, int py) {
  // A pixel's corner is about 0.71 from its centre, so at a distance beyond 1 no sample in the
  // pixel can lie on the other side. This holds as long as a field does not overstate its
  // distance.
  const float d = shape(px + 0.5f, py + 0.5f);
  if (d > 1.0f) {
    return 0;
  }
  if (d < -1.0f) {
    return 1;
  }
  int inside = 0;
  for (int j = 0; j < 4; ++j) {
    for (int i = 0; i < 4; ++i) {
      // Samples sit at 1/8, 3/8, 5/8 and 7/8 of the pixel each way; a vertical edge through the
      // middle catches 8 of 16 and gives 0.5.
      if (shape(px + (i + 0.5f) / 4, py + (j + 0.5f) / 4) < 0) {
        ++inside;
      }
    }
  }
  return inside / 16.0f;
}

}  // namespace

void Paint(Layer& layer, const Sdf& shape, const Shader& shader, float opacity) {
  for (int y = 0; y < layer.h(); ++y) {
    for (int x = 0; x < layer.w(); ++x) {
      const float cov = Coverage(shape, x, y) * opacity;
      if (cov <= 0) {
        continue;
      }
      const size_t i = size_t(y) * layer.w() + x;
      const Rgb src = shader(x + 0.5f, y + 0.5f);
      const float da = layer.alpha[i];
      const float oa = cov + da * (1 - cov);
      // Layer colours are stored without alpha multiplied in, hence the division by the new alpha.
      // Painting 0.5 over 0.5 gives alpha 0.75, with weights 2/3 for the new colour and 1/3 for
      // the old. Skipping zero coverage above keeps the divisor positive.
      layer.rgb.px[i] = (src * cov + layer.rgb.px[i] * (da * (1 - cov))) * (1 / oa);
      layer.alpha[i] = oa;
    }
  }
}

void Paint(Canvas& canvas, const Sdf& shape, const Shader& shader, float opacity) {
  for (int y = 0; y < canvas.h; ++y) {
    for (int x = 0; x < canvas.w; ++x) {
      const float cov = Coverage(shape, x, y) * opacity;
      if (cov > 0) {
        // A canvas has no alpha, so coverage is the blend weight as it stands.
        canvas.at(x, y) = Mix(canvas.at(x, y), shader(x + 0.5f, y + 0.5f), cov);
      }
    }
  }
}

void Shadow(Layer& layer, const Sdf& shape, float blur, float opacity) {
  for (int y = 0; y < layer.h(); ++y) {
    for (int x = 0; x < layer.w(); ++x) {
      const float d = shape(x + 0.5f, y + 0.5f);
      // Runs from 1 at blur pixels inside the outline, through 0.5 on it, to 0 at blur pixels
      // outside. With blur 2, a point 1 pixel outside gets 0.25, which the smoothstep below turns
      // into about 0.16. Blur must be above zero, as it divides.
      const float t = std::clamp(0.5f - d / (2 * blur), 0.0f, 1.0f);
      const float cov = t * t * (3 - 2 * t) * opacity;
      if (cov <= 0) {
        continue;
      }
      const size_t i = size_t(y) * layer.w() + x;
      const float da = layer.alpha[i];
      const float oa = cov + da * (1 - cov);
      // The shadow is black and adds no colour of its own, so only the old colour's share remains.
      // On an empty pixel this leaves black with the shadow's alpha.
      layer.rgb.px[i] = layer.rgb.px[i] * (da * (1 - cov) / oa);
      layer.alpha[i] = oa;
    }
  }
}

void Shadow(Canvas& canvas, const Sdf& shape, float blur, float opacity) {
  for (int y = 0; y < canvas.h; ++y) {
    for (int x = 0; x < canvas.w; ++x) {
      const float d = shape(x + 0.5f, y + 0.5f);
      const float t = std::clamp(0.5f - d / (2 * blur), 0.0f, 1.0f);
      canvas.at(x, y) = canvas.at(x, y) * (1 - t * t * (3 - 2 * t) * opacity);
    }
  }
}

Rgba8 ToRgba(const Layer& layer) {
  Rgba8 out(layer.w(), layer.h());
  for (size_t i = 0; i < layer.alpha.size(); ++i) {
    const float a = layer.alpha[i];
    // Colours are already on the 0 to 255 scale, unlike alpha, which is scaled below. Pixels with
    // no alpha become all zeros whatever the canvas holds there.
    out.px[i * 4 + 0] = a > 0 ? ToByte(layer.rgb.px[i].r) : 0;
    out.px[i * 4 + 1] = a > 0 ? ToByte(layer.rgb.px[i].g) : 0;
    out.px[i * 4 + 2] = a > 0 ? ToByte(layer.rgb.px[i].b) : 0;
    out.px[i * 4 + 3] = ToByte(a * 255);
  }
  return out;
}

Sdf Circle(float cx, float cy, float r) {
  return [=](float x, float y) { return std::hypot(x - cx, y - cy) - r; };
}

Sdf RoundBox(float x0, float y0, float x1, float y1, float radius) {
  const float cx = (x0 + x1) / 2, cy = (y0 + y1) / 2;
  // The box is shrunk by the radius here and grown back by the final subtraction, which rounds the
  // corners without changing the outer size. The radius must not exceed half the shorter side.
  const float hx = (x1 - x0) / 2 - radius, hy = (y1 - y0) / 2 - radius;
  return [=](float x, float y) {
    const float qx = std::abs(x - cx) - hx, qy = std::abs(y - cy) - hy;
    const float ox = std::max(qx, 0.0f), oy = std::max(qy, 0.0f);
    // The first term counts outside the shrunken box, the second inside it. For a box from 0 to 10
    // with radius 2, the point (12, 5) has qx 4 and qy -3, giving 4 + 0 - 2 = 2.
    return std::hypot(ox, oy) + std::min(std::max(qx, qy), 0.0f) - radius;
  };
}

Sdf Capsule(float ax, float ay, float bx, float by, float halfWidth) {
  return [=](float x, float y) {
    const float px = x - ax, py = y - ay, dx = bx - ax, dy = by - ay;
    const float len2 = dx * dx + dy * dy;
    // Clamping to the segment rounds the ends; a segment of no length becomes a circle.
    const float t = len2 > 0 ? std::clamp((px * dx + py * dy) / len2, 0.0f, 1.0f) : 0.0f;
    return std::hypot(px - dx * t, py - dy * t) - halfWidth;
  };
}

Sdf Polygon(std::vector<float> xy) {
  return [xy = std::move(xy)](float x, float y) {
    const size_t n = xy.size() / 2;
    float best = 1e30f;
    bool inside = false;
    // Starting j at the last point closes the outline. An empty list skips the loop and reads as
    // far outside everywhere.
    for (size_t i = 0, j = n - 1; i < n; j = i++) {
      const float ax = xy[2 * j], ay = xy[2 * j + 1], bx = xy[2 * i], by = xy[2 * i + 1];
      const float ex = bx - ax, ey = by - ay, wx = x - ax, wy = y - ay;
      const float t = std::clamp((wx * ex + wy * ey) / (ex * ex + ey * ey), 0.0f, 1.0f);
      best = std::min(best, std::hypot(wx - ex * t, wy - ey * t));
      // Counts edges crossed to the right of the point; an odd count means inside. The strict
      // comparisons count a shared corner once and reject level edges before ey divides.
      if ((ay > y) != (by > y) && x < ax + (y - ay) * ex / ey) {
        inside = !inside;
      }
    }
    return inside ? -best : best;
  };
}

Sdf Offset(Sdf s, float by) {
  return [s = std::move(s), by](float x, float y) { return s(x, y) - by; };
}
Sdf Shift(Sdf s, float dx, float dy) {
  return [s = std::move(s), dx, dy](float x, float y) { return s(x - dx, y - dy); };
}
Sdf Union(Sdf a, Sdf b) {
  return
      [a = std::move(a), b = std::move(b)](float x, float y) { return std::min(a(x, y), b(x, y)); };
}
Sdf Subtract(Sdf a, Sdf b) {
  return [a = std::move(a), b = std::move(b)](float x, float y) {
    // Negating b swaps its inside and outside, so the larger value is negative only within a and
    // outside b.
    return std::max(a(x, y), -b(x, y));
  };
}
Sdf Intersect(Sdf a, Sdf b) {
  return
      [a = std::move(a), b = std::move(b)](float x, float y) { return std::max(a(x, y), b(x, y)); };
}
Sdf Outline(Sdf s, float halfWidth) {
  // A halfWidth of 0.5 gives a band one pixel wide, centred on the outline.
  return [s = std::move(s), halfWidth](float x, float y) { return std::abs(s(x, y)) - halfWidth; };
}

}  // namespace img
