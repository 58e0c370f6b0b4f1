// SPDX-License-Identifier: MIT
#include "platform/sound/trackpresets.h"

#include <array>
#include <cstdint>

namespace {

constexpr int kChannels = 16;
constexpr int kDrumChannel = 9;

// A cursor over bytes that fails, once and for all, at the first read past their end.
class CReader {
 public:
  explicit CReader(std::string_view bytes) : bytes(bytes) {}

  bool ok() const { return good; }
  bool AtEnd() const { return position >= bytes.size(); }

  uint8_t Peek() const {
    return position < bytes.size() ? static_cast<uint8_t>(bytes[position]) : 0;
  }
  uint8_t Byte() {
    if (position >= bytes.size()) {
      good = false;
      return 0;
    }
    return static_cast<uint8_t>(bytes[position++]);
  }
  uint32_t BigEndian(int count) {
    uint32_t value = 0;
    for (int k = 0; k < count; ++k) {
      value = value << 8 | Byte();
    }
    return value;
  }
  // A variable-length quantity: at most four bytes of seven bits each.
  uint32_t VariableLength() {
    uint32_t value = 0;
    for (int k = 0; k < 4; ++k) {
      const uint8_t byte = Byte();
      value = value << 7 | (byte & 0x7F);
      if ((byte & 0x80) == 0) {
        return value;
      }
    }
    good = false;
    return 0;
  }
  std::string_view Take(size_t count) {
    if (!good || count > bytes.size() - position) {
      good = false;
      position = bytes.size();
      return {};
    }
    const std::string_view taken = bytes.substr(position, count);
    position += count;
    return taken;
  }

 private:
  std::string_view bytes;
  size_t position = 0;
  bool good = true;
};

// What the tracks read so far do on one channel.
struct CChannelUse {
  std::set<int> programs;     // every program chosen on it
  bool notes = false;         // a note sounds on it
  bool firstProgram = false;  // a note may sound with the channel's first program
};

using CChannels = std::array<CChannelUse, kChannels>;

// Reads the events of one track chunk into `channels`. False when a message is cut off or is
// not a channel message or meta event, when a bank is selected, or when the end-of-track event
// is missing or not the last one.
bool ReadTrack(std::string_view track, CChannels& channels) {
  CReader in(track);
  std::array<bool, kChannels> programChosen{};  // by an earlier event of this track
  int runningStatus = -1;  // the status that data bytes without one of their own take
  bool ended = false;
  while (in.ok() && !in.AtEnd()) {
    if (ended) {
      return false;
    }
    in.VariableLength();  // the delta time: only the order of the events matters here
    uint8_t status = in.Peek();
    if (status >= 0x80) {
      in.Byte();
    } else if (runningStatus >= 0) {
      status = static_cast<uint8_t>(runningStatus);
    } else {
      return false;
    }
    if (status == 0xFF) {
      const uint8_t type = in.Byte();
      const uint32_t length = in.VariableLength();
      in.Take(length);
      ended = type == 0x2F;
      runningStatus = -1;  // a meta event ends running status
      continue;
    }
    if (status >= 0xF0) {
      return false;  // system exclusive and system messages
    }
    runningStatus = status;
    const int kind = status & 0xF0;
    const int channel = status & 0x0F;
    const uint8_t first = in.Byte();
    const uint8_t second = (kind == 0xC0 || kind == 0xD0) ? 0 : in.Byte();
    if (first >= 0x80 || second >= 0x80) {
      return false;
    }
    CChannelUse& use = channels[channel];
    if (kind == 0xC0) {
      use.programs.insert(first);
      programChosen[channel] = true;
    } else if (kind == 0x90 && second > 0) {
      use.notes = true;
      use.firstProgram = use.firstProgram || !programChosen[channel];
    } else if (kind == 0xB0 && (first == 0 || first == 32)) {
      return false;  // bank select
    }
  }
  return in.ok() && ended;
}

}  // namespace

std::optional<CTrackPresets> ReadTrackPresets(std::string_view file) {
  CReader in(file);
  if (in.Take(4) != "MThd" || in.BigEndian(4) != 6) {
    return std::nullopt;
  }
  const uint32_t format = in.BigEndian(2);
  const uint32_t tracks = in.BigEndian(2);
  in.BigEndian(2);  // the division
  if (!in.ok() || format > 1) {
    return std::nullopt;
  }
  CChannels channels;
  for (uint32_t read = 0; read < tracks;) {
    const std::string_view id = in.Take(4);
    const std::string_view chunk = in.Take(in.BigEndian(4));
    if (!in.ok()) {
      return std::nullopt;
    }
    if (id != "MTrk") {
      continue;  // a chunk of another kind is skipped
    }
    if (!ReadTrack(chunk, channels)) {
      return std::nullopt;
    }
    ++read;
  }
  CTrackPresets presets;
  for (int channel = 0; channel < kChannels; ++channel) {
    const int bank = channel == kDrumChannel ? kDrumBank : 0;
    const CChannelUse& use = channels[channel];
    std::set<CPresetKey>& chosen = use.notes ? presets.sounding : presets.silent;
    for (const int program : use.programs) {
      chosen.insert({bank, program});
    }
    presets.silent.insert({bank, 0});
    if (use.firstProgram) {
      presets.sounding.insert({bank, 0});
    }
  }
  return presets;
}
