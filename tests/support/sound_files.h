// SPDX-License-Identifier: MIT
// Sound and music files made by the tests, and a fixture with a temporary folder of them that
// the effect device and the music interpreter search by name, their calls recorded.
#pragma once

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QTest>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <fstream>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/sound/audiothread.h"
#include "platform/sound/mci.h"
#include "platform/sound/wavedevice.h"

using Clock = std::chrono::steady_clock;
using Lines = std::vector<std::string>;

inline long long MillisecondsSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

inline void PutLittleEndian(std::ofstream& out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) {
    out.put(static_cast<char>((value >> (8 * i)) & 0xFF));
  }
}

inline void PutBigEndian(std::string& out, uint32_t value, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) {
    out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
  }
}

// A mono 16-bit WAV file with a quiet tone of `milliseconds`.
inline void WriteWav(const std::string& path, int milliseconds) {
  constexpr uint32_t kRate = 22050;
  const uint32_t samples = kRate * milliseconds / 1000;
  std::ofstream out(path, std::ios::binary);
  out.write("RIFF", 4);
  PutLittleEndian(out, 36 + samples * 2, 4);
  out.write("WAVEfmt ", 8);
  PutLittleEndian(out, 16, 4);
  PutLittleEndian(out, 1, 2);  // PCM
  PutLittleEndian(out, 1, 2);  // mono
  PutLittleEndian(out, kRate, 4);
  PutLittleEndian(out, kRate * 2, 4);
  PutLittleEndian(out, 2, 2);
  PutLittleEndian(out, 16, 2);
  out.write("data", 4);
  PutLittleEndian(out, samples * 2, 4);
  for (uint32_t i = 0; i < samples; ++i) {
    const double value = 2000.0 * std::sin(2.0 * 3.14159265 * 440.0 * i / kRate);
    PutLittleEndian(out, static_cast<uint16_t>(static_cast<int16_t>(value)), 2);
  }
}

inline void PutVariableLength(std::string& out, uint32_t value) {
  std::string bytes(1, static_cast<char>(value & 0x7F));
  while (value >>= 7) {
    bytes.insert(bytes.begin(), static_cast<char>(0x80 | (value & 0x7F)));
  }
  out += bytes;
}

// A Standard MIDI File with one note held for `milliseconds` (480 ticks to the quarter note at
// the default 120 beats a minute: 960 ticks a second).
inline void WriteMidi(const std::string& path, int milliseconds) {
  std::string track;
  PutVariableLength(track, 0);
  track += {'\x90', 60, 80};  // note on
  PutVariableLength(track, static_cast<uint32_t>(milliseconds * 960 / 1000));
  track += {'\x80', 60, 0};  // note off
  PutVariableLength(track, 0);
  track += {'\xFF', '\x2F', '\x00'};  // end of track
  std::string file = "MThd";
  PutBigEndian(file, 6, 4);
  PutBigEndian(file, 0, 2);  // format 0
  PutBigEndian(file, 1, 2);  // one track
  PutBigEndian(file, 480, 2);
  file += "MTrk";
  PutBigEndian(file, static_cast<uint32_t>(track.size()), 4);
  file += track;
  std::ofstream(path, std::ios::binary)
      .write(file.data(), static_cast<std::streamsize>(file.size()));
}

// A temporary folder of generated sound and music files, searched by name; the effect device's
// and the interpreter's calls are recorded, and the synthesisers it makes and frees.
class CSoundFolderTest : public ::testing::Test {
 protected:
  CSoundFolderTest() {
    SetSoundSearchPath({folder.path().toStdString()});
    SetWaveLogHook([this](const std::string& name, bool wait) {
      effects.push_back(name + (wait ? " wait" : " async"));
    });
    SetMciLogHook([this](const std::string& command) { commands.push_back(command); });
    SetMciSynthHook([this](const std::string& event) {
      std::lock_guard lock(synthMutex);
      synths.push_back(event);
    });
  }
  ~CSoundFolderTest() override {
    SetWaveLogHook({});
    SetMciLogHook({});
    SetMciSynthHook({});
    SetSoundSearchPath({});
    // Nothing of one test may sound into the next.
    // A track that is not open has nothing to close.
    static_cast<void>(MciSendString("close LONG"));
    static_cast<void>(MciSendString("close SHORT"));
    StopWave();
  }

  std::string Path(const std::string& name) const {
    return folder.filePath(QString::fromStdString(name)).toStdString();
  }
  void Wav(const std::string& name, int milliseconds) { WriteWav(Path(name), milliseconds); }
  void Midi(const std::string& name, int milliseconds) { WriteMidi(Path(name), milliseconds); }
  // The seven tracks of the music player, each this long.
  void Tracks(int milliseconds) {
    for (int n = 1; n <= 7; ++n) {
      Midi("Music" + std::to_string(n) + ".Mid", milliseconds);
    }
  }
  Lines TakeCommands() { return std::exchange(commands, {}); }
  Lines TakeSynths() {
    std::lock_guard lock(synthMutex);
    return std::exchange(synths, {});
  }
  // The synthesisers' events from now until there are `count` of them, for at most five seconds
  // (handling events meanwhile).
  Lines WaitForSynths(size_t count) {
    Lines got;
    (void)QTest::qWaitFor(
        [&] {
          const Lines more = TakeSynths();
          got.insert(got.end(), more.begin(), more.end());
          return got.size() >= count;
        },
        5000);
    return got;
  }

  QTemporaryDir folder;
  Lines effects;
  Lines commands;

 private:
  std::mutex synthMutex;  // the synthesisers are made and freed on the audio thread
  Lines synths;
};

// Holds the audio thread in a job until Release, for at most ten seconds.
class AudioThreadLatch {
 public:
  AudioThreadLatch() {
    PostAudioJob([this] {
      std::unique_lock lock(mutex);
      entered = true;
      entry.notify_all();
      heldToTheEnd = !release.wait_for(lock, std::chrono::seconds(10), [this] { return open; });
    });
    std::unique_lock lock(mutex);
    entry.wait(lock, [this] { return entered; });
  }
  ~AudioThreadLatch() { Release(); }
  void Release() {
    std::lock_guard lock(mutex);
    open = true;
    release.notify_all();
  }
  // True when the latch timed out: somebody waited for the audio thread while it was held.
  bool heldToTheEnd = false;

 private:
  std::mutex mutex;
  std::condition_variable entry;
  std::condition_variable release;
  bool entered = false;
  bool open = false;
};
