// SPDX-License-Identifier: MIT
#include "platform/wavedevice.h"

#include <dlfcn.h>
#include "platform/audiothread.h"
#include "platform/sdlmixer.h"

#include <QCoreApplication>
#include <algorithm>
#include <atomic>
#include <chrono>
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

void SilenceAlsa() {
  void* alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
  if (!alsa) {
    return;  // no ALSA on this machine: nothing to silence
  }
  using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
  using SetHandler = int (*)(Handler);
  if (auto set = reinterpret_cast<SetHandler>(dlsym(alsa, "snd_lib_error_set_handler"))) {
    set(DiscardAlsaMessage);
  }
  // The library stays loaded: the handler must outlive every use of ALSA.
}

std::atomic<bool> g_audioOpen{false};

void CloseAudioAtExit() {
  g_audioOpen = false;
  Sdl().Mix_HookMusicFinished(nullptr);
  Sdl().Mix_HaltChannel(-1);
  Sdl().Mix_HaltMusic();
  Sdl().Mix_CloseAudio();
  Sdl().Mix_Quit();
  Sdl().SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

bool OpenNow() {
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
  if (Sdl().Mix_OpenAudio(MIX_DEFAULT_FREQUENCY, MIX_DEFAULT_FORMAT, 2, 1024) != 0) {
    Sdl().Mix_Quit();
    Sdl().SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return false;
  }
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
#define VANTOREL_DATA_FROM_PROGRAM "../share/vantorel"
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
  Mix_Chunk* chunk = nullptr;  // the effect on kEffectChannel, or the last one played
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
  static std::once_flag once;
  static bool open = false;
  std::call_once(once, [] {
    open = OpenNow();
    if (open) {
      g_audioOpen = true;
      std::atexit(CloseAudioAtExit);
    }
  });
  return open;
}

void PrepareAudioOutput() {
  PostAudioJob([] { OpenAudioOutput(); });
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
bool StartEffect(EffectDevice& effects, Mix_Chunk* chunk) {
  Sdl().Mix_HaltChannel(kEffectChannel);
  if (effects.chunk) {
    Sdl().Mix_FreeChunk(effects.chunk);
  }
  effects.chunk = chunk;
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
  if (!name || !OpenAudioOutput()) {
    return false;
  }
  const std::string path = FindSoundFile(name);
  if (path.empty()) {
    return false;
  }
  Mix_Chunk* chunk = LoadEffect(path);
  if (!chunk || !StartEffect(effects, chunk)) {
    return false;
  }
  if (wait) {
    WaitForEffect(*chunk);
  }
  return true;
}

void StopWave() {
  if (g_audioOpen) {
    Sdl().Mix_HaltChannel(kEffectChannel);
  }
}

bool WaveIsPlaying() {
  // Before audio is open nothing sounds, and the mixer must not be asked.
  return g_audioOpen.load() && Sdl().Mix_Playing(-1) > 0;
}

void SetWaveLogHook(std::function<void(const std::string& name, bool wait)> hook) {
  EffectDevice& effects = Effects();
  std::lock_guard lock(effects.hookMutex);
  effects.hook = std::move(hook);
}
