// SPDX-License-Identifier: MIT
// Anti-aliased drawing with signed distance functions: a shape is a function giving, for a
// point in pixels, its distance to the shape's outline (negative inside). Coverage comes from
// the distance at several points inside the pixel, so edges are smooth at any size.
#pragma once

#include <functional>
#include <vector>

#include "image.h"

namespace img {

using Sdf = std::function<float(float x, float y)>;
using Shader = std::function<Rgb(float x, float y)>;

// An RGB canvas with coverage (alpha, 0 to 1) for pictures with transparent parts.
struct Layer {
  Canvas rgb;
  std::vector<float> alpha;
  Layer(int w, int h) : rgb(w, h), alpha(size_t(w) * h, 0.0f) {}
  int w() const { return rgb.w; }
  int h() const { return rgb.h; }
};

// Paints shape with the shader's colour at opacity, "over" what is there. The optional
// bounds (x0, y0, x1, y1) limit the pixels visited.
void Paint(Layer& layer, const Sdf& shape, const Shader& shader, float opacity = 1.0f);
void Paint(Canvas& canvas, const Sdf& shape, const Shader& shader, float opacity = 1.0f);
inline Shader Solid(Rgb c) {
  return [c](float, float) { return c; };
}
Rgba8 ToRgba(const Layer& layer);

// Shapes, distances in pixels.
Sdf Circle(float cx, float cy, float r);
Sdf RoundBox(float x0, float y0, float x1, float y1, float radius);
Sdf Capsule(float ax, float ay, float bx, float by, float halfWidth);
// A closed polygon (any simple polygon, either orientation).
Sdf Polygon(std::vector<float> xy);
Sdf Offset(Sdf s, float by);           // grows the shape by `by` pixels (shrinks if negative)
Sdf Shift(Sdf s, float dx, float dy);  // moves the shape
Sdf Union(Sdf a, Sdf b);
Sdf Subtract(Sdf a, Sdf b);  // a without b
Sdf Intersect(Sdf a, Sdf b);
Sdf Outline(Sdf s, float halfWidth);  // a band along the outline

// A soft shadow: darkens by the shape blurred over `blur` pixels.
void Shadow(Layer& layer, const Sdf& shape, float blur, float opacity);
void Shadow(Canvas& canvas, const Sdf& shape, float blur, float opacity);

}  // namespace img
