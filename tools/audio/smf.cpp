// SPDX-License-Identifier: MIT
#include "smf.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace audio {
namespace {

// Splits the value into seven-bit groups, lowest first, then writes them in reverse with bit 7 set
// on each byte but the last. 200 gives the groups 0x48 and 0x01, written as 0x81 0x48. Zero still
// yields one byte, because the loop body runs before its test.
void PutVariableLength(std::vector<std::uint8_t>& out, std::uint32_t value) {
  // Five groups of seven bits make 35, enough for any 32-bit value.
  std::uint8_t groups[5];
  int count = 0;
  do {
    groups[count++] = static_cast<std::uint8_t>(value & 0x7F);
    value >>= 7;
  } while (value != 0);
  while (count > 1) {
    out.push_back(static_cast<std::uint8_t>(groups[--count] | 0x80));
  }
  out.push_back(groups[0]);
}

// Bits above the requested byte count are dropped silently, so the caller must pass a value that
// fits.
void PutBigEndian(std::vector<std::uint8_t>& out, std::uint32_t value, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) {
    out.push_back(static_cast<std::uint8_t>((value >> (8 * i)) & 0xFF));
  }
}

// Bit 7 marks a status byte in MIDI, so a larger value would corrupt the stream; it throws instead
// of being masked.
std::uint8_t DataByte(int value) {
  if (value < 0 || value > 127) {
    throw std::out_of_range("MIDI data byte out of range");
  }
  return static_cast<std::uint8_t>(value);
}

// The message kind fills the high four bits and the zero-based channel the low four: 0x90 on
// channel 9 gives 0x99.
std::uint8_t Status(int kind, int channel) {
  if (channel < 0 || channel > 15) {
    throw std::out_of_range("MIDI channel out of range");
  }
  return static_cast<std::uint8_t>(kind | channel);
}

}  // namespace

// Events may arrive in any tick order, since Encode sorts them. The index stored as the sequence
// records call order for breaking ties.
void MidiTrack::Push(int tick, ERank rank, std::vector<std::uint8_t> bytes) {
  if (tick < 0) {
    throw std::out_of_range("negative MIDI tick");
  }
  eventList.push_back({tick, rank, static_cast<int>(eventList.size()), std::move(bytes)});
}

// Velocity is clamped to at least 1, because 0 would turn the note-on into a note end. A pitch
// outside 0 to 127 throws.
void MidiTrack::Note(int tick, int length, int channel, int pitch, int velocity) {
  if (length <= 0) {
    return;
  }
  Push(tick, ERank::NOTE_ON,
       {Status(0x90, channel), DataByte(pitch), DataByte(std::clamp(velocity, 1, 127))});
  // A note-on of velocity 0 ends the note, which lets running status cover the whole part.
  Push(tick + length, ERank::NOTE_OFF, {Status(0x90, channel), DataByte(pitch), 0});
}

void MidiTrack::Program(int tick, int channel, int program) {
  Push(tick, ERank::SETUP, {Status(0xC0, channel), DataByte(program)});
}

void MidiTrack::Control(int tick, int channel, int controller, int value) {
  Push(tick, ERank::SETUP, {Status(0xB0, channel), DataByte(controller), DataByte(value)});
}

void MidiTrack::Tempo(int tick, double quarterNotesPerMinute) {
  // Stored as microseconds per quarter note in three bytes: 120 gives 500000, or 07 A1 20. Tempos
  // below about 3.58 would need more than 24 bits.
  const auto micros = static_cast<std::uint32_t>(std::lround(60'000'000.0 / quarterNotesPerMinute));
  Push(tick, ERank::META,
       {0xFF, 0x51, 0x03, static_cast<std::uint8_t>(micros >> 16),
        static_cast<std::uint8_t>(micros >> 8), static_cast<std::uint8_t>(micros)});
}

void MidiTrack::TimeSignature(int tick, int numerator, int denominator) {
  // The format stores the denominator as a power of two, so 8 becomes 3.
  int power = 0;
  while ((1 << power) < denominator) {
    ++power;
  }
  // 24 clocks per metronome click; 8 thirty-seconds per quarter.
  Push(tick, ERank::META, {0xFF, 0x58, 0x04, DataByte(numerator), DataByte(power), 24, 8});
}

