// SPDX-License-Identifier: MIT
#include "platform/sound/wavedevice.h"

#include <dlfcn.h>
#include <malloc.h>
#include "platform/sound/audiothread.h"
#include "platform/sound/sdlmixer.h"

#include <QCoreApplication>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

namespace {

namespace fs = std::filesystem;

// Effects play on this mixer channel only, so that a new effect cuts off the one before.
constexpr int kEffectChannel = 0;

// libasound reports a missing sound card on stderr by itself. The program stays quiet when there
// is no audio device, so ALSA's messages go nowhere. SDL loads the same library later and finds
// the handler in place.
extern "C" void DiscardAlsaMessage(const char*, int, const char*, int, const char*, ...) {}

// ALSA while SDL may use it, held so that the handler outlives every use of ALSA.
void* g_alsa = nullptr;

void SilenceAlsa() {
  if (g_alsa) {
    return;
  }
  g_alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
  if (!g_alsa) {
    return;  // no ALSA on this machine: nothing to silence
  }
  using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
  using SetHandler = int (*)(Handler);
  if (auto set = reinterpret_cast<SetHandler>(dlsym(g_alsa, "snd_lib_error_set_handler"))) {
    set(DiscardAlsaMessage);
  }
}

using Clock = std::chrono::steady_clock;

// The audio output and the effect that plays on it. Everything here is reached with `mutex`
// held; the mixer's channels are asked with it held too, so that the output cannot close
// meanwhile.
struct Output {
  std::mutex mutex;
  bool initialised = false;      // SDL's audio and the mixer's decoders
  bool closesAtExit = false;     // the output is closed at the program's exit
  bool open = false;             // the mixer's output, with the audio device's thread
  bool unavailable = false;      // the libraries or the device failed: silence for the run
  bool waiting = false;          // a waiting effect plays: the output must stay open
  bool checkDue = false;         // an idle check of this generation is queued on the audio thread
  uint64_t checkGeneration = 0;  // a check queued before a change of the delay is void
  std::chrono::milliseconds idleDelay{3000};
  Mix_Chunk* chunk = nullptr;  // the effect on kEffectChannel, or the last one played
  std::function<void()> closeHook;
};

Output& TheOutput() {
  // Never destroyed: the audio thread may still run while static objects are torn down.
  static Output* output = new Output;
  return *output;
}

// The time of the last sound, in nanoseconds of the steady clock; atomic, as the mixer's own
// thread notes the end of a track.
std::atomic<int64_t> g_lastSound{0};

int64_t Now() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
      .count();
}

void CheckIdle(uint64_t generation);
void ReleaseLibraries(Output& output);

// The mixer calls this on its own thread when an effect has ended.
void OnEffectFinished(int /*channel*/) {
  NoteAudioActivity();
}

// Queues the idle check for `after` from now, unless one is queued. With output.mutex held.
void ScheduleIdleCheck(Output& output, std::chrono::milliseconds after) {
  if (output.checkDue) {
    return;
  }
  output.checkDue = true;
  PostAudioJobAfter(after, [generation = output.checkGeneration] { CheckIdle(generation); });
}

// Closes the output. With output.mutex held and nothing playing.
void CloseOutput(Output& output) {
  if (output.closeHook) {
    output.closeHook();
  }
  Sdl().Mix_HaltChannel(-1);
  Sdl().Mix_CloseAudio();
  if (output.chunk) {
    Sdl().Mix_FreeChunk(output.chunk);
    output.chunk = nullptr;
  }
  output.open = false;
}

// On the audio thread: closes the output once nothing has sounded for the idle delay, else looks
// again when that time will have passed.
void CheckIdle(uint64_t generation) {
  Output& output = TheOutput();
  std::lock_guard lock(output.mutex);
  if (generation != output.checkGeneration) {
    return;
  }
  output.checkDue = false;
  if (!output.open) {
    return;
  }
  if (output.waiting || Sdl().Mix_Playing(-1) > 0 || Sdl().Mix_PlayingMusic()) {
    NoteAudioActivity();
    ScheduleIdleCheck(output, output.idleDelay);
    return;
  }
  const auto silent = std::chrono::nanoseconds(Now() - g_lastSound.load());
  if (silent < output.idleDelay) {
    ScheduleIdleCheck(output,
                      std::chrono::ceil<std::chrono::milliseconds>(output.idleDelay - silent));
    return;
  }
  CloseOutput(output);
  ReleaseLibraries(output);
}

