// SPDX-License-Identifier: MIT
// How the reference windows of the start-up benchmark end at their first paint: they write
// "painted T" to standard output, T in nanoseconds of the monotonic clock, as the game does at
// its first board, and end at once.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <ctime>

inline void StampPaintAndExit() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  std::printf("painted %lld\n", static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
  std::fflush(nullptr);
  ::_exit(0);
}
