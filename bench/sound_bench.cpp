// SPDX-License-Identifier: MIT
// How late an effect starts when the audio output has closed after a silence and must open
// again, and the first effect of a run, which loads the sound libraries too (in a run of this
// program of its own each time), next to the same effect on the open output: from the call of
// PlayWaveFile to the first buffer the mixer hands to the audio device with the effect's samples
// in it. On SDL's dummy driver unless SDL_AUDIODRIVER names another. Prints the medians and
// their differences (below 0 when the freshly opened device asks for its first buffer sooner
// than the open one's next).
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bench/childprocess.h"
#include "bench/medianreporter.h"
#include "platform/sound/wavedevice.h"

namespace {

using Clock = std::chrono::steady_clock;

// The environment variable that makes this program a run that plays its first effect.
constexpr const char* kFirstEffectRun = "VANTOREL_SOUND_BENCH_FIRST_EFFECT";

// The time the first buffer with sound in it was mixed, in nanoseconds since the clock's
// epoch; 0 until then.
std::atomic<int64_t> g_heard{0};

int64_t Now() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
      .count();
}

// Called by the mixer, on the audio device's thread, with every buffer it has mixed.
void AfterMix(void* /*unused*/, uint8_t* stream, int length) {
  if (g_heard.load() != 0) {
    return;
  }
  for (int k = 0; k < length; ++k) {
    if (stream[k] != 0) {
      g_heard = Now();
      return;
    }
  }
}

// Hooks AfterMix into the mixer, which the effect device has loaded by now.
bool HookMixer() {
  void* mixer = dlopen("libSDL2_mixer-2.0.so.0", RTLD_NOW | RTLD_NOLOAD);
  if (!mixer) {
    return false;
  }
  using SetPostMix = void (*)(void (*)(void*, uint8_t*, int), void*);
  auto set = reinterpret_cast<SetPostMix>(dlsym(mixer, "Mix_SetPostMix"));
  if (!set) {
    return false;
  }
  set(AfterMix, nullptr);
  return true;
}

// One effect started now: the seconds until it was heard, or negative after two seconds.
double TimeToSound() {
  g_heard = 0;
  const int64_t start = Now();
  if (!PlayWaveFile("Move.Wav", false) || !HookMixer()) {
    return -1;
  }
  const auto deadline = Clock::now() + std::chrono::seconds(2);
  while (g_heard.load() == 0 && Clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
  const int64_t heard = g_heard.load();
  return heard == 0 ? -1 : static_cast<double>(heard - start) / 1e9;
}

void BM_EffectOnOpenOutput(benchmark::State& state) {
  SetAudioIdleDelay(std::chrono::seconds(60));
  for (auto _ : state) {
    StopWave();
    const double seconds = TimeToSound();
    if (seconds < 0) {
      state.SkipWithError("the effect did not sound");
      break;
    }
    state.SetIterationTime(seconds);
  }
  StopWave();
}

void BM_EffectAfterIdleClose(benchmark::State& state) {
  for (auto _ : state) {
    StopWave();
    // Closed as the program closes it after a silence, only sooner.
    SetAudioIdleDelay(std::chrono::milliseconds(10));
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    while (AudioOutputIsOpen() && Clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    SetAudioIdleDelay(std::chrono::seconds(60));
    if (AudioOutputIsOpen()) {
      state.SkipWithError("the output did not close");
      break;
    }
    const double seconds = TimeToSound();
    if (seconds < 0) {
      state.SkipWithError("the effect did not sound");
      break;
    }
    state.SetIterationTime(seconds);
  }
  StopWave();
}

// The seconds a run of this program of its own took to sound its first effect; negative when
// it failed.
double FirstEffectOfARun() {
  const std::optional<std::string> text =
      OutputOf("/proc/self/exe", {}, {std::string(kFirstEffectRun) + "=1"});
  return text ? std::strtod(text->c_str(), nullptr) : -1;
}

void BM_FirstEffectOfARun(benchmark::State& state) {
  for (auto _ : state) {
    const double seconds = FirstEffectOfARun();
    if (seconds < 0) {
      state.SkipWithError("the first effect of a run did not sound");
      break;
    }
    state.SetIterationTime(seconds);
  }
}

BENCHMARK(BM_EffectOnOpenOutput)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(20)
    ->Repetitions(5);
BENCHMARK(BM_EffectAfterIdleClose)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(20)
    ->Repetitions(5);
BENCHMARK(BM_FirstEffectOfARun)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(10)
    ->Repetitions(5);

}  // namespace

int main(int argc, char** argv) {
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  SetSoundSearchPath({VANTOREL_SOUND_FOLDER});
  if (std::getenv(kFirstEffectRun)) {
    const double seconds = TimeToSound();
    std::printf("%.6f\n", seconds);
    return seconds < 0 ? 1 : 0;
  }
  benchmark::Initialize(&argc, argv);
  CMedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const auto open = reporter.milliseconds.find("BM_EffectOnOpenOutput");
  const auto late = [&](const char* name, const char* what) {
    const auto found = reporter.milliseconds.find(name);
    if (open != reporter.milliseconds.end() && found != reporter.milliseconds.end()) {
      std::printf("%s is late by %.1f ms (target: at most 30)\n", what,
                  found->second - open->second);
    }
  };
  late("BM_EffectAfterIdleClose", "effect after an idle close");
  late("BM_FirstEffectOfARun", "first effect of a run, loading the sound libraries,");
  benchmark::Shutdown();
  return 0;
}
