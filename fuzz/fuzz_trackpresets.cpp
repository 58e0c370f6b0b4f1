// SPDX-License-Identifier: MIT
// A MIDI file as the music interpreter reads the presets a track looks up: an answer names only
// programs of the two banks a General MIDI synthesiser uses, and always the first programs.
#include "fuzz_support.h"
#include "platform/sound/trackpresets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto presets =
      ReadTrackPresets(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!presets) {
    return 0;
  }
  for (const auto* keys : {&presets->sounding, &presets->silent}) {
    for (const CPresetKey& key : *keys) {
      Check(key.bank == 0 || key.bank == kDrumBank);
      Check(key.program >= 0 && key.program < 128);
    }
  }
  Check(presets->silent.count({0, 0}) == 1 && presets->silent.count({kDrumBank, 0}) == 1);
  return 0;
}
