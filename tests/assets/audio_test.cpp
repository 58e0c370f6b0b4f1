// SPDX-License-Identifier: MIT
// The generated sound effects and music: each file must be well formed, and fit to be played
// in the game (length, level, no silence, no clicks, all pieces different, reproducible).
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <ostream>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Checks the built sound effects and music by parsing their bytes, without playing them. ParseWav
// turns an effect into mono samples and ParseSmf turns a piece into notes, tempos, keys and
// programs; both throw on malformed input, which GoogleTest reports as a failure of the running
// test. The parameterised tests measure one effect or piece at a time, and two further tests
// compare them pair by pair. The last tests run the two generator programs on temporary
// directories and compare what they write, byte for byte, with the files in kBuilt.
const fs::path kBuilt = VANTOREL_AUDIO_DIR;

// Throws when the file cannot be opened, so that a missing sound fails with its path in the
// message instead of reaching a parser as empty data.
std::vector<std::uint8_t> ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    throw std::runtime_error("cannot open " + path.string());
  }
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Little-endian number of up to four bytes, as WAV stores sizes and samples. The loop runs from
// the last byte down, so the hex bytes 10 00 00 00 give 16. The range check turns a truncated file
// into an exception.
std::uint32_t Le(const std::vector<std::uint8_t>& b, std::size_t at, int bytes) {
  if (at + bytes > b.size()) {
    throw std::runtime_error("read past the end");
  }
  std::uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) {
    v = (v << 8) | b[at + i];
  }
  return v;
}

// Big-endian counterpart, for the numbers of MIDI files. It also reads four-letter tags, because
// the constant then shows the letters in file order: "RIFF" is 0x52494646.
std::uint32_t Be(const std::vector<std::uint8_t>& b, std::size_t at, int bytes) {
  if (at + bytes > b.size()) {
    throw std::runtime_error("read past the end");
  }
  std::uint32_t v = 0;
  for (int i = 0; i < bytes; ++i) {
    v = (v << 8) | b[at + i];
  }
  return v;
}

// ---------------------------------------------------------------------------------------------
// WAV

struct Wav {
  int rate = 0;
  std::vector<double> samples;  // mono, full scale = 1

  // ParseWav stores one averaged sample per frame, so 22050 samples at a rate of 44100 last 0.5 s
  // for mono and stereo files alike.
  double Seconds() const { return static_cast<double>(samples.size()) / rate; }
};

