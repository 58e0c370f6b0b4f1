// SPDX-License-Identifier: MIT
// Picture types shared by the generators: float RGB canvases for drawing, 8-bit RGBA pictures
// for output, and indexed pictures with a colour table.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace img {

struct Rgb {
  float r = 0, g = 0, b = 0;
};

inline Rgb operator+(Rgb a, Rgb b) {
  return {a.r + b.r, a.g + b.g, a.b + b.b};
}
inline Rgb operator-(Rgb a, Rgb b) {
  return {a.r - b.r, a.g - b.g, a.b - b.b};
}
inline Rgb operator*(Rgb a, float k) {
  return {a.r * k, a.g * k, a.b * k};
}
inline Rgb operator*(float k, Rgb a) {
  return a * k;
}
inline Rgb operator*(Rgb a, Rgb b) {
  return {a.r * b.r, a.g * b.g, a.b * b.b};
}
inline Rgb Mix(Rgb a, Rgb b, float t) {
  return a + (b - a) * t;
}
// A colour from 0-255 components.
inline Rgb C(float r, float g, float b) {
  return {r, g, b};
}

struct Colour8 {
  uint8_t r = 0, g = 0, b = 0;
  bool operator==(const Colour8&) const = default;
};

// A floating-point RGB canvas, components nominally 0 to 255.
struct Canvas {
  int w = 0, h = 0;
  std::vector<Rgb> px;
  Canvas() = default;
  Canvas(int width, int height, Rgb fill = {}) : w(width), h(height), px(size_t(w) * h, fill) {}
  Rgb& at(int x, int y) { return px[size_t(y) * w + x]; }
  const Rgb& at(int x, int y) const { return px[size_t(y) * w + x]; }
};

// An 8-bit RGBA picture, rows top to bottom, straight (not premultiplied) alpha.
struct Rgba8 {
  int w = 0, h = 0;
  std::vector<uint8_t> px;  // 4 bytes a pixel: r, g, b, a
  Rgba8() = default;
  Rgba8(int width, int height) : w(width), h(height), px(size_t(w) * h * 4, 0) {}
  uint8_t* at(int x, int y) { return &px[(size_t(y) * w + x) * 4]; }
  const uint8_t* at(int x, int y) const { return &px[(size_t(y) * w + x) * 4]; }
};

// A picture of colour-table indices, rows top to bottom.
struct Indexed {
  int w = 0, h = 0;
  std::vector<uint8_t> idx;
  std::vector<Colour8> table;
};

inline uint8_t ToByte(float v) {
  return uint8_t(std::clamp(int(std::lround(v)), 0, 255));
}

inline Rgba8 ToRgba(const Canvas& c) {
  Rgba8 out(c.w, c.h);
  for (int y = 0; y < c.h; ++y) {
    for (int x = 0; x < c.w; ++x) {
      uint8_t* p = out.at(x, y);
      p[0] = ToByte(c.at(x, y).r);
      p[1] = ToByte(c.at(x, y).g);
      p[2] = ToByte(c.at(x, y).b);
      p[3] = 255;
    }
  }
  return out;
}

inline Rgba8 ToRgba(const Indexed& im) {
  Rgba8 out(im.w, im.h);
  for (size_t i = 0; i < im.idx.size(); ++i) {
    const Colour8 c = im.table[im.idx[i]];
    out.px[i * 4 + 0] = c.r;
    out.px[i * 4 + 1] = c.g;
    out.px[i * 4 + 2] = c.b;
    out.px[i * 4 + 3] = 255;
  }
  return out;
}

}  // namespace img
