// SPDX-License-Identifier: MIT
// Deterministic hashing and periodic noise. Every noise function here is periodic with period 1
// in both coordinates when its integer frequency is used as the lattice size, so a tile that
// maps its pixels to [0, 1) wraps without a seam.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>

namespace img {

constexpr float kPi = std::numbers::pi_v<float>;
constexpr float kTau = 2 * kPi;

inline uint32_t Hash(uint32_t x) {
  x ^= x >> 16;
  x *= 0x7FEB352Du;
  x ^= x >> 15;
  x *= 0x846CA68Bu;
  x ^= x >> 16;
  return x;
}
inline uint32_t Hash(int32_t a, int32_t b, uint32_t seed) {
  return Hash(uint32_t(a) * 0x9E3779B1u ^ Hash(uint32_t(b) * 0x85EBCA77u ^ Hash(seed)));
}
inline uint32_t Hash(int32_t a, int32_t b, int32_t c, uint32_t seed) {
  return Hash(a, b, Hash(uint32_t(c) ^ seed * 0xC2B2AE3Du));
}
// A hash as a float in [0, 1).
inline float Unit(uint32_t h) {
  return float(h >> 8) * (1.0f / 16777216.0f);
}

// A small seeded generator (xorshift-multiply), for draws that are not tied to positions.
class Rng {
 public:
  explicit Rng(uint32_t seed) : state(Hash(seed ^ 0xA5A5A5A5u) | 1u) {}
  uint32_t Next() {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return Hash(state);
  }
  float Uniform() { return Unit(Next()); }
  float Range(float lo, float hi) { return lo + (hi - lo) * Uniform(); }

 private:
  uint32_t state;
};

inline float Fract(float x) {
  return x - std::floor(x);
}
inline int Wrap(int i, int n) {
  return ((i % n) + n) % n;
}
inline float Smooth(float t) {
  return t * t * (3 - 2 * t);
}
inline float Quintic(float t) {
  return t * t * t * (t * (t * 6 - 15) + 10);
}
inline float SmoothStep(float e0, float e1, float x) {
  const float t = std::clamp((x - e0) / (e1 - e0), 0.0f, 1.0f);
  return t * t * (3 - 2 * t);
}
inline float Lerp(float a, float b, float t) {
  return a + (b - a) * t;
}
// The shortest signed distance from a to b on a circle of circumference 1.
inline float WrapDelta(float a, float b) {
  float d = b - a;
  d -= std::round(d);
  return d;
}

// Periodic value noise in [-1, 1] on an f-by-f lattice over the unit square.
inline float ValueNoise(float u, float v, int f, uint32_t seed) {
  const float x = u * f, y = v * f;
  const int ix = int(std::floor(x)), iy = int(std::floor(y));
  const float tx = Quintic(x - ix), ty = Quintic(y - iy);
  auto val = [&](int i, int j) { return Unit(Hash(Wrap(i, f), Wrap(j, f), seed)) * 2 - 1; };
  const float a = Lerp(val(ix, iy), val(ix + 1, iy), tx);
  const float b = Lerp(val(ix, iy + 1), val(ix + 1, iy + 1), tx);
  return Lerp(a, b, ty);
}

// Periodic gradient (Perlin) noise, roughly in [-1, 1], with fx-by-fy lattice cells.
inline float GradNoise(float u, float v, int fx, int fy, uint32_t seed) {
  const float x = u * fx, y = v * fy;
  const int ix = int(std::floor(x)), iy = int(std::floor(y));
  const float dx = x - ix, dy = y - iy;
  auto grad = [&](int i, int j, float px, float py) {
    const float a = Unit(Hash(Wrap(i, fx), Wrap(j, fy), seed)) * kTau;
    return std::cos(a) * px + std::sin(a) * py;
  };
  const float tx = Quintic(dx), ty = Quintic(dy);
  const float a = Lerp(grad(ix, iy, dx, dy), grad(ix + 1, iy, dx - 1, dy), tx);
  const float b = Lerp(grad(ix, iy + 1, dx, dy - 1), grad(ix + 1, iy + 1, dx - 1, dy - 1), tx);
  return Lerp(a, b, ty) * 1.41f;
}
inline float GradNoise(float u, float v, int f, uint32_t seed) {
  return GradNoise(u, v, f, f, seed);
}

// Fractal sum of periodic gradient noise: octaves at f, 2f, 4f... with halving amplitude
// (gain), normalised to roughly [-1, 1].
inline float Fbm(float u, float v, int f, int octaves, uint32_t seed, float gain = 0.5f) {
  float sum = 0, amp = 1, norm = 0;
  for (int o = 0; o < octaves; ++o) {
    sum += amp * GradNoise(u, v, f << o, seed + uint32_t(o) * 1013u);
    norm += amp;
    amp *= gain;
  }
  return sum / norm;
}
// Anisotropic fractal noise with fx-by-fy lattice cells at the first octave.
inline float Fbm2(float u, float v, int fx, int fy, int octaves, uint32_t seed, float gain = 0.5f) {
  float sum = 0, amp = 1, norm = 0;
  for (int o = 0; o < octaves; ++o) {
    sum += amp * GradNoise(u, v, fx << o, fy << o, seed + uint32_t(o) * 1013u);
    norm += amp;
    amp *= gain;
  }
  return sum / norm;
}

// Cellular (Worley) noise on the torus: one jittered point in each of f-by-f cells.
struct Cell {
  float f1 = 1e9f;       // distance to the nearest point, in cell units
  float f2 = 1e9f;       // distance to the second nearest
  float edge = 1e9f;     // distance to the nearest cell border (exact bisector), in cell units
  uint32_t id = 0;       // hash of the nearest point's cell
  float dx = 0, dy = 0;  // offset from the nearest point, in cell units
};
inline Cell Cellular(float u, float v, int f, uint32_t seed, float jitter = 0.9f) {
  const float x = u * f, y = v * f;
  const int ix = int(std::floor(x)), iy = int(std::floor(y));
  float px[25], py[25];
  uint32_t ids[25];
  int n = 0;
  Cell c;
  int best = 0;
  for (int j = -2; j <= 2; ++j) {
    for (int i = -2; i <= 2; ++i) {
      const int ci = ix + i, cj = iy + j;
      const uint32_t h = Hash(Wrap(ci, f), Wrap(cj, f), seed);
      const float ox = 0.5f + jitter * (Unit(h) - 0.5f);
      const float oy = 0.5f + jitter * (Unit(Hash(h)) - 0.5f);
      px[n] = ci + ox;
      py[n] = cj + oy;
      ids[n] = h;
      const float d = std::hypot(x - px[n], y - py[n]);
      if (d < c.f1) {
        c.f2 = c.f1;
        c.f1 = d;
        best = n;
      } else if (d < c.f2) {
        c.f2 = d;
      }
      ++n;
    }
  }
  c.id = ids[best];
  c.dx = x - px[best];
  c.dy = y - py[best];
  for (int k = 0; k < n; ++k) {
    if (k == best) {
      continue;
    }
    const float qx = px[k] - px[best], qy = py[k] - py[best];
    const float len = std::hypot(qx, qy);
    // Distance from the point to the bisector between the nearest point and point k.
    const float e = (len * 0.5f) - (c.dx * qx + c.dy * qy) / len;
    c.edge = std::min(c.edge, e);
  }
  return c;
}

}  // namespace img
