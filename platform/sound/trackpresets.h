// SPDX-License-Identifier: MIT
// The sound font presets that a Standard MIDI File looks up when a General MIDI synthesiser
// plays it: the tenth channel plays the drum bank (128), the others bank 0, and every channel
// starts on program 0 (again whenever the synthesiser is reset, as it is when a sound font is
// loaded and when a song starts).
//
// Only what is certain is read from the file. A note is known to sound with the program that
// a program change earlier in its own track chose; a note with none before it in its track may
// sound with the channel's first program too, or with a program chosen by another track, so
// the presets of all of them count. Bank selects and system exclusive messages can choose
// instruments in ways that depend on the synthesiser: a file with any of them gets no answer,
// and the whole sound font is used for it.
#pragma once

#include <compare>
#include <optional>
#include <set>
#include <string_view>

// A preset as a synthesiser looks it up.
struct CPresetKey {
  int bank = 0;
  int program = 0;
  auto operator<=>(const CPresetKey&) const = default;
};

// The bank of the drum channel's presets.
constexpr int kDrumBank = 128;

struct CTrackPresets {
  // The presets the notes may sound with.
  std::set<CPresetKey> sounding;
  // The presets looked up whose instruments never sound: every channel's first program, and
  // the programs chosen on channels that play no note. Some may be in `sounding` too.
  std::set<CPresetKey> silent;
};

// The presets of a Standard MIDI File of format 0 or 1 whose chunks are all whole. Empty for
// anything else, and for a file with bank selects or system exclusive messages.
std::optional<CTrackPresets> ReadTrackPresets(std::string_view file);
