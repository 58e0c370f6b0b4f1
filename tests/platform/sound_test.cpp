// SPDX-License-Identifier: MIT
// The effect device behind PlayWave and the interpreter of the music player's command strings,
// over SDL2_mixer with its dummy driver (no test needs a sound card).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <QApplication>
#include <QDir>
#include <QObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/sound/audiothread.h"
#include "support/sound_files.h"

// Commands whose answer a test does not check (an open, stop or close on the way to what it
// checks, which may find the track already stopped or closed, or no device) are cast to void.
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The environment variable that makes this program the child of the no-device test.
constexpr const char* kNoDeviceChild = "VANTOREL_SOUND_TEST_NO_DEVICE";

// ---- The effect device ----

using WaveDeviceTest = CSoundFolderTest;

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

// The XDG variables of one case, restored afterwards. Unset is not the same as empty.
class ScopedEnvironment {
 public:
  ScopedEnvironment(
      std::initializer_list<std::pair<const char*, std::optional<QByteArray>>> values) {
    for (const auto& [name, value] : values) {
      saved.emplace_back(
          name, qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt);
      Set(name, value);
    }
  }
  ~ScopedEnvironment() {
    for (const auto& [name, value] : saved) {
      Set(name, value);
    }
  }

 private:
  static void Set(const char* name, const std::optional<QByteArray>& value) {
    if (value) {
      qputenv(name, *value);
    } else {
      qunsetenv(name);
    }
  }
  std::vector<std::pair<const char*, std::optional<QByteArray>>> saved;
};

TEST_F(WaveDeviceTest, SoundFoldersFollowTheProgramThenTheXdgDataFolders) {
  const std::filesystem::path program(QCoreApplication::applicationDirPath().toStdString());
  const std::string beside = program.string();
  const std::string installed = (program / ".." / "share" / "vantorel").lexically_normal();
  struct Case {
    const char* what;
    std::optional<QByteArray> dataHome, dataDirs, home;
    std::vector<std::string> xdg;  // the folders between the program's and the search path
  };
  const Case cases[] = {
      {"both set", "/d/home", "/a:/b/", "/u", {"/d/home/vantorel", "/a/vantorel", "/b/vantorel"}},
      {"both unset",
       std::nullopt,
       std::nullopt,
       "/u",
       {"/u/.local/share/vantorel", "/usr/local/share/vantorel", "/usr/share/vantorel"}},
      {"both empty",
       "",
       "",
       "/u",
       {"/u/.local/share/vantorel", "/usr/local/share/vantorel", "/usr/share/vantorel"}},
      {"relative entries are not used",
       "data",
       "rel::/c:./d",
       "/u",
       {"/u/.local/share/vantorel", "/c/vantorel"}},
      {"no home either", std::nullopt, "/a", std::nullopt, {"/a/vantorel"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScopedEnvironment environment(
        {{"XDG_DATA_HOME", c.dataHome}, {"XDG_DATA_DIRS", c.dataDirs}, {"HOME", c.home}});
    std::vector<std::string> expected = {beside, installed};
    expected.insert(expected.end(), c.xdg.begin(), c.xdg.end());
    expected.push_back(folder.path().toStdString());
    EXPECT_EQ(SoundFolders(), expected);
  }
}

TEST_F(WaveDeviceTest, AFileInTheUsersDataFolderIsFoundByItsBareName) {
  QTemporaryDir data;
  ASSERT_TRUE(QDir(data.path()).mkpath("vantorel"));
  const std::string path = (data.path() + "/vantorel/Chime.wav").toStdString();
  std::ofstream(path) << "RIFF";
  ScopedEnvironment environment({{"XDG_DATA_HOME", data.path().toLocal8Bit()}});
  EXPECT_EQ(FindSoundFile("Chime.wav"), path);
  // The folders before it win: the same name in the search path is not taken.
  Wav("Tone.wav", 50);
  std::ofstream(data.path().toStdString() + "/vantorel/Tone.wav") << "RIFF";
  EXPECT_EQ(FindSoundFile("Tone.wav"), (data.path() + "/vantorel/Tone.wav").toStdString());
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

// ---- The output closes when idle ----

// With a short idle delay: the output closes once nothing has sounded for that long, and every
// later sound opens it again.
class IdleOutputTest : public CSoundFolderTest {
 protected:
  IdleOutputTest() { SetAudioIdleDelay(std::chrono::milliseconds(300)); }
  ~IdleOutputTest() override { SetAudioIdleDelay(std::chrono::milliseconds(3000)); }

  // Waits (handling events) until the output has closed; false after five seconds.
  static bool Closes() {
    return QTest::qWaitFor([] { return !AudioOutputIsOpen(); }, 5000);
  }
};

TEST_F(IdleOutputTest, ClosesAfterSilenceAndEveryNextEffectOpensItAgain) {
  Wav("Tone.wav", 100);
  for (int round = 1; round <= 3; ++round) {
    SCOPED_TRACE(round);
    const auto start = Clock::now();
    ASSERT_TRUE(PlayWaveFile("Tone.wav", false));
    EXPECT_TRUE(AudioOutputIsOpen());
    EXPECT_TRUE(WaveIsPlaying());
    ASSERT_TRUE(Closes());
    // Not before the effect's end and the delay after it.
    EXPECT_GE(MillisecondsSince(start), 100 + 300);
    EXPECT_FALSE(WaveIsPlaying());
  }
  // A waiting effect plays whole after a close as well.
  const auto start = Clock::now();
  EXPECT_TRUE(PlayWaveFile("Tone.wav", true));
  EXPECT_GE(MillisecondsSince(start), 80);
  EXPECT_TRUE(Closes());
}

// Before any music has played, the sound libraries go with the output, so that their memory
// does too, and come back with the next effect, each time.
TEST_F(IdleOutputTest, TheSoundLibrariesLeaveWithTheOutputAndComeBackForTheNextEffect) {
  Wav("Tone.wav", 50);
  auto mixerLoaded = [] {
    void* mixer = dlopen("libSDL2_mixer-2.0.so.0", RTLD_NOW | RTLD_NOLOAD);
    if (mixer) {
      dlclose(mixer);
    }
    return mixer != nullptr;
  };
  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE(round);
    ASSERT_TRUE(PlayWaveFile("Tone.wav", false));
    EXPECT_TRUE(mixerLoaded());
    ASSERT_TRUE(Closes());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !mixerLoaded(); }, 5000))
        << "the mixer stays loaded after the output closed";
  }
  EXPECT_TRUE(PlayWaveFile("Tone.wav", true)) << "a waiting effect after the libraries left";
  EXPECT_TRUE(Closes());
}

