// SPDX-License-Identifier: MIT
// Sound effects, the music interpreter and the music player, on SDL's dummy audio driver.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "mainwnd/musicplayer.h"
#include "platform/sound/audiothread.h"
#include "records/settings.h"
#include "rules/random.h"
#include "rules/shell.h"
#include "session/globals.h"
#include "support/sound_files.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// A shell that hands the rules' sounds to the effect device, as the program's shell does.
class DeviceShell : public CShell {
 public:
  // A busy or missing device skips the sound, as in the program.
  void PlayWave(const char* name, bool wait) override {
    static_cast<void>(PlayWaveFile(name, wait));
  }
};

// The sound folder with a settings record of its own, for the game's side of sound and music.
class SoundTest : public CSoundFolderTest {
 protected:
  SoundTest() : settings("unused") { g_settings = &settings; }
  ~SoundTest() override { g_settings = nullptr; }

  CSettings settings;
};

// ---- The game's sounds reach the effect device ----

using WaveDeviceTest = SoundTest;

TEST_F(WaveDeviceTest, PlayWaveReachesTheDeviceOnlyWhenSoundIsOn) {
  Wav("Tone.wav", 100);
  DeviceShell shell;
  InstallShell(&shell);
  settings.soundOn = 0;
  PlayWave("Tone.wav", true);
  PlayWave("Tone.wav", false);
  EXPECT_THAT(effects, IsEmpty());
  EXPECT_FALSE(WaveIsPlaying());

  settings.soundOn = 1;
  PlayWave("Tone.wav", false);
  InstallShell(nullptr);
  EXPECT_THAT(effects, ElementsAre("Tone.wav async"));
  EXPECT_TRUE(WaveIsPlaying());
}

// ---- The music player ----

// A seed whose first Random() value v gives (v & 7) == draw while (v % 7) points elsewhere, so
// that the test tells the two apart.
uint32_t SeedForFirstDraw(int draw) {
  for (uint32_t seed = 1;; ++seed) {
    SetRandomSeed(seed);
    const int v = Random();
    if ((v & 7) == draw && v % 7 != draw % 7) {
      return seed;
    }
  }
}

class MusicPlayerTest : public SoundTest {
 protected:
  MusicPlayerTest() {
    settings.musicOn = 1;
    Tracks(30000);
  }
  ~MusicPlayerTest() override {
    delete g_music;
    g_music = nullptr;
  }
  // Makes g_music, with the seven open commands out of the log.
  CMusicPlayer& Player() {
    g_music = new CMusicPlayer;
    TakeCommands();
    return *g_music;
  }
};

TEST_F(MusicPlayerTest, OpensTheSevenTracksAndClosesThemAgain) {
  auto* player = new CMusicPlayer;
  EXPECT_EQ(player->track, -1);
  EXPECT_THAT(TakeCommands(), ElementsAre("open sequencer!Music1.Mid alias MUSIC1",
                                          "open sequencer!Music2.Mid alias MUSIC2",
                                          "open sequencer!Music3.Mid alias MUSIC3",
                                          "open sequencer!Music4.Mid alias MUSIC4",
                                          "open sequencer!Music5.Mid alias MUSIC5",
                                          "open sequencer!Music6.Mid alias MUSIC6",
                                          "open sequencer!Music7.Mid alias MUSIC7"));
  delete player;
  EXPECT_THAT(TakeCommands(),
              ElementsAre("close MUSIC1", "close MUSIC2", "close MUSIC3", "close MUSIC4",
                          "close MUSIC5", "close MUSIC6", "close MUSIC7"));
}

TEST_F(MusicPlayerTest, TheFirstTrackComesFromOneDraw) {
  struct Case {
    int draw;
    int track;
    const char* command;
  };
  for (const Case& c :
       {Case{7, 0, "play MUSIC1 from 0 notify"}, Case{3, 3, "play MUSIC4 from 0 notify"}}) {
    SCOPED_TRACE(c.draw);
    CMusicPlayer& player = Player();
    SetRandomSeed(SeedForFirstDraw(c.draw));
    Random();
    const uint32_t afterOneDraw = RandomState();
    SetRandomSeed(SeedForFirstDraw(c.draw));
    player.PlayNext();
    EXPECT_EQ(player.track, c.track);
    EXPECT_THAT(TakeCommands(), ElementsAre(c.command));
    EXPECT_EQ(RandomState(), afterOneDraw) << "not exactly one draw";
    delete g_music;
    g_music = nullptr;
  }
}

