// SPDX-License-Identifier: MIT
#include "platform/sound/soundfontcut.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <string_view>
#include <vector>

namespace {

// The sample points the format asks for after the end of every sample.
constexpr uint32_t kSampleTail = 46;

// Generators that tie the layers together, and the sample types the synthesiser reads.
constexpr uint16_t kInstrumentGenerator = 41;
constexpr uint16_t kSampleGenerator = 53;
constexpr uint16_t kMonoSample = 1;
constexpr uint16_t kRightSample = 2;
constexpr uint16_t kLeftSample = 4;
constexpr uint16_t kLinkedSample = 8;

// The casts to uint8_t come first because char may be signed: a byte of 0x80 or more would
// otherwise spread its sign over the high half. Nothing is checked here, so the caller must know
// that at + 1 lies within the bytes.
uint16_t Le16(std::string_view bytes, size_t at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(bytes[at]) | static_cast<uint8_t>(bytes[at + 1])
                                                                     << 8);
}

uint32_t Le32(std::string_view bytes, size_t at) {
  // The upper half is widened before the shift, since a uint16_t would be promoted to int and a
  // value of 0x8000 or more would reach its sign bit.
  return Le16(bytes, at) | static_cast<uint32_t>(Le16(bytes, at + 2)) << 16;
}

// Only the low 16 bits are stored. The indexes written through it fit, because a cut layer never
// has more records than the font's own 16-bit indexes could already reach.
void PutLe16(std::string& bytes, size_t at, uint32_t value) {
  bytes[at] = static_cast<char>(value & 0xFF);
  bytes[at + 1] = static_cast<char>((value >> 8) & 0xFF);
}

void PutLe32(std::string& bytes, size_t at, uint32_t value) {
  PutLe16(bytes, at, value & 0xFFFF);
  PutLe16(bytes, at + 2, value >> 16);
}

void AppendLe32(std::string& bytes, uint32_t value) {
  bytes.append(4, '\0');
  PutLe32(bytes, bytes.size() - 4, value);
}

// The records of one chunk of the preset data, the last of them the terminal one.
struct CTable {
  // A view into CFontLayout::presetData, not a copy: that string must outlive the table and stay
  // unchanged.
  std::string_view bytes;
  size_t size = 0;  // of one record

  // Counts the terminal record too, so the real items number count() - 1.
  size_t count() const { return bytes.size() / size; }
  std::string_view Record(size_t k) const { return bytes.substr(k * size, size); }
  uint16_t U16(size_t k, size_t at) const { return Le16(bytes, k * size + at); }
  uint32_t U32(size_t k, size_t at) const { return Le32(bytes, k * size + at); }
};

// Field offsets within the records.
constexpr size_t kPresetProgram = 20, kPresetBank = 22, kPresetBag = 24;
constexpr size_t kInstrumentBag = 20;
constexpr size_t kBagGenerator = 0, kBagModulator = 2;
constexpr size_t kGeneratorOperator = 0, kGeneratorAmount = 2;
constexpr size_t kSampleStart = 20, kSampleEnd = 24, kSampleLoopStart = 28, kSampleLoopEnd = 32,
                 kSampleLink = 42, kSampleType = 44;

// The nine chunks of the preset data, in the order the format gives them.
struct CPresetData {
  // The number in each initialiser is the record size in bytes. ReadPresetData refuses a chunk
  // that is not a whole number of such records, and count() divides by it, so it must not be zero.
  CTable presets{{}, 38}, presetBags{{}, 4}, presetModulators{{}, 10}, presetGenerators{{}, 4};
  CTable instruments{{}, 22}, instrumentBags{{}, 4}, instrumentModulators{{}, 10},
      instrumentGenerators{{}, 4};
  CTable samples{{}, 46};

  // The result points into this object, so the caller fills the table in place; an unknown id
  // gives null. The two arrays are matched by position: a change to one needs the same change in
  // the other and in the loop's bound.
  CTable* Table(std::string_view id) {
    static constexpr const char* kIds[] = {"phdr", "pbag", "pmod", "pgen", "inst",
                                           "ibag", "imod", "igen", "shdr"};
    CTable* tables[] = {&presets,     &presetBags,     &presetModulators,     &presetGenerators,
                        &instruments, &instrumentBags, &instrumentModulators, &instrumentGenerators,
                        &samples};
    for (size_t k = 0; k < 9; ++k) {
      if (id == kIds[k]) {
        return tables[k];
      }
    }
    return nullptr;
  }
};

