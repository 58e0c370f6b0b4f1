// SPDX-License-Identifier: MIT
#include "synth.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <numbers>

namespace audio {
namespace {

// Synthesizes tones and filtered noise into one buffer of doubles, then turns that buffer into
// 16-bit samples and writes them as a WAV file. Both Add methods grow the buffer as needed and sum
// into it, so sounds may overlap and levels there have no upper bound. Master reads the finished
// sum without changing it and fits it to the wanted peak, so a sound added later needs a new call.
// Its result is what WriteWav takes.
constexpr double kTwoPi = 2.0 * std::numbers::pi;

// Rises from 0 to 1 as x goes from 0 to 1, with zero slope at both ends.
double RaisedCosine(double x) {
  // The clamp lets callers pass times beyond the ramp: once the attack is over the factor stays at
  // 1.
  x = std::clamp(x, 0.0, 1.0);
  return 0.5 - 0.5 * std::cos(std::numbers::pi * x);
}

// Sends the lowest byte first whatever the host's byte order: 44100 is 0xAC44, so in four bytes it
// goes out as 44 AC 00 00.
void PutLe(std::ofstream& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) {
    out.put(static_cast<char>((value >> (8 * i)) & 0xFF));
  }
}

}  // namespace

// Only ever grows, filling with silence, so a short sound added late does not cut off a longer
// one.
void Mix::Reserve(std::size_t frames) {
  if (sampleBuffer.size() < frames) {
    sampleBuffer.resize(frames, 0.0);
  }
}

void Mix::Add(const Tone& tone) {
  const auto first = static_cast<std::size_t>(std::lround(tone.start * kSampleRate));
  const auto frames = static_cast<std::size_t>(std::ceil((tone.hold + tone.release) * kSampleRate));
  Reserve(first + frames);

  std::vector<double> phases(tone.partials.size(), 0.0);
  double phase = 0.0;  // of the fundamental, in cycles
  for (std::size_t i = 0; i < frames; ++i) {
    const double t = static_cast<double>(i) / kSampleRate;
    double envelope = tone.level * std::exp(-tone.decay * t);
    // An attack of zero starts at full level and must skip the ramp, which would divide by it.
    if (tone.attack > 0.0) {
      envelope *= RaisedCosine(t / tone.attack);
    }
    if (t > tone.hold) {
      envelope *= 1.0 - RaisedCosine((t - tone.hold) / tone.release);
    }

    double semitones = tone.glideSemitones * std::min(1.0, t / tone.hold);
    if (tone.vibratoRate > 0.0 && t > tone.vibratoDelay) {
      const double since = t - tone.vibratoDelay;
      // The vibrato's depth eases in over 0.15 s after the delay, so the pitch does not start to
      // wobble abruptly.
      semitones += tone.vibratoSemitones * RaisedCosine(since / 0.15) *
                   std::sin(kTwoPi * tone.vibratoRate * since);
    }
    const double frequency = tone.frequency * std::exp2(semitones / 12.0);
    const double index =
        tone.fmIndexFloor + (tone.fmIndex - tone.fmIndexFloor) * std::exp(-tone.fmIndexDecay * t);

    double value = 0.0;
    for (std::size_t k = 0; k < tone.partials.size(); ++k) {
      const Partial& p = tone.partials[k];
      // Estimates the highest strong sideband, not just the partial itself. The limit is 19845 Hz:
      // without modulation, a partial of ratio 8 on 3000 Hz would be at 24000 Hz and is left out.
      // The test runs per frame because glide, vibrato and the falling index move the result.
      if (frequency * p.ratio * (1.0 + tone.fmRatio * (index + 1.0)) >= 0.45 * kSampleRate) {
        continue;  // would alias
      }
      const double carrier = kTwoPi * p.ratio * phase;
      const double modulator = tone.fmRatio > 0.0 ? index * std::sin(tone.fmRatio * carrier) : 0.0;
      value += p.level * std::exp(-p.extraDecay * t) * std::sin(carrier + modulator);
    }
    sampleBuffer[first + i] += envelope * value;
    // Summing small steps keeps the wave continuous while the pitch moves; frequency times t would
    // make the phase jump with each change.
    phase += frequency / kSampleRate;
  }
}