// An effect longer than the idle delay, waited for or not, keeps the output open to its end.
TEST_F(IdleOutputTest, StaysOpenWhileAnEffectSounds) {
  Wav("Long.wav", 1200);
  for (const bool wait : {false, true}) {
    SCOPED_TRACE(wait);
    std::atomic<bool> closedMeanwhile{false};
    std::atomic<bool> done{false};
    // Counts a close only once the effect has opened the output.
    std::thread watcher([&] {
      bool seenOpen = false;
      while (!done) {
        const bool open = AudioOutputIsOpen();
        closedMeanwhile = closedMeanwhile || (seenOpen && !open);
        seenOpen = seenOpen || open;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    });
    ASSERT_TRUE(PlayWaveFile("Long.wav", wait));
    if (!wait) {
      QTest::qWait(1100);
    }
    done = true;
    watcher.join();
    EXPECT_FALSE(closedMeanwhile);
    EXPECT_TRUE(Closes());
  }
}

// Music keeps the output open for as long as it plays; after it has stopped the output closes,
// and a track played after that sounds and gives its notice, each time.
TEST_F(IdleOutputTest, MusicKeepsItOpenAndPlaysAgainAfterAClose) {
  Midi("Short.Mid", 300);
  Midi("Long.Mid", 30000);
  ASSERT_TRUE(MciSendString("open sequencer!Long.Mid alias LONG"));
  ASSERT_TRUE(MciSendString("open sequencer!Short.Mid alias SHORT"));
  ASSERT_TRUE(MciSendString("play LONG from 0"));
  QTest::qWait(1000);
  EXPECT_TRUE(AudioOutputIsOpen()) << "the output closed under the music";
  ASSERT_TRUE(MciSendString("stop LONG"));
  ASSERT_TRUE(Closes());
  QObject receiver;
  int notices = 0;
  TakeSynths();
  for (int round = 1; round <= 3; ++round) {
    SCOPED_TRACE(round);
    ASSERT_TRUE(MciSendString("play SHORT from 0 notify", &receiver, [&] { ++notices; }));
    EXPECT_TRUE(AudioOutputIsOpen());
    EXPECT_TRUE(QTest::qWaitFor([&] { return notices == round; }, 10000)) << notices;
    ASSERT_TRUE(Closes());
    // The track that ended by itself goes with the output.
    EXPECT_THAT(TakeSynths(), ElementsAre("load short cut", "free short"));
  }
}

// ---- The music interpreter ----

class MciTest : public CSoundFolderTest {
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
    static_cast<void>(MciSendString("open sequencer!Long.Mid alias LONG"));
    ASSERT_TRUE(PlayWithNotice("LONG", &receiver));
    QTest::qWait(100);
    EXPECT_EQ(notices, 0);
    EXPECT_TRUE(MciSendString(interruption.c_str()));
    EXPECT_EQ(notices, 0) << "the notice came as a direct call";
    EXPECT_TRUE(QTest::qWaitFor([this] { return notices > 0; }, 5000));
    static_cast<void>(MciSendString("stop LONG"));
    static_cast<void>(MciSendString("stop SHORT"));
    QTest::qWait(300);
    EXPECT_EQ(notices, 1);
    EXPECT_TRUE(onReceiverThread);
  }
}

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
  static_cast<void>(MciSendString("close OTHER"));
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
  static_cast<void>(MciSendString("stop LONG"));
  QTest::qWait(300);
  EXPECT_EQ(notices, 0);

  auto gone = std::make_unique<QObject>();
  ASSERT_TRUE(MciSendString("play LONG from 0 notify", gone.get(), [this] { ++notices; }));
  static_cast<void>(MciSendString("stop LONG"));  // the notice is queued now
  gone.reset();
  ASSERT_TRUE(MciSendString("play LONG from 0 notify", &receiver, [this] { ++notices; }));
  auto late = std::make_unique<QObject>();
  static_cast<void>(MciSendString("play LONG from 0 notify", late.get(), [this] { ++notices; }));
  late.reset();  // before its track is stopped
  static_cast<void>(MciSendString("stop LONG"));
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