// Where the parts of the font lie in the file.
struct CFontLayout {
  uint64_t infoAt = 0, infoSize = 0;  // the whole INFO list chunk, header included
  uint64_t samplesAt = 0;             // the sample points of the smpl chunk
  // Half the chunk's size in bytes, as a point takes two; an odd last byte is left out.
  uint64_t samplePoints = 0;
  bool hasInfo = false, hasSamples = false, hasPresetData = false;
  std::string presetData;  // the pdta list's content
};

class CFontFile {
 public:
  // The length is measured once, here. A stream that cannot be positioned reports -1, which
  // becomes length 0, so the header read in ReadLayout fails and no cut is made.
  explicit CFontFile(std::istream& in) : in(in) {
    in.seekg(0, std::ios::end);
    const std::streamoff end = in.tellg();
    length = end > 0 ? static_cast<uint64_t>(end) : 0;
  }

  uint64_t size() const { return length; }

  // `count` bytes from `at`; false when they are not all there.
  bool Read(uint64_t at, uint64_t count, std::string& bytes) {
    // Compared by subtraction because at + count could wrap around. With a length of 100, 20 bytes
    // from 90 fail, as 20 > 100 - 90. It also bounds the resize below by the file's real size.
    if (at > length || count > length - at) {
      return false;
    }
    bytes.resize(count);
    // An earlier read may have left the stream in a failed state, in which seekg would do nothing.
    in.clear();
    in.seekg(static_cast<std::streamoff>(at));
    in.read(bytes.data(), static_cast<std::streamsize>(count));
    return in.good() || (in.eof() && static_cast<uint64_t>(in.gcount()) == count);
  }

 private:
  std::istream& in;
  uint64_t length = 0;
};

// The chunks of the list whose content lies in [from, to), as id, content position and size.
struct CChunk {
  std::string id;
  uint64_t at;
  uint64_t size;
};

// Walks the headers only and appends to `chunks`; the contents stay unread. A chunk that claims
// more than the rest of the range makes the whole list fail.
bool ReadChunks(CFontFile& file, uint64_t from, uint64_t to, std::vector<CChunk>& chunks) {
  std::string header;
  while (from < to) {
    if (to - from < 8 || !file.Read(from, 8, header)) {
      return false;
    }
    const uint64_t size = Le32(header, 4);
    // The check above left at least 8 bytes in the range, so this subtraction cannot go below
    // zero.
    if (size > to - from - 8) {
      return false;
    }
    chunks.push_back({header.substr(0, 4), from + 8, size});
    // Chunks start on even offsets, and the pad byte is not part of the stored size: content of 5
    // bytes with its header at 12 puts the next header at 12 + 8 + 5 + 1 = 26. If the last pad
    // byte is absent, `from` passes `to` by one and the loop still ends.
    from += 8 + size + (size & 1);
  }
  return true;
}

bool ReadLayout(CFontFile& file, CFontLayout& layout) {
  std::string header;
  if (!file.Read(0, 12, header) || header.compare(0, 4, "RIFF") != 0 ||
      header.compare(8, 4, "sfbk") != 0) {
    return false;
  }
  // The stored size counts from byte 8, after the id and the size itself. It is widened first so
  // that adding 8 cannot wrap. Bytes of the file past this end are not looked at.
  const uint64_t riffEnd = 8 + static_cast<uint64_t>(Le32(header, 4));
  std::vector<CChunk> top;
  if (riffEnd > file.size() || !ReadChunks(file, 12, riffEnd, top)) {
    return false;
  }
  for (const CChunk& chunk : top) {
    std::string type;
    // Chunks that are not lists, or are too short to hold a list type, are passed over. From here
    // on chunk.size is at least 4, which the subtractions of the type's length rely on.
    if (chunk.id != "LIST" || chunk.size < 4 || !file.Read(chunk.at, 4, type)) {
      continue;
    }
    if (type == "INFO") {
      // Chunk positions point past the header, so 8 is taken off to copy the list with its id and
      // size. The size leaves out a pad byte, which CutSoundFont adds back when needed.
      layout.infoAt = chunk.at - 8;
      layout.infoSize = 8 + chunk.size;
      layout.hasInfo = true;
    } else if (type == "sdta") {
      std::vector<CChunk> parts;
      if (!ReadChunks(file, chunk.at + 4, chunk.at + chunk.size, parts)) {
        return false;
      }
      for (const CChunk& part : parts) {
        if (part.id == "sm24") {
          return false;  // 24-bit samples are not cut
        }
        if (part.id == "smpl") {
          layout.samplesAt = part.at;
          layout.samplePoints = part.size / 2;
          layout.hasSamples = true;
        }
      }
    } else if (type == "pdta") {
      if (!file.Read(chunk.at + 4, chunk.size - 4, layout.presetData)) {
        return false;
      }
      layout.hasPresetData = true;
    }
  }
  return layout.hasInfo && layout.hasSamples && layout.hasPresetData;
}

