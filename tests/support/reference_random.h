// SPDX-License-Identifier: MIT
// The game's random generator written out a second time, independently of the game's code, so
// that tests can foretell its draws: state * 214013 + 2531011, bits 16 to 30 of the new state.
#pragma once

#include <cstdint>

struct CReferenceRandom {
  uint32_t state;

  // Advances the state and returns the draw, 0 to 32767.
  int Next() {
    state = state * 214013u + 2531011u;
    return static_cast<int>((state >> 16) & 0x7FFF);
  }
};