// Draws one random number per frame, so the noise depends on the generator's state and on the
// order and length of earlier bursts.
void Mix::Add(const NoiseBurst& burst, SeededRandom& random) {
  const auto first = static_cast<std::size_t>(std::lround(burst.start * kSampleRate));
  const auto frames = static_cast<std::size_t>(std::ceil(burst.length * kSampleRate));
  Reserve(first + frames);

  // Constant-peak band-pass biquad (RBJ cookbook).
  const double w0 = kTwoPi * burst.centre / kSampleRate;
  const double alpha = std::sin(w0) / (2.0 * burst.q);
  const double a0 = 1.0 + alpha;
  // The coefficient of x1 is zero in this filter, so x1 only hands its value on to x2.
  const double b0 = alpha / a0;
  const double b2 = -alpha / a0;
  const double a1 = -2.0 * std::cos(w0) / a0;
  const double a2 = (1.0 - alpha) / a0;
  double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
  for (std::size_t i = 0; i < frames; ++i) {
    const double x = 2.0 * random.Unit() - 1.0;
    const double y = b0 * x + b2 * x2 - a1 * y1 - a2 * y2;
    x2 = x1;
    x1 = x;
    y2 = y1;
    y1 = y;
    const double window = std::sin(std::numbers::pi * static_cast<double>(i) / frames);
    sampleBuffer[first + i] += burst.level * window * window * y;
  }
}

std::vector<std::int16_t> Mix::Master(double peakDb, double fadeIn, double fadeOut) const {
  // A one-pole DC blocker (corner near 7 Hz) keeps the mean at zero without touching the tone.
  std::vector<double> filtered(sampleBuffer.size());
  double previousIn = 0.0;
  double previousOut = 0.0;
  for (std::size_t i = 0; i < sampleBuffer.size(); ++i) {
    previousOut = sampleBuffer[i] - previousIn + 0.999 * previousOut;
    previousIn = sampleBuffer[i];
    filtered[i] = previousOut;
  }

  double peak = 0.0;
  for (double v : filtered) {
    peak = std::max(peak, std::abs(v));
  }
  // A silent mix gets a gain of 0 instead of a division by zero. A peakDb of -6 makes the peak
  // about 0.501 of full scale.
  const double gain = peak > 0.0 ? std::pow(10.0, peakDb / 20.0) / peak : 0.0;

  const double frames = static_cast<double>(filtered.size());
  const double inFrames = fadeIn * kSampleRate;
  const double outFrames = fadeOut * kSampleRate;
  std::vector<std::int16_t> out(filtered.size());
  for (std::size_t i = 0; i < filtered.size(); ++i) {
    const double position = static_cast<double>(i);
    double v = filtered[i] * gain;
    v *= RaisedCosine(position / inFrames);
    // Counts back from the last sample, which therefore ends at zero. The fades follow the
    // scaling, so a peak inside a fade comes out lower than peakDb.
    v *= RaisedCosine((frames - 1.0 - position) / outFrames);
    out[i] = static_cast<std::int16_t>(std::lround(std::clamp(v, -1.0, 1.0) * 32767.0));
  }
  return out;
}

bool WriteWav(const std::filesystem::path& path, const std::vector<std::int16_t>& samples) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) {
    return false;
  }
  const auto dataBytes = static_cast<std::uint32_t>(samples.size() * 2);
  out.write("RIFF", 4);
  // The RIFF size leaves out its own 8-byte header: 4 for WAVE, 24 for the fmt chunk and 8 for the
  // data chunk's header make 36.
  PutLe(out, 36 + dataBytes, 4);
  out.write("WAVE", 4);
  out.write("fmt ", 4);
  PutLe(out, 16, 4);               // chunk size
  PutLe(out, 1, 2);                // PCM
  PutLe(out, 1, 2);                // mono
  PutLe(out, kSampleRate, 4);      // frames per second
  PutLe(out, kSampleRate * 2, 4);  // bytes per second
  PutLe(out, 2, 2);                // bytes per frame
  PutLe(out, 16, 2);               // bits per sample
  out.write("data", 4);
  PutLe(out, dataBytes, 4);
  for (std::int16_t s : samples) {
    PutLe(out, static_cast<std::uint16_t>(s), 2);
  }
  return static_cast<bool>(out);
}

}  // namespace audio
