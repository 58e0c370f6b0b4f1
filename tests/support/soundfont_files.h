// SPDX-License-Identifier: MIT
// Small SoundFont 2 files for the tests and the fuzz seeds, and their reading back: presets of
// zones that name instruments, instruments of zones that name samples, and the samples' points.
// Write() lays a font out as the format does; Read() gives back what a file holds, with the
// indexes as they are in it. Plain C++, no test framework.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace soundfont_files {

// Generators that name the next layer.
constexpr uint16_t kInstrument = 41;
constexpr uint16_t kSampleId = 53;
// Its amount holds two keys, the lowest in the low byte and the highest in the high byte: keys 60
// to 72 are 60 + 72 * 256 = 18492.
constexpr uint16_t kKeyRange = 43;

// Order counts: generators are written as they stand here and compared in order, so the same pairs
// in another order make a different zone. Amounts are raw 16-bit words, so a signed -1 is held as
// 65535.
struct Zone {
  std::vector<std::pair<uint16_t, uint16_t>> generators;  // operator, amount
  // Write() cuts or zero-fills a string of another length to ten bytes, and it then comes back
  // different.
  std::vector<std::string> modulators;                    // ten bytes each
  bool operator==(const Zone&) const = default;
};

// Read() fills this by position (name, program, bank, zones, library, genre, morphology), so
// moving a member means changing that initializer too.
struct Preset {
  std::string name;
  uint16_t program = 0;
  uint16_t bank = 0;
  std::vector<Zone> zones;
  uint32_t library = 0, genre = 0, morphology = 0;
  bool operator==(const Preset&) const = default;
};

// A preset's zone names an instrument by its index in Font::instruments, given as the amount of a
// kInstrument generator. Neither Write() nor Read() checks that index, so a font can name an
// instrument that is not there.
struct Instrument {
  std::string name;
  std::vector<Zone> zones;
  bool operator==(const Instrument&) const = default;
};

// A sample's points, with its loop counted from its first point, and the points that follow it
// in the file up to the next sample (the format asks for 46 of them, zeros).
struct Sample {
  std::string name;
  std::vector<int16_t> points;
  // Write() adds the sample's start in the file and Read() takes it off again: for a sample that
  // starts at point 146, a loopStart of 10 is stored as 156.
  uint32_t loopStart = 0, loopEnd = 0;
  uint32_t rate = 22050;
  uint8_t pitch = 60;
  int8_t correction = 0;
  uint16_t link = 0;
  uint16_t type = 1;  // mono
  // The parentheses matter: braces would make a list of the two values 46 and 0.
  std::vector<int16_t> tail = std::vector<int16_t>(46, 0);
  bool operator==(const Sample&) const = default;
};

// Equality goes member by member, so a font that is written and read back equals its source only
// while names have at most 19 characters, modulators have ten bytes and the bag, generator and
// modulator counts fit in 16 bits.
struct Font {
  std::vector<Preset> presets;
  std::vector<Instrument> instruments;
  std::vector<Sample> samples;
  std::string info = "Test font";  // the INAM text
  bool operator==(const Font&) const = default;
};

namespace detail {

// Low byte first, as RIFF files have it: 0x1234 becomes 34 12. Bits above the sixteenth are
// dropped without a word.
inline void Put16(std::string& out, uint32_t value) {
  out.push_back(static_cast<char>(value & 0xFF));
  out.push_back(static_cast<char>((value >> 8) & 0xFF));
}

inline void Put32(std::string& out, uint32_t value) {
  Put16(out, value & 0xFFFF);
  Put16(out, value >> 16);
}

// The bytes go through uint8_t because char may be signed, and a byte such as 0x80 would then fill
// the upper bits with ones. There is no bounds check: the caller makes sure that at + 1 lies
// inside.
inline uint16_t Get16(std::string_view in, size_t at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(in[at]) | static_cast<uint8_t>(in[at + 1])
                                                                  << 8);
}

