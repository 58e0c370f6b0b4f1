// SPDX-License-Identifier: MIT
#include "rules/random.h"

namespace {
uint32_t g_randomState = 1;  // 1 until the first seeding
}

void SetRandomSeed(uint32_t seed) {
  g_randomState = seed;
}

int Random() {
  // Unsigned overflow wraps modulo 2^32 here.
  g_randomState = g_randomState * 214013u + 2531011u;
  // Bits 16 to 30 give 0 to 32767; state 1 yields 41.
  return static_cast<int>((g_randomState >> 16) & 0x7FFF);
}

uint32_t RandomState() {
  return g_randomState;
}
