// SPDX-License-Identifier: MIT
// A sound font as the music interpreter cuts it for a track: the first input byte picks the
// track's presets, the rest is the font. A cut is a font the cut reads whole, and cutting it
// again for the same presets gives the same bytes.
#include <sstream>
#include <string>

#include "fuzz_support.h"
#include "platform/sound/soundfontcut.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) {
    return 0;
  }
  // Up to eight programs of bank 0, the drum kit and a program the font may lack.
  CTrackPresets presets;
  presets.silent = {{0, 0}, {kDrumBank, 0}};
  for (int bit = 0; bit < 8; ++bit) {
    if (data[0] & (1 << bit)) {
      presets.sounding.insert({bit == 7 ? kDrumBank : 0, bit == 6 ? 99 : bit});
    }
  }
  std::istringstream font(std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
  const auto cut = CutSoundFont(font, presets);
  if (!cut) {
    return 0;
  }
  std::istringstream again(*cut);
  const auto twice = CutSoundFont(again, presets);
  Check(twice.has_value() && *twice == *cut);
  return 0;
}