// Reads a RIFF/WAVE file of 16-bit PCM, checking that every size field agrees with the others.
Wav ParseWav(const std::vector<std::uint8_t>& b) {
  if (b.size() < 12 || Be(b, 0, 4) != 0x52494646 /* RIFF */ || Be(b, 8, 4) != 0x57415645) {
    throw std::runtime_error("not RIFF/WAVE");
  }
  // The RIFF size leaves out the tag and the size field itself, hence 8 less than the file length.
  if (Le(b, 4, 4) != b.size() - 8) {
    throw std::runtime_error("RIFF size does not match the file");
  }
  Wav wav;
  int channels = 0;
  bool haveFormat = false;
  bool haveData = false;
  std::size_t at = 12;
  while (at + 8 <= b.size()) {
    const std::uint32_t id = Be(b, at, 4);
    const std::uint32_t size = Le(b, at + 4, 4);
    const std::size_t body = at + 8;
    if (body + size > b.size()) {
      throw std::runtime_error("chunk runs past the end");
    }
    if (id == 0x666D7420 /* "fmt " */) {
      if (size < 16 || Le(b, body, 2) != 1) {
        throw std::runtime_error("not PCM");
      }
      channels = static_cast<int>(Le(b, body + 2, 2));
      wav.rate = static_cast<int>(Le(b, body + 4, 4));
      const std::uint32_t byteRate = Le(b, body + 8, 4);
      const std::uint32_t align = Le(b, body + 12, 2);
      const std::uint32_t bits = Le(b, body + 14, 2);
      // Both derived fields are worked out again: at 44100, mono needs an align of 2 and a byte
      // rate of 88200, stereo 4 and 176400.
      if (bits != 16 || channels < 1 || channels > 2 || wav.rate < 8000 ||
          align != static_cast<std::uint32_t>(channels) * 2 || byteRate != wav.rate * align) {
        throw std::runtime_error("inconsistent format chunk");
      }
      haveFormat = true;
    } else if (id == 0x64617461 /* data */) {
      // The format test must come first: until a format chunk is read, channels is 0 and the
      // remainder would divide by zero.
      if (!haveFormat || size % (2 * channels) != 0) {
        throw std::runtime_error("data before format, or not whole frames");
      }
      for (std::size_t i = 0; i < size; i += 2 * channels) {
        double sum = 0;
        for (int c = 0; c < channels; ++c) {
          // The signed cast restores the sign: the bytes FF FF read as 65535 and become -1.
          // Dividing by 32768 maps the samples to the range from -1 to just under 1.
          sum += static_cast<std::int16_t>(Le(b, body + i + 2 * c, 2)) / 32768.0;
        }
        wav.samples.push_back(sum / channels);
      }
      haveData = true;
    }
    // Chunks are padded to an even length that their size does not count: a body of 5 bytes moves
    // the position on by 6. Chunks with other ids are passed over here.
    at = body + size + (size & 1);
  }
  // The loop stops with fewer than 8 bytes left, so a few stray bytes, or a missing pad byte after
  // an odd last chunk, show as a position that differs from the file length.
  if (at != b.size() || !haveData) {
    throw std::runtime_error("trailing bytes or no data chunk");
  }
  return wav;
}

// Decibels relative to full scale: 1 gives 0, 0.5 about -6 and 0.1 gives -20. The floor makes pure
// silence -240 instead of the logarithm of zero.
double Db(double amplitude) {
  return 20.0 * std::log10(std::max(amplitude, 1e-12));
}

double Peak(const Wav& w) {
  double p = 0;
  for (double s : w.samples) {
    p = std::max(p, std::abs(s));
  }
  return p;
}

// Root mean square of the samples from "from" up to, but not including, "to". An empty range gives
// 0; the caller keeps "to" within the vector.
double Rms(const std::vector<double>& s, std::size_t from, std::size_t to) {
  double sum = 0;
  for (std::size_t i = from; i < to; ++i) {
    sum += s[i] * s[i];
  }
  return to > from ? std::sqrt(sum / static_cast<double>(to - from)) : 0.0;
}

// One row of the table below; both length limits are inclusive.
struct Effect {
  const char* name;
  double minSeconds;
  double maxSeconds;
};