// The high half is widened before the shift, as shifting it as an int could run into the sign bit.
inline uint32_t Get32(std::string_view in, size_t at) {
  return Get16(in, at) | static_cast<uint32_t>(Get16(in, at + 2)) << 16;
}

// A name fills a fixed field of twenty bytes. Cutting it at 19 leaves room for at least one
// closing zero; "EOS" is followed by 17 of them.
inline void Name(std::string& out, const std::string& name) {
  std::string field = name.substr(0, 19);
  field.resize(20, '\0');
  out += field;
}

// The size counts the content alone, without the id, the size itself or the padding: five bytes of
// content give a size of 5 and 14 bytes written. The content must be complete before the call, so
// nested lists are built from the inside out.
inline void Chunk(std::string& out, const char* id, const std::string& content) {
  out.append(id, 4);
  Put32(out, static_cast<uint32_t>(content.size()));
  out += content;
  // The next chunk has to start at an even offset; Chunks() steps over this byte by the same rule.
  if (content.size() & 1) {
    out.push_back('\0');
  }
}

// The bags, generators and modulators of items' zones; `bag(k)` is item k's first bag.
template <typename Item>
void Zones(const std::vector<Item>& items, std::vector<uint16_t>& firstBags, std::string& bags,
           std::string& generators, std::string& modulators) {
  // A bag stores only where its zone's generators and modulators start; they end where the next
  // bag's start. Two zones of 2 and 3 generators give the starts 0 and 2, and the closing bag
  // gives 5.
  size_t bagCount = 0, generatorCount = 0, modulatorCount = 0;
  for (const Item& item : items) {
    // An item without zones gets the same first bag as the item after it, which reads back as an
    // empty range.
    firstBags.push_back(static_cast<uint16_t>(bagCount));
    for (const Zone& zone : item.zones) {
      Put16(bags, static_cast<uint32_t>(generatorCount));
      Put16(bags, static_cast<uint32_t>(modulatorCount));
      ++bagCount;
      for (const auto& [oper, amount] : zone.generators) {
        Put16(generators, oper);
        Put16(generators, amount);
        ++generatorCount;
      }
      for (const std::string& modulator : zone.modulators) {
        // Records are found by index times ten, so one of another length would shift those behind
        // it.
        std::string record = modulator;
        record.resize(10, '\0');
        modulators += record;
        ++modulatorCount;
      }
    }
  }
  // The closing entries give the last item and the last zone their ends. firstBags thus has one
  // entry more than there are items, and the callers rely on that for their closing records.
  firstBags.push_back(static_cast<uint16_t>(bagCount));
  Put16(bags, static_cast<uint32_t>(generatorCount));
  Put16(bags, static_cast<uint32_t>(modulatorCount));
  // The closing bag's indexes point at these zero records, which belong to no zone.
  generators.append(4, '\0');
  modulators.append(10, '\0');
}

}  // namespace detail

// The font written out for reading, one item a line.
inline std::string Text(const Font& font) {
  // Points and modulators appear only as counts, and some fields not at all, so two different
  // fonts can give the same text. Compare fonts with ==, not by this.
  std::string out = "font " + font.info + "\n";
  const auto zones = [&](const std::vector<Zone>& list) {
    for (const Zone& z : list) {
      out += "  zone";
      for (const auto& [oper, amount] : z.generators) {
        out += " " + std::to_string(oper) + "=" + std::to_string(amount);
      }
      out += " (" + std::to_string(z.modulators.size()) + " modulators)\n";
    }
  };
  for (const Preset& p : font.presets) {
    out +=
        "preset " + p.name + " " + std::to_string(p.bank) + "/" + std::to_string(p.program) + "\n";
    zones(p.zones);
  }
  for (const Instrument& i : font.instruments) {
    out += "instrument " + i.name + "\n";
    zones(i.zones);
  }
  for (const Sample& s : font.samples) {
    out += "sample " + s.name + " of " + std::to_string(s.points.size()) + " points, loop " +
           std::to_string(s.loopStart) + "-" + std::to_string(s.loopEnd) + ", tail " +
           std::to_string(s.tail.size()) + ", type " + std::to_string(s.type) + " link " +
           std::to_string(s.link) + "\n";
  }
  return out;
}

