// SPDX-License-Identifier: MIT
// Building Standard MIDI Files (format 1): tracks of timed events, encoded with delta times and
// running status.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace audio {

class MidiTrack {
 public:
  void Note(int tick, int length, int channel, int pitch, int velocity);
  void Program(int tick, int channel, int program);
  void Control(int tick, int channel, int controller, int value);
  void Tempo(int tick, double quarterNotesPerMinute);
  void TimeSignature(int tick, int numerator, int denominator);
  // sharps: -7 (seven flats) to 7 (seven sharps).
  void KeySignature(int tick, int sharps, bool minor);
  void Name(const std::string& text);

  // The last tick of any event, note-offs included.
  int LastTick() const;

  // The track chunk's body: events in time order (at one tick: meta events, then controls, then
  // note-offs, then note-ons), ending with End of Track at endTick or at the last event.
  std::vector<std::uint8_t> Encode(int endTick) const;

 private:
  enum class ERank { META = 0, SETUP = 1, NOTE_OFF = 2, NOTE_ON = 3 };
  struct Event {
    int tick;
    ERank rank;
    int sequence;
    std::vector<std::uint8_t> bytes;
  };
  void Push(int tick, ERank rank, std::vector<std::uint8_t> bytes);
  std::vector<Event> eventList;
};

// A whole format 1 file: header chunk, then one track chunk per track, all ending together at
// endTick or at the last event of any track, whichever is later.
std::vector<std::uint8_t> EncodeSmf(int ticksPerQuarter, const std::vector<MidiTrack>& tracks,
                                    int endTick);

}  // namespace audio
