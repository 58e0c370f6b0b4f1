// SPDX-License-Identifier: MIT
// The presets a track looks up, read from its MIDI file, and the sound font cut down to them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/sound/soundfontcut.h"
#include "platform/sound/trackpresets.h"
#include "support/soundfont_files.h"

namespace {

namespace sf = soundfont_files;
using ::testing::ElementsAre;
using Keys = std::set<CPresetKey>;

// ---- The presets of a track ----

std::string BigEndian(uint32_t value, int bytes) {
  std::string out;
  for (int k = bytes - 1; k >= 0; --k) {
    out.push_back(static_cast<char>((value >> (8 * k)) & 0xFF));
  }
  return out;
}

// A track chunk of these events (each with a delta time of 0), and its end-of-track event
// unless `end` is false.
std::string Track(const std::string& events, bool end = true) {
  std::string body;
  for (const char c : events) {
    body.push_back(c);
  }
  if (end) {
    body += std::string("\x00\xFF\x2F\x00", 4);
  }
  return "MTrk" + BigEndian(static_cast<uint32_t>(body.size()), 4) + body;
}

// One event with a delta time of 0.
std::string Event(std::initializer_list<int> bytes) {
  std::string out(1, '\0');
  for (const int b : bytes) {
    out.push_back(static_cast<char>(b));
  }
  return out;
}

std::string Midi(const std::vector<std::string>& tracks, int format = 1) {
  std::string file = "MThd" + BigEndian(6, 4) + BigEndian(static_cast<uint32_t>(format), 2) +
                     BigEndian(static_cast<uint32_t>(tracks.size()), 2) + BigEndian(480, 2);
  for (const std::string& t : tracks) {
    file += t;
  }
  return file;
}

// Every channel's first program is looked up: bank 0, and the drum bank on the tenth channel.
const Keys kFirstPrograms = {{0, 0}, {kDrumBank, 0}};

Keys With(Keys keys, const Keys& more) {
  keys.insert(more.begin(), more.end());
  return keys;
}

TEST(TrackPresetsTest, NotesSoundWithTheProgramsTheirChannelsChoose) {
  struct Case {
    const char* what;
    std::string file;
    Keys sounding;
    Keys silent;
  };
  const std::string pianoNote = Event({0x90, 60, 100});
  const Case cases[] = {
      {"a program chosen before the notes in their track",
       Midi({Track(Event({0xC0, 40}) + pianoNote + Event({0x90, 60, 0}))}),
       {{0, 40}},
       kFirstPrograms},
      {"a note before any program change sounds with the first program as well",
       Midi({Track(pianoNote + Event({0xC0, 40}) + pianoNote)}),
       {{0, 0}, {0, 40}},
       kFirstPrograms},
      {"a program chosen by another track does not make sure of it",
       Midi({Track(Event({0xC1, 12})), Track(Event({0x91, 60, 90}))}),
       {{0, 0}, {0, 12}},
       kFirstPrograms},
      {"the tenth channel plays the drum bank",
       Midi({Track(Event({0xC9, 25}) + Event({0x99, 36, 100}))}),
       {{kDrumBank, 25}},
       kFirstPrograms},
      {"a channel without notes sounds nothing",
       Midi({Track(Event({0xC2, 7}) + Event({0xC0, 3}) + pianoNote)}),
       {{0, 3}},
       With(kFirstPrograms, {{0, 7}})},
      {"a note-on of velocity 0 is no note",
       Midi({Track(Event({0x93, 60, 0}))}),
       {},
       kFirstPrograms},
      {"running status carries notes and program changes",
       Midi({Track(Event({0xC4, 30}) + std::string("\x00\x1F", 2) + Event({0x94, 60, 90}) +
                   std::string("\x00\x3C\x00", 3))}),
       {{0, 30}, {0, 31}},
       kFirstPrograms},
      {"meta events and other controllers change nothing",
       Midi({Track(Event({0xFF, 0x51, 3, 7, 0xA1, 0x20}) + Event({0xB0, 7, 100}) +
                   Event({0xC0, 5}) + pianoNote)}),
       {{0, 5}},
       kFirstPrograms},
      {"a format 0 file", Midi({Track(Event({0xC0, 9}) + pianoNote)}, 0), {{0, 9}}, kFirstPrograms},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::optional<CTrackPresets> presets = ReadTrackPresets(c.file);
    ASSERT_TRUE(presets.has_value());
    EXPECT_EQ(presets->sounding, c.sounding);
    EXPECT_EQ(presets->silent, c.silent);
  }
}

// Anything that could choose instruments some other way, or that is not read to its end, needs
// the whole font.
TEST(TrackPresetsTest, FilesThatCouldChooseOtherwiseOrAreNotWholeGetNoAnswer) {
  const std::string note = Event({0x90, 60, 100});
  const std::string whole = Midi({Track(Event({0xC0, 1}) + note)});
  struct Case {
    const char* what;
    std::string file;
  };
  const Case cases[] = {
      {"a bank select", Midi({Track(Event({0xB0, 0, 1}) + note)})},
      {"a bank select's second byte", Midi({Track(Event({0xB3, 32, 1}) + note)})},
      {"a system exclusive message",
       Midi({Track(Event({0xF0, 5, 0x41, 0x10, 0x42, 0x12, 0xF7}) + note)})},
      {"a format 2 file", Midi({Track(note)}, 2)},
      {"a cut-off track", whole.substr(0, whole.size() - 3)},
      {"a track without its end", Midi({Track(note, false)})},
      {"events after the end of the track",
       Midi({Track(note + Event({0xFF, 0x2F, 0}) + Event({0xC0, 2}), false)})},
      {"a data byte without a status", Midi({Track(std::string("\x00\x3C\x40", 3))})},
      {"running status after a meta event",
       Midi({Track(note + Event({0xFF, 0x01, 0}) + std::string("\x00\x3C\x40", 3))})},
      {"a status byte as data", Midi({Track(Event({0x90, 0x90, 100}))})},
      {"fewer tracks than the header says", Midi({Track(note)}).replace(10, 2, BigEndian(2, 2))},
      {"a header of another length", "MThd" + BigEndian(8, 4) + BigEndian(0, 2) + BigEndian(1, 2) +
                                         BigEndian(480, 2) + BigEndian(0, 2) + Track(note)},
      {"a delta time of five bytes",
       Midi({Track(std::string("\x81\x81\x81\x81\x01", 5) + std::string("\x90\x3C\x40", 3))})},
      {"not a MIDI file", "RIFF and then something else"},
  };
  ASSERT_TRUE(ReadTrackPresets(whole).has_value());
  for (const Case& c : cases) {
    EXPECT_FALSE(ReadTrackPresets(c.file).has_value()) << c.what;
  }
}

TEST(TrackPresetsTest, ChunksOfOtherKindsAreSkipped) {
  const std::string file =
      Midi({"XTRA" + BigEndian(3, 4) + "abc" + Track(Event({0xC0, 17}) + Event({0x90, 60, 9}))});
  const std::optional<CTrackPresets> presets = ReadTrackPresets(file);
  ASSERT_TRUE(presets.has_value());
  EXPECT_EQ(presets->sounding, (Keys{{0, 17}}));
}

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// Each of the game's tracks plays five parts, each on a channel of its own that chooses its
// program before its first note.
TEST(TrackPresetsTest, TheGamesTracksSoundWithTheirFiveProgramsAlone) {
  const std::vector<Keys> programs = {
      {{0, 73}, {0, 71}, {0, 49}, {0, 24}, {0, 33}}, {{0, 71}, {0, 42}, {0, 48}, {0, 0}, {0, 45}},
      {{0, 11}, {0, 73}, {0, 89}, {0, 4}, {0, 32}},  {{0, 68}, {0, 74}, {0, 52}, {0, 46}, {0, 42}},
      {{0, 75}, {0, 48}, {0, 94}, {0, 12}, {0, 35}}, {{0, 0}, {0, 41}, {0, 52}, {0, 32}},
      {{0, 60}, {0, 69}, {0, 48}, {0, 8}, {0, 43}}};
  for (int n = 1; n <= 7; ++n) {
    SCOPED_TRACE(n);
    const std::string file = ReadFile(std::filesystem::path(VANTOREL_AUDIO_DIR) /
                                      ("Music" + std::to_string(n) + ".Mid"));
    ASSERT_FALSE(file.empty());
    const std::optional<CTrackPresets> presets = ReadTrackPresets(file);
    ASSERT_TRUE(presets.has_value());
    EXPECT_EQ(presets->sounding, programs[n - 1]);
    EXPECT_EQ(presets->silent, kFirstPrograms);
  }
}

// ---- The cut ----

sf::Sample MakeSample(const std::string& name, int16_t seed, size_t length = 40) {
  sf::Sample s;
  s.name = name;
  for (size_t k = 0; k < length; ++k) {
    s.points.push_back(static_cast<int16_t>(seed * 100 + static_cast<int16_t>(k)));
  }
  s.loopStart = 8;
  s.loopEnd = static_cast<uint32_t>(length - 8);
  s.pitch = static_cast<uint8_t>(seed + 40);
  return s;
}

// A zone naming item `target` with generator `oper`, after a key range and a modulator that
// tell the zones apart.
sf::Zone Naming(uint16_t oper, uint16_t target, uint16_t keys) {
  sf::Zone zone;
  zone.generators = {{sf::kKeyRange, keys}, {oper, target}};
  std::string modulator = "mod " + std::to_string(keys);
  modulator.resize(10, '\0');  // one record
  zone.modulators = {modulator};
  return zone;
}

// Five presets over three instruments over five samples; the piano and the drum kit are what a
// synthesiser falls back on.
sf::Font SmallFont() {
  sf::Font font;
  font.samples = {MakeSample("Piano", 1), MakeSample("Strings A", 2), MakeSample("Strings B", 3),
                  MakeSample("Flute", 4, 60), MakeSample("Kick", 5)};
  font.samples[2].tail = std::vector<int16_t>(46, 7);  // the font's own points after the end
  font.instruments = {
      {"Piano", {Naming(sf::kSampleId, 0, 0x7F00)}},
      {"Strings", {Naming(sf::kSampleId, 1, 0x3F00), Naming(sf::kSampleId, 2, 0x7F40)}},
      {"Flute", {Naming(sf::kSampleId, 3, 0x7F00)}},
      {"Drums", {Naming(sf::kSampleId, 4, 0x2424)}}};
  sf::Zone global;  // a preset's global zone, naming no instrument
  global.generators = {{48, 12}};
  font.presets = {
      {"Piano", 0, 0, {Naming(sf::kInstrument, 0, 0x7F00)}},
      {"Strings", 48, 0, {global, Naming(sf::kInstrument, 1, 0x7F00)}, 1, 2, 3},
      {"Flute", 73, 0, {Naming(sf::kInstrument, 2, 0x7F00)}},
      {"Layered", 49, 0, {Naming(sf::kInstrument, 1, 0x3F00), Naming(sf::kInstrument, 2, 0x7F40)}},
      {"Drums", 0, kDrumBank, {Naming(sf::kInstrument, 3, 0x7F00)}}};
  return font;
}

std::optional<std::string> Cut(const std::string& font, const Keys& sounding,
                               const Keys& silent = kFirstPrograms) {
  std::istringstream in(font);
  return CutSoundFont(in, CTrackPresets{sounding, silent});
}

sf::Preset StandIn(int bank, int program) {
  return {"Silent", static_cast<uint16_t>(program), static_cast<uint16_t>(bank), {}};
}

// A zone of `font`'s with the item it names renumbered.
sf::Zone Renamed(sf::Zone zone, uint16_t target) {
  zone.generators.back().second = target;
  return zone;
}

TEST(SoundFontCutTest, KeepsTheSoundingPresetsWithTheirInstrumentsAndSamplesAsTheyAre) {
  const sf::Font font = SmallFont();
  const std::optional<std::string> cut = Cut(sf::Write(font), {{0, 73}, {0, 48}});
  ASSERT_TRUE(cut.has_value());
  const std::optional<sf::Font> got = sf::Read(*cut);
  ASSERT_TRUE(got.has_value());

  // In the font's order; the instruments and samples renumbered.
  sf::Font expected;
  expected.info = font.info;
  expected.samples = {font.samples[1], font.samples[2], font.samples[3]};
  sf::Instrument strings = font.instruments[1];
  strings.zones = {Renamed(strings.zones[0], 0), Renamed(strings.zones[1], 1)};
  sf::Instrument flute = font.instruments[2];
  flute.zones = {Renamed(flute.zones[0], 2)};
  expected.instruments = {strings, flute};
  sf::Preset stringsPreset = font.presets[1];
  stringsPreset.zones[1] = Renamed(stringsPreset.zones[1], 0);
  sf::Preset flutePreset = font.presets[2];
  flutePreset.zones[0] = Renamed(flutePreset.zones[0], 1);
  // The first programs, which nothing plays, find empty presets.
  expected.presets = {stringsPreset, flutePreset, StandIn(0, 0), StandIn(kDrumBank, 0)};
  EXPECT_EQ(sf::Text(*got), sf::Text(expected));
  EXPECT_TRUE(*got == expected) << "the points, tails and fields are the font's own";
  EXPECT_LT(cut->size(), sf::Write(font).size());
}

// A sounding key the font has no preset of keeps what the synthesiser falls back on; a silent
// key that is kept anyway, or that sounds, gets no empty preset.
TEST(SoundFontCutTest, KeepsWhatTheSynthesiserFallsBackOnAndStandsInOnlyForSilentKeys) {
  const sf::Font font = SmallFont();
  struct Case {
    const char* what;
    Keys sounding;
    Keys silent;
    std::vector<std::string> presets;  // name, bank/program
  };
  const Case cases[] = {
      {"a melodic key falls back on bank 0, program 0",
       {{0, 5}},
       kFirstPrograms,
       {"Piano 0/0", "Silent 128/0"}},
      {"a drum key falls back on the drum bank's program 0",
       {{kDrumBank, 9}},
       kFirstPrograms,
       {"Drums 128/0", "Silent 0/0"}},
      {"a bank without the program falls back on bank 0's",
       {{3, 73}},
       kFirstPrograms,
       {"Flute 0/73", "Silent 0/0", "Silent 128/0"}},
      {"silent keys of channels without notes",
       {{0, 49}},
       With(kFirstPrograms, {{0, 48}, {0, 90}}),
       {"Layered 0/49", "Silent 0/0", "Silent 0/48", "Silent 0/90", "Silent 128/0"}},
      {"a silent key that also sounds",
       {{0, 0}, {0, 90}},
       With(kFirstPrograms, {{0, 90}}),
       {"Piano 0/0", "Silent 128/0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::optional<std::string> cut = Cut(sf::Write(font), c.sounding, c.silent);
    ASSERT_TRUE(cut.has_value());
    const std::optional<sf::Font> got = sf::Read(*cut);
    ASSERT_TRUE(got.has_value());
    std::vector<std::string> presets;
    for (const sf::Preset& p : got->presets) {
      presets.push_back(p.name + " " + std::to_string(p.bank) + "/" + std::to_string(p.program));
    }
    EXPECT_EQ(presets, c.presets);
  }
}

TEST(SoundFontCutTest, ACutFontCutAgainStaysTheSame) {
  const Keys sounding = {{0, 49}, {kDrumBank, 0}, {0, 7}};
  const std::optional<std::string> once = Cut(sf::Write(SmallFont()), sounding);
  ASSERT_TRUE(once.has_value());
  EXPECT_EQ(Cut(*once, sounding), once);
}

// Stereo samples bring their other side, renumbered; a mono sample's link names nothing.
TEST(SoundFontCutTest, AStereoSampleBringsItsOtherSide) {
  sf::Font font = SmallFont();
  font.samples[0].link = 3;  // ignored: mono
  font.samples[2].type = 4;  // left, its right side the kick
  font.samples[2].link = 4;
  font.samples[4].type = 2;
  font.samples[4].link = 2;
  const std::optional<std::string> cut = Cut(sf::Write(font), {{0, 0}, {0, 48}});
  ASSERT_TRUE(cut.has_value());
  const std::optional<sf::Font> got = sf::Read(*cut);
  ASSERT_TRUE(got.has_value());
  ASSERT_EQ(got->samples.size(), 4u);
  EXPECT_EQ(got->samples[0].name, "Piano");
  EXPECT_EQ(got->samples[0].link, 0);
  EXPECT_EQ(got->samples[2].name, "Strings B");
  EXPECT_EQ(got->samples[2].link, 3);
  EXPECT_EQ(got->samples[3].name, "Kick");
  EXPECT_EQ(got->samples[3].link, 2);
}

// What the cut keeps must be read whole and be plain 16-bit samples within their own data;
// what it leaves out may be anything.
TEST(SoundFontCutTest, FontsItCannotReadWholeOrSamplesItCannotMoveGetNoCut) {
  const std::string good = sf::Write(SmallFont());
  const Keys flute = {{0, 73}};
  ASSERT_TRUE(Cut(good, flute).has_value());
  struct Case {
    const char* what;
    std::string font;
    Keys sounding;
  };
  const auto changed = [](void (*change)(sf::Font&)) {
    sf::Font font = SmallFont();
    change(font);
    return sf::Write(font);
  };
  // The font's lists, each with its type, changed and put together again.
  using Lists = std::vector<std::string>;
  const auto relisted = [&](void (*change)(Lists&)) {
    Lists lists;
    for (const auto& [id, content] : sf::detail::Chunks(good, 12, good.size())) {
      lists.emplace_back(content);
    }
    change(lists);
    std::string body = "sfbk";
    for (const std::string& list : lists) {
      sf::detail::Chunk(body, "LIST", list);
    }
    std::string file;
    sf::detail::Chunk(file, "RIFF", body);
    return file;
  };
  ASSERT_EQ(relisted([](Lists&) {}), good);
  const Case cases[] = {
      {"not a RIFF file", "RIFX" + good.substr(4), flute},
      {"not a sound font", good.substr(0, 8) + "sfbX" + good.substr(12), flute},
      {"cut off", good.substr(0, good.size() - 100), flute},
      {"without its preset data", relisted([](Lists& l) { l.pop_back(); }), flute},
      {"without its sample data", relisted([](Lists& l) { l.erase(l.begin() + 1); }), flute},
      {"a preset data chunk missing",
       relisted([](Lists& l) { l.back().replace(l.back().find("pmod"), 4, "xmod"); }), flute},
      {"24-bit samples",
       relisted([](Lists& l) { sf::detail::Chunk(l[1], "sm24", std::string(250, '\1')); }), flute},
      {"a kept sample in ROM", changed([](sf::Font& f) { f.samples[3].type = 0x8001; }), flute},
      {"a kept sample compressed", changed([](sf::Font& f) { f.samples[3].type = 0x11; }), flute},
      {"a kept sample's loop past its end", changed([](sf::Font& f) { f.samples[3].loopEnd = 61; }),
       flute},
      {"a kept sample's loop before its start",
       changed([](sf::Font& f) { f.samples[3].loopStart = static_cast<uint32_t>(-1); }), flute},
      {"a kept stereo sample without its other side",
       changed([](sf::Font& f) { f.samples[3].type = 4, f.samples[3].link = 9; }), flute},
      {"an instrument that is not there",
       changed([](sf::Font& f) { f.presets[2].zones[0].generators.back().second = 4; }), flute},
      {"a sample that is not there",
       changed([](sf::Font& f) { f.instruments[2].zones[0].generators.back().second = 5; }), flute},
      {"a track whose notes sound nothing", good, {}},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(Cut(c.font, c.sounding).has_value()) << c.what;
  }
  // A sample in ROM that the track does not use is left out with the rest.
  EXPECT_TRUE(Cut(changed([](sf::Font& f) { f.samples[4].type = 0x8001; }), flute).has_value());
}

// A preset with everything it sounds with, the items it names written out in place of their
// indexes: two presets describe the same when they play alike.
std::string Describe(const sf::Font& font, const sf::Preset& preset) {
  std::ostringstream out;
  const auto zone = [&](const sf::Zone& z, auto&& named) {
    for (const auto& [oper, amount] : z.generators) {
      if (oper == sf::kInstrument || oper == sf::kSampleId) {
        named(oper, amount);  // the item, not its index
      } else {
        out << oper << "=" << amount << " ";
      }
    }
    for (const std::string& m : z.modulators) {
      out << "mod" << std::hash<std::string>()(m) << " ";
    }
    out << "; ";
  };
  out << preset.name << " " << preset.bank << "/" << preset.program << ": ";
  for (const sf::Zone& z : preset.zones) {
    zone(z, [&](uint16_t oper, uint16_t amount) {
      if (oper != sf::kInstrument) {
        return;
      }
      const sf::Instrument& instrument = font.instruments.at(amount);
      out << "[" << instrument.name << ": ";
      for (const sf::Zone& iz : instrument.zones) {
        zone(iz, [&](uint16_t innerOper, uint16_t sample) {
          if (innerOper == sf::kSampleId) {
            const sf::Sample& s = font.samples.at(sample);
            std::string points(reinterpret_cast<const char*>(s.points.data()), 2 * s.points.size());
            out << "<" << s.name << " " << std::hash<std::string>()(points) << " " << s.loopStart
                << "-" << s.loopEnd << " " << s.rate << " " << int{s.pitch} << " "
                << int{s.correction} << " " << s.type << ">";
          }
        });
      }
      out << "] ";
    });
  }
  return out.str();
}

// The installed font, cut for each of the game's tracks: the presets the track plays alone,
// each playing as it does in the font, in a small part of the font's size.
TEST(SoundFontCutTest, TheGamesFontCutForEachTrackKeepsItsPresetsAlone) {
  const std::string whole = ReadFile("/usr/share/sounds/sf2/TimGM6mb.sf2");
  ASSERT_FALSE(whole.empty()) << "the game's sound font is not installed";
  const std::optional<sf::Font> font = sf::Read(whole);
  ASSERT_TRUE(font.has_value());
  for (int n = 1; n <= 7; ++n) {
    SCOPED_TRACE(n);
    const std::optional<CTrackPresets> presets = ReadTrackPresets(ReadFile(
        std::filesystem::path(VANTOREL_AUDIO_DIR) / ("Music" + std::to_string(n) + ".Mid")));
    ASSERT_TRUE(presets.has_value());
    std::istringstream in(whole);
    const std::optional<std::string> cut = CutSoundFont(in, *presets);
    ASSERT_TRUE(cut.has_value());
    EXPECT_LT(cut->size(), whole.size() / 4);
    const std::optional<sf::Font> got = sf::Read(*cut);
    ASSERT_TRUE(got.has_value());
    Keys kept;
    for (const sf::Preset& p : got->presets) {
      if (p.zones.empty()) {
        EXPECT_EQ(p.name, "Silent");
        continue;
      }
      kept.insert({p.bank, p.program});
      for (const sf::Preset& original : font->presets) {
        if (original.bank == p.bank && original.program == p.program) {
          EXPECT_EQ(Describe(*got, p), Describe(*font, original));
        }
      }
    }
    EXPECT_EQ(kept, presets->sounding);
  }
}

}  // namespace
