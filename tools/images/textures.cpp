// SPDX-License-Identifier: MIT
// Material tiles. Each tile is a function of (u, v) in [0, 1) built only from periodic
// pieces (integer lattice frequencies, mirrored folds, torus distances), so its right edge
// continues into its left and its bottom into its top.
#include "textures.h"

#include <array>
#include <functional>
#include <initializer_list>
#include <thread>

#include "noise.h"
#include "quantize.h"

namespace img {
namespace {

// Draws eighteen seamless texture tiles in code, packs them into one atlas and reduces that to an
// indexed picture with a colour table. MakeAtlas runs MakeTile once per tile on its own thread.
// MakeTile gets the raw picture from RawTile and then has MatchMean correct its average towards
// TileAverage. Tiles 0 to 11 are colour functions sampled by Render; tiles 12 to 17 are height
// functions that Relief samples with Heights and lights with Emboss. The pattern functions keep no
// state, so tiles can be computed in any order, but all of them must be finished before the atlas
// is copied together and its table built.
constexpr int N = kTileSize;

// One knot of a colour ramp: the colour c is reached exactly at position t.
struct Stop {
  float t;
  Rgb c;
};
// Piecewise linear colour ramp over stops sorted by t.
Rgb Ramp(std::initializer_list<Stop> stops, float t) {
  // The list must hold at least one stop, since the first is read unchecked. Values outside the
  // stops take the nearest end colour, so callers need not clamp t.
  const Stop* s = stops.begin();
  if (t <= s[0].t) {
    return s[0].c;
  }
  for (size_t i = 1; i < stops.size(); ++i) {
    if (t <= s[i].t) {
      // Getting here means t is above the previous stop and not above this one, so the divisor is
      // positive even if two stops share a position. In Flame, t = 0.425 falls between 0.3 and
      // 0.55 and gives the weight 0.125 / 0.25 = 0.5.
      return Mix(s[i - 1].c, s[i].c, (t - s[i - 1].t) / (s[i].t - s[i - 1].t));
    }
  }
  return s[stops.size() - 1].c;
}

// Render applies this to each sample before averaging, so one overbright sample counts as 255 at
// most and cannot outweigh its darker neighbours in the pixel.
Rgb Clamp(Rgb c) {
  return {std::clamp(c.r, 0.0f, 255.0f), std::clamp(c.g, 0.0f, 255.0f),
          std::clamp(c.b, 0.0f, 255.0f)};
}

// Evaluates f at ss x ss points inside each pixel and averages.
Canvas Render(const std::function<Rgb(float, float)>& f, int ss = 2) {
  // Samples sit at the centres of the sub-cells. With ss = 2 they lie 0.25 and 0.75 of the way
  // across the pixel, so u and v stay strictly between 0 and 1 and no sample falls exactly on the
  // tile's border.
  Canvas c(N, N);
  const float inv = 1.0f / (N * ss);
  for (int y = 0; y < N; ++y) {
    for (int x = 0; x < N; ++x) {
      Rgb acc;
      for (int j = 0; j < ss; ++j) {
        for (int i = 0; i < ss; ++i) {
          acc = acc + Clamp(f((x * ss + i + 0.5f) * inv, (y * ss + j + 0.5f) * inv));
        }
      }
      c.at(x, y) = acc * (1.0f / (ss * ss));
    }
  }
  return c;
}

// A height field sampled like Render, for the relief tiles.
std::vector<float> Heights(const std::function<float(float, float)>& f, int ss = 2) {
  // Stored row by row, index y * N + x, which is the layout Emboss reads. Heights are averaged
  // without clamping, because they are pixel heights and not colours.
  std::vector<float> h(size_t(N) * N);
  const float inv = 1.0f / (N * ss);
  for (int y = 0; y < N; ++y) {
    for (int x = 0; x < N; ++x) {
      float acc = 0;
      for (int j = 0; j < ss; ++j) {
        for (int i = 0; i < ss; ++i) {
          acc += f((x * ss + i + 0.5f) * inv, (y * ss + j + 0.5f) * inv);
        }
      }
      h[size_t(y) * N + x] = acc / float(ss * ss);
    }
  }
  return h;
}

// Lights a periodic height field (in pixels) from the upper left and tints it grey with fine
// coloured noise.
Canvas Emboss(const std::vector<float>& h, float grey, float contrast, uint32_t seed) {
  Canvas c(N, N);
  // The vector is close to unit length and points up and to the left, with y growing downwards.
  const float lx = -0.55f, ly = -0.55f, lz = 0.63f;
  for (int y = 0; y < N; ++y) {
    for (int x = 0; x < N; ++x) {
      // Wrapping the indices makes the slope at the right edge use the left column, and likewise
      // from bottom to top; without it the lighting would show a line at the tile's border.
      auto H = [&](int i, int j) { return h[size_t(Wrap(j, N)) * N + Wrap(i, N)]; };
      const float gx = (H(x + 1, y) - H(x - 1, y)) * 0.5f;
      const float gy = (H(x, y + 1) - H(x, y - 1)) * 0.5f;
      const float len = std::sqrt(gx * gx + gy * gy + 1);
      const float nx = -gx / len, ny = -gy / len, nz = 1 / len;
      // Subtracting lz makes flat ground exactly 0, so it keeps the plain grey. A slope facing the
      // light with gx = gy = 1 gives 0.635 + 0.364 - 0.63, about 0.37, which a contrast of 70
      // turns into some 26 levels of extra brightness.
      const float lit = nx * lx + ny * ly + nz * lz - lz;
      // Slight ambient darkening in the hollows.
      const float hollow = H(x, y) * 0.6f;
      const float base = grey + contrast * lit + hollow;
      // The noise depends only on the pixel and the seed, so a rebuild gives the same grain. One
      // shared term moves all three channels together and changes brightness; the three separate
      // terms change the tint.
      const uint32_t k = Hash(x, y, seed);
      const float n0 = Unit(k) - 0.5f, n1 = Unit(Hash(k)) - 0.5f, n2 = Unit(Hash(k + 1)) - 0.5f;
      const float common = (Unit(Hash(k + 2)) - 0.5f) * 8;
      c.at(x, y) =
          Clamp({base + common + n0 * 14, base + common + n1 * 14, base + common + n2 * 14});
    }
  }
  return c;
}

// Mirror fold of the unit square into cells of the given count: (0, 0) at each cell's centre,
// 1 at its border, then folded onto 0 <= y <= x.
void Fold(float u, float v, int cells, float& x, float& y) {
  // Each fold takes the distance from the cell's centre line, so both sides of a cell get the same
  // value. With cells = 2, u = 0.25 gives 0 and u = 0.5 gives 1.
  x = std::abs(Fract(u * cells) - 0.5f) * 2;
  y = std::abs(Fract(v * cells) - 0.5f) * 2;
  // The swap adds the diagonal as a mirror, so a pattern drawn in one triangle appears eight times
  // in every cell.
  if (y > x) {
    std::swap(x, y);
  }
}

// ---- Tile 0: dark red and rose weave --------------------------------------------------
Rgb Weave(float u, float v) {
  // The count must be even, or the over and under order would flip at the tile's border, and
  // divisible by 3 for the darker weft threads to repeat evenly.
  constexpr int kStrands = 6;
  const float fx = u * kStrands, fy = v * kStrands;
  const int i = int(std::floor(fx)), j = int(std::floor(fy));
  const float lx = fx - i - 0.5f, ly = fy - j - 0.5f;
  const float hw = 0.42f;
  // The two heights have opposite signs at each crossing. At the centre of column 0, row 0 they
  // are 1 and -1, so the weft is on top; one column further they are -1 and 1 and the warp is on
  // top.
  const float heightH = std::cos(kPi * (fx - 0.5f + j));
  const float heightV = -std::cos(kPi * (fy - 0.5f + i));
  const bool inH = std::abs(ly) < hw, inV = std::abs(lx) < hw;
  const float grain = Fbm(u, v, 16, 3, 11);
  if (!inH && !inV) {
    return C(38, 8, 12) * (1 + 0.2f * grain);
  }
  // Where only one strand covers the point it is drawn whatever its height; the heights decide
  // only where both do. The case with neither has already returned as the dark gap.
  const bool horizontal = inH && (!inV || heightH > heightV);
  const float across = (horizontal ? ly : lx) / hw;
  const float along = horizontal ? fx : fy;
  const float height = horizontal ? heightH : heightV;
  const int strand = horizontal ? j : i;
  // Rose weft over dark red warp, with every third weft thread a shade deeper.
  const bool rose = horizontal;
  const float shade = (horizontal && Wrap(strand, 3) == 2) ? 0.86f : 1.0f;
  const Rgb base = rose ? C(214, 112, 118) : C(128, 26, 36);
  const Rgb deep = rose ? C(150, 60, 70) : C(80, 12, 20);
  // The half circle gives the strand a round cross-section: across is 0 on its axis and 1 at its
  // rim. The max guards the root against a negative argument.
  const float round = std::sqrt(std::max(0.0f, 1 - across * across));
  // Four twisted threads along each strand.
  const float twist = 0.5f + 0.5f * std::cos(kTau * (across * 2 + along * 1.5f));
  const float thread = 0.78f + 0.22f * twist;
  // A small ornament: a light diamond on each rose strand where it lies on top.
  const float local = Fract(along) - 0.5f;
  const float diamond = std::abs(local) * 2.2f + std::abs(across);
  float t = round * thread * (0.62f + 0.38f * std::max(0.0f, height));
  Rgb c = Mix(deep, base, t) * shade;
  if (height > 0.6f && diamond < 0.55f) {
    const Rgb orn = rose ? C(246, 186, 182) : C(196, 64, 70);
    // The descending edges make the weight grow inwards, from 0 at 0.55 to full at 0.45. Many
    // masks in these tiles are written this way, with the outer limit first.
    c = Mix(c, orn, SmoothStep(0.55f, 0.45f, diamond) * 0.85f);
  }
  // Shadow where the strand dives under its neighbour.
  c = c * (0.55f + 0.45f * SmoothStep(-1.0f, 0.2f, height));
  return c * (1 + 0.08f * grain);
}

// ---- Tile 1: pale lilac floral --------------------------------------------------------
Rgb Flower(float dx, float dy, float radius, int petals, float turn, Rgb petal, Rgb heart,
           Rgb ground, bool& hit) {
  // Distance is measured in flower radii. The widest petal reaches 1, so the test at 1.05 only
  // skips points that could not be hit and saves the angle work.
  const float r = std::hypot(dx, dy) / radius;
  hit = false;
  if (r > 1.05f) {
    return ground;
  }
  const float a = std::atan2(dy, dx) + turn;
  // The absolute cosine peaks once per petal. It also hides the sign change that an odd petal
  // count has where the angle jumps by a full turn, so no cut shows there.
  const float lobe = std::abs(std::cos(a * petals * 0.5f));
  const float edge = 0.45f + 0.55f * std::pow(lobe, 0.7f);
  if (r > edge) {
    return ground;
  }
  // From here on the point lies inside the flower. The caller needs this flag because a miss also
  // returns a colour, the unchanged ground.
  hit = true;
  const float rel = r / edge;
  Rgb c = Mix(Mix(petal, C(120, 80, 120), 0.35f), petal, SmoothStep(0.1f, 0.8f, rel));
  c = Mix(c, C(246, 232, 244), SmoothStep(0.55f, 0.95f, rel) * 0.5f);
  // This is 0 along the axis of each petal, which darkens a thin line down its middle. Multiplying
  // by rel ties it to the distance from the centre too.
  const float vein = std::abs(std::sin(a * petals * 0.5f)) * rel;
  c = c * (0.9f + 0.1f * SmoothStep(0.0f, 0.12f, vein));
  c = Mix(c, C(130, 86, 128), SmoothStep(0.88f, 1.0f, rel));  // outline
  // The heart ends at 0.22 while the notches between petals lie at 0.45, so it never sticks out of
  // the flower.
  if (r < 0.22f) {
    c = Mix(heart, C(170, 120, 70), SmoothStep(0.1f, 0.22f, r));
  }
  return c;
}

// Layers are tested from the top down and the first hit returns: large flower, small flower, leaf,
// ground. All offsets come from Fract of whole multiples of u and v, which keeps the tile
// periodic.
Rgb Floral(float u, float v) {
  const float n = Fbm(u, v, 6, 4, 21);
  Rgb ground = C(158, 132, 156) * (1 + 0.05f * n);
  // A faint damask of diagonal waves in the ground.
  const float damask = std::sin(kTau * (6 * u + 6 * v + 0.3f * std::sin(kTau * (6 * u - 6 * v))));
  ground = ground * (1 + 0.035f * damask);
  constexpr int kGrid = 3;
  bool hit = false;
  // Large flowers on the grid, small ones between them.
  const float gx = Fract(u * kGrid) - 0.5f, gy = Fract(v * kGrid) - 0.5f;
  Rgb c = Flower(gx, gy, 0.36f, 5, 0.3f, C(216, 188, 214), C(236, 214, 150), ground, hit);
  if (hit) {
    return c * (1 + 0.03f * n);
  }
  // Shifting by half a cell puts the small flowers on the corners of the large grid. The centres
  // are then 0.707 apart, more than the radii 0.36 + 0.2, so the two kinds cannot overlap.
  const float sx = Fract(u * kGrid + 0.5f) - 0.5f, sy = Fract(v * kGrid + 0.5f) - 0.5f;
  c = Flower(sx, sy, 0.2f, 6, 0.0f, C(200, 170, 206), C(230, 200, 140), ground, hit);
  if (hit) {
    return c;
  }
  // Leaves: four per small flower, pointing to the large ones.
  for (int k = 0; k < 4; ++k) {
    const float ang = kPi * 0.25f + k * kPi * 0.5f;
    const float ca = std::cos(ang), sa = std::sin(ang);
    // A leaf is an ellipse centred 0.2 from the small flower on a diagonal and reaching from 0.115
    // to 0.285. Its inner end is hidden by the flower tested before it, and its tip stops short of
    // the large flower, which begins at 0.347.
    const float px = sx - ca * 0.2f, py = sy - sa * 0.2f;
    const float along = px * ca + py * sa, side = -px * sa + py * ca;
    const float len = 0.085f, wid = 0.035f;
    const float e = (along * along) / (len * len) + (side * side) / (wid * wid);
    if (e < 1) {
      // Along the leaf the weight runs from 0 at the inner end to 1 at the tip.
      const Rgb leaf = Mix(C(128, 140, 118), C(170, 180, 150), 0.5f + along / len * 0.5f);
      const float rib = SmoothStep(0.0f, 0.006f, std::abs(side));
      return Mix(C(110, 118, 100), leaf, rib);
    }
  }
  return ground;
}

// ---- Tile 2: blue lattice of diamonds -------------------------------------------------
Rgb Diamonds(float u, float v) {
  constexpr int kCount = 4;
  // The two diagonal coordinates turn the tile into unit squares standing on a corner. A step of 1
  // in u or v changes both by a whole 4, so the lines meet across the border.
  const float a = (u + v) * kCount, b = (u - v) * kCount;
  const int A = int(std::floor(a)), B = int(std::floor(b));
  const float fa = a - A, fb = b - B;
  // Distances to the four sides of the diamond. The smallest one picks the bevel below, and the
  // same index k then selects its normal.
  const float d[4] = {fa, 1 - fa, fb, 1 - fb};
  // Face normals (in u, v) of the four bevels, facing their edge.
  const float nx[4] = {-1, 1, -1, 1}, ny[4] = {-1, 1, 1, -1};
  int k = 0;
  for (int q = 1; q < 4; ++q) {
    if (d[q] < d[k]) {
      k = q;
    }
  }
  const float dist = d[k];
  // Canonical id of the diamond on the torus.
  const int shift = int(std::floor(float(A) / kCount));
  // One diamond cut by the tile's border must get the same id on both sides. For A = 5, B = 3 the
  // shift is 1, giving (1, 7); the same diamond one tile to the left has A = 1, B = -1, which also
  // gives (1, 7).
  const int ca = A - shift * kCount, cb = Wrap(B - shift * kCount, 2 * kCount);
  const float tone = Unit(Hash(ca, cb, 31u)) - 0.5f;
  const float noise = Fbm(u, v, 8, 3, 33);
  const float bar = 0.075f;
  const float light = (nx[k] * -1 + ny[k] * -1) * 0.5f;  // +1 facing the upper left
  // The line dist = 0 is shared by two diamonds and each draws its half of the bar. The sine puts
  // a ridge in each half, and the cosine changes sign over that ridge so that its two flanks are
  // lit oppositely.
  if (dist < bar) {
    const float t = dist / bar;
    const float profile = std::sin(t * kPi);
    Rgb c = Mix(C(88, 118, 150), C(196, 214, 232), profile * 0.8f);
    c = c * (1 + 0.18f * light * std::cos(t * kPi));
    // Rivets where the bars cross.
    const float ra = std::min(fa, 1 - fa), rb = std::min(fb, 1 - fb);
    const float rivet = std::hypot(ra, rb);
    // A rivet is wider than the bar but still fits within this branch: outside the bars both
    // distances are at least 0.075, which puts the point at least 0.106 from a crossing.
    if (rivet < 0.09f) {
      c = Mix(c, C(236, 240, 248), SmoothStep(0.09f, 0.04f, rivet));
    }
    return c * (1 + 0.05f * noise);
  }
  const float bevel = 0.11f;
  const float inner = dist - bar;
  Rgb body = Mix(C(58, 96, 140), C(84, 126, 170), 0.5f + tone);
  body = Mix(body, C(50, 84, 130), SmoothStep(0.1f, 0.5f, dist) * 0.45f);
  if (inner < bevel) {
    const float t = SmoothStep(0.0f, bevel, inner);
    body = body * (1 + (1 - t) * 0.32f * light) * (0.8f + 0.2f * t);
  }
  // A small centre boss in each diamond.
  if (dist > 0.38f) {
    body = Mix(body, C(140, 176, 206), SmoothStep(0.38f, 0.46f, dist) * 0.8f);
  }
  return body * (1 + 0.07f * noise);
}

// ---- Tile 3: orange-brown ornamental bands --------------------------------------------
Rgb Bands(float u, float v) {
  const Rgb dark = C(78, 34, 10), ochre = C(214, 142, 58), rust = C(150, 70, 24),
            terra = C(178, 88, 34), cream = C(236, 190, 112);
  const float wear = Fbm(u, v, 5, 5, 41);
  const float fibre = Fbm2(u, v, 2, 40, 2, 43);
  const float y = Fract(v * 2) * 120;  // the band group repeats twice
  Rgb c;
  // The order of the tests matters, since later ones such as y < 8 and y < 30 rely on the earlier
  // bands having been taken out. The dark strips at 114 to 120 and 0 to 4 join into one across the
  // repeat.
  if (y < 4 || (y >= 34 && y < 38) || (y >= 72 && y < 76) || y >= 114) {
    c = dark;
  } else if (y < 8 || (y >= 30 && y < 34) || (y >= 76 && y < 80) || (y >= 110 && y < 114)) {
    c = ochre;
  } else if (y < 30) {
    // Zigzag.
    const float ly = (y - 8) / 22;
    // A triangle wave with twelve whole periods across the tile; it moves the line between 0.15
    // and 0.85 of the band's height.
    const float tri = std::abs(Fract(u * 12) * 2 - 1);
    const float dz = std::abs(ly - (0.15f + 0.7f * tri));
    c = Mix(terra, cream, SmoothStep(0.14f, 0.09f, dz));
    c = Mix(c, dark, SmoothStep(0.05f, 0.0f, dz) * 0.6f);
  } else if (y < 72) {
    // Chain of rosettes.
    const float ly = (y - 38) / 34 - 0.5f;
    // The band group is 120 units high and fills half the tile, so the tile is 240 units wide and
    // each of the 8 cells is 30. Dividing by the band's 34 gives lx the same scale as ly and keeps
    // the rosettes round.
    const float lx = (Fract(u * 8) - 0.5f) * (30.0f / 34.0f);
    const float r = std::hypot(lx, ly);
    const float ang = std::atan2(ly, lx);
    const float petal = 0.3f + 0.1f * std::cos(ang * 8);
    c = rust;
    // Later mixes paint over earlier ones: ring, petals, petal outline, dark centre, light core.
    // Swapping them would bury the smaller shapes.
    c = Mix(c, cream, SmoothStep(0.02f, 0.0f, std::abs(r - 0.42f) - 0.025f));
    c = Mix(c, ochre, SmoothStep(0.01f, -0.01f, r - petal));
    c = Mix(c, dark, SmoothStep(0.012f, 0.0f, std::abs(r - petal)));
    c = Mix(c, dark, SmoothStep(0.1f, 0.08f, r));
    c = Mix(c, cream, SmoothStep(0.05f, 0.035f, r));
    // Small dots between the rosettes.
    const float gx = (std::abs(lx) - 0.5f * (30.0f / 34.0f));
    const float dd = std::hypot(gx, std::abs(ly) - 0.36f);
    c = Mix(c, ochre, SmoothStep(0.07f, 0.05f, dd));
  } else {
    // Stepped diamonds alternating solid and open.
    const float ly = (y - 80) / 30 - 0.5f;
    const float cell = u * 10;
    const int ci = int(std::floor(cell));
    const float lx = (cell - ci - 0.5f) * (24.0f / 30.0f);
    const float dm = std::abs(lx) + std::abs(ly);
    c = terra;
    // Ten cells across is an even number, so solid and open diamonds still alternate where the
    // tile repeats.
    if (ci % 2 == 0) {
      c = Mix(c, cream, SmoothStep(0.36f, 0.33f, dm));
      c = Mix(c, dark, SmoothStep(0.17f, 0.14f, dm));
    } else {
      c = Mix(c, dark, SmoothStep(0.04f, 0.015f, std::abs(dm - 0.3f)));
      c = Mix(c, ochre, SmoothStep(0.1f, 0.07f, dm));
    }
  }
  c = c * (1 + 0.16f * wear) * (1 + 0.05f * fibre);
  return c;
}

// ---- Tile 4: red-orange flame grain ---------------------------------------------------
Rgb Flame(float u, float v) {
  // The noise only bends the phase of the waves below. Whole multiples of u and v inside the
  // sines, such as 3 u, 9 v and 18 v, keep every wave closed over the tile.
  const float warp = Fbm(u, v, 2, 5, 51);
  const float warp2 = Fbm(u, v, 3, 4, 52);
  // Tongues that rise and lick sideways: stripes across the height, bent by the noise.
  const float tongues = std::sin(kTau * (3 * u + 0.6f * warp2));
  const float t = 9 * v + 1.6f * warp + 0.55f * tongues;
  const float s = 0.5f + 0.5f * std::sin(kTau * t);
  const float curl = 0.5f + 0.5f * std::sin(kTau * (18 * v + 2.5f * warp + 0.8f * warp2));
  const float fibre = Fbm2(u, v, 60, 3, 2, 53);
  // Fine grain lines that follow the same bends.
  const float lines = 0.5f + 0.5f * std::sin(kTau * (5 * t + 0.5f * fibre));
  // The first sum runs from 0.15 to 1. The fibre and line terms can push it past the last stop,
  // where Ramp holds the end colour.
  float g = 0.55f * std::pow(s, 2.2f) + 0.3f * curl * s + 0.15f;
  g += 0.07f * fibre + 0.09f * (lines - 0.5f);
  const Rgb c = Ramp({{0.0f, C(64, 6, 0)},
                      {0.3f, C(128, 22, 0)},
                      {0.55f, C(182, 42, 0)},
                      {0.8f, C(226, 76, 4)},
                      {1.0f, C(252, 132, 18)}},
                     g);
  return c;
}

// ---- Tile 5: crimson and pink hexagonal lattice ---------------------------------------
Rgb Hexes(float u, float v) {
  // The even row count lets the half-column offset of odd rows continue across the border. The
  // ratio dy / dx = 7/8 is close to the 0.866 of regular hexagons.
  constexpr int kCols = 7, kRows = 8;
  const float x = u * N, y = v * N;
  const float dx = float(N) / kCols, dy = float(N) / kRows;
  float bx[9], by[9];
  int n = 0, best = 0;
  float bestD = 1e9f;
  // Looks at the nearest row and its two neighbours, with three centres in each, hence the arrays
  // of 9. Centres may lie outside the tile; they are left unwrapped so that plain distances hold.
  const int j0 = int(std::floor(y / dy + 0.5f));
  for (int j = j0 - 1; j <= j0 + 1; ++j) {
    const float off = (Wrap(j, kRows) & 1) ? 0.5f : 0.0f;
    const int i0 = int(std::floor(x / dx - off + 0.5f));
    for (int i = i0 - 1; i <= i0 + 1; ++i) {
      bx[n] = (i + off) * dx;
      by[n] = j * dy;
      const float d = std::hypot(x - bx[n], y - by[n]);
      if (d < bestD) {
        bestD = d;
        best = n;
      }
      ++n;
    }
  }
  float edge = 1e9f;
  for (int k = 0; k < n; ++k) {
    if (k == best) {
      continue;
    }
    const float qx = bx[k] - bx[best], qy = by[k] - by[best];
    const float len = std::hypot(qx, qy);
    // Distance to the line halfway between the nearest centre and this one; the smallest of them
    // is the distance to the hexagon's side. With centres 30 apart, a projection of 15 gives 0 at
    // the border, and 0 gives 15 at the centre.
    edge = std::min(edge, len * 0.5f - ((x - bx[best]) * qx + (y - by[best]) * qy) / len);
  }
  const float ox = (x - bx[best]) / 20, oy = (y - by[best]) / 20;
  const float noise = Fbm(u, v, 8, 3, 55);
  const float border = 2.6f;
  if (edge < border) {
    const float t = edge / border;
    return Mix(C(250, 176, 192), C(214, 110, 134), t) * (1 + 0.05f * noise);
  }
  Rgb c = Mix(C(176, 40, 64), C(112, 16, 36), SmoothStep(0.0f, 1.0f, std::hypot(ox, oy)));
  // Inner bevel lit from the upper left.
  const float bev = SmoothStep(border + 4, border, edge);
  // The floor of 0.2 avoids a division by zero at the centre. The quotient can reach 1.414 on the
  // diagonal, and 0.7 brings that back to about 1.
  const float facing = (-ox - oy) / std::max(0.2f, std::hypot(ox, oy)) * 0.7f;
  c = c * (1 + bev * 0.45f * facing) * (1 - 0.25f * bev);
  // An inner pink hexagon.
  const float ring = std::abs(edge - 9.5f);
  c = Mix(c, C(236, 142, 164), SmoothStep(1.3f, 0.5f, ring));
  if (edge > 14.5f) {
    c = Mix(c, C(240, 160, 180), SmoothStep(14.5f, 16.0f, edge) * 0.9f);
  }
  return c * (1 + 0.06f * noise);
}

// ---- Tiles 6 and 7: kaleidoscopes -----------------------------------------------------
struct Chips {
  std::array<float, 26> x{}, y{};
  std::array<int, 13> colour{};
};
// Multiplying by x keeps each point below the diagonal, in the triangle that Fold maps to. The
// three draws per chip come from one sequence, so changing their order or number changes the whole
// picture. The colour count must be positive and no larger than the list given to Kaleidoscope,
// which indexes it unchecked.
Chips MakeChips(uint32_t seed, int colours) {
  Chips c;
  Rng rng(seed);
  for (int i = 0; i < 13; ++i) {
    c.x[i] = rng.Uniform();
    c.y[i] = rng.Uniform() * c.x[i];
    c.colour[i] = int(rng.Next() % uint32_t(colours));
  }
  return c;
}

Rgb Kaleidoscope(float u, float v, const Chips& chips, const std::vector<Rgb>& colours, Rgb lead,
                 Rgb ring, uint32_t seed) {
  float x, y;
  Fold(u, v, 2, x, y);
  float d1 = 1e9f, d2 = 1e9f;
  int best = 0;
  for (int i = 0; i < 13; ++i) {
    // Mirror the chips across the fold lines so that cells meet the mirrors squarely.
    const float px[3] = {chips.x[i], chips.x[i], chips.y[i]};
    const float py[3] = {chips.y[i], -chips.y[i], chips.x[i]};
    for (int m = 0; m < 3; ++m) {
      // Keeps the nearest and second nearest distances over all chips and their images. On a fold
      // line a chip and its image are equally far, so edge becomes 0 there and the lead line
      // follows the mirror.
      const float d = std::hypot(x - px[m], y - py[m]);
      if (d < d1) {
        d2 = d1;
        d1 = d;
        best = i;
      } else if (d < d2) {
        d2 = d;
      }
    }
  }
  const float edge = (d2 - d1) * 0.5f;
  Rgb c = colours[size_t(chips.colour[size_t(best)])];
  const float glow = SmoothStep(0.25f, 0.0f, d1);
  c = Mix(c * 0.7f, Mix(c, C(255, 250, 235), 0.25f), glow);
  // The noise is sampled at the folded position, so the glass grain is mirrored along with the
  // chips.
  c = c * (1 + 0.08f * Fbm(x * 0.5f, y * 0.5f, 4, 3, seed));
  c = Mix(lead, c, SmoothStep(0.008f, 0.02f, edge));
  const float r = std::hypot(x, y);
  c = Mix(c, ring, SmoothStep(0.025f, 0.01f, std::abs(r - 0.62f)));
  c = Mix(c, lead, SmoothStep(0.012f, 0.004f, std::abs(std::abs(r - 0.62f) - 0.03f)));
  // A star at the centre of each mirror cell.
  const float a = std::atan2(y, x);
  // The folded angle covers only an eighth of a turn, which is one period of the cosine. The star
  // reaches 0.23 on both mirrors and 0.09 between them, which unfolds into eight points.
  const float star = 0.16f + 0.07f * std::cos(8 * a);
  c = Mix(c, ring, SmoothStep(star, star - 0.02f, r));
  c = Mix(c, lead, SmoothStep(0.05f, 0.035f, r));
  return c;
}

// ---- Tile 8: blue and bright ornaments on a dark ground -------------------------------
Rgb Ornaments(float u, float v) {
  float x, y;
  Fold(u, v, 2, x, y);
  const float noise = Fbm(u, v, 10, 3, 81);
  Rgb c = C(52, 40, 48) * (1 + 0.12f * noise);
  // Faint trellis on the ground.
  const float tr = std::abs(Fract((u + v) * 8) - 0.5f) * std::abs(Fract((u - v) * 8) - 0.5f);
  c = Mix(c, C(84, 66, 76), SmoothStep(0.012f, 0.0f, tr) * 0.7f);
  // Eight-pointed star medallion in each cell.
  const float s1 = x, s2 = (x + y) * 0.70710678f;
  const float star = std::min(s1, s2) * 1.12f;
  const float r = std::hypot(x, y);
  const float ang = std::atan2(y, x);
  const Rgb gold = C(238, 206, 128), ivory = C(246, 236, 210), blue = C(40, 92, 196),
            sky = C(104, 170, 236);
  if (star < 0.62f) {
    c = Mix(sky, blue, SmoothStep(0.1f, 0.6f, star));
    c = Mix(c, gold, SmoothStep(0.035f, 0.015f, std::abs(star - 0.58f)));
    const float petal = 0.3f + 0.06f * std::cos(8 * ang);
    c = Mix(c, C(30, 50, 120), SmoothStep(0.015f, 0.0f, std::abs(r - petal)));
    if (r < petal) {
      c = Mix(C(236, 112, 84), C(180, 50, 50), SmoothStep(0.08f, petal, r));
      c = Mix(c, gold, SmoothStep(0.1f, 0.08f, r));
      c = Mix(c, ivory, SmoothStep(0.05f, 0.03f, r));
    }
  } else {
    c = Mix(c, gold, SmoothStep(0.67f, 0.64f, star) * 0.9f);
  }
  // Corner rosettes shared by four cells, and diamonds at the edge midpoints.
  const float cx = 1 - x, cy = 1 - y;
  const float rc = std::hypot(cx, cy);
  const float pc = 0.22f + 0.06f * std::cos(4 * std::atan2(cy, cx) * 2);
  if (rc < pc) {
    c = Mix(C(60, 150, 170), C(150, 220, 220), SmoothStep(pc, 0.0f, rc));
    c = Mix(c, ivory, SmoothStep(0.07f, 0.05f, rc));
  }
  c = Mix(c, gold, SmoothStep(0.012f, 0.0f, std::abs(rc - pc)));
  // This is 0 at the middle of a cell side, where x = 1 and y = 0; the factor 1.6 makes the
  // diamond longer along the side than across it.
  const float dm = std::abs(1 - x) * 1.6f + y;
  if (dm < 0.14f) {
    c = Mix(c, ivory, SmoothStep(0.14f, 0.1f, dm));
  }
  return c;
}

// ---- Tile 9: sparse bright specks on black --------------------------------------------
Rgb Specks(float u, float v) {
  // A black ground with faint clouds of warm dust.
  const float n = Fbm(u, v, 3, 5, 91);
  // The clamp must come before the square: n = -1 gives -0.4, which would square to 0.16 and light
  // up the darkest places.
  const float dust = std::pow(std::clamp(0.5f + 0.9f * n, 0.0f, 1.0f), 2.0f);
  Rgb c = C(10, 8, 6) + C(96, 70, 44) * dust;
  const Rgb tints[4] = {C(255, 244, 214), C(250, 200, 110), C(236, 150, 70), C(210, 220, 255)};
  // Two layers: fine specks and larger rarer ones with a soft halo.
  const int freqs[2] = {60, 20};
  const float chance[2] = {0.4f, 0.5f};
  const float sizes[2] = {0.34f, 0.14f};
  for (int layer = 0; layer < 2; ++layer) {
    const Cell cell = Cellular(u, v, freqs[layer], 93u + uint32_t(layer));
    // The cell's id decides whether it holds a speck at all. Size, tint and brightness use further
    // hashes of the id, so they do not simply follow that first choice.
    if (Unit(cell.id) < chance[layer]) {
      const float size = sizes[layer] * (0.5f + Unit(Hash(cell.id)));
      const Rgb tint = tints[Hash(cell.id + 7) % 4] * (0.6f + 0.4f * Unit(Hash(cell.id + 9)));
      if (layer == 1) {
        // The halo is added rather than mixed, so it brightens the dust beneath it. Sums above 255
        // are cut later by Clamp in Render.
        c = c + tint * (0.25f * SmoothStep(size * 4.0f, 0.0f, cell.f1));
      }
      c = Mix(c, tint, SmoothStep(size, size * 0.2f, cell.f1));
    }
  }
  return c;
}

// ---- Tile 10: fine multicoloured speckle ----------------------------------------------
Rgb Speckle(float u, float v) {
  const float n = Fbm(u, v, 4, 4, 101);
  Rgb c = C(138, 116, 96) * (1 + 0.1f * n);
  const Rgb chips[9] = {C(196, 174, 146), C(96, 70, 50),   C(60, 44, 34),
                        C(172, 84, 60),   C(92, 110, 140), C(110, 130, 90),
                        C(230, 216, 190), C(150, 120, 70), C(190, 150, 110)};
  const Cell fine = Cellular(u, v, 80, 103);
  const Cell coarse = Cellular(u, v, 40, 104);
  if (Unit(coarse.id) < 0.55f) {
    c = Mix(c, chips[Hash(coarse.id) % 9], SmoothStep(0.5f, 0.3f, coarse.f1) * 0.85f);
  }
  // The weight is 0 near a cell's edge, so the ground and the coarse chips show between the fine
  // ones. At most 0.75 is mixed in, which lets a quarter of the lower layer through even in the
  // middle.
  c = Mix(c, chips[Hash(fine.id) % 9], SmoothStep(0.05f, 0.2f, fine.edge) * 0.75f);
  return c;
}

// ---- Tile 11: purple lattice of bright colours ----------------------------------------
Rgb Stained(float u, float v) {
  constexpr int kCells = 4;
  const float fx = u * kCells, fy = v * kCells;
  const int i = int(std::floor(fx)), j = int(std::floor(fy));
  const float lx = fx - i - 0.5f, ly = fy - j - 0.5f;
  // Four triangles per cell, split by the diagonals.
  const int quad = (ly < lx ? 1 : 0) + (ly < -lx ? 2 : 0);
  const float dBorder = 0.5f - std::max(std::abs(lx), std::abs(ly));
  // Dividing by the square root of 2 turns the coordinate differences into true distances,
  // comparable with dBorder, so that all lead lines get the same width.
  const float dDiag = std::min(std::abs(lx - ly), std::abs(lx + ly)) * 0.70710678f;
  const float dLead = std::min(dBorder, dDiag);
  const Rgb glass[8] = {C(150, 64, 196), C(212, 54, 150),  C(242, 190, 66),  C(40, 172, 170),
                        C(70, 92, 214),  C(240, 130, 190), C(182, 140, 232), C(120, 40, 140)};
  const uint32_t h = Hash(Wrap(i, kCells), Wrap(j, kCells), quad, 111u);
  Rgb c = glass[h % 8];
  const float glow = SmoothStep(0.0f, 0.16f, dLead);
  c = Mix(c * 0.55f, Mix(c, C(255, 255, 255), 0.15f), glow);
  c = c * (1 + 0.1f * Fbm(u, v, 12, 3, 113));
  const float lead = 0.035f;
  if (dLead < lead) {
    const float t = dLead / lead;
    c = Mix(C(120, 80, 140), C(56, 22, 66), t);
  }
  // A jewel where the diagonals cross, and studs at the cell corners.
  const float r = std::hypot(lx, ly);
  c = Mix(c, C(250, 230, 120), SmoothStep(0.09f, 0.07f, r));
  c = Mix(c, C(255, 252, 230), SmoothStep(0.04f, 0.02f, r));
  // Distance to the nearest cell corner, so the four cells around it each draw a quarter of the
  // stud.
  const float rc = std::hypot(0.5f - std::abs(lx), 0.5f - std::abs(ly));
  c = Mix(c, C(200, 160, 220), SmoothStep(0.07f, 0.05f, rc));
  return c;
}

// ---- Tiles 12 to 17: grey reliefs -----------------------------------------------------
float Rings(float u, float v) {
  const float x = Fract(u * 4) - 0.5f, y = Fract(v * 4) - 0.5f;
  const float r = std::hypot(x, y);
  float h = 0;
  for (float rr : {0.16f, 0.27f, 0.38f}) {
    // The rings are 0.11 apart and fade out within 0.035, so the sum never stacks two of them.
    // Each ring peaks at 5 pixels and the centre boss at 7.
    h += SmoothStep(0.035f, 0.0f, std::abs(r - rr));
  }
  h += SmoothStep(0.09f, 0.0f, r) * 1.4f;
  // Small bosses where four medallions meet.
  const float rc = std::hypot(0.5f - std::abs(x), 0.5f - std::abs(y));
  h += SmoothStep(0.08f, 0.0f, rc);
  return h * 5;
}

float Bricks(float u, float v) {
  // An even number of rows lets the half-brick shift of odd rows meet across the border.
  constexpr int kRows = 6, kPerRow = 3;
  const float fy = v * kRows;
  const int row = int(std::floor(fy));
  const float fx = u * kPerRow + ((row & 1) ? 0.5f : 0.0f);
  const int col = int(std::floor(fx));
  const float px = (fx - col) * (float(N) / kPerRow), py = (fy - row) * (float(N) / kRows);
  const float w = float(N) / kPerRow, hgt = float(N) / kRows;
  const float d = std::min(std::min(px, w - px), std::min(py, hgt - py));
  // The wrap joins the two halves of a brick cut by the border. In an odd row u = 0.9 gives column
  // 3, which wraps to 0, the column that u = 0.1 gives.
  const uint32_t id = Hash(Wrap(col, kPerRow), Wrap(row, kRows), 121u);
  float h = SmoothStep(1.5f, 7.0f, d) * 6;
  // Each brick has its own noise seed, so the grain would jump from one brick to the next; the
  // mask fades it to nothing within 1.5 pixels of the sides.
  h += Fbm(u, v, 12, 3, id % 97u) * 1.5f * SmoothStep(1.5f, 5.0f, d);
  h += (Unit(id) - 0.5f) * 1.5f;
  return h;
}

float Scales(float u, float v) {
  constexpr int kCols = 6, kRows = 8;
  const float x = u * kCols, y = v * kRows;
  const float radius = 0.8f;
  float h = 0;
  // The scale of the lowest row that covers the point lies on top.
  const int j0 = int(std::floor(y));
  for (int j = j0 + 1; j >= j0 - 1; --j) {
    const float off = (Wrap(j, kRows) & 1) ? 0.5f : 0.0f;
    const int i0 = int(std::floor(x - off));
    bool found = false;
    for (int i = i0 - 1; i <= i0 + 1; ++i) {
      // A scale is the lower half of a disc hanging from its row line, hence the test on ey below.
      // The point gets 0 if no scale reaches it.
      const float cx = i + off + 0.5f, cy = float(j);
      // Rows are 30 pixels apart, columns 40.
      const float ex = x - cx, ey = (y - cy) * 0.75f;
      const float r = std::hypot(ex, ey) / radius;
      if (r < 1 && ey >= 0) {
        // The height grows towards the rim and then drops sharply from r = 0.93, which gives the
        // raised lip. The radius 0.8 exceeds half a column, so neighbours overlap; searching from
        // left to right puts the left one on top.
        h = (0.3f + 0.7f * r * r) * SmoothStep(1.0f, 0.93f, r) * 6;
        found = true;
        break;
      }
    }
    // The inner break leaves only the column loop, so this one is needed to stop a higher row from
    // overwriting the scale.
    if (found) {
      break;
    }
  }
  return h;
}

float Pyramids(float u, float v) {
  constexpr int kCells = 8;
  const float x = Fract(u * kCells) - 0.5f, y = Fract(v * kCells) - 0.5f;
  const float m = std::max(std::abs(x), std::abs(y));
  // The sides rise from the groove at m = 0.44 and are cut flat at 0.55, reached near m = 0.21.
  // The dome below is narrower than that top.
  float h = std::clamp((0.44f - m) * 2.4f, 0.0f, 0.55f);
  // Alternate cells carry a small dome on the flat top.
  const int ci = int(std::floor(u * kCells)), cj = int(std::floor(v * kCells));
  if ((ci + cj) % 2 == 0) {
    h += SmoothStep(0.13f, 0.0f, std::hypot(x, y)) * 0.3f;
  }
  return h * 12;
}

float Waves(float u, float v) {
  const float bend = 0.55f * std::sin(kTau * 2 * u) + 0.12f * std::sin(kTau * (4 * u + v));
  const float s = std::sin(kTau * (6 * v + bend));
  // The sine keeps both bases within 0 and 1, so the fractional power is defined. At s = 1 the
  // main ridge is 10 pixels high, at s = -1 the second one is 3.5.
  const float ridge = std::pow(0.5f + 0.5f * s, 1.5f);
  // A lower second crest between the main ones.
  const float second = 0.35f * std::pow(0.5f - 0.5f * s, 3.0f);
  return (ridge + second) * 10;
}

float Circles(float u, float v) {
  constexpr int kCells = 4;
  const float x = Fract(u * kCells), y = Fract(v * kCells);
  float h = 0;
  // Overlapping circles centred on cell corners and cell centres.
  const float centres[5][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}, {0.5f, 0.5f}};
  for (const auto& c : centres) {
    const float r = std::hypot(x - c[0], y - c[1]);
    // Taking the maximum instead of a sum keeps crossings at the height of a single line.
    h = std::max(h, SmoothStep(0.05f, 0.0f, std::abs(r - 0.5f)));
  }
  const float rc = std::hypot(x - 0.5f, y - 0.5f);
  h = std::max(h, SmoothStep(0.08f, 0.0f, rc) * 0.8f);
  return h * 6;
}

// Valid for tiles 12 to 17 only, as both tables are indexed by tile - 12 without a check. The
// local static is initialised once even when several worker threads arrive together.
Canvas Relief(int tile) {
  static const std::function<float(float, float)> kFields[6] = {Rings,    Bricks, Scales,
                                                                Pyramids, Waves,  Circles};
  const std::vector<float> h = Heights(kFields[tile - 12]);
  const float contrast[6] = {70, 60, 60, 55, 60, 70};
  return Emboss(h, TileAverage(tile).r, contrast[tile - 12], 120u + uint32_t(tile));
}

// Moves each component so that the clamped mean equals the target: by a constant shift, or,
// for tiles whose dark ground must stay dark, by a common factor.
void MatchMean(Canvas& c, Rgb target, bool scale) {
  // Each channel is solved separately by bisection, since the clamped mean never falls as k grows.
  // With half the pixels at 10 and half at 250, a target of 140 needs a shift of 15: plainly
  // adding the difference of 10 would give only 137.5, because the bright half stops at 255.
  auto channel = [&](float Rgb::*member, float want) {
    auto apply = [&](float v, float k) { return scale ? v * k : v + k; };
    // The search cannot leave these limits. Any target from 0 to 255 is within reach of a shift,
    // while a factor ends at 8 if the target is still not met, as for a channel that is 0
    // everywhere.
    float lo = scale ? 0.0f : -255.0f, hi = scale ? 8.0f : 255.0f;
    for (int it = 0; it < 40; ++it) {
      const float mid = (lo + hi) * 0.5f;
      double sum = 0;
      for (const Rgb& p : c.px) {
        sum += std::clamp(apply(p.*member, mid), 0.0f, 255.0f);
      }
      if (sum / double(c.px.size()) < want) {
        lo = mid;
      } else {
        hi = mid;
      }
    }
    const float k = (lo + hi) * 0.5f;
    for (Rgb& p : c.px) {
      p.*member = std::clamp(apply(p.*member, k), 0.0f, 255.0f);
    }
  };
  channel(&Rgb::r, target.r);
  channel(&Rgb::g, target.g);
  channel(&Rgb::b, target.b);
}

// Pictures before the mean is corrected. The two kaleidoscopes build their chips once and lend
// them to the lambda by reference, which works because Render finishes before they go out of
// scope. Their colour lists must keep at least the 8 entries promised to MakeChips.
Canvas RawTile(int tile) {
  switch (tile) {
    case 0:
      return Render(Weave);
    case 1:
      return Render(Floral);
    case 2:
      return Render(Diamonds);
    case 3:
      return Render(Bands);
    case 4:
      // One sample per pixel instead of four leaves the fine grain lines unsmoothed.
      return Render(Flame, 1);
    case 5:
      return Render(Hexes);
    case 6: {
      const Chips chips = MakeChips(61, 8);
      const std::vector<Rgb> colours = {C(214, 24, 60),  C(200, 30, 150), C(244, 96, 150),
                                        C(238, 120, 40), C(250, 212, 70), C(110, 30, 120),
                                        C(30, 150, 170), C(170, 16, 40)};
      return Render([&](float u, float v) {
        return Kaleidoscope(u, v, chips, colours, C(40, 8, 24), C(250, 220, 110), 62);
      });
    }
    case 7: {
      const Chips chips = MakeChips(71, 8);
      const std::vector<Rgb> colours = {C(238, 132, 30),  C(252, 184, 52), C(150, 72, 20),
                                        C(250, 230, 96),  C(206, 56, 30),  C(40, 150, 140),
                                        C(246, 222, 170), C(60, 96, 180)};
      return Render([&](float u, float v) {
        return Kaleidoscope(u, v, chips, colours, C(50, 24, 8), C(255, 240, 190), 72);
      });
    }
    case 8:
      return Render(Ornaments);
    case 9:
      return Render(Specks);
    case 10:
      return Render(Speckle);
    case 11:
      return Render(Stained);
    default:
      return Relief(tile);
  }
}

}  // namespace