// With the output closed or never opened: SDL, the mixer and ALSA are unloaded, and the heap
// they used goes back to the system, so that a program that played a sound keeps little more
// memory than one that never did (the sound server's client library cannot be unloaded); the
// next sound loads them again. Not once the music has used the mixer (its close hook is set):
// the synthesiser's libraries keep state of their own in libraries that stay loaded. With
// output.mutex held.
void ReleaseLibraries(Output& output) {
  if (output.closeHook || output.open) {
    return;
  }
  if (output.initialised) {
    Sdl().Mix_Quit();
    Sdl().SDL_QuitSubSystem(SDL_INIT_AUDIO);
    output.initialised = false;
  }
  UnloadSdlMixer();
  if (g_alsa) {
    dlclose(g_alsa);
    g_alsa = nullptr;
  }
  malloc_trim(0);
}

void CloseAudioAtExit() {
  Output& output = TheOutput();
  std::lock_guard lock(output.mutex);
  if (output.open) {
    Sdl().Mix_HookMusicFinished(nullptr);
    Sdl().Mix_HaltMusic();
    CloseOutput(output);
  }
  if (output.initialised) {
    Sdl().Mix_Quit();
    Sdl().SDL_QuitSubSystem(SDL_INIT_AUDIO);
    output.initialised = false;
  }
}

bool InitialiseNow() {
  if (!LoadSdlMixer()) {
    return false;  // no sound libraries: silence
  }
  SilenceAlsa();
  // SDL would otherwise take over SIGINT and SIGTERM from the program.
  Sdl().SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (Sdl().SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    return false;
  }
  Sdl().Mix_Init(MIX_INIT_MID);  // MIDI works without it too, through the built-in synthesiser
  return true;
}

// Opens the output unless it is open. With output.mutex held.
bool OpenLocked(Output& output) {
  if (output.open) {
    return true;
  }
  if (output.unavailable) {
    return false;
  }
  if (!output.initialised) {
    if (!InitialiseNow()) {
      output.unavailable = true;
      ReleaseLibraries(output);
      return false;
    }
    output.initialised = true;
    if (!output.closesAtExit) {
      output.closesAtExit = std::atexit(CloseAudioAtExit) == 0;
    }
  }
  if (Sdl().Mix_OpenAudio(MIX_DEFAULT_FREQUENCY, MIX_DEFAULT_FORMAT, 2, 1024) != 0) {
    output.unavailable = true;
    ReleaseLibraries(output);
    return false;
  }
  output.open = true;
  Sdl().Mix_ChannelFinished(OnEffectFinished);
  NoteAudioActivity();
  ScheduleIdleCheck(output, output.idleDelay);
  return true;
}

std::mutex& SearchMutex() {
  static std::mutex m;
  return m;
}

std::vector<std::string>& SearchPath() {
  static std::vector<std::string> folders;
  return folders;
}

fs::path ProgramFolder() {
  if (QCoreApplication::instance()) {
    return fs::path(QCoreApplication::applicationDirPath().toStdString());
  }
  std::error_code error;
  const fs::path self = fs::read_symlink("/proc/self/exe", error);
  return error ? fs::path() : self.parent_path();
}

// The installed data folder relative to the program's folder; the build sets it from the
// install folders it was configured with.
#ifndef VANTOREL_DATA_FROM_PROGRAM
#error "the build names the installed folder as seen from the program's"
#endif

// The text as a folder when it is an absolute path; an empty or relative one is not used.
std::optional<fs::path> AbsoluteFolder(const std::string& text) {
  if (text.empty() || text.front() != '/') {
    return std::nullopt;
  }
  return fs::path(text);
}