// Flats are negative counts in two's complement: three flats, -3, become 0xFD.
void MidiTrack::KeySignature(int tick, int sharps, bool minor) {
  Push(tick, ERank::META,
       {0xFF, 0x59, 0x02, static_cast<std::uint8_t>(static_cast<std::int8_t>(sharps)),
        static_cast<std::uint8_t>(minor ? 1 : 0)});
}

void MidiTrack::Name(const std::string& text) {
  std::vector<std::uint8_t> bytes = {0xFF, 0x03};
  PutVariableLength(bytes, static_cast<std::uint32_t>(text.size()));
  bytes.insert(bytes.end(), text.begin(), text.end());
  Push(0, ERank::META, std::move(bytes));
}

// Note ends count too, as they are events of their own; an empty track gives 0.
int MidiTrack::LastTick() const {
  int last = 0;
  for (const Event& e : eventList) {
    last = std::max(last, e.tick);
  }
  return last;
}

std::vector<std::uint8_t> MidiTrack::Encode(int endTick) const {
  std::vector<const Event*> order;
  order.reserve(eventList.size());
  for (const Event& e : eventList) {
    order.push_back(&e);
  }
  // std::sort is not stable, so the sequence comparison is what keeps equal events in call order.
  std::sort(order.begin(), order.end(), [](const Event* a, const Event* b) {
    if (a->tick != b->tick) {
      return a->tick < b->tick;
    }
    if (a->rank != b->rank) {
      return a->rank < b->rank;
    }
    return a->sequence < b->sequence;
  });

  std::vector<std::uint8_t> out;
  int now = 0;
  std::uint8_t runningStatus = 0;
  for (const Event* e : order) {
    // Times are stored as gaps from the previous event: ticks 0, 480, 480 become 0, 480, 0.
    // Sorting keeps the gap from going negative.
    PutVariableLength(out, static_cast<std::uint32_t>(e->tick - now));
    now = e->tick;
    const std::uint8_t status = e->bytes[0];
    if (status == 0xFF) {
      runningStatus = 0;  // meta events cancel running status
      out.insert(out.end(), e->bytes.begin(), e->bytes.end());
    } else if (status == runningStatus) {
      out.insert(out.end(), e->bytes.begin() + 1, e->bytes.end());
    } else {
      runningStatus = status;
      out.insert(out.end(), e->bytes.begin(), e->bytes.end());
    }
  }
  // The end marker waits until endTick, or follows at once if the last event is already later.
  PutVariableLength(out, static_cast<std::uint32_t>(std::max(endTick, now) - now));
  out.insert(out.end(), {0xFF, 0x2F, 0x00});
  return out;
}

std::vector<std::uint8_t> EncodeSmf(int ticksPerQuarter, const std::vector<MidiTrack>& tracks,
                                    int endTick) {
  // Every track is padded to one common end, the latest of endTick and all events.
  int end = endTick;
  for (const MidiTrack& track : tracks) {
    end = std::max(end, track.LastTick());
  }
  std::vector<std::uint8_t> out;
  out.insert(out.end(), {'M', 'T', 'h', 'd'});
  PutBigEndian(out, 6, 4);
  PutBigEndian(out, 1, 2);  // format 1
  PutBigEndian(out, static_cast<std::uint32_t>(tracks.size()), 2);
  PutBigEndian(out, static_cast<std::uint32_t>(ticksPerQuarter), 2);
  for (const MidiTrack& track : tracks) {
    // The body is encoded first because its byte length precedes it in the chunk.
    const std::vector<std::uint8_t> body = track.Encode(end);
    out.insert(out.end(), {'M', 'T', 'r', 'k'});
    PutBigEndian(out, static_cast<std::uint32_t>(body.size()), 4);
    out.insert(out.end(), body.begin(), body.end());
  }
  return out;
}

}  // namespace audio