inline std::string Write(const Font& font) {
  using namespace detail;
  // The samples' points lie back to back in one pool, and the headers address them by point, not
  // by byte.
  std::string points, headers;
  for (const Sample& s : font.samples) {
    // Taken before this sample's points are added. After a first sample of 3 points and a tail of
    // 46 the second starts at 49.
    const uint32_t start = static_cast<uint32_t>(points.size() / 2);
    for (const int16_t p : s.points) {
      Put16(points, static_cast<uint16_t>(p));
    }
    for (const int16_t p : s.tail) {
      Put16(points, static_cast<uint16_t>(p));
    }
    Name(headers, s.name);
    Put32(headers, start);
    // The end leaves out the tail, which is recorded only as the gap before the next sample's
    // start.
    Put32(headers, start + static_cast<uint32_t>(s.points.size()));
    Put32(headers, start + s.loopStart);
    Put32(headers, start + s.loopEnd);
    Put32(headers, s.rate);
    headers.push_back(static_cast<char>(s.pitch));
    headers.push_back(static_cast<char>(s.correction));
    Put16(headers, s.link);
    Put16(headers, s.type);
  }
  // The closing header is 20 + 26 = 46 bytes, as long as a real one; Read() counts on it and drops
  // it.
  Name(headers, "EOS");
  headers.append(26, '\0');

  std::vector<uint16_t> presetBags, instrumentBags;
  std::string pbag, pgen, pmod, ibag, igen, imod;
  Zones(font.presets, presetBags, pbag, pgen, pmod);
  Zones(font.instruments, instrumentBags, ibag, igen, imod);
  std::string phdr, inst;
  // One step beyond the presets writes the closing record, whose bag index is the end of the last
  // preset's bags. A record is 38 bytes: the name's 20, three words of 2 and three of 4.
  for (size_t k = 0; k <= font.presets.size(); ++k) {
    const bool last = k == font.presets.size();
    Name(phdr, last ? "EOP" : font.presets[k].name);
    Put16(phdr, last ? 0 : font.presets[k].program);
    Put16(phdr, last ? 0 : font.presets[k].bank);
    Put16(phdr, presetBags[k]);
    Put32(phdr, last ? 0 : font.presets[k].library);
    Put32(phdr, last ? 0 : font.presets[k].genre);
    Put32(phdr, last ? 0 : font.presets[k].morphology);
  }
  // Closed the same way, with records of 22 bytes: the name and the first bag.
  for (size_t k = 0; k <= font.instruments.size(); ++k) {
    Name(inst, k == font.instruments.size() ? "EOI" : font.instruments[k].name);
    Put16(inst, instrumentBags[k]);
  }

  std::string info = "INFO";
  std::string version;
  // Major number first, then minor.
  Put16(version, 2);
  Put16(version, 1);
  Chunk(info, "ifil", version);
  // The length of 8 takes in the literal's closing zero, which the one-argument constructor would
  // leave out.
  Chunk(info, "isng", std::string("EMU8000", 8));
  Chunk(info, "INAM", font.info + std::string(1, '\0'));
  std::string sdta = "sdta";
  Chunk(sdta, "smpl", points);
  // The format fixes the order of these nine chunks. Read() finds them by id and would not notice
  // a change, but a stricter reader may.
  std::string pdta = "pdta";
  Chunk(pdta, "phdr", phdr);
  Chunk(pdta, "pbag", pbag);
  Chunk(pdta, "pmod", pmod);
  Chunk(pdta, "pgen", pgen);
  Chunk(pdta, "inst", inst);
  Chunk(pdta, "ibag", ibag);
  Chunk(pdta, "imod", imod);
  Chunk(pdta, "igen", igen);
  Chunk(pdta, "shdr", headers);
  std::string body = "sfbk";
  Chunk(body, "LIST", info);
  Chunk(body, "LIST", sdta);
  Chunk(body, "LIST", pdta);
  std::string file;
  Chunk(file, "RIFF", body);
  return file;
}