// The first track is drawn on the calling thread at once, and the call returns while the audio
// thread is still busy with whatever came before; the track starts when it is free.
TEST_F(MusicPlayerTest, PlayNextReturnsWhileTheAudioThreadIsBusy) {
  CMusicPlayer& player = Player();
  SetRandomSeed(SeedForFirstDraw(3));
  auto latch = std::make_unique<AudioThreadLatch>();
  const auto start = Clock::now();
  player.PlayNext();
  EXPECT_LT(MillisecondsSince(start), 1000);
  EXPECT_EQ(player.track, 3);
  EXPECT_THAT(TakeCommands(), ElementsAre("play MUSIC4 from 0 notify"));
  latch->Release();
  // The track plays: stopping it interrupts it, and its notice moves on to the next one.
  player.Stop();
  EXPECT_TRUE(QTest::qWaitFor([&] { return player.track == 4; }, 5000));
  EXPECT_FALSE(latch->heldToTheEnd);
}

// The synthesiser's library would keep one idle thread per processor core once a sound font
// was loaded; the program's threads stay a few, whatever the machine.
TEST_F(MusicPlayerTest, PlayingATrackAddsAFewThreadsWhateverTheNumberOfCores) {
  auto threads = [] {
    return std::distance(std::filesystem::directory_iterator("/proc/self/task"),
                         std::filesystem::directory_iterator());
  };
  ASSERT_TRUE(MciSendString("open sequencer!Music1.Mid alias MUSIC1"));
  const auto before = threads();
  ASSERT_TRUE(MciSendString("play MUSIC1 from 0"));
  QTest::qWait(300);
  // The audio thread, the audio driver's thread and maybe one of the synthesiser's own.
  EXPECT_LE(threads(), before + 3)
      << before << " before, " << std::thread::hardware_concurrency() << " cores";
  // The track may have closed itself at its end.
  static_cast<void>(MciSendString("close MUSIC1"));
}

TEST_F(MusicPlayerTest, TheTracksFollowInOrderAndWrapAfterTheSeventh) {
  CMusicPlayer& player = Player();
  player.track = 5;
  SetRandomSeed(99);
  const uint32_t before = RandomState();
  player.PlayNext();
  player.PlayNext();
  player.PlayNext();
  EXPECT_EQ(player.track, 1);
  EXPECT_THAT(TakeCommands(), ElementsAre("play MUSIC7 from 0 notify", "play MUSIC1 from 0 notify",
                                          "play MUSIC2 from 0 notify"));
  EXPECT_EQ(RandomState(), before) << "only the first track is drawn";
}

TEST_F(MusicPlayerTest, StopBeforeAnyTrackStopsTheSeventh) {
  CMusicPlayer& player = Player();
  player.Stop();
  EXPECT_THAT(TakeCommands(), ElementsAre("stop MUSIC7"));
  EXPECT_EQ(player.track, -1);
}

// Toggle Music off and on while "MUSIC3" plays: the stopped track's notice is ignored whether
// it comes between the two commands or only after both.
TEST_F(MusicPlayerTest, ToggleMusicTwiceGoesOnWithTheNextTrack) {
  for (const bool eventsBetween : {true, false}) {
    SCOPED_TRACE(eventsBetween);
    settings.musicOn = 1;
    CMusicPlayer& player = Player();
    player.track = 1;
    player.PlayNext();
    QTest::qWait(100);
    TakeCommands();

    EXPECT_FALSE(ToggleMusic());
    EXPECT_EQ(settings.musicOn, 0);
    if (eventsBetween) {
      QTest::qWait(300);
    }
    EXPECT_TRUE(ToggleMusic());
    EXPECT_EQ(settings.musicOn, 1);
    QTest::qWait(500);
    EXPECT_THAT(TakeCommands(), ElementsAre("stop MUSIC3", "play MUSIC4 from 0 notify"));
    EXPECT_EQ(player.track, 3);
    delete g_music;
    g_music = nullptr;
  }
}