// The tables filled here keep views into `bytes`. On success each has at least one record, so
// taking the terminal record off a count cannot underflow.
bool ReadPresetData(std::string_view bytes, CPresetData& data) {
  size_t at = 0;
  int found = 0;
  while (at < bytes.size()) {
    if (bytes.size() - at < 8) {
      return false;
    }
    const std::string_view id = bytes.substr(at, 4);
    const uint32_t size = Le32(bytes, at + 4);
    if (size > bytes.size() - at - 8) {
      return false;
    }
    if (CTable* table = data.Table(id)) {
      // As empty chunks are refused, a table that already has bytes means a second chunk with the
      // same id. Partial records fail too: phdr may have 76 bytes (two records of 38) but not 80.
      if (!table->bytes.empty() || size == 0 || size % table->size != 0) {
        return false;
      }
      table->bytes = bytes.substr(at + 8, size);
      ++found;
    }
    at += 8 + size + (size & 1);
  }
  // Duplicates were refused above, so nine finds mean nine different tables.
  return found == 9;
}

// Each record's index into the next layer starts where the one before ended, and the terminal
// record's ends that layer: the records of item k are [index(k), index(k + 1)).
bool IndexesRise(const CTable& table, size_t field, size_t next) {
  for (size_t k = 0; k + 1 < table.count(); ++k) {
    if (table.U16(k, field) > table.U16(k + 1, field)) {
      return false;
    }
  }
  // Strictly less, because the walks read the record after the last one in a range. If the
  // terminal preset's index is 7, the last bag used is 6 and bag 7 is read for where its
  // generators end, so the bag table needs at least 8 records.
  return table.U16(table.count() - 1, field) < next;
}

bool IndexesHold(const CPresetData& d) {
  return IndexesRise(d.presets, kPresetBag, d.presetBags.count()) &&
         IndexesRise(d.presetBags, kBagGenerator, d.presetGenerators.count()) &&
         IndexesRise(d.presetBags, kBagModulator, d.presetModulators.count()) &&
         IndexesRise(d.instruments, kInstrumentBag, d.instrumentBags.count()) &&
         IndexesRise(d.instrumentBags, kBagGenerator, d.instrumentGenerators.count()) &&
         IndexesRise(d.instrumentBags, kBagModulator, d.instrumentModulators.count());
}

CPresetKey KeyOf(const CPresetData& d, size_t preset) {
  return {d.presets.U16(preset, kPresetBank), d.presets.U16(preset, kPresetProgram)};
}

// The items of the next layer that the generators of items `kept` of this one name with
// `generator`: false when one names an item that is not there.
bool Referenced(const CTable& items, size_t bagField, const CTable& bags, const CTable& generators,
                const std::vector<size_t>& kept, uint16_t generator, size_t available,
                std::set<size_t>& named) {
  // Reading item + 1 and bag + 1 needs no checks here, as IndexesHold has passed and `kept` leaves
  // out the terminal item. `available` leaves out the next layer's terminal record, so a generator
  // naming that one fails.
  for (const size_t item : kept) {
    for (size_t bag = items.U16(item, bagField); bag < items.U16(item + 1, bagField); ++bag) {
      for (size_t g = bags.U16(bag, kBagGenerator); g < bags.U16(bag + 1, kBagGenerator); ++g) {
        if (generators.U16(g, kGeneratorOperator) != generator) {
          continue;
        }
        const size_t target = generators.U16(g, kGeneratorAmount);
        if (target >= available) {
          return false;
        }
        // A set, so an item named by several zones is kept once, and its sorted order later gives
        // the cut the font's own order.
        named.insert(target);
      }
    }
  }
  return true;
}