// Move.Wav is played, waiting, once for the placed piece and once per converted piece: up to
// nine in a row, so it has to stay well under half a second.
const Effect kEffects[] = {
    {"Selected.Wav", 0.03, 0.25}, {"Blocked.Wav", 0.15, 0.6}, {"Move.Wav", 0.08, 0.25},
    {"Win.Wav", 0.6, 2.5},        {"Lose.Wav", 0.6, 2.5},     {"Draw.Wav", 0.4, 2.0},
    {"SendText.Wav", 0.3, 1.5},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Effect.
// It makes a failure name the file instead of dumping the bytes of the struct.
void PrintTo(const Effect& e, std::ostream* out) {
  *out << e.name;
}

class SoundEffect : public ::testing::TestWithParam<Effect> {};

TEST_P(SoundEffect, IsWellFormedPcmOfTheRightLength) {
  const Effect& e = GetParam();
  const Wav wav = ParseWav(ReadAll(kBuilt / e.name));
  EXPECT_EQ(wav.rate, 44100);
  EXPECT_GE(wav.Seconds(), e.minSeconds);
  EXPECT_LE(wav.Seconds(), e.maxSeconds);
}

TEST_P(SoundEffect, IsLoudButNeverClips) {
  const Wav wav = ParseWav(ReadAll(kBuilt / GetParam().name));
  const double peak = Peak(wav);
  // As amplitudes, the peak must lie between about 0.25 and 0.89 of full scale. The level over the
  // whole file must reach about 0.03, so a faint sound with a single spike does not pass.
  EXPECT_LE(Db(peak), -1.0) << "too close to full scale";
  EXPECT_GE(Db(peak), -12.0) << "too quiet";
  EXPECT_GE(Db(Rms(wav.samples, 0, wav.samples.size())), -30.0);
}

TEST_P(SoundEffect, HasNoDcOffsetAndNoClickAtEitherEnd) {
  const Wav wav = ParseWav(ReadAll(kBuilt / GetParam().name));
  double mean = 0;
  for (double s : wav.samples) {
    mean += s;
  }
  mean /= static_cast<double>(wav.samples.size());
  EXPECT_LT(std::abs(mean), 0.002);
  // A sound may strike fast, but it rises from zero and dies away before the file ends.
  const auto& s = wav.samples;
  const double peak = Peak(wav);
  // At 44100 samples a second the integer divisions give 11 samples for the attack and 44 for the
  // release.
  const auto attack = static_cast<std::size_t>(wav.rate / 4000);   // 0.25 ms
  const auto release = static_cast<std::size_t>(wav.rate / 1000);  // 1 ms
  EXPECT_LT(std::abs(s.front()), 0.001);
  EXPECT_LT(std::abs(s.back()), 0.001);
  double opening = 0;
  for (std::size_t i = 0; i < attack; ++i) {
    opening = std::max(opening, std::abs(s[i]));
  }
  EXPECT_LT(opening, 0.1 * peak) << "starts abruptly";
  EXPECT_LT(Rms(s, s.size() - release, s.size()), 0.05 * peak) << "ends abruptly";
}

TEST_P(SoundEffect, HasNoSilentStretch) {
  const Wav wav = ParseWav(ReadAll(kBuilt / GetParam().name));
  const auto window = static_cast<std::size_t>(wav.rate / 100);  // 10 ms
  int quietRun = 0;
  int longest = 0;
  // The last window holds the fade-out and may be near silent.
  for (std::size_t at = 0; at + 2 * window <= wav.samples.size(); at += window) {
    // A window below -60 dB, a thousandth of full scale, lengthens the run and a louder one resets
    // it. The fifth quiet window in a row fails the test.
    quietRun = Db(Rms(wav.samples, at, at + window)) < -60.0 ? quietRun + 1 : 0;
    longest = std::max(longest, quietRun);
  }
  EXPECT_LE(longest, 4) << "more than 40 ms of silence";
}

INSTANTIATE_TEST_SUITE_P(Effects, SoundEffect, ::testing::ValuesIn(kEffects), [](const auto& info) {
  // Test names may not contain a dot, so "Move.Wav" becomes "Move".
  std::string name = info.param.name;
  return name.substr(0, name.find('.'));
});

TEST(SoundEffects, AreAllDifferent) {
  std::vector<Wav> all;
  for (const Effect& e : kEffects) {
    all.push_back(ParseWav(ReadAll(kBuilt / e.name)));
  }
  for (std::size_t i = 0; i < all.size(); ++i) {
    for (std::size_t j = i + 1; j < all.size(); ++j) {
      // Normalised correlation over the common length: near 1 for the same sound at another
      // level or with a different tail.
      const std::size_t n = std::min(all[i].samples.size(), all[j].samples.size());
      double xy = 0, xx = 0, yy = 0;
      for (std::size_t k = 0; k < n; ++k) {
        xy += all[i].samples[k] * all[j].samples[k];
        xx += all[i].samples[k] * all[i].samples[k];
        yy += all[j].samples[k] * all[j].samples[k];
      }
      // Dividing by both energies cancels the volume: for a copy at half level xy is 0.5 xx and yy
      // is 0.25 xx, so the ratio is 1. The absolute value catches an inverted copy as well.
      EXPECT_LT(std::abs(xy) / std::sqrt(xx * yy), 0.5)
          << kEffects[i].name << " sounds like " << kEffects[j].name;
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Standard MIDI Files

struct Note {
  std::uint32_t tick;
  int channel;
  int pitch;
};

// What ParseSmf gathers from the tracks, merged on one timeline. Times are absolute ticks from the
// start of the piece, not the deltas stored in the file.
struct Smf {
  int format = 0;
  int division = 0;
  int trackCount = 0;
  std::map<std::uint32_t, std::uint32_t> tempos;             // tick -> microseconds per quarter
  // Flats count as negative sharps, and doubling leaves room for the mode: three sharps major is
  // 6, two flats minor is -3.
  std::vector<std::pair<std::uint32_t, int>> keySignatures;  // tick, sharps * 2 + minor
  std::map<int, std::set<int>> programs;                     // channel -> programs
  std::map<int, std::uint32_t> firstProgramTick;
  std::vector<Note> notes;                                        // note-ons
  std::vector<std::pair<std::uint32_t, std::uint32_t>> sounding;  // note on .. off, ticks
  std::uint32_t endTick = 0;

  // Adds up the stretches between tempo changes, each at the tempo in force, and relies on the map
  // being ordered by tick. Until the first change the MIDI default of 500000 applies. With a
  // division of 480 and a change to 1000000 at tick 480, tick 960 lies at 0.5 + 1.0 = 1.5 s.
  double Seconds(std::uint32_t tick) const {
    double seconds = 0;
    std::uint32_t at = 0;
    std::uint32_t tempo = 500000;
    for (auto [t, micros] : tempos) {
      if (t >= tick) {
        break;
      }
      seconds += static_cast<double>(t - at) * tempo / 1e6 / division;
      at = t;
      tempo = micros;
    }
    return seconds + static_cast<double>(tick - at) * tempo / 1e6 / division;
  }
};

// Reads seven bits per byte, highest first, while the top bit says that more follow: 81 48 gives 1
// * 128 + 72 = 200. It moves "at" past the number.
std::uint32_t VariableLength(const std::vector<std::uint8_t>& b, std::size_t& at, std::size_t end) {
  std::uint32_t v = 0;
  for (int i = 0; i < 4; ++i) {
    if (at >= end) {
      throw std::runtime_error("variable-length number runs past the chunk");
    }
    const std::uint8_t byte = b[at++];
    v = (v << 7) | (byte & 0x7F);
    if ((byte & 0x80) == 0) {
      return v;
    }
  }
  throw std::runtime_error("variable-length number longer than four bytes");
}

// Reads a format 0 or 1 file: header, track chunks, delta times, running status, meta and
// system exclusive events, each track closed by End of Track with no note left on.
Smf ParseSmf(const std::vector<std::uint8_t>& b) {
  Smf smf;
  if (b.size() < 14 || Be(b, 0, 4) != 0x4D546864 /* MThd */ || Be(b, 4, 4) != 6) {
    throw std::runtime_error("no MThd header");
  }
  smf.format = static_cast<int>(Be(b, 8, 2));
  smf.trackCount = static_cast<int>(Be(b, 10, 2));
  smf.division = static_cast<int>(Be(b, 12, 2));
  // With the top bit set, the division counts time code frames instead of ticks per quarter note,
  // which Seconds cannot convert, and a zero would be its divisor. A format 0 file holds exactly
  // one track.
  if (smf.format > 1 || (smf.format == 0 && smf.trackCount != 1) || smf.division == 0 ||
      (smf.division & 0x8000) != 0) {
    throw std::runtime_error("unexpected format, track count or division");
  }
  std::size_t at = 14;
  for (int t = 0; t < smf.trackCount; ++t) {
    if (Be(b, at, 4) != 0x4D54726B /* MTrk */) {
      throw std::runtime_error("missing track chunk");
    }
    const std::size_t end = at + 8 + Be(b, at + 4, 4);
    if (end > b.size()) {
      throw std::runtime_error("track chunk runs past the file");
    }
    at += 8;
    // Time, running status and open notes belong to one track. The tracks of a format 1 file sound
    // together, so each starts again at tick 0.
    std::uint32_t tick = 0;
    std::uint8_t running = 0;
    bool ended = false;
    std::map<std::pair<int, int>, std::vector<std::uint32_t>> on;  // channel, pitch -> starts
    while (at < end) {
      if (ended) {
        throw std::runtime_error("events after End of Track");
      }
      tick += VariableLength(b, at, end);
      if (at >= end) {
        throw std::runtime_error("event missing after delta time");
      }
      std::uint8_t status = b[at];
      if (status == 0xFF) {
        const int type = b[at + 1];
        at += 2;
        const std::uint32_t length = VariableLength(b, at, end);
        if (at + length > end) {
          throw std::runtime_error("meta event runs past the chunk");
        }
        if (type == 0x2F) {
          ended = true;
        } else if (type == 0x51) {
          // Three bytes of microseconds per quarter note: 07 A1 20 is 500000, or 120 quarters a
          // minute.
          smf.tempos[tick] = Be(b, at, 3);
        } else if (type == 0x59) {
          smf.keySignatures.push_back({tick, static_cast<std::int8_t>(b[at]) * 2 + b[at + 1]});
        }
        at += length;
        // Meta and system exclusive events end running status, so the next channel message must
        // bring its own status byte.
        running = 0;
        continue;
      }
      if (status == 0xF0 || status == 0xF7) {
        ++at;
        // Depends on C++17 evaluating the right side first: the call moves "at" past the length
        // field, and the length is then added to that new position.
        at += VariableLength(b, at, end);
        running = 0;
        continue;
      }
      // With the top bit clear the byte is already data for the previous status. The position then
      // stays put, so that d1 reads this byte.
      if (status & 0x80) {
        running = status;
        ++at;
      } else if (running == 0) {
        throw std::runtime_error("data byte without running status");
      }
      const int kind = running & 0xF0;
      const int channel = running & 0x0F;
      // Program change and channel pressure carry one data byte, the other channel messages two.
      const int size = (kind == 0xC0 || kind == 0xD0) ? 1 : 2;
      if (at + size > end || (b[at] & 0x80) || (size == 2 && (b[at + 1] & 0x80))) {
        throw std::runtime_error("bad channel message");
      }
      const int d1 = b[at];
      const int d2 = size == 2 ? b[at + 1] : 0;
      at += size;
      // A note-on with velocity 0 counts as a note-off, so it falls through to the next branch.
      if (kind == 0x90 && d2 > 0) {
        smf.notes.push_back({tick, channel, d1});
        on[{channel, d1}].push_back(tick);
      } else if (kind == 0x80 || kind == 0x90) {
        auto& starts = on[{channel, d1}];
        if (starts.empty()) {
          throw std::runtime_error("note-off without a note-on");
        }
        // When the same pitch was struck twice on a channel, the release ends the older note
        // first.
        smf.sounding.push_back({starts.front(), tick});
        starts.erase(starts.begin());
      } else if (kind == 0xC0) {
        smf.programs[channel].insert(d1);
        // emplace keeps the first program change met for the channel; later ones only join the set
        // of programs.
        smf.firstProgramTick.emplace(channel, tick);
      }
    }
    // A system exclusive event may have moved the position beyond the chunk, which the second test
    // catches.
    if (!ended || at != end) {
      throw std::runtime_error("track does not close with End of Track");
    }
    // Released notes leave an empty list behind in the map, so only a list that still holds a
    // start is an error.
    for (const auto& [key, starts] : on) {
      if (!starts.empty()) {
        throw std::runtime_error("a note is never released");
      }
    }
    smf.endTick = std::max(smf.endTick, tick);
  }
  if (at != b.size()) {
    throw std::runtime_error("bytes after the last track");
  }
  // Notes were collected track after track. Sorting puts them in time order across tracks, on
  // which the search for each channel's first note depends.
  std::sort(smf.notes.begin(), smf.notes.end(), [](const Note& x, const Note& y) {
    return x.tick != y.tick ? x.tick < y.tick : x.pitch < y.pitch;
  });
  return smf;
}

fs::path MusicFile(int n) {
  return "Music" + std::to_string(n) + ".Mid";
}

class MusicTrack : public ::testing::TestWithParam<int> {
 protected:
  Smf Load() const { return ParseSmf(ReadAll(kBuilt / MusicFile(GetParam()))); }
};

TEST_P(MusicTrack, ParsesAndLastsOneToThreeMinutes) {
  const Smf smf = Load();
  const double seconds = smf.Seconds(smf.endTick);
  EXPECT_GE(seconds, 60.0);
  EXPECT_LE(seconds, 180.0);
  EXPECT_GE(smf.notes.size(), 500u);
}

TEST_P(MusicTrack, ChoosesAnInstrumentForEveryChannelBeforeItPlays) {
  const Smf smf = Load();
  std::set<int> programs;
  std::map<int, std::uint32_t> firstNote;
  for (const Note& n : smf.notes) {
    // The notes are in time order and emplace does not overwrite, so the earliest tick of each
    // channel stays.
    firstNote.emplace(n.channel, n.tick);
  }
  for (auto [channel, tick] : firstNote) {
    // Channels count from 0 here, so 9 is the tenth, which General MIDI keeps for percussion.
    EXPECT_NE(channel, 9) << "the percussion channel has no pitched instruments";
    ASSERT_TRUE(smf.firstProgramTick.count(channel)) << "channel " << channel;
    // A program change on the same tick as the first note is accepted. The assertion before it
    // guards the lookups, which would throw for a channel without a program.
    EXPECT_LE(smf.firstProgramTick.at(channel), tick);
    programs.insert(smf.programs.at(channel).begin(), smf.programs.at(channel).end());
  }
  EXPECT_GE(programs.size(), 3u);
}

TEST_P(MusicTrack, KeepsPlayingWithoutLongSilences) {
  const Smf smf = Load();
  std::vector<std::pair<double, double>> spans;
  for (auto [on, off] : smf.sounding) {
    spans.push_back({smf.Seconds(on), smf.Seconds(off)});
  }
  // The spans were stored in the order of the releases; the gap search needs them by start.
  std::sort(spans.begin(), spans.end());
  ASSERT_FALSE(spans.empty());
  EXPECT_LT(spans.front().first, 1.0) << "starts late";
  double reach = spans.front().second;
  double longestGap = 0;
  for (auto [start, stop] : spans) {
    // The gap is measured from the latest end so far, not from the previous note. With spans 0-4,
    // 1-2 and 5-6 the gap before 5 is 1 s, because the first note still sounds after the second
    // has ended.
    longestGap = std::max(longestGap, start - reach);
    reach = std::max(reach, stop);
  }
  EXPECT_LT(longestGap, 2.0);
  const double tail = smf.Seconds(smf.endTick) - reach;
  EXPECT_GE(tail, 0.0);
  EXPECT_LT(tail, 4.0) << "silence after the last note";
}

// The end of Range is exclusive: this makes pieces 1 to 7, the same numbers as the loops further
// down.
INSTANTIATE_TEST_SUITE_P(Pieces, MusicTrack, ::testing::Range(1, 8),
                         [](const auto& info) { return "Music" + std::to_string(info.param); });

TEST(Music, PiecesDifferInTempoKeyInstrumentsAndNotes) {
  std::vector<Smf> all;
  for (int n = 1; n <= 7; ++n) {
    all.push_back(ParseSmf(ReadAll(kBuilt / MusicFile(n))));
  }
  for (std::size_t i = 0; i < all.size(); ++i) {
    // These assertions end the test before the pair loop reaches at(0) and front(), which need an
    // entry in every piece.
    ASSERT_TRUE(all[i].tempos.count(0)) << "piece " << i + 1 << " has no initial tempo";
    ASSERT_FALSE(all[i].keySignatures.empty()) << "piece " << i + 1 << " has no key";
  }
  auto programsOf = [](const Smf& s) {
    std::set<int> p;
    for (const auto& [channel, set] : s.programs) {
      p.insert(set.begin(), set.end());
    }
    return p;
  };
  // A set of tick and pitch drops the channel, so the same tune on another instrument still counts
  // as shared. Its ordering is also what set_intersection requires.
  auto onsetsOf = [](const Smf& s) {
    std::set<std::pair<std::uint32_t, int>> o;
    for (const Note& n : s.notes) {
      o.insert({n.tick, n.pitch});
    }
    return o;
  };
  for (std::size_t i = 0; i < all.size(); ++i) {
    for (std::size_t j = i + 1; j < all.size(); ++j) {
      SCOPED_TRACE("Music" + std::to_string(i + 1) + " and Music" + std::to_string(j + 1));
      EXPECT_NE(all[i].tempos.at(0), all[j].tempos.at(0));
      EXPECT_NE(all[i].keySignatures.front().second, all[j].keySignatures.front().second);
      EXPECT_NE(programsOf(all[i]), programsOf(all[j]));
      const auto a = onsetsOf(all[i]);
      const auto b = onsetsOf(all[j]);
      std::vector<std::pair<std::uint32_t, int>> shared;
      std::set_intersection(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(shared));
      // Measured against the smaller piece, so that a short one cannot hide inside a long one:
      // with 500 and 800 onsets, fewer than 100 may coincide.
      EXPECT_LT(static_cast<double>(shared.size()),
                0.2 * static_cast<double>(std::min(a.size(), b.size())))
          << "too many notes in common";
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Reproducibility

std::vector<std::string> AllFiles() {
  std::vector<std::string> names;
  for (const Effect& e : kEffects) {
    names.push_back(e.name);
  }
  for (int n = 1; n <= 7; ++n) {
    names.push_back(MusicFile(n).string());
  }
  return names;
}

fs::path FreshDirectory() {
  std::string pattern = (fs::temp_directory_path() / "vantorel-audio-XXXXXX").string();
  // mkdtemp replaces the X characters in place, so the string must be writable and holds the real
  // path afterwards. The caller removes the directory.
  if (mkdtemp(pattern.data()) == nullptr) {
    throw std::runtime_error("cannot create a temporary directory");
  }
  return pattern;
}

void Generate(const fs::path& directory) {
  for (const char* program : {VANTOREL_MAKE_SOUNDS, VANTOREL_MAKE_MUSIC}) {
    const std::string command = std::string("'") + program + "' '" + directory.string() + "'";
    // A failed assertion leaves only this function, not the calling test, which goes on to ReadAll
    // and throws there if a file was not written. The quotes keep a path with spaces in one
    // argument.
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
  }
}

TEST(AudioGeneration, GivesTheSameBytesEveryTime) {
  const fs::path first = FreshDirectory();
  const fs::path second = FreshDirectory();
  Generate(first);
  Generate(second);
  for (const std::string& name : AllFiles()) {
    const auto a = ReadAll(first / name);
    EXPECT_EQ(a, ReadAll(second / name)) << name << " differs between two runs";
    // Two fresh runs can agree and still differ from the built files, for instance when those come
    // from older generators.
    EXPECT_EQ(a, ReadAll(kBuilt / name)) << name << " differs from the built one";
  }
  fs::remove_all(first);
  fs::remove_all(second);
}

TEST(AudioGeneration, RefusesAMissingOutputDirectory) {
  // The parent has just been created and is empty, so this path cannot exist.
  const fs::path gone = FreshDirectory() / "missing";
  for (const char* program : {VANTOREL_MAKE_SOUNDS, VANTOREL_MAKE_MUSIC}) {
    // The generators are expected to fail here, so their error output is kept out of the test log.
    const std::string command =
        std::string("'") + program + "' '" + gone.string() + "' 2>/dev/null";
    EXPECT_NE(std::system(command.c_str()), 0) << program;
  }
  fs::remove_all(gone.parent_path());
}

}  // namespace
