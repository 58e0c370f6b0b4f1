// SPDX-License-Identifier: MIT
// A SoundFont 2 file cut down to the presets one track looks up. The synthesiser holds every
// sample and every zone of the sound fonts it loads in memory; a General MIDI font has well over
// a hundred presets, a track of the game plays five.
//
// What is kept is the font's own, byte for byte and in the font's order: the INFO list whole;
// the presets of the track's sounding keys with their zones, generators and modulators; the
// instruments those use, with theirs; the samples those use, each with the 46 sample points
// after its end that the format asks for (the font's own points, zeros past the font's data).
// Only the indexes that tie them together and the sample positions change. A sounding key that
// the font has no preset of keeps what a synthesiser falls back on instead: bank 0, program 0,
// or for the drum bank its program 0. A silent key gets an empty preset of its own (no zones,
// nothing sounds), unless a preset of the same key is kept anyway, so that looking it up finds
// a preset and the synthesiser has nothing to warn of.
//
// The font is read with positions and lengths checked. A font this does not read whole gets no
// cut, and nor does a track that needs a sample held in ROM, compressed, or with its loop or
// its end outside its own data: for such a track the whole font is used, as before.
#pragma once

#include <istream>
#include <optional>
#include <string>

#include "platform/sound/trackpresets.h"

std::optional<std::string> CutSoundFont(std::istream& font, const CTrackPresets& presets);