// A sample whose data and loop lie within its own part of the sample data.
bool SampleIsWhole(const CPresetData& d, size_t sample, uint64_t samplePoints) {
  const uint32_t start = d.samples.U32(sample, kSampleStart);
  const uint32_t end = d.samples.U32(sample, kSampleEnd);
  const uint32_t loopStart = d.samples.U32(sample, kSampleLoopStart);
  const uint32_t loopEnd = d.samples.U32(sample, kSampleLoopEnd);
  // `end` is one past the last point, so it may equal samplePoints. An empty loop, with both ends
  // equal, passes. These orderings let CutSoundFont subtract `start` from the other fields without
  // wrapping.
  return start < end && end <= samplePoints && start <= loopStart && loopStart <= loopEnd &&
         loopEnd <= end;
}

// Copies the records of `items` kept, with their bags, generators and modulators, renumbering
// the bags and the next layer's items named by `generator` through `renumber`.
void CopyLayer(const CTable& items, size_t bagField, const CTable& bags, const CTable& generators,
               const CTable& modulators, const std::vector<size_t>& kept, uint16_t generator,
               const std::map<size_t, size_t>& renumber, std::string& outItems,
               std::string& outBags, std::string& outGenerators, std::string& outModulators) {
  for (const size_t item : kept) {
    outItems.append(items.Record(item));
    // The index is written before the item's bags are appended, so the number of bags already out
    // is the new index of its first: with 12 bytes in outBags, at 4 each, it is 3. Bags get their
    // generator and modulator indexes in the same way below.
    PutLe16(outItems, outItems.size() - items.size + bagField, outBags.size() / bags.size);
    for (size_t bag = items.U16(item, bagField); bag < items.U16(item + 1, bagField); ++bag) {
      outBags.append(bags.Record(bag));
      PutLe16(outBags, outBags.size() - bags.size + kBagGenerator,
              outGenerators.size() / generators.size);
      PutLe16(outBags, outBags.size() - bags.size + kBagModulator,
              outModulators.size() / modulators.size);
      for (size_t g = bags.U16(bag, kBagGenerator); g < bags.U16(bag + 1, kBagGenerator); ++g) {
        outGenerators.append(generators.Record(g));
        // Only the generator that names an item of the next layer has its amount changed. The
        // lookup finds its key because Referenced collected the targets from these same kept
        // items; with a different `kept` list, at() would throw.
        if (generators.U16(g, kGeneratorOperator) == generator) {
          PutLe16(outGenerators, outGenerators.size() - generators.size + kGeneratorAmount,
                  renumber.at(generators.U16(g, kGeneratorAmount)));
        }
      }
      for (size_t m = bags.U16(bag, kBagModulator); m < bags.U16(bag + 1, kBagModulator); ++m) {
        outModulators.append(modulators.Record(m));
      }
    }
  }
}

// The terminal records of a layer, pointing past the last item's bags, generators, modulators.
void CloseLayer(const CTable& items, size_t bagField, const CTable& bags, const CTable& generators,
                const CTable& modulators, std::string& outItems, std::string& outBags,
                std::string& outGenerators, std::string& outModulators) {
  // Must run after the layer's last item, since the indexes written here are the final totals, and
  // they mark where the last item and the last bag end.
  outItems.append(items.Record(items.count() - 1));
  PutLe16(outItems, outItems.size() - items.size + bagField, outBags.size() / bags.size);
  outBags.append(bags.Record(bags.count() - 1));
  PutLe16(outBags, outBags.size() - bags.size + kBagGenerator,
          outGenerators.size() / generators.size);
  PutLe16(outBags, outBags.size() - bags.size + kBagModulator,
          outModulators.size() / modulators.size);
  outGenerators.append(generators.Record(generators.count() - 1));
  outModulators.append(modulators.Record(modulators.count() - 1));
}

void AppendChunk(std::string& out, const char* id, const std::string& content) {
  out.append(id, 4);
  AppendLe32(out, static_cast<uint32_t>(content.size()));
  out.append(content);
  // The pad byte follows the content and is not in the size just written, but it does count
  // towards the size of an enclosing chunk. Content of 5 bytes takes 8 + 5 + 1 = 14.
  if (content.size() & 1) {
    out.push_back('\0');
  }
}

}  // namespace

