// SPDX-License-Identifier: MIT
// The game's one random generator: a 32-bit linear congruential generator, so that the same
// seed gives the same sequence on every platform. Every random draw of the game comes from it.
#pragma once

#include <cstdint>

void SetRandomSeed(uint32_t seed);

// Advances the state (state * 214013 + 2531011) and returns its bits 16 to 30: 0 to 32767.
int Random();

// The current state, for tests that check how many numbers an operation draws.
uint32_t RandomState();