std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// The XDG data folders, the user's own first: $XDG_DATA_HOME, else ~/.local/share; then each
// absolute folder of $XDG_DATA_DIRS, else /usr/local/share and /usr/share.
std::vector<fs::path> XdgDataFolders() {
  std::vector<fs::path> folders;
  if (auto home = AbsoluteFolder(Environment("XDG_DATA_HOME"))) {
    folders.push_back(*home);
  } else if (auto user = AbsoluteFolder(Environment("HOME"))) {
    folders.push_back(*user / ".local" / "share");
  }
  std::string dirs = Environment("XDG_DATA_DIRS");
  if (dirs.empty()) {
    dirs = "/usr/local/share:/usr/share";
  }
  size_t start = 0;
  while (start <= dirs.size()) {
    const size_t end = std::min(dirs.find(':', start), dirs.size());
    if (auto folder = AbsoluteFolder(dirs.substr(start, end - start))) {
      folders.push_back(*folder);
    }
    start = end + 1;
  }
  return folders;
}

bool IsRegularFile(const fs::path& path) {
  std::error_code error;
  return fs::is_regular_file(path, error);
}

// The state of the effect device. Reached only with `device` held.
struct EffectDevice {
  std::mutex device;
  std::mutex hookMutex;
  std::function<void(const std::string&, bool)> hook;
};

EffectDevice& Effects() {
  // Never destroyed: the audio thread may still run while static objects are torn down.
  static EffectDevice* effects = new EffectDevice;
  return *effects;
}

std::chrono::milliseconds LengthOf(const Mix_Chunk& chunk) {
  int frequency = 0;
  Uint16 format = 0;
  int channels = 0;
  if (!Sdl().Mix_QuerySpec(&frequency, &format, &channels) || frequency <= 0 || channels <= 0) {
    return std::chrono::milliseconds(0);
  }
  const long long bytesPerSecond =
      static_cast<long long>(frequency) * channels * (SDL_AUDIO_BITSIZE(format) / 8);
  return std::chrono::milliseconds(chunk.alen * 1000LL / bytesPerSecond);
}

}  // namespace

bool OpenAudioOutput() {
  Output& output = TheOutput();
  std::lock_guard lock(output.mutex);
  return OpenLocked(output);
}

bool AudioOutputIsOpen() {
  Output& output = TheOutput();
  std::lock_guard lock(output.mutex);
  return output.open;
}

void SetAudioIdleDelay(std::chrono::milliseconds delay) {
  Output& output = TheOutput();
  std::lock_guard lock(output.mutex);
  // A check at least every 10 ms while something sounds.
  output.idleDelay = std::max(delay, std::chrono::milliseconds(10));
  // The check queued for the old delay is void; the new delay counts from the last sound.
  ++output.checkGeneration;
  output.checkDue = false;
  if (output.open) {
    ScheduleIdleCheck(output, std::chrono::milliseconds(0));
  }
}

void NoteAudioActivity() {
  g_lastSound = Now();
}

void SetAudioCloseHook(std::function<void()> hook) {
  Output& output = TheOutput();
  std::lock_guard lock(output.mutex);
  output.closeHook = std::move(hook);
}

void PrepareAudioOutput() {
  // Without a device the effects stay silent, as PlayWaveFile finds then.
  PostAudioJob([] { static_cast<void>(OpenAudioOutput()); });
}

std::vector<std::string> SoundFolders() {
  std::vector<std::string> folders;
  const fs::path program = ProgramFolder();
  if (!program.empty()) {
    folders.push_back(program.string());
    folders.push_back((program / VANTOREL_DATA_FROM_PROGRAM).lexically_normal().string());
  }
  for (const fs::path& data : XdgDataFolders()) {
    folders.push_back((data / "vantorel").lexically_normal().string());
  }
  std::lock_guard lock(SearchMutex());
  folders.insert(folders.end(), SearchPath().begin(), SearchPath().end());
  return folders;
}