// A track has its synthesiser only while it is to play: a stop or a close frees it, a play of
// another track frees it before the next one is made, and every play makes it again, each time
// with the sound font cut to the track.
TEST_F(MciTest, ASynthesiserLivesOnlyWhileItsTrackIsToPlay) {
  ASSERT_TRUE(MciSendString("open sequencer!Long.Mid alias LONG"));
  ASSERT_TRUE(MciSendString("open sequencer!Short.Mid alias SHORT"));
  for (int round = 1; round <= 3; ++round) {
    SCOPED_TRACE(round);
    ASSERT_TRUE(MciSendString("play LONG from 0"));
    EXPECT_THAT(TakeSynths(), ElementsAre("load long cut"));
    ASSERT_TRUE(MciSendString("stop LONG"));
    EXPECT_THAT(TakeSynths(), ElementsAre("free long"));
    EXPECT_TRUE(MciSendString("stop LONG")) << "a stopped track stops again";
    EXPECT_THAT(TakeSynths(), IsEmpty());
  }
  ASSERT_TRUE(MciSendString("play LONG from 0"));
  ASSERT_TRUE(MciSendString("play LONG from 0"));  // from its start, on the same synthesiser
  ASSERT_TRUE(MciSendString("play SHORT from 0"));
  ASSERT_TRUE(MciSendString("close SHORT"));
  EXPECT_THAT(TakeSynths(),
              ElementsAre("load long cut", "free long", "load short cut", "free short"));
  // A stop of a track that is not loaded frees nothing else.
  ASSERT_TRUE(MciSendString("play LONG from 0"));
  static_cast<void>(MciSendString("open sequencer!Short.Mid alias SHORT"));
  ASSERT_TRUE(MciSendString("stop SHORT"));
  EXPECT_THAT(TakeSynths(), ElementsAre("load long cut"));
}

// Sound fonts the user chose are loaded as they are.
TEST_F(MciTest, TheFontsTheUserChoseAreNotCut) {
  qputenv("SDL_SOUNDFONTS", "/usr/share/sounds/sf2/TimGM6mb.sf2");
  ASSERT_TRUE(MciSendString("open sequencer!Long.Mid alias LONG"));
  ASSERT_TRUE(MciSendString("play LONG from 0"));
  ASSERT_TRUE(MciSendString("stop LONG"));
  qunsetenv("SDL_SOUNDFONTS");
  ASSERT_TRUE(MciSendString("play LONG from 0"));
  ASSERT_TRUE(MciSendString("close LONG"));
  EXPECT_THAT(TakeSynths(),
              ElementsAre("load long whole", "free long", "load long cut", "free long"));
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
  static_cast<void>(MciSendString("open sequencer!Tune.Mid alias TUNE"));
  failures += MciSendString("play TUNE from 0 notify", &receiver, [&] { ++notices; }) ? 1 : 0;
  static_cast<void>(MciSendString("stop TUNE"));
  static_cast<void>(MciSendString("close TUNE"));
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
