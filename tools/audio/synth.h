// SPDX-License-Identifier: MIT
// Additive and FM synthesis of short sounds into a mono buffer, and writing it as a PCM WAV file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "seeded_random.h"

namespace audio {

constexpr int kSampleRate = 44100;

// One sine component of a tone: frequency as a multiple of the fundamental, relative level, and
// an extra exponential decay (per second) on top of the tone's own, so that upper partials can
// die away first as they do on struck instruments.
struct Partial {
  double ratio = 1.0;
  double level = 1.0;
  double extraDecay = 0.0;
};

// A note. Times are in seconds, the envelope rises with a raised cosine over `attack`, decays
// exponentially at `decay` per second, and after `hold` falls with a raised cosine over
// `release`, so that it starts and ends at exactly zero (no click).
struct Tone {
  double start = 0.0;
  double frequency = 440.0;
  double hold = 0.1;
  double attack = 0.005;
  double release = 0.05;
  double decay = 0.0;
  double level = 1.0;
  std::vector<Partial> partials{{1.0, 1.0, 0.0}};
  // Frequency modulation of every partial by a sine at fmRatio times the partial's frequency;
  // the index falls from fmIndex towards fmIndexFloor at fmIndexDecay per second.
  double fmRatio = 0.0;
  double fmIndex = 0.0;
  double fmIndexFloor = 0.0;
  double fmIndexDecay = 0.0;
  // Pitch moves linearly in semitones from the start to the end of the hold.
  double glideSemitones = 0.0;
  double vibratoRate = 0.0;
  double vibratoSemitones = 0.0;
  double vibratoDelay = 0.0;
};

// A burst of band-passed noise under a raised-cosine window, for the knock of a struck object.
struct NoiseBurst {
  double start = 0.0;
  double length = 0.005;
  double centre = 2000.0;  // Hz
  double q = 1.0;
  double level = 0.1;
};

class Mix {
 public:
  void Add(const Tone& tone);
  void Add(const NoiseBurst& burst, SeededRandom& random);

  // Removes any DC offset, scales the peak to peakDb (dBFS, negative), fades both ends over the
  // given times and rounds to 16-bit samples.
  std::vector<std::int16_t> Master(double peakDb, double fadeIn, double fadeOut) const;

 private:
  void Reserve(std::size_t frames);
  std::vector<double> sampleBuffer;
};

// Writes mono 16-bit PCM at kSampleRate. Returns false when the file cannot be written.
bool WriteWav(const std::filesystem::path& path, const std::vector<std::int16_t>& samples);

}  // namespace audio
