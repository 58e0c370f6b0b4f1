// SPDX-License-Identifier: MIT
// Start-up, on the offscreen platform and, when there is an X display (DISPLAY), under X as well,
// with SDL's dummy audio driver (so that the music really loads) and a configuration folder of
// its own, in one run; offscreen the game starts without its title picture (-embedding), under X
// as a user starts it, with the picture:
// - the game from its start to its first painted board;
// - the game from its start until its window has handled the first input event queued after
//   that paint (the music starts meanwhile), next to the time to its first board in the same
//   runs: how soon the window takes input once it shows;
// - a minimal Qt program that shows an empty main window, to its first paint;
// - an equal window: a plain Qt main window with the game's menu bar, a tool bar of twelve icon
//   buttons and a status bar of five panes, to its first paint.
// Every program writes the moment of its first paint on its standard output and ends there; the
// start-up is the time from the start to that moment, and the time to the end of the process is
// printed beside it. Then the idle resident memory of the game, with music on and off, and of
// the equal window, each measured a few seconds after its start (under X also once the pointer
// has crossed the window, which readies the sound, moved by xdotool), and the game's idle
// wake-ups a second with music off and sound on. The starts go in rounds, one start of each
// program a round; prints the medians over the rounds, their ratios and the other figures.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <ctime>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <numeric>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench/childprocess.h"
#include "records/settings.h"
#include "session/globals.h"