// Target means for MatchMean, also used by Relief as its base grey. Tiles 12 to 17 have equal
// channels, so reading only r there is enough. The index must lie between 0 and 17.
Rgb TileAverage(int tile) {
  static const Rgb kAverages[12] = {C(132, 64, 66), C(166, 143, 163), C(95, 129, 160),
                                    C(140, 72, 31), C(160, 41, 0),    C(135, 62, 70),
                                    C(145, 72, 79), C(143, 100, 68),  C(100, 88, 91),
                                    C(64, 52, 36),  C(130, 110, 91),  C(118, 89, 104)};
  if (tile < 12) {
    return kAverages[tile];
  }
  static const float kGreys[6] = {112, 114, 116, 118, 120, 121};
  const float g = kGreys[tile - 12];
  return C(g, g, g);
}

// Only tile 9 is scaled: its black ground stays near black under a factor, while a shift would
// lift or sink every pixel alike.
Canvas MakeTile(int tile) {
  Canvas c = RawTile(tile);
  MatchMean(c, TileAverage(tile), tile == 9);
  return c;
}

// Fixed entries handed to BuildTable separately from the tail. Their number is subtracted from 256
// in MakeAtlas, so adding one here takes a slot from the colours chosen for the picture.
std::vector<Colour8> HeadColours() {
  return {{0, 0, 0},     {128, 0, 0},   {0, 128, 0},     {128, 128, 0},   {0, 0, 128},
          {128, 0, 128}, {0, 128, 128}, {192, 192, 192}, {192, 220, 192}, {166, 202, 240}};
}

