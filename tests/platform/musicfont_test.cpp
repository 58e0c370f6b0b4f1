// SPDX-License-Identifier: MIT
// The game's seven tracks sound exactly the same with the sound font cut to their presets as
// with the whole font: every sample the mixer hands to the audio device, compared from the
// first sound to the last. SDL's disk driver stands in for the device, writing to /dev/null as
// fast as the mixer can mix, so a track of two minutes plays in a few seconds.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <QCoreApplication>
#include <QObject>
#include <QTest>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "platform/sound/mci.h"
#include "platform/sound/wavedevice.h"

namespace {

using ::testing::ElementsAre;

// The sound font the game chooses first; the test needs it, as the game's music does.
constexpr const char* kFont = "/usr/share/sounds/sf2/TimGM6mb.sf2";

// Everything the mixer has mixed since Start(), from its audio device's thread.
class CCapture {
 public:
  void Start() {
    std::lock_guard lock(mutex);
    bytes.clear();
    on = true;
  }
  std::vector<uint8_t> Stop() {
    std::lock_guard lock(mutex);
    on = false;
    return std::move(bytes);
  }
  static void AfterMix(void* self, uint8_t* stream, int length) {
    auto& capture = *static_cast<CCapture*>(self);
    std::lock_guard lock(capture.mutex);
    if (capture.on) {
      capture.bytes.insert(capture.bytes.end(), stream, stream + length);
    }
  }

 private:
  std::mutex mutex;
  std::vector<uint8_t> bytes;
  bool on = false;
};

// Hooks the capture into the mixer, which the interpreter has loaded by now; null unhooks it,
// so that the mixer's thread no longer reaches a capture that is gone.
bool HookMixer(CCapture* capture) {
  void* mixer = dlopen("libSDL2_mixer-2.0.so.0", RTLD_NOW | RTLD_NOLOAD);
  if (!mixer) {
    return false;
  }
  using SetPostMix = void (*)(void (*)(void*, uint8_t*, int), void*);
  auto set = reinterpret_cast<SetPostMix>(dlsym(mixer, "Mix_SetPostMix"));
  if (set) {
    set(capture ? &CCapture::AfterMix : nullptr, capture);
  }
  dlclose(mixer);
  return set != nullptr;
}

// The sound: what lies between the first and the last byte that is not silence. The silence
// around it depends on when the track started within the device's buffers.
std::vector<uint8_t> Sound(std::vector<uint8_t> bytes) {
  size_t first = 0;
  while (first < bytes.size() && bytes[first] == 0) {
    ++first;
  }
  size_t last = bytes.size();
  while (last > first && bytes[last - 1] == 0) {
    --last;
  }
  return std::vector<uint8_t>(bytes.begin() + static_cast<std::ptrdiff_t>(first),
                              bytes.begin() + static_cast<std::ptrdiff_t>(last));
}

class MusicFontTest : public ::testing::TestWithParam<int> {
 protected:
  MusicFontTest() {
    SetSoundSearchPath({VANTOREL_MUSIC_FOLDER});
    SetMciSynthHook([this](const std::string& event) {
      std::lock_guard lock(mutex);
      synths.push_back(event);
    });
  }
  ~MusicFontTest() override {
    HookMixer(nullptr);
    SetMciSynthHook({});
    SetSoundSearchPath({});
    unsetenv("SDL_SOUNDFONTS");
  }

  // Plays the track to its end and returns its sound; the whole font when `whole`.
  std::vector<uint8_t> PlayToTheEnd(bool whole) {
    if (whole) {
      setenv("SDL_SOUNDFONTS", kFont, 1);  // the user's choice, which is never cut
    } else {
      unsetenv("SDL_SOUNDFONTS");
    }
    const std::string file = "Music" + std::to_string(GetParam()) + ".Mid";
    EXPECT_TRUE(MciSendString(("open sequencer!" + file + " alias TRACK").c_str()));
    EXPECT_TRUE(OpenAudioOutput());
    EXPECT_TRUE(HookMixer(&capture));
    QObject receiver;
    bool ended = false;
    capture.Start();
    EXPECT_TRUE(MciSendString("play TRACK from 0 notify", &receiver, [&] { ended = true; }));
    EXPECT_TRUE(QTest::qWaitFor([&] { return ended; }, 120000)) << "the track did not end";
    std::vector<uint8_t> sound = Sound(capture.Stop());
    // A track that is not open has nothing to close.
    static_cast<void>(MciSendString("close TRACK"));
    return sound;
  }
  std::vector<std::string> TakeSynths() {
    std::lock_guard lock(mutex);
    return std::exchange(synths, {});
  }

  CCapture capture;
  std::mutex mutex;
  std::vector<std::string> synths;
};

TEST_P(MusicFontTest, SoundsTheSameWithTheCutFontAsWithTheWholeOne) {
  const std::vector<uint8_t> cut = PlayToTheEnd(false);
  EXPECT_THAT(TakeSynths(), ElementsAre("load track cut", "free track"));
  const std::vector<uint8_t> whole = PlayToTheEnd(true);
  EXPECT_THAT(TakeSynths(), ElementsAre("load track whole", "free track"));
  // Over a minute of 16-bit stereo at 44.1 kHz, so that both really played the track.
  EXPECT_GT(whole.size(), 60u * 44100 * 4);
  ASSERT_EQ(cut.size(), whole.size());
  EXPECT_TRUE(cut == whole) << "the sound differs";
}

INSTANTIATE_TEST_SUITE_P(GameTracks, MusicFontTest, ::testing::Range(1, 8));

}  // namespace

int main(int argc, char** argv) {
  // The disk driver plays to /dev/null without waiting for a device's clock. Set before the
  // first SDL call.
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", "/dev/null", 1);
  setenv("SDL_DISKAUDIODELAY", "0", 1);
  QCoreApplication application(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
