// SPDX-License-Identifier: MIT
// A small seeded generator (SplitMix64) so that every generated asset is the same on every run
// and with every standard library: the distributions of <random> are not portable.
#pragma once

#include <cstdint>

namespace audio {

class SeededRandom {
 public:
  explicit SeededRandom(std::uint64_t seed) : generatorState(seed) {}

  std::uint64_t Next() {
    std::uint64_t z = (generatorState += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }

  // Uniform in [0, n); n > 0.
  int Below(int n) { return static_cast<int>(Next() % static_cast<std::uint64_t>(n)); }

  // Uniform in [lo, hi].
  int Between(int lo, int hi) { return lo + Below(hi - lo + 1); }

  // Uniform in [0, 1).
  double Unit() { return static_cast<double>(Next() >> 11) * (1.0 / 9007199254740992.0); }

  bool Chance(double p) { return Unit() < p; }

 private:
  std::uint64_t generatorState;
};

}  // namespace audio