// Counterpart of HeadColours with ten more entries; together they leave 236 of the 256 slots for
// the atlas itself.
std::vector<Colour8> TailColours() {
  return {{255, 251, 240}, {160, 160, 164}, {128, 128, 128}, {255, 0, 0},   {0, 255, 0},
          {255, 255, 0},   {0, 0, 255},     {255, 0, 255},   {0, 255, 255}, {255, 255, 255}};
}

// The tile vector gets its full size before any thread starts, so each worker writes its own slot
// and nothing moves; m is captured by value because the loop goes on changing it. The joins must
// come before the copying. The tile count has to be a multiple of the column count, or the last
// partial row would have no space in the atlas.
Indexed MakeAtlas() {
  std::vector<Canvas> tiles(kTileCount);
  std::vector<std::thread> workers;
  for (int m = 0; m < kTileCount; ++m) {
    workers.emplace_back([m, &tiles] { tiles[size_t(m)] = MakeTile(m); });
  }
  for (std::thread& t : workers) {
    t.join();
  }
  Canvas atlas(kTileSize * kAtlasColumns, kTileSize * (kTileCount / kAtlasColumns));
  for (int m = 0; m < kTileCount; ++m) {
    const int ox = kTileSize * (m % kAtlasColumns), oy = kTileSize * (m / kAtlasColumns);
    for (int y = 0; y < kTileSize; ++y) {
      for (int x = 0; x < kTileSize; ++x) {
        atlas.at(ox + x, oy + y) = tiles[size_t(m)].at(x, y);
      }
    }
  }
  const std::vector<Colour8> head = HeadColours(), tail = TailColours();
  const std::vector<Colour8> table =
      BuildTable(atlas, head, tail, 256 - int(head.size()) - int(tail.size()));
  return MapToTable(atlas, table, 10.0f);
}

// An 8 by 8 picture whose pixels all use index 255, so its real content is the table. That table
// needs 256 entries for the index to be valid.
Indexed MakePalettePicture(const std::vector<Colour8>& table) {
  Indexed p;
  p.w = 8;
  p.h = 8;
  p.table = table;
  p.idx.assign(64, 255);
  return p;
}

}  // namespace img
