// SPDX-License-Identifier: MIT
#include "quantize.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <numeric>
#include <set>

namespace img {
namespace {

// Perceptual weights of the squared distance between colours.
constexpr float kWr = 3, kWg = 4, kWb = 2;

// One occupied histogram bin: c is the mean colour of its pixels and w their number, so later
// steps weigh a common colour more than a rare one.
struct Point {
  float c[3];
  float w;
};

// Squared distance, without a root, because callers only compare results with each other.
float Dist(const float* a, const float* b) {
  const float dr = a[0] - b[0], dg = a[1] - b[1], db = a[2] - b[2];
  return kWr * dr * dr + kWg * dg * dg + kWb * db * db;
}

// A group of bins in the median cut; sse and axis are valid only after Measure and go stale when
// pts changes.
struct Box {
  std::vector<Point> pts;
  double sse = 0;
  int axis = 0;
};

// Gets the weighted squared spread about the mean from running sums, as q - s * s / w for each
// component, so one pass is enough. sse is the total over the components and axis the one that
// adds most to it.
void Measure(Box& box) {
  double w = 0, s[3] = {0, 0, 0}, q[3] = {0, 0, 0};
  for (const Point& p : box.pts) {
    w += p.w;
    for (int k = 0; k < 3; ++k) {
      s[k] += p.w * p.c[k];
      q[k] += p.w * p.c[k] * p.c[k];
    }
  }
  const double weights[3] = {kWr, kWg, kWb};
  box.sse = 0;
  double best = -1;
  for (int k = 0; k < 3; ++k) {
    const double var = w > 0 ? (q[k] - s[k] * s[k] / w) * weights[k] : 0;
    box.sse += var;
    if (var > best) {
      best = var;
      box.axis = k;
    }
  }
  // Rounding can leave a small positive spread for a single point. Without this reset the box
  // could be picked for splitting, and its second half would be empty.
  if (box.pts.size() < 2) {
    box.sse = 0;
  }
}

// Thresholds 0 to 63, each used once, built by interleaving bits of x ^ y and y with the lowest
// coordinate bits placed highest. Neighbours therefore differ strongly: (0,0) gives 0, (1,0) gives
// 32, (0,1) gives 48 and (1,1) gives 16.
constexpr std::array<int, 64> kBayer = [] {
  std::array<int, 64> m{};
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) {
      int v = 0;
      for (int bit = 0; bit < 3; ++bit) {
        const int xb = (x >> bit) & 1, yb = (y >> bit) & 1;
        v |= ((xb ^ yb) << (5 - 2 * bit)) | (yb << (4 - 2 * bit));
      }
      m[y * 8 + x] = v;
    }
  }
  return m;
}();

}  // namespace