namespace detail {

// The content of the chunks in [at, end) by id.
inline std::vector<std::pair<std::string, std::string_view>> Chunks(std::string_view in, size_t at,
                                                                    size_t end) {
  std::vector<std::pair<std::string, std::string_view>> chunks;
  // Fewer than eight bytes left cannot hold a chunk's head and are ignored.
  while (at + 8 <= end) {
    const uint32_t size = Get32(in, at + 4);
    // The room left is worked out by subtraction, which the loop's condition keeps from going
    // below zero. A chunk that is too long discards those found before it as well, so the caller
    // sees none of them.
    if (size > end - at - 8) {
      return {};
    }
    // The content is a view into `in`, so the result must not outlive the caller's buffer.
    chunks.emplace_back(std::string(in.substr(at, 4)), in.substr(at + 8, size));
    at += 8 + size + (size & 1);
  }
  return chunks;
}

// The first chunk of that id wins. A missing chunk and an empty one look the same, so callers go
// by the size of what they get.
inline std::string_view Find(const std::vector<std::pair<std::string, std::string_view>>& chunks,
                             const std::string& id) {
  for (const auto& [name, content] : chunks) {
    if (name == id) {
      return content;
    }
  }
  return {};
}

// A field without a zero is taken whole, all twenty bytes, because substr() accepts npos as a
// length.
inline std::string NameAt(std::string_view record) {
  const std::string_view field = record.substr(0, 20);
  return std::string(field.substr(0, field.find('\0')));
}

// The reverse of Zones(). firstBags must have one entry more than items. On false the items may be
// partly filled, and Read() then throws the whole font away.
template <typename Item>
bool ReadZones(std::vector<Item>& items, const std::vector<uint16_t>& firstBags,
               std::string_view bags, std::string_view generators, std::string_view modulators) {
  for (size_t k = 0; k < items.size(); ++k) {
    for (size_t b = firstBags[k]; b < firstBags[k + 1]; ++b) {
      // Bag b ends where bag b + 1 starts, so both must be there: b = 0 needs 8 bytes.
      if (4 * (b + 2) > bags.size()) {
        return false;
      }
      Zone zone;
      for (size_t g = Get16(bags, 4 * b); g < Get16(bags, 4 * (b + 1)); ++g) {
        if (4 * (g + 1) > generators.size()) {
          return false;
        }
        zone.generators.emplace_back(Get16(generators, 4 * g), Get16(generators, 4 * g + 2));
      }
      for (size_t m = Get16(bags, 4 * b + 2); m < Get16(bags, 4 * (b + 1) + 2); ++m) {
        if (10 * (m + 1) > modulators.size()) {
          return false;
        }
        zone.modulators.emplace_back(modulators.substr(10 * m, 10));
      }
      items[k].zones.push_back(zone);
    }
  }
  return true;
}

}  // namespace detail