namespace {

int64_t MonotonicNanoseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

// One start of a program that reports its first paint ("painted T") and, when asked, the
// first input it handled after it ("input T"), T in nanoseconds of the monotonic clock; gives
// the milliseconds from the start to each and to the end of the process. False when the run
// failed or did not report.
struct CTimes {
  double painted = 0;
  double input = 0;
  double ended = 0;
};
bool TimeStart(const std::string& path, const std::vector<std::string>& arguments,
               const std::vector<std::string>& extraEnvironment, bool withInput, CTimes& times) {
  const int64_t start = MonotonicNanoseconds();
  const std::optional<std::string> text = OutputOf(path, arguments, extraEnvironment);
  const int64_t ended = MonotonicNanoseconds();
  if (!text) {
    return false;
  }
  long long paintedAt = 0;
  long long inputAt = 0;
  const int fields = std::sscanf(text->c_str(), "painted %lld input %lld", &paintedAt, &inputAt);
  if (fields != (withInput ? 2 : 1) || paintedAt < start || paintedAt > ended) {
    return false;
  }
  auto since = [start](int64_t at) { return static_cast<double>(at - start) / 1e6; };
  times.painted = since(paintedAt);
  times.input = withInput ? since(inputAt) : 0;
  times.ended = since(ended);
  return true;
}

// The start-up times of one kind of start, in milliseconds, one a round.
struct CStarts {
  const char* name;   // the benchmark's counter
  const char* label;  // the printed line
  std::vector<double> milliseconds;
  double Median() const {
    std::vector<double> sorted = milliseconds;
    std::sort(sorted.begin(), sorted.end());
    const size_t n = sorted.size();
    return n == 0 ? 0 : n % 2 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
  }
};

enum EStart {
  MINIMAL,
  EQUAL,
  GAME,
  EQUAL_ENDED,
  GAME_ENDED,
  FIRST_BOARD,
  FIRST_INPUT,
  START_KINDS
};
constexpr CStarts kStartKinds[START_KINDS] = {
    {"minimal", "minimal window to its first paint", {}},
    {"equal", "equal window to its first paint", {}},
    {"game", "game to its first board", {}},
    {"equal_end", "equal window to its end, at that paint", {}},
    {"game_end", "game to its end, at that board", {}},
    {"board", "game's first board, in the runs to the first input", {}},
    {"input", "game's first input handled", {}}};

// Where the programs show their windows: Qt's platform, and the game's arguments there.
struct CPlatform {
  const char* name;
  const char* qpa;
  std::vector<std::string> gameArguments;
};
const CPlatform kPlatforms[] = {{"offscreen", "offscreen", {"-embedding"}}, {"under X", "xcb", {}}};
constexpr int PLATFORMS = std::size(kPlatforms);
constexpr int OFFSCREEN = 0;
constexpr int UNDER_X = 1;

// The starts on each platform.
struct CPlatformStarts {
  CPlatformStarts() { std::copy(std::begin(kStartKinds), std::end(kStartKinds), starts); }
  CStarts starts[START_KINDS];
};
CPlatformStarts g_starts[PLATFORMS];

// The programs a round starts: the three that end at their first paint, then the game that
// waits for its first input; each start adds its time to the first paint to one series and its
// time to the end (or to the first input) to another, when it has one.
struct CProgram {
  const char* label;
  const char* path;
  std::vector<std::string> arguments;
  std::vector<std::string> environment;
  bool withInput;
  EStart painted;
  EStart second;  // START_KINDS: none
  double CTimes::*secondTime;
};
// The game's arguments are the platform's.
const CProgram kPrograms[] = {
    {"minimal window", MINIMAL_WINDOW_PROGRAM, {}, {}, false, MINIMAL, START_KINDS, nullptr},
    {"equal window", EQUAL_WINDOW_PROGRAM, {}, {}, false, EQUAL, EQUAL_ENDED, &CTimes::ended},
    {"game to its first board",
     VANTOREL_PROGRAM,
     {},
     {"VANTOREL_QUIT_AFTER_PAINT=1"},
     false,
     GAME,
     GAME_ENDED,
     &CTimes::ended},
    {"game to its first input",
     VANTOREL_PROGRAM,
     {},
     {"VANTOREL_QUIT_AFTER_INPUT=1"},
     true,
     FIRST_BOARD,
     FIRST_INPUT,
     &CTimes::input}};
constexpr int PROGRAMS = std::size(kPrograms);

bool IsGame(const CProgram& program) {
  return std::string(program.path) == VANTOREL_PROGRAM;
}

// The environment of a program on a platform.
std::vector<std::string> EnvironmentOn(int platform, std::vector<std::string> environment) {
  environment.push_back(std::string("QT_QPA_PLATFORM=") + kPlatforms[platform].qpa);
  return environment;
}

// One start of one program; false when it failed.
bool Start(int platform, const CProgram& program) {
  CTimes times;
  if (!TimeStart(program.path,
                 IsGame(program) ? kPlatforms[platform].gameArguments : program.arguments,
                 EnvironmentOn(platform, program.environment), program.withInput, times)) {
    return false;
  }
  CStarts* starts = g_starts[platform].starts;
  starts[program.painted].milliseconds.push_back(times.painted);
  if (program.second != START_KINDS) {
    starts[program.second].milliseconds.push_back(times.*program.secondTime);
  }
  return true;
}

// A start that follows the end of another program within a moment runs up to a millisecond
// faster or slower by what that program was (a start right after the small minimal window was
// the fastest): each start waits this long after the one before, so that it begins on a machine
// at rest, as a user's start does.
constexpr std::chrono::milliseconds kRest(50);

// Each round starts every program once, in an order shuffled from round to round (from a fixed
// seed, so that runs compare), so that a change of load on the machine reaches the references
// as much as the game; the ratios are those of the medians over the rounds.
void BM_StartRounds(benchmark::State& state, int platform) {
  std::mt19937 shuffler(17);
  int order[PROGRAMS];
  std::iota(std::begin(order), std::end(order), 0);
  for (auto _ : state) {
    std::shuffle(std::begin(order), std::end(order), shuffler);
    for (const int program : order) {
      std::this_thread::sleep_for(kRest);
      if (!Start(platform, kPrograms[program])) {
        static std::string failure;
        failure = std::string("a start failed: ") + kPrograms[program].label;
        state.SkipWithError(failure.c_str());
        return;
      }
    }
  }
  for (const CStarts& starts : g_starts[platform].starts) {
    state.counters[starts.name] = starts.Median();
  }
}

// Moves the pointer of the X display across the visible window of a process, in steps from its
// top left corner to its bottom right one; false when xdotool found no such window.
bool CrossWindow(pid_t pid) {
  const std::optional<std::string> found =
      OutputOf("/usr/bin/xdotool", {"search", "--onlyvisible", "--pid", std::to_string(pid)}, {});
  if (!found || found->empty()) {
    return false;
  }
  const std::string window = found->substr(0, found->find('\n'));
  for (int step = 1; step <= 8; ++step) {
    const std::string at = std::to_string(step * 60);
    if (!OutputOf("/usr/bin/xdotool", {"mousemove", "--window", window, at, at}, {})) {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

// The resident memory of a program that has run for a while, in MiB; negative when it failed.
// With `cross`, the pointer crosses its window two seconds after the start, and the memory is
// read five seconds after that (the sound's output closes after three seconds of silence).
double IdleResidentMiB(const std::string& path, const std::vector<std::string>& arguments,
                       const std::vector<std::string>& extraEnvironment, bool cross = false) {
  const pid_t pid = Spawn(path, arguments, extraEnvironment);
  if (pid < 0) {
    return -1;
  }
  if (cross) {
    std::this_thread::sleep_for(std::chrono::seconds(2));
    if (!CrossWindow(pid)) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
      return -1;
    }
  }
  std::this_thread::sleep_for(std::chrono::seconds(5));
  double mib = -1;
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmRSS:", 0) == 0) {
      mib = std::strtod(line.c_str() + 6, nullptr) / 1024.0;
    }
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  return mib;
}

// The context switches of every thread of a process so far: each is a wake-up of a thread that
// slept (voluntary) or was made to wait (involuntary).
long long ContextSwitches(pid_t pid) {
  long long total = 0;
  const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
  std::error_code error;
  for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
    std::ifstream status(task.path() / "status");
    for (std::string line; std::getline(status, line);) {
      if (line.rfind("voluntary_ctxt_switches:", 0) == 0 ||
          line.rfind("nonvoluntary_ctxt_switches:", 0) == 0) {
        total += std::strtoll(line.c_str() + line.find(':') + 1, nullptr, 10);
      }
    }
  }
  return total;
}

// The wake-ups a second of the game over 20 s, once it has run for 5 s; negative when it failed.
double IdleWakeupsPerSecond(const std::vector<std::string>& extraEnvironment) {
  const pid_t pid =
      Spawn(VANTOREL_PROGRAM, {"-embedding"}, EnvironmentOn(OFFSCREEN, extraEnvironment));
  if (pid < 0) {
    return -1;
  }
  std::this_thread::sleep_for(std::chrono::seconds(5));
  const long long before = ContextSwitches(pid);
  std::this_thread::sleep_for(std::chrono::seconds(20));
  const long long after = ContextSwitches(pid);
  int status = 0;
  const bool running = waitpid(pid, &status, WNOHANG) == 0;
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  return running && before > 0 ? static_cast<double>(after - before) / 20.0 : -1;
}

// A configuration folder whose settings file has music off and sound on; its path for
// XDG_CONFIG_HOME.
std::filesystem::path MusicOffConfig(const std::filesystem::path& base) {
  const std::filesystem::path folder = base / "music-off";
  std::filesystem::create_directories(folder / "vantorel");
  CCoreObjects core((folder / "vantorel" / CSettings::FILE_NAME).c_str());
  g_settings->soundOn = 1;
  g_settings->musicOn = 0;
  if (const CFileResult saved = g_settings->Save(); !saved) {
    std::fprintf(stderr, "startup_bench: %s\n",
                 saved.Message("The settings could not be saved.").c_str());
    std::exit(1);
  }
  return folder;
}

// Prints the medians and ratios of one platform's starts.
void PrintStarts(int platform) {
  const CStarts* starts = g_starts[platform].starts;
  const char* name = kPlatforms[platform].name;
  for (int kind = 0; kind < START_KINDS; ++kind) {
    if (!starts[kind].milliseconds.empty()) {
      std::printf("%s: median start-up over %zu rounds, %-52s %6.2f ms\n", name,
                  starts[kind].milliseconds.size(), (std::string(starts[kind].label) + ":").c_str(),
                  starts[kind].Median());
    }
  }
  auto ratio = [&](EStart what, EStart reference, const char* label, const char* target) {
    const double a = starts[what].Median();
    const double b = starts[reference].Median();
    if (a > 0 && b > 0) {
      std::printf("ratio %-9s %-52s = %.2f%s\n", name, label, a / b, target);
    }
  };
  ratio(GAME, EQUAL, "start-up to the first board / equal window", "   (target: at most 1.05)");
  ratio(GAME_ENDED, EQUAL_ENDED, "the same to the end of each process", "");
  ratio(GAME, MINIMAL, "start-up to the first board / minimal window", "");
  ratio(FIRST_INPUT, FIRST_BOARD, "first input handled / first board painted",
        "   (target: at most 1.2)");
}

// The idle memory of the game with music on and off against the equal window's, on a platform.
void PrintIdleMemory(int platform, const std::string& musicOff) {
  const bool cross = platform == UNDER_X;
  const std::vector<std::string>& arguments = kPlatforms[platform].gameArguments;
  const double game =
      IdleResidentMiB(VANTOREL_PROGRAM, arguments, EnvironmentOn(platform, {}), cross);
  const double quiet =
      IdleResidentMiB(VANTOREL_PROGRAM, arguments, EnvironmentOn(platform, {musicOff}), cross);
  const double equal =
      IdleResidentMiB(EQUAL_WINDOW_PROGRAM, {"--stay"}, EnvironmentOn(platform, {}), cross);
  const char* name = kPlatforms[platform].name;
  const char* when = cross ? "after the pointer crossed the window and 5 s more" : "after 5 s";
  std::printf(
      "%s: idle resident memory %s: game with music on %.1f MiB, with music off %.1f MiB, equal "
      "window %.1f MiB\n",
      name, when, game, quiet, equal);
  if (equal > 0 && game > 0 && quiet > 0) {
    std::printf("ratio %-9s %-52s = %.2f   (target: at most 1.3)\n", name,
                "idle memory, music on / equal window", game / equal);
    std::printf("ratio %-9s %-52s = %.2f   (target: at most 1.15)\n", name,
                "idle memory, music off / equal window", quiet / equal);
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Every program paints with a configuration folder of its own; the game finds none there and
  // starts with its defaults, music on.
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  const auto runtime = std::filesystem::temp_directory_path() /
                       ("vantorel-startup-bench-runtime-" + std::to_string(::getpid()));
  std::filesystem::create_directories(runtime);
  std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
  setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  const auto config = std::filesystem::temp_directory_path() /
                      ("vantorel-startup-bench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(config);
  setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  setenv("XDG_STATE_HOME", (config / "state").c_str(), 1);
  const char* display = std::getenv("DISPLAY");
  const int platforms = display && *display ? PLATFORMS : 1;
  for (int platform = 0; platform < platforms; ++platform) {
    benchmark::RegisterBenchmark(
        (std::string("BM_StartRounds/") + kPlatforms[platform].qpa).c_str(), BM_StartRounds,
        platform)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(161);
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  for (int platform = 0; platform < platforms; ++platform) {
    PrintStarts(platform);
  }
  if (platforms == 1) {
    std::printf("no X display (DISPLAY): the starts and the memory under X are not measured\n");
  }
  const std::string musicOff = "XDG_CONFIG_HOME=" + MusicOffConfig(config).string();
  for (int platform = 0; platform < platforms; ++platform) {
    PrintIdleMemory(platform, musicOff);
  }
  std::printf(
      "idle wake-ups a second over 20 s, music off and sound on: %.1f   (target: at most 2)\n",
      IdleWakeupsPerSecond({musicOff}));
  std::filesystem::remove_all(config);
  std::filesystem::remove_all(runtime);
  benchmark::Shutdown();
  return 0;
}