// Both the cut and the refinement work on occupied bins, not pixels, so their cost follows the
// variety of colours rather than the picture's size.
std::vector<Colour8> BuildTable(const Canvas& picture, const std::vector<Colour8>& head,
                                const std::vector<Colour8>& tail, int free) {
  // Histogram with 6 bits a component; each bin keeps the mean of its pixels.
  constexpr int kBits = 6;
  constexpr int kBins = 1 << (3 * kBits);
  std::vector<float> sum(size_t(kBins) * 3, 0.0f);
  std::vector<float> count(kBins, 0.0f);
  for (const Rgb& p : picture.px) {
    const int r = ToByte(p.r), g = ToByte(p.g), b = ToByte(p.b);
    // The top six bits of each component form the index: 200, 100, 50 become 50, 25, 12 and land
    // in bin 206412.
    const int key = ((r >> 2) << 12) | ((g >> 2) << 6) | (b >> 2);
    sum[size_t(key) * 3 + 0] += float(r);
    sum[size_t(key) * 3 + 1] += float(g);
    sum[size_t(key) * 3 + 2] += float(b);
    count[key] += 1;
  }
  std::vector<Point> points;
  for (int k = 0; k < kBins; ++k) {
    if (count[k] > 0) {
      points.push_back({{sum[size_t(k) * 3] / count[k], sum[size_t(k) * 3 + 1] / count[k],
                         sum[size_t(k) * 3 + 2] / count[k]},
                        count[k]});
    }
  }

  // Median cut: split the box of largest weighted spread at the weighted median of its
  // widest component, until there are `free` boxes.
  std::vector<Box> boxes(1);
  boxes[0].pts = points;
  Measure(boxes[0]);
  while (int(boxes.size()) < free) {
    auto it = std::max_element(boxes.begin(), boxes.end(),
                               [](const Box& a, const Box& b) { return a.sse < b.sse; });
    // No box has any spread left, so further cuts would gain nothing; the shortfall is filled
    // after the refinement.
    if (it->sse <= 0) {
      break;
    }
    Box& box = *it;
    const int axis = box.axis;
    std::sort(box.pts.begin(), box.pts.end(), [axis](const Point& a, const Point& b) {
      if (a.c[axis] != b.c[axis]) {
        return a.c[axis] < b.c[axis];
      }
      // Ties on the axis are settled by the whole colour, so the cut doesn't depend on how
      // std::sort arranges equal elements.
      return std::lexicographical_compare(a.c, a.c + 3, b.c, b.c + 3);
    });
    double total = 0;
    for (const Point& p : box.pts) {
      total += p.w;
    }
    double acc = 0;
    size_t cut = 1;
    // Stops before the last point so that both halves keep at least one. Weights 1, 1, 6 never
    // reach half of 8 within the loop, and the cut ends at 2, leaving the heavy point alone.
    for (size_t i = 0; i < box.pts.size() - 1; ++i) {
      acc += box.pts[i].w;
      cut = i + 1;
      if (acc >= total / 2) {
        break;
      }
    }
    Box other;
    other.pts.assign(box.pts.begin() + long(cut), box.pts.end());
    box.pts.resize(cut);
    Measure(box);
    Measure(other);
    // This may reallocate boxes and invalidate the reference box, so both halves are measured
    // first.
    boxes.push_back(std::move(other));
  }

  // k-means refinement with the fixed colours as immovable centres.
  std::vector<std::array<float, 3>> centres;
  for (const Colour8& c : head) {
    centres.push_back({float(c.r), float(c.g), float(c.b)});
  }
  for (const Colour8& c : tail) {
    centres.push_back({float(c.r), float(c.g), float(c.b)});
  }
  // Centres below this index are the fixed colours; the update and the final assembly start here.
  const size_t fixedCount = centres.size();
  for (const Box& box : boxes) {
    double w = 0, s[3] = {0, 0, 0};
    for (const Point& p : box.pts) {
      w += p.w;
      for (int k = 0; k < 3; ++k) {
        s[k] += p.w * p.c[k];
      }
    }
    centres.push_back({float(s[0] / w), float(s[1] / w), float(s[2] / w)});
  }
  // Fixed centres compete for points too, so colours they already serve don't pull the free
  // centres towards them.
  for (int iter = 0; iter < 10; ++iter) {
    std::vector<std::array<double, 4>> acc(centres.size(), {0, 0, 0, 0});
    for (const Point& p : points) {
      size_t best = 0;
      float bestD = 1e30f;
      for (size_t c = 0; c < centres.size(); ++c) {
        const float d = Dist(p.c, centres[c].data());
        if (d < bestD) {
          bestD = d;
          best = c;
        }
      }
      for (int k = 0; k < 3; ++k) {
        acc[best][k] += p.w * p.c[k];
      }
      acc[best][3] += p.w;
    }
    for (size_t c = fixedCount; c < centres.size(); ++c) {
      // A centre that attracted no points stays where it is, which also avoids dividing by zero.
      if (acc[c][3] > 0) {
        for (int k = 0; k < 3; ++k) {
          centres[c][k] = float(acc[c][k] / acc[c][3]);
        }
      }
    }
  }

  // Assemble, rounding the free colours and moving any duplicate to the nearest unused
  // colour.
  std::vector<Colour8> table = head;
  std::set<uint32_t> used;
  auto key = [](Colour8 c) { return (uint32_t(c.r) << 16) | (uint32_t(c.g) << 8) | c.b; };
  for (const Colour8& c : head) {
    used.insert(key(c));
  }
  for (const Colour8& c : tail) {
    used.insert(key(c));
  }
  std::vector<Colour8> chosen;
  for (size_t c = fixedCount; c < centres.size(); ++c) {
    const Colour8 base{ToByte(centres[c][0]), ToByte(centres[c][1]), ToByte(centres[c][2])};
    Colour8 pick = base;
    // Searches a growing cube around the rounded colour and takes the first unused entry in scan
    // order: if 10, 10, 10 is taken, 9, 9, 9 is tried first. Clamping may repeat candidates at the
    // ends of the range, which does no harm.
    for (int radius = 1; used.count(key(pick)) != 0; ++radius) {
      bool found = false;
      for (int dr = -radius; dr <= radius && !found; ++dr) {
        for (int dg = -radius; dg <= radius && !found; ++dg) {
          for (int db = -radius; db <= radius && !found; ++db) {
            const Colour8 t{uint8_t(std::clamp(base.r + dr, 0, 255)),
                            uint8_t(std::clamp(base.g + dg, 0, 255)),
                            uint8_t(std::clamp(base.b + db, 0, 255))};
            if (used.count(key(t)) == 0) {
              pick = t;
              found = true;
            }
          }
        }
      }
    }
    used.insert(key(pick));
    chosen.push_back(pick);
  }
  // Fewer boxes than asked for (a picture with very few colours): fill with unused greys.
  for (int g = 0; int(chosen.size()) < free; ++g) {
    const Colour8 t{uint8_t(g % 256), uint8_t((g * 7) % 256), uint8_t((g * 13) % 256)};
    // insert reports whether the colour was new, so one already in the table is skipped and g
    // moves on.
    if (used.insert(key(t)).second) {
      chosen.push_back(t);
    }
  }
  // Keep the picture's own colours in order of brightness, for a tidy table.
  std::stable_sort(chosen.begin(), chosen.end(), [](Colour8 a, Colour8 b) {
    // Only the chosen colours are sorted; head and tail keep the index positions their callers
    // gave them.
    return 3 * a.r + 6 * a.g + a.b < 3 * b.r + 6 * b.g + b.b;
  });
  table.insert(table.end(), chosen.begin(), chosen.end());
  table.insert(table.end(), tail.begin(), tail.end());
  return table;
}

