// SPDX-License-Identifier: MIT
// Start-up: from starting the program to its first painted board, next to a minimal Qt program
// that shows an empty main window, both on the offscreen platform, in one run. Prints the ratio.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

extern char** environ;

namespace {

// Runs a program to its end; false when it could not run or failed.
bool RunProgram(const std::string& path, const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(path.c_str()));
  for (const std::string& a : arguments) {
    argv.push_back(const_cast<char*>(a.c_str()));
  }
  argv.push_back(nullptr);
  pid_t pid;
  if (posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv.data(), environ) != 0) {
    return false;
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void BM_StartGame(benchmark::State& state) {
  for (auto _ : state) {
    if (!RunProgram(VANTOREL_PROGRAM, {"-embedding"})) {
      state.SkipWithError("the game did not start and end cleanly");
      break;
    }
  }
}

void BM_StartMinimalWindow(benchmark::State& state) {
  for (auto _ : state) {
    if (!RunProgram(MINIMAL_WINDOW_PROGRAM, {})) {
      state.SkipWithError("the minimal program failed");
      break;
    }
  }
}

BENCHMARK(BM_StartMinimalWindow)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_StartGame)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type == Run::RT_Iteration && !run.error_occurred) {
        milliseconds[run.benchmark_name()] = run.GetAdjustedRealTime();
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> milliseconds;
};

}  // namespace

int main(int argc, char** argv) {
  // Both programs paint on the offscreen platform, with a configuration folder of their own.
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  setenv("VANTOREL_QUIT_AFTER_PAINT", "1", 1);
  const auto config = std::filesystem::temp_directory_path() / "vantorel-startup-bench";
  std::filesystem::create_directories(config);
  setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const auto game = reporter.milliseconds.find("BM_StartGame/min_time:2.000/real_time");
  const auto minimal = reporter.milliseconds.find("BM_StartMinimalWindow/min_time:2.000/real_time");
  if (game != reporter.milliseconds.end() && minimal != reporter.milliseconds.end()) {
    std::printf(
        "ratio start-up to the first board / minimal window = %.2f   (target: at most 1.5)\n",
        game->second / minimal->second);
  }
  std::filesystem::remove_all(config);
  benchmark::Shutdown();
  return 0;
}