std::string FindSoundFile(const std::string& name) {
  if (name.empty()) {
    return {};
  }
  if (name.find('/') != std::string::npos) {
    return IsRegularFile(name) ? name : std::string();
  }
  for (const std::string& folder : SoundFolders()) {
    const fs::path candidate = fs::path(folder) / name;
    if (IsRegularFile(candidate)) {
      return candidate.lexically_normal().string();
    }
  }
  return {};
}

void SetSoundSearchPath(std::vector<std::string> folders) {
  std::lock_guard lock(SearchMutex());
  SearchPath() = std::move(folders);
}

namespace {

// Tells the log hook, if one is set, of every request, played or not.
void ReportToHook(EffectDevice& effects, const char* name, bool wait) {
  std::function<void(const std::string&, bool)> hook;
  {
    std::lock_guard lock(effects.hookMutex);
    hook = effects.hook;
  }
  if (hook) {
    hook(name ? name : "", wait);
  }
}

// The effect read from its file, or null. The file is opened and closed here: the mixer leaves
// it open when it cannot read it.
Mix_Chunk* LoadEffect(const std::string& path) {
  SDL_RWops* file = Sdl().SDL_RWFromFile(path.c_str(), "rb");
  if (!file) {
    return nullptr;
  }
  Mix_Chunk* chunk = Sdl().Mix_LoadWAV_RW(file, 0);
  CSdlMixer::RWclose(file);
  return chunk;
}

// Cuts off the effect before and starts this one on the effect channel, which then owns it.
// With output.mutex held.
bool StartEffect(Output& output, Mix_Chunk* chunk) {
  Sdl().Mix_HaltChannel(kEffectChannel);
  if (output.chunk) {
    Sdl().Mix_FreeChunk(output.chunk);
  }
  output.chunk = chunk;
  NoteAudioActivity();
  return Sdl().Mix_PlayChannelTimed(kEffectChannel, chunk, 0, -1) >= 0;
}

// Waits until the effect has played. A device that stops making progress must not hold the
// program for ever: after the effect's length and two seconds more it is cut off.
void WaitForEffect(const Mix_Chunk& chunk) {
  const auto deadline =
      std::chrono::steady_clock::now() + LengthOf(chunk) + std::chrono::seconds(2);
  while (Sdl().Mix_Playing(kEffectChannel) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  Sdl().Mix_HaltChannel(kEffectChannel);
}

}  // namespace

bool PlayWaveFile(const char* name, bool wait) {
  EffectDevice& effects = Effects();
  ReportToHook(effects, name, wait);
  std::unique_lock device(effects.device, std::try_to_lock);
  if (!device.owns_lock()) {
    return false;  // busy
  }
  if (!name) {
    return false;
  }
  const std::string path = FindSoundFile(name);
  Output& output = TheOutput();
  Mix_Chunk* chunk = nullptr;
  {
    std::lock_guard lock(output.mutex);
    if (!OpenLocked(output) || path.empty()) {
      return false;
    }
    chunk = LoadEffect(path);
    if (!chunk || !StartEffect(output, chunk)) {
      return false;
    }
    // The output stays open until the waiting effect has ended; the chunk stays with it.
    output.waiting = wait;
  }
  if (wait) {
    WaitForEffect(*chunk);
    std::lock_guard lock(output.mutex);
    output.waiting = false;
    NoteAudioActivity();
  }
  return true;
}

void StopWave() {
  Output& output = TheOutput();
  std::lock_guard lock(output.mutex);
  if (output.open) {
    Sdl().Mix_HaltChannel(kEffectChannel);
  }
}

bool WaveIsPlaying() {
  // While the output is closed nothing sounds, and the mixer must not be asked.
  Output& output = TheOutput();
  std::lock_guard lock(output.mutex);
  return output.open && Sdl().Mix_Playing(-1) > 0;
}

void SetWaveLogHook(std::function<void(const std::string& name, bool wait)> hook) {
  EffectDevice& effects = Effects();
  std::lock_guard lock(effects.hookMutex);
  effects.hook = std::move(hook);
}