// Indices are stored as uint8_t, so the table must have no more than 256 entries.
Indexed MapToTable(const Canvas& picture, const std::vector<Colour8>& table,
                   float ditherAmplitude) {
  Indexed out;
  out.w = picture.w;
  out.h = picture.h;
  out.table = table;
  out.idx.resize(size_t(picture.w) * picture.h);
  std::vector<std::array<float, 3>> tc;
  for (const Colour8& c : table) {
    tc.push_back({float(c.r), float(c.g), float(c.b)});
  }
  // Nearest entry for colours at 7 bits a component, filled on demand.
  std::vector<int16_t> cache(size_t(1) << 21, -1);
  for (int y = 0; y < picture.h; ++y) {
    for (int x = 0; x < picture.w; ++x) {
      const Rgb& p = picture.at(x, y);
      // The half step centres the offsets on zero, so dithering keeps the average level. With an
      // amplitude of 16 they run from -7.875 to 7.875. All three components get the same offset.
      const float off =
          ((float(kBayer[(y & 7) * 8 + (x & 7)]) + 0.5f) / 64.0f - 0.5f) * ditherAmplitude;
      const int r = ToByte(p.r + off) >> 1, g = ToByte(p.g + off) >> 1, b = ToByte(p.b + off) >> 1;
      const size_t key = (size_t(r) << 14) | (size_t(g) << 7) | size_t(b);
      // A negative entry means not yet computed; the table is searched once for each reduced
      // colour that occurs.
      if (cache[key] < 0) {
        // Compares the middle of the two values sharing a 7-bit step, so the result doesn't depend
        // on which pixel came first: 200 and 201 both become 200.5.
        const float c[3] = {float(r * 2) + 0.5f, float(g * 2) + 0.5f, float(b * 2) + 0.5f};
        int best = 0;
        float bestD = 1e30f;
        for (size_t i = 0; i < tc.size(); ++i) {
          const float d = Dist(c, tc[i].data());
          // The strict comparison gives a tie to the lowest index.
          if (d < bestD) {
            bestD = d;
            best = int(i);
          }
        }
        cache[key] = int16_t(best);
      }
      out.idx[size_t(y) * picture.w + x] = uint8_t(cache[key]);
    }
  }
  return out;
}

}  // namespace img
