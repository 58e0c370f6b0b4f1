// SPDX-License-Identifier: MIT
// Synthesises the game's seven sound effects into the directory given as the only argument.
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "synth.h"

namespace {

using audio::Mix;
using audio::NoiseBurst;
using audio::Partial;
using audio::SeededRandom;
using audio::Tone;

double Hz(int midiNote) {
  return 440.0 * std::exp2((midiNote - 69) / 12.0);
}

// A soft tick: a short, high, quickly damped tone over a tiny knock of noise.
std::vector<std::int16_t> Selected() {
  Mix mix;
  SeededRandom random(0x5E1EC7ED);
  Tone tick;
  tick.frequency = Hz(90);  // F#6
  tick.hold = 0.05;
  tick.attack = 0.0015;
  tick.release = 0.012;
  tick.decay = 70.0;
  tick.partials = {{1.0, 1.0, 0.0}, {2.0, 0.25, 40.0}, {0.5, 0.35, 10.0}};
  mix.Add(tick);
  mix.Add(NoiseBurst{0.0, 0.004, 3500.0, 1.2, 0.6}, random);
  return mix.Master(-6.0, 0.0005, 0.005);
}

// A dull low "no": two muted, buzzing notes a minor third apart, the second sagging.
std::vector<std::int16_t> Blocked() {
  Mix mix;
  const std::vector<Partial> muted = {
      {1.0, 1.0, 0.0}, {2.0, 0.45, 6.0}, {3.0, 0.25, 10.0}, {4.0, 0.1, 16.0}, {5.0, 0.05, 20.0}};
  Tone first;
  first.frequency = Hz(58);  // A#3
  first.hold = 0.10;
  first.attack = 0.006;
  first.release = 0.04;
  first.decay = 4.0;
  first.partials = muted;
  mix.Add(first);
  Tone second = first;
  second.start = 0.15;
  second.frequency = Hz(55);  // G3
  second.hold = 0.16;
  second.release = 0.06;
  second.glideSemitones = -0.6;
  mix.Add(second);
  return mix.Master(-4.0, 0.001, 0.01);
}

// The piece put down: a short, warm, wooden knock, soft enough to repeat eight times in a row.
std::vector<std::int16_t> Move() {
  Mix mix;
  SeededRandom random(0x00A0F1EC);
  Tone knock;
  knock.frequency = Hz(71);  // B4
  knock.hold = 0.11;
  knock.attack = 0.002;
  knock.release = 0.03;
  knock.decay = 38.0;
  knock.partials = {{1.0, 1.0, 0.0}, {3.93, 0.22, 45.0}, {0.5, 0.3, 20.0}};
  knock.glideSemitones = -0.4;
  mix.Add(knock);
  mix.Add(NoiseBurst{0.0, 0.006, 1800.0, 1.5, 0.5}, random);
  return mix.Master(-3.0, 0.0005, 0.008);
}

// Brass-like FM voice for the fanfare.
Tone Brass(double start, int note, double hold, double level) {
  Tone t;
  t.start = start;
  t.frequency = Hz(note);
  t.hold = hold;
  t.attack = 0.02;
  t.release = 0.12;
  t.decay = 1.2;
  t.level = level;
  t.partials = {{1.0, 1.0, 0.0}, {2.0, 0.18, 2.0}};
  t.fmRatio = 1.0;
  t.fmIndex = 2.6;
  t.fmIndexFloor = 1.0;
  t.fmIndexDecay = 9.0;
  return t;
}

// A short rising fanfare: three quick notes up a C major chord, then the octave held over the
// whole chord with a little vibrato.
std::vector<std::int16_t> Win() {
  Mix mix;
  mix.Add(Brass(0.00, 67, 0.09, 0.8));    // G4
  mix.Add(Brass(0.12, 72, 0.09, 0.8));    // C5
  mix.Add(Brass(0.24, 76, 0.09, 0.85));   // E5
  Tone top = Brass(0.36, 79, 0.62, 1.0);  // G5
  top.vibratoRate = 5.5;
  top.vibratoSemitones = 0.12;
  top.vibratoDelay = 0.15;
  top.release = 0.3;
  mix.Add(top);
  for (int note : {60, 64, 72}) {
    Tone under = Brass(0.36, note, 0.62, 0.38);
    under.release = 0.3;
    mix.Add(under);
  }
  return mix.Master(-3.0, 0.001, 0.02);
}

// A mellow, hollow voice (odd partials) for the falling phrase.
Tone Reed(double start, int note, double hold, double level) {
  Tone t;
  t.start = start;
  t.frequency = Hz(note);
  t.hold = hold;
  t.attack = 0.03;
  t.release = 0.09;
  t.decay = 0.8;
  t.level = level;
  t.partials = {{1.0, 1.0, 0.0}, {2.0, 0.12, 0.0}, {3.0, 0.3, 1.5}, {5.0, 0.1, 3.0}};
  return t;
}

// A falling phrase down a minor tetrachord, G F Eb D, the last note long, wavering and sinking.
std::vector<std::int16_t> Lose() {
  Mix mix;
  mix.Add(Reed(0.00, 67, 0.18, 1.0));     // G4
  mix.Add(Reed(0.24, 65, 0.18, 0.95));    // F4
  mix.Add(Reed(0.48, 63, 0.18, 0.9));     // Eb4
  Tone last = Reed(0.72, 62, 0.55, 0.9);  // D4
  last.release = 0.3;
  last.glideSemitones = -0.35;
  last.vibratoRate = 4.5;
  last.vibratoSemitones = 0.15;
  last.vibratoDelay = 0.12;
  mix.Add(last);
  return mix.Master(-7.0, 0.001, 0.02);
}

// Struck-bar voice for the two-tone: a fundamental and a quickly fading fourth partial.
Tone Bar(double start, int note, double hold) {
  Tone t;
  t.start = start;
  t.frequency = Hz(note);
  t.hold = hold;
  t.attack = 0.003;
  t.release = 0.2;
  t.decay = 3.5;
  t.partials = {{1.0, 1.0, 0.0}, {4.0, 0.3, 12.0}, {10.0, 0.05, 40.0}};
  return t;
}

// A neutral two-tone, E5 then C5, of equal weight.
std::vector<std::int16_t> Draw() {
  Mix mix;
  mix.Add(Bar(0.00, 76, 0.45));
  mix.Add(Bar(0.38, 72, 0.55));
  return mix.Master(-3.0, 0.001, 0.02);
}

// A gentle chime: two soft bell strokes a fourth apart, inharmonic through FM.
std::vector<std::int16_t> SendText() {
  Mix mix;
  for (auto [start, note, level] : {std::tuple{0.0, 81, 1.0}, std::tuple{0.10, 86, 0.8}}) {
    Tone bell;
    bell.start = start;
    bell.frequency = Hz(note);
    bell.hold = 0.55;
    bell.attack = 0.004;
    bell.release = 0.15;
    bell.decay = 5.0;
    bell.level = level;
    bell.fmRatio = 3.5;
    bell.fmIndex = 0.9;
    bell.fmIndexFloor = 0.15;
    bell.fmIndexDecay = 8.0;
    mix.Add(bell);
  }
  return mix.Master(-6.0, 0.001, 0.02);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT_DIRECTORY\n", argv[0]);
    return 2;
  }
  const std::filesystem::path directory = argv[1];
  struct Effect {
    const char* name;
    std::vector<std::int16_t> (*make)();
  };
  const Effect effects[] = {{"Selected.Wav", Selected}, {"Blocked.Wav", Blocked},
                            {"Move.Wav", Move},         {"Win.Wav", Win},
                            {"Lose.Wav", Lose},         {"Draw.Wav", Draw},
                            {"SendText.Wav", SendText}};
  for (const Effect& effect : effects) {
    if (!audio::WriteWav(directory / effect.name, effect.make())) {
      std::fprintf(stderr, "cannot write %s\n", (directory / effect.name).c_str());
      return 1;
    }
  }
  return 0;
}