std::optional<std::string> CutSoundFont(std::istream& font, const CTrackPresets& presets) {
  CFontFile file(font);
  CFontLayout layout;
  CPresetData d;
  // The order matters: each step relies on the one before, and the unchecked record reads below
  // rely on all three. `d` views layout.presetData, so `layout` must live as long as `d` does.
  if (!ReadLayout(file, layout) || !ReadPresetData(layout.presetData, d) || !IndexesHold(d)) {
    return std::nullopt;
  }
  const size_t presetCount = d.presets.count() - 1;
  const size_t instrumentCount = d.instruments.count() - 1;
  const size_t sampleCount = d.samples.count() - 1;

  // 1. The keys kept: each sounding key, or what the synthesiser falls back on without it.
  std::set<CPresetKey> inFont;
  for (size_t p = 0; p < presetCount; ++p) {
    inFont.insert(KeyOf(d, p));
  }
  std::set<CPresetKey> keys;
  // For example, without a preset of their own, drum key {128, 40} becomes {128, 0}, and {0, 56}
  // becomes {0, 0}. Several keys may fall back on the same one; the set keeps it once.
  for (const CPresetKey& key : presets.sounding) {
    if (inFont.count(key)) {
      keys.insert(key);
    } else if (key.bank == kDrumBank) {
      keys.insert({kDrumBank, 0});
    } else if (inFont.count({0, key.program})) {
      keys.insert({0, key.program});
    } else {
      keys.insert({0, 0});
    }
  }
  std::vector<size_t> keptPresets;
  // Goes through the font rather than the keys, so presets stay in the font's order, and presets
  // that share a key are all kept.
  for (size_t p = 0; p < presetCount; ++p) {
    if (keys.count(KeyOf(d, p))) {
      keptPresets.push_back(p);
    }
  }

  // 2. The instruments and samples they use; a stereo sample brings its other side.
  std::set<size_t> instrumentSet;
  if (!Referenced(d.presets, kPresetBag, d.presetBags, d.presetGenerators, keptPresets,
                  kInstrumentGenerator, instrumentCount, instrumentSet)) {
    return std::nullopt;
  }
  const std::vector<size_t> keptInstruments(instrumentSet.begin(), instrumentSet.end());
  std::set<size_t> sampleSet;
  if (!Referenced(d.instruments, kInstrumentBag, d.instrumentBags, d.instrumentGenerators,
                  keptInstruments, kSampleGenerator, sampleCount, sampleSet)) {
    return std::nullopt;
  }
  // A work list, because a linked sample may link on to another. Only samples new to the set are
  // queued, so a pair that link to each other ends: 3 adds 4, and 4 finds 3 already there. Samples
  // reached by a link go through the same checks as the rest.
  for (std::vector<size_t> pending(sampleSet.begin(), sampleSet.end()); !pending.empty();) {
    const size_t sample = pending.back();
    pending.pop_back();
    const uint16_t type = d.samples.U16(sample, kSampleType);
    if (type != kMonoSample && type != kRightSample && type != kLeftSample &&
        type != kLinkedSample) {
      return std::nullopt;  // in ROM, compressed or of no known type
    }
    if (!SampleIsWhole(d, sample, layout.samplePoints)) {
      return std::nullopt;
    }
    if (type != kMonoSample) {
      const size_t link = d.samples.U16(sample, kSampleLink);
      if (link >= sampleCount) {
        return std::nullopt;
      }
      if (sampleSet.insert(link).second) {
        pending.push_back(link);
      }
    }
  }
  if (sampleSet.empty()) {
    return std::nullopt;  // nothing sounds: the whole font, as ever
  }
  const std::vector<size_t> keptSamples(sampleSet.begin(), sampleSet.end());
  std::map<size_t, size_t> instrumentIndex, sampleIndex;
  // Old index to new: kept instruments 2, 5 and 9 become 0, 1 and 2.
  for (size_t k = 0; k < keptInstruments.size(); ++k) {
    instrumentIndex[keptInstruments[k]] = k;
  }
  for (size_t k = 0; k < keptSamples.size(); ++k) {
    sampleIndex[keptSamples[k]] = k;
  }

  // 3. The sample data: each sample with its tail, one after the other; and their headers.
  std::string points, headers, copied;
  for (const size_t sample : keptSamples) {
    const uint32_t start = d.samples.U32(sample, kSampleStart);
    const uint32_t end = d.samples.U32(sample, kSampleEnd);
    // Counted in points from `start`. With start 1000, end 5000 and 5020 points in the font, 4020
    // are copied and 4000 + 46 - 4020 = 26 zero points are added below. The sum cannot wrap: a
    // 32-bit chunk size holds fewer than 2^31 points, and `end` is within them.
    const uint64_t available = std::min<uint64_t>(end + kSampleTail, layout.samplePoints) - start;
    if (!file.Read(layout.samplesAt + 2 * uint64_t{start}, 2 * available, copied)) {
      return std::nullopt;
    }
    const uint64_t at = points.size() / 2;
    // The sample header stores positions in 32 bits, so a sample that would end past that range,
    // tail included, gives up the cut.
    if (at + (end - start) + kSampleTail > UINT32_MAX) {
      return std::nullopt;
    }
    points.append(copied);
    points.append(2 * (uint64_t{end} - start + kSampleTail - available), '\0');
    headers.append(d.samples.Record(sample));
    const size_t h = headers.size() - d.samples.size;
    // Shifts a position by as much as the sample moved: with the sample going from 1000 to 300, a
    // loop start of 1200 becomes 500. It reads the font's record, not the copy, so the order of
    // the four calls does not matter.
    const auto moved = [&](size_t field) {
      PutLe32(headers, h + field,
              static_cast<uint32_t>(at + (d.samples.U32(sample, field) - start)));
    };
    moved(kSampleStart);
    moved(kSampleEnd);
    moved(kSampleLoopStart);
    moved(kSampleLoopEnd);
    const uint16_t type = d.samples.U16(sample, kSampleType);
    // The link of a mono sample was not checked or followed above, so it is cleared. For other
    // types the work list put the linked sample in the set, so at() finds it.
    PutLe16(headers, h + kSampleLink,
            type == kMonoSample ? 0 : sampleIndex.at(d.samples.U16(sample, kSampleLink)));
  }
  headers.append(d.samples.Record(sampleCount));

  // 4. The presets with their zones, the stand-ins, then the instruments with theirs.
  std::string phdr, pbag, pmod, pgen, inst, ibag, imod, igen;
  CopyLayer(d.presets, kPresetBag, d.presetBags, d.presetGenerators, d.presetModulators,
            keptPresets, kInstrumentGenerator, instrumentIndex, phdr, pbag, pgen, pmod);
  for (const CPresetKey& key : presets.silent) {
    if (presets.sounding.count(key) || keys.count(key)) {
      continue;
    }
    // All zeros, so the name ends right after its six letters and the remaining fields are 0.
    std::string standIn(d.presets.size, '\0');
    std::memcpy(standIn.data(), "Silent", 6);
    PutLe16(standIn, kPresetProgram, static_cast<uint32_t>(key.program));
    PutLe16(standIn, kPresetBank, static_cast<uint32_t>(key.bank));
    PutLe16(standIn, kPresetBag, pbag.size() / d.presetBags.size);
    phdr.append(standIn);
  }
  CloseLayer(d.presets, kPresetBag, d.presetBags, d.presetGenerators, d.presetModulators, phdr,
             pbag, pgen, pmod);
  CopyLayer(d.instruments, kInstrumentBag, d.instrumentBags, d.instrumentGenerators,
            d.instrumentModulators, keptInstruments, kSampleGenerator, sampleIndex, inst, ibag,
            igen, imod);
  CloseLayer(d.instruments, kInstrumentBag, d.instrumentBags, d.instrumentGenerators,
             d.instrumentModulators, inst, ibag, igen, imod);

  // 5. The file: the font's INFO list, the sample data, the preset data.
  std::string info;
  // Read with its own header, so it goes into the body as it is; AppendChunk would wrap it in a
  // second one.
  if (!file.Read(layout.infoAt, layout.infoSize, info)) {
    return std::nullopt;
  }
  if (info.size() & 1) {
    info.push_back('\0');
  }
  // A list's content begins with its four-letter type, which AppendChunk then counts in the LIST
  // size; "sfbk" does the same for the RIFF chunk.
  std::string sampleList = "sdta";
  AppendChunk(sampleList, "smpl", points);
  std::string presetList = "pdta";
  AppendChunk(presetList, "phdr", phdr);
  AppendChunk(presetList, "pbag", pbag);
  AppendChunk(presetList, "pmod", pmod);
  AppendChunk(presetList, "pgen", pgen);
  AppendChunk(presetList, "inst", inst);
  AppendChunk(presetList, "ibag", ibag);
  AppendChunk(presetList, "imod", imod);
  AppendChunk(presetList, "igen", igen);
  AppendChunk(presetList, "shdr", headers);
  std::string body = "sfbk";
  body.append(info);
  AppendChunk(body, "LIST", sampleList);
  AppendChunk(body, "LIST", presetList);
  std::string out;
  AppendChunk(out, "RIFF", body);
  return out;
}
