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
#include "platform/audiothread.h"
#include "platform/mci.h"
#include "platform/wavedevice.h"
#include "records/settings.h"
#include "rules/random.h"
#include "session/globals.h"
#include "session/shell.h"

namespace {

using Clock = std::chrono::steady_clock;
using Lines = std::vector<std::string>;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The environment variable that makes this program the child of the no-device test.
constexpr const char* kNoDeviceChild = "VANTOREL_SOUND_TEST_NO_DEVICE";

long long MillisecondsSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

void PutLittleEndian(std::ofstream& out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) {
    out.put(static_cast<char>((value >> (8 * i)) & 0xFF));
  }
}

void PutBigEndian(std::string& out, uint32_t value, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) {
    out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
  }
}

// A mono 16-bit WAV file with a quiet tone of `milliseconds`.
void WriteWav(const std::string& path, int milliseconds) {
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

void PutVariableLength(std::string& out, uint32_t value) {
  std::string bytes(1, static_cast<char>(value & 0x7F));
  while (value >>= 7) {
    bytes.insert(bytes.begin(), static_cast<char>(0x80 | (value & 0x7F)));
  }
  out += bytes;
}

// A Standard MIDI File with one note held for `milliseconds` (480 ticks to the quarter note at
// the default 120 beats a minute: 960 ticks a second).
void WriteMidi(const std::string& path, int milliseconds) {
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

// A shell that hands the rules' sounds to the effect device, as the program's shell does.
class DeviceShell : public CShell {
 public:
  void PlayWave(const char* name, bool wait) override { PlayWaveFile(name, wait); }
};

// A temporary folder of generated sound and music files, searched by name; the effect device's
// and the interpreter's calls are recorded.
class SoundTest : public ::testing::Test {
 protected:
  SoundTest() : settings("unused") {
    g_settings = &settings;
    SetSoundSearchPath({folder.path().toStdString()});
    SetWaveLogHook([this](const std::string& name, bool wait) {
      effects.push_back(name + (wait ? " wait" : " async"));
    });
    SetMciLogHook([this](const std::string& command) { commands.push_back(command); });
  }
  ~SoundTest() override {
    SetWaveLogHook({});
    SetMciLogHook({});
    SetSoundSearchPath({});
    g_settings = nullptr;
    // Nothing of one test may sound into the next.
    MciSendString("close LONG");
    MciSendString("close SHORT");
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

  QTemporaryDir folder;
  CSettings settings;
  Lines effects;
  Lines commands;
};

// ---- The effect device ----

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

TEST_F(WaveDeviceTest, AWaitingEffectReturnsWhenItHasEnded) {
  Wav("Tone.wav", 400);
  const auto start = Clock::now();
  EXPECT_TRUE(PlayWaveFile("Tone.wav", true));
  const long long elapsed = MillisecondsSince(start);
  EXPECT_GE(elapsed, 300);
  EXPECT_LT(elapsed, 5000);
  EXPECT_FALSE(WaveIsPlaying());
}

TEST_F(WaveDeviceTest, AnAsynchronousEffectReturnsAtOnceAndCutsOffTheOneBefore) {
  Wav("Long.wav", 4000);
  Wav("Short.wav", 100);
  const auto start = Clock::now();
  EXPECT_TRUE(PlayWaveFile("Long.wav", false));
  EXPECT_LT(MillisecondsSince(start), 2000);
  EXPECT_TRUE(WaveIsPlaying());

  EXPECT_TRUE(PlayWaveFile("Short.wav", false));
  QTest::qWait(1000);
  EXPECT_FALSE(WaveIsPlaying()) << "the long effect was not cut off";
}

TEST_F(WaveDeviceTest, AWaitingEffectCutsOffAnAsynchronousOne) {
  Wav("Long.wav", 4000);
  Wav("Short.wav", 200);
  ASSERT_TRUE(PlayWaveFile("Long.wav", false));
  const auto start = Clock::now();
  EXPECT_TRUE(PlayWaveFile("Short.wav", true));
  EXPECT_LT(MillisecondsSince(start), 3000);
  EXPECT_FALSE(WaveIsPlaying());
}

TEST_F(WaveDeviceTest, AMissingFilePlaysNothingAndLeavesThePlayingEffectAlone) {
  Wav("Long.wav", 3000);
  // Not a WAV file at all: unreadable counts as missing.
  std::ofstream(Path("Broken.wav")) << "not a sound";
  for (const char* name : {"Missing.wav", "Broken.wav", ""}) {
    SCOPED_TRACE(name);
    const auto start = Clock::now();
    EXPECT_FALSE(PlayWaveFile(name, true));
    EXPECT_LT(MillisecondsSince(start), 1000);
    EXPECT_FALSE(WaveIsPlaying());
  }
  ASSERT_TRUE(PlayWaveFile("Long.wav", false));
  EXPECT_FALSE(PlayWaveFile("Missing.wav", false));
  EXPECT_TRUE(WaveIsPlaying());
}

TEST_F(WaveDeviceTest, ABusyDeviceSkipsTheEffect) {
  Wav("Long.wav", 1500);
  Wav("Short.wav", 100);
  bool waited = false;
  std::thread other([&] { waited = PlayWaveFile("Long.wav", true); });
  const auto deadline = Clock::now() + std::chrono::seconds(5);
  while (!WaveIsPlaying() && Clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_TRUE(WaveIsPlaying());
  const auto start = Clock::now();
  EXPECT_FALSE(PlayWaveFile("Short.wav", false));
  EXPECT_FALSE(PlayWaveFile("Short.wav", true));
  EXPECT_LT(MillisecondsSince(start), 1000);
  other.join();
  EXPECT_TRUE(waited);
  EXPECT_FALSE(WaveIsPlaying()) << "a skipped effect played after all";
}

TEST_F(WaveDeviceTest, FilesAreFoundByBareNameInTheSearchPath) {
  Wav("Tone.wav", 50);
  EXPECT_EQ(FindSoundFile("Tone.wav"), Path("Tone.wav"));
  EXPECT_EQ(FindSoundFile("Missing.wav"), "");
  EXPECT_EQ(FindSoundFile(""), "");
  // A name with a folder is taken as it is.
  EXPECT_EQ(FindSoundFile(Path("Tone.wav")), Path("Tone.wav"));
  SetSoundSearchPath({});
  EXPECT_EQ(FindSoundFile("Tone.wav"), "");
}

// Without an audio device every call is silent, prints nothing and the program goes on. The
// child is this program with ALSA given an empty configuration, so that no device opens.
TEST_F(WaveDeviceTest, WithoutAnAudioDeviceEverythingIsQuiet) {
  Wav("Tone.wav", 300);
  Midi("Tune.Mid", 300);
  std::ofstream(Path("empty.conf")).flush();
  QProcess child;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(kNoDeviceChild, folder.path());
  environment.insert("SDL_AUDIODRIVER", "alsa");
  environment.insert("ALSA_CONFIG_PATH", QString::fromStdString(Path("empty.conf")));
  child.setProcessEnvironment(environment);
  child.start(QCoreApplication::applicationFilePath(), {});
  ASSERT_TRUE(child.waitForFinished(30000));
  EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(child.exitCode(), 0);
  EXPECT_EQ(child.readAllStandardOutput().toStdString(), "");
  EXPECT_EQ(child.readAllStandardError().toStdString(), "");
}

// ---- The music interpreter ----

class MciTest : public SoundTest {
 protected:
  MciTest() {
    Midi("Short.Mid", 300);
    Midi("Long.Mid", 30000);
  }
  // Plays `name` with "notify"; the notice counts into `notices` and checks its thread.
  bool PlayWithNotice(const char* name, QObject* target) {
    const std::string command = std::string("play ") + name + " from 0 notify";
    return MciSendString(command.c_str(), target, [this, target] {
      ++notices;
      onReceiverThread = onReceiverThread && QThread::currentThread() == target->thread();
    });
  }

  QObject receiver;
  int notices = 0;
  bool onReceiverThread = true;
};

TEST_F(MciTest, TheEndOfATrackPostsExactlyOneQueuedNotice) {
  ASSERT_TRUE(MciSendString("open sequencer!Short.Mid alias SHORT"));
  ASSERT_TRUE(PlayWithNotice("SHORT", &receiver));
  EXPECT_EQ(notices, 0);
  EXPECT_TRUE(QTest::qWaitFor([this] { return notices > 0; }, 10000));
  QTest::qWait(500);
  EXPECT_EQ(notices, 1);
  EXPECT_TRUE(onReceiverThread);
  // Stopping a track that has ended owes no second notice.
  EXPECT_TRUE(MciSendString("stop SHORT"));
  QTest::qWait(200);
  EXPECT_EQ(notices, 1);
}

TEST_F(MciTest, AnInterruptedTrackPostsExactlyOneQueuedNotice) {
  const Lines interruptions = {"stop LONG", "close LONG", "play LONG from 0", "play SHORT from 0"};
  ASSERT_TRUE(MciSendString("open sequencer!Short.Mid alias SHORT"));
  for (const std::string& interruption : interruptions) {
    SCOPED_TRACE(interruption);
    notices = 0;
    MciSendString("open sequencer!Long.Mid alias LONG");
    ASSERT_TRUE(PlayWithNotice("LONG", &receiver));
    QTest::qWait(100);
    EXPECT_EQ(notices, 0);
    EXPECT_TRUE(MciSendString(interruption.c_str()));
    EXPECT_EQ(notices, 0) << "the notice came as a direct call";
    EXPECT_TRUE(QTest::qWaitFor([this] { return notices > 0; }, 5000));
    MciSendString("stop LONG");
    MciSendString("stop SHORT");
    QTest::qWait(300);
    EXPECT_EQ(notices, 1);
    EXPECT_TRUE(onReceiverThread);
  }
}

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

// Posted commands return while the audio thread is busy and are carried out later, in the
// order they were sent, and a waiting command waits for all of them.
TEST_F(MciTest, PostedCommandsDoNotWaitAndKeepTheirOrder) {
  Midi("Other.Mid", 30000);
  auto latch = std::make_unique<AudioThreadLatch>();
  const auto start = Clock::now();
  MciPostString("open sequencer!Long.Mid alias LONG");
  MciPostString("open sequencer!Other.Mid alias OTHER");
  MciPostString("play LONG from 0 notify", &receiver, [this] { ++notices; });
  MciPostString("play OTHER from 0 notify", &receiver, [this] { notices += 10; });
  MciPostString("stop OTHER");
  EXPECT_LT(MillisecondsSince(start), 1000);
  EXPECT_THAT(
      commands,
      ElementsAre("open sequencer!Long.Mid alias LONG", "open sequencer!Other.Mid alias OTHER",
                  "play LONG from 0 notify", "play OTHER from 0 notify", "stop OTHER"));
  QTest::qWait(100);
  EXPECT_EQ(notices, 0) << "nothing was carried out while the thread was held";
  latch->Release();
  // The opens came before the plays, the second play interrupted the first, and the stop the
  // second: one notice each. Nothing plays now, so a stop of LONG finds it not playing.
  EXPECT_TRUE(MciSendString("stop LONG"));
  EXPECT_FALSE(latch->heldToTheEnd);
  EXPECT_TRUE(QTest::qWaitFor([this] { return notices == 11; }, 5000)) << notices;
  MciSendString("close OTHER");
}

// A waiting command from another thread waits for the audio thread; one from the audio thread
// itself runs at once instead of waiting for itself.
TEST_F(MciTest, AWaitingCommandRunsAtOnceOnTheAudioThread) {
  bool inside = false;
  bool outside = true;
  RunAudioJob([&] {
    inside = OnAudioThread();
    outside = MciSendString("open sequencer!Short.Mid alias SHORT");
  });
  EXPECT_TRUE(inside);
  EXPECT_TRUE(outside);
  EXPECT_FALSE(OnAudioThread());
}

TEST_F(MciTest, NoNoticeWithoutNotifyOrOnceTheReceiverIsGone) {
  ASSERT_TRUE(MciSendString("open sequencer!Long.Mid alias LONG"));
  ASSERT_TRUE(MciSendString("play LONG from 0", &receiver, [this] { ++notices; }));
  MciSendString("stop LONG");
  QTest::qWait(300);
  EXPECT_EQ(notices, 0);

  auto gone = std::make_unique<QObject>();
  ASSERT_TRUE(MciSendString("play LONG from 0 notify", gone.get(), [this] { ++notices; }));
  MciSendString("stop LONG");  // the notice is queued now
  gone.reset();
  ASSERT_TRUE(MciSendString("play LONG from 0 notify", &receiver, [this] { ++notices; }));
  auto late = std::make_unique<QObject>();
  MciSendString("play LONG from 0 notify", late.get(), [this] { ++notices; });
  late.reset();  // before its track is stopped
  MciSendString("stop LONG");
  QTest::qWait(300);
  EXPECT_EQ(notices, 1) << "only the receiver that still exists hears of its track";
}

TEST_F(MciTest, UnknownAndFailingCommandsChangeNothing) {
  std::ofstream(Path("Noise.Mid")) << "RIFF, not a MIDI file";
  std::ofstream(Path("Bad.Mid")) << "MThd, and then nothing of a MIDI file";
  ASSERT_TRUE(MciSendString("open sequencer!Long.Mid alias LONG"));
  ASSERT_TRUE(PlayWithNotice("LONG", &receiver));
  const Lines ignored = {"",
                         "open",
                         "open sequencer!Missing.Mid alias GONE",
                         "open sequencer!Noise.Mid alias NOISE",
                         "open sequencer!Bad.Mid alias BAD",
                         "open cdaudio!Short.Mid alias CD",
                         "open sequencer!Short.Mid alias LONG",
                         "open sequencer!Short.Mid as OTHER",
                         "play GONE from 0 notify",
                         "play NOISE from 0 notify",
                         "play BAD from 0 notify",
                         "play LONG from 5 notify",
                         "play LONG from 0 notify now",
                         "stop",
                         "stop NOSUCH",
                         "close NOSUCH",
                         "pause LONG",
                         "seek LONG to start",
                         "status LONG mode"};
  for (const std::string& command : ignored) {
    EXPECT_FALSE(MciSendString(command.c_str(), &receiver, [this] { ++notices; })) << command;
  }
  QTest::qWait(300);
  EXPECT_EQ(notices, 0) << "an ignored command interrupted the track";
  EXPECT_EQ(commands.size(), ignored.size() + 2) << "the log misses strings";
  EXPECT_EQ(commands.back(), ignored.back());
  // The names and keywords are matched in any case.
  EXPECT_TRUE(MciSendString("STOP long"));
  EXPECT_TRUE(QTest::qWaitFor([this] { return notices > 0; }, 5000));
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
  MciSendString("close MUSIC1");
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

// The child of WithoutAnAudioDeviceEverythingIsQuiet: exit code 0 when nothing played.
int RunWithoutDevice(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  SetSoundSearchPath({qEnvironmentVariable(kNoDeviceChild).toStdString()});
  int failures = 0;
  failures += PlayWaveFile("Tone.wav", false) ? 1 : 0;
  const auto start = Clock::now();
  failures += PlayWaveFile("Tone.wav", true) ? 1 : 0;
  failures += MillisecondsSince(start) > 250 ? 1 : 0;
  QObject receiver;
  int notices = 0;
  MciSendString("open sequencer!Tune.Mid alias TUNE");
  failures += MciSendString("play TUNE from 0 notify", &receiver, [&] { ++notices; }) ? 1 : 0;
  MciSendString("stop TUNE");
  MciSendString("close TUNE");
  QCoreApplication::processEvents();
  failures += notices;
  return failures == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsSet(kNoDeviceChild)) {
    return RunWithoutDevice(argc, argv);
  }
  // No test needs a sound card; this must be set before the first SDL call.
  qputenv("SDL_AUDIODRIVER", "dummy");
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
  }
  QApplication application(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