// What a font file holds; empty when it is not laid out as Write() lays a font out. A sample's
// tail is what lies between its end and the next sample's start (or the end of the data).
inline std::optional<Font> Read(std::string_view in) {
  using namespace detail;
  // The size in the RIFF head is not compared with the input's; the lists are looked for up to the
  // end of the input.
  if (in.size() < 12 || in.substr(0, 4) != "RIFF" || in.substr(8, 4) != "sfbk") {
    return std::nullopt;
  }
  const auto top = Chunks(in, 12, in.size());
  // If a list comes twice the last one counts, unlike in Find(). A list that is missing stays
  // empty and yields no chunks below.
  std::string_view info, sdta, pdta;
  for (const auto& [id, content] : top) {
    if (id == "LIST" && content.substr(0, 4) == "INFO")
      info = content;
    if (id == "LIST" && content.substr(0, 4) == "sdta")
      sdta = content;
    if (id == "LIST" && content.substr(0, 4) == "pdta")
      pdta = content;
  }
  const auto infoChunks = Chunks(info, 4, info.size());
  const auto sampleChunks = Chunks(sdta, 4, sdta.size());
  const auto presetChunks = Chunks(pdta, 4, pdta.size());
  const std::string_view smpl = Find(sampleChunks, "smpl");
  const std::string_view phdr = Find(presetChunks, "phdr"), inst = Find(presetChunks, "inst"),
                         shdr = Find(presetChunks, "shdr");
  // Each table needs at least its closing record, of 38, 22 and 46 bytes. This also keeps the
  // sample count below from going under zero.
  if (phdr.size() < 38 || inst.size() < 22 || shdr.size() < 46) {
    return std::nullopt;
  }
  Font font;
  const std::string_view name = Find(infoChunks, "INAM");
  font.info = std::string(name.substr(0, name.find('\0')));
  std::vector<uint16_t> presetBags, instrumentBags;
  // The last record gives only its bag index and makes no preset: 76 bytes are two records and one
  // preset.
  for (size_t k = 0; k < phdr.size() / 38; ++k) {
    const std::string_view r = phdr.substr(38 * k, 38);
    presetBags.push_back(Get16(r, 24));
    if (k + 1 < phdr.size() / 38) {
      font.presets.push_back(
          {NameAt(r), Get16(r, 20), Get16(r, 22), {}, Get32(r, 26), Get32(r, 30), Get32(r, 34)});
    }
  }
  for (size_t k = 0; k < inst.size() / 22; ++k) {
    const std::string_view r = inst.substr(22 * k, 22);
    instrumentBags.push_back(Get16(r, 20));
    if (k + 1 < inst.size() / 22) {
      font.instruments.push_back({NameAt(r), {}});
    }
  }
  // This has to wait until the headers are read, since an item's zones end at the next item's
  // first bag.
  if (!ReadZones(font.presets, presetBags, Find(presetChunks, "pbag"), Find(presetChunks, "pgen"),
                 Find(presetChunks, "pmod")) ||
      !ReadZones(font.instruments, instrumentBags, Find(presetChunks, "ibag"),
                 Find(presetChunks, "igen"), Find(presetChunks, "imod"))) {
    return std::nullopt;
  }
  const size_t count = shdr.size() / 46 - 1;
  for (size_t k = 0; k < count; ++k) {
    const std::string_view r = shdr.substr(46 * k, 46);
    const uint32_t start = Get32(r, 20), end = Get32(r, 24);
    // The last sample runs to the end of the data, because the closing header's start is zero and
    // marks nothing.
    const uint32_t next =
        k + 1 < count ? Get32(shdr, 46 * (k + 1) + 20) : static_cast<uint32_t>(smpl.size() / 2);
    // Samples must lie in file order without overlapping. The product is taken as size_t so that a
    // large 32-bit index does not wrap and pass.
    if (start > end || end > next || 2 * size_t{next} > smpl.size()) {
      return std::nullopt;
    }
    Sample s;
    s.name = NameAt(r);
    // A new Sample comes with 46 zeros, and the points read would otherwise be added behind them.
    s.tail.clear();
    for (uint32_t p = start; p < next; ++p) {
      (p < end ? s.points : s.tail).push_back(static_cast<int16_t>(Get16(smpl, 2 * p)));
    }
    // A loop point before the sample's start wraps around; adding the same start back gives the
    // file's value again.
    s.loopStart = Get32(r, 28) - start;
    s.loopEnd = Get32(r, 32) - start;
    s.rate = Get32(r, 36);
    s.pitch = static_cast<uint8_t>(r[40]);
    s.correction = static_cast<int8_t>(r[41]);
    s.link = Get16(r, 42);
    s.type = Get16(r, 44);
    font.samples.push_back(s);
  }
  return font;
}

}  // namespace soundfont_files