// Music off frees the synthesiser with its sound font; music on makes one again for the next
// track, which plays; and so every time.
TEST_F(MusicPlayerTest, MusicOffFreesTheSynthesiserAndMusicOnMakesItAgain) {
  CMusicPlayer& player = Player();
  player.track = 1;
  player.PlayNext();
  EXPECT_THAT(WaitForSynths(1), ElementsAre("load music3 cut"));
  for (int round = 1; round <= 3; ++round) {
    SCOPED_TRACE(round);
    EXPECT_FALSE(ToggleMusic());
    EXPECT_THAT(WaitForSynths(1), ElementsAre("free music" + std::to_string(round + 2)));
    EXPECT_TRUE(ToggleMusic());
    EXPECT_THAT(WaitForSynths(1), ElementsAre("load music" + std::to_string(round + 3) + " cut"));
    EXPECT_TRUE(AudioOutputIsOpen()) << "the music plays";
  }
  EXPECT_THAT(TakeCommands(),
              ElementsAre("play MUSIC3 from 0 notify", "stop MUSIC3", "play MUSIC4 from 0 notify",
                          "stop MUSIC4", "play MUSIC5 from 0 notify", "stop MUSIC5",
                          "play MUSIC6 from 0 notify"));
}

TEST_F(MusicPlayerTest, TheEndOfATrackStartsTheNextOneWhileMusicIsOn) {
  Tracks(300);
  CMusicPlayer& player = Player();
  player.track = 2;
  player.PlayNext();
  EXPECT_TRUE(QTest::qWaitFor([this] { return commands.size() >= 3; }, 10000));
  EXPECT_THAT(TakeCommands(),
              ElementsAre("play MUSIC4 from 0 notify", "stop MUSIC4", "play MUSIC5 from 0 notify"));

  // Music switched off without Toggle Music: the end of "MUSIC5" is ignored.
  settings.musicOn = 0;
  QTest::qWait(2000);
  EXPECT_THAT(TakeCommands(), IsEmpty());
}

TEST_F(MusicPlayerTest, OnMciNotifyMovesOnOnlyWithMusicOnAndAPlayer) {
  EXPECT_EQ(OnMciNotify(), 0);  // no player
  EXPECT_THAT(TakeCommands(), IsEmpty());

  CMusicPlayer& player = Player();
  player.track = 4;
  settings.musicOn = 0;
  EXPECT_EQ(OnMciNotify(), 0);
  EXPECT_THAT(TakeCommands(), IsEmpty());

  settings.musicOn = 1;
  EXPECT_EQ(OnMciNotify(), 0);
  EXPECT_THAT(TakeCommands(), ElementsAre("stop MUSIC5", "play MUSIC6 from 0 notify"));
}

TEST_F(MusicPlayerTest, ToggleMusicFromOffPlaysTheNextTrack) {
  CMusicPlayer& player = Player();
  player.track = 6;
  settings.musicOn = 0;
  EXPECT_TRUE(ToggleMusic());
  EXPECT_EQ(settings.musicOn, 1);
  EXPECT_FALSE(ToggleMusic());
  EXPECT_EQ(settings.musicOn, 0);
  EXPECT_THAT(TakeCommands(), ElementsAre("play MUSIC1 from 0 notify", "stop MUSIC1"));
}

TEST_F(MusicPlayerTest, ToggleSoundSwitchesTheSettingAndLetsAnEffectPlayOn) {
  Wav("Long.wav", 3000);
  ASSERT_TRUE(PlayWaveFile("Long.wav", false));
  settings.soundOn = 1;
  EXPECT_FALSE(ToggleSound());
  EXPECT_EQ(settings.soundOn, 0);
  EXPECT_TRUE(WaveIsPlaying());
  EXPECT_TRUE(ToggleSound());
  EXPECT_EQ(settings.soundOn, 1);
  settings.soundOn = 5;  // any value but 0 counts as on
  EXPECT_FALSE(ToggleSound());
  EXPECT_EQ(settings.soundOn, 0);
}

}  // namespace

int main(int argc, char** argv) {
  // No test needs a sound card; this must be set before the first SDL call.
  qputenv("SDL_AUDIODRIVER", "dummy");
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
  }
  QApplication application(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
