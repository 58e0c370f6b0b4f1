// SPDX-License-Identifier: MIT
// Algorithmic composition of the seven background pieces: each has its own key, metre, tempo,
// instruments, chord progressions and seeded melodies, in the form intro, themes, coda.
#pragma once

#include <cstdint>
#include <vector>

namespace audio {

constexpr int kPieceCount = 7;

// The Standard MIDI File of piece `number` (1 to kPieceCount). The same number always gives the
// same bytes.
std::vector<std::uint8_t> ComposePiece(int number);

}  // namespace audio
