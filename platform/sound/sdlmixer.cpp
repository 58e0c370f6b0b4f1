// SPDX-License-Identifier: MIT
#include "platform/sound/sdlmixer.h"

#include <dlfcn.h>

#include <cstdlib>

namespace {

CSdlMixer g_api;
bool g_tried = false;
bool g_loaded = false;
void* g_library = nullptr;

template <typename Function>
bool Bind(void* library, Function& function, const char* name) {
  function = reinterpret_cast<Function>(dlsym(library, name));
  return function != nullptr;
}

}  // namespace

const CSdlMixer* LoadSdlMixer() {
  if (g_tried) {
    return g_loaded ? &g_api : nullptr;
  }
  g_tried = true;
  // The mixer brings SDL itself; the symbols of both are found through the mixer's handle.
  void* library = dlopen("libSDL2_mixer-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    return nullptr;
  }
  g_library = library;
#define VANTOREL_BIND(name) Bind(library, g_api.name, #name)
  g_loaded = VANTOREL_BIND(SDL_SetHint) && VANTOREL_BIND(SDL_InitSubSystem) &&
             VANTOREL_BIND(SDL_QuitSubSystem) && VANTOREL_BIND(SDL_Quit) &&
             VANTOREL_BIND(SDL_TLSCleanup) && VANTOREL_BIND(SDL_RWFromFile) &&
             VANTOREL_BIND(SDL_RWFromConstMem) && VANTOREL_BIND(Mix_Init) &&
             VANTOREL_BIND(Mix_Quit) && VANTOREL_BIND(Mix_OpenAudio) &&
             VANTOREL_BIND(Mix_CloseAudio) && VANTOREL_BIND(Mix_QuerySpec) &&
             VANTOREL_BIND(Mix_LoadWAV_RW) && VANTOREL_BIND(Mix_FreeChunk) &&
             VANTOREL_BIND(Mix_PlayChannelTimed) && VANTOREL_BIND(Mix_HaltChannel) &&
             VANTOREL_BIND(Mix_Playing) && VANTOREL_BIND(Mix_LoadMUSType_RW) &&
             VANTOREL_BIND(Mix_FreeMusic) && VANTOREL_BIND(Mix_PlayMusic) &&
             VANTOREL_BIND(Mix_HaltMusic) && VANTOREL_BIND(Mix_PlayingMusic) &&
             VANTOREL_BIND(Mix_HookMusicFinished) && VANTOREL_BIND(Mix_ChannelFinished) &&
             VANTOREL_BIND(Mix_SetSoundFonts);
#undef VANTOREL_BIND
  return g_loaded ? &g_api : nullptr;
}

void UnloadSdlMixer() {
  if (!g_library) {
    return;
  }
  if (g_loaded) {
    g_api.SDL_Quit();
    // This thread's SDL data (its last error) is freed while SDL's code is there to free it.
    g_api.SDL_TLSCleanup();
  }
  dlclose(g_library);
  g_library = nullptr;
  g_api = CSdlMixer{};
  g_tried = false;
  g_loaded = false;
}

const CSdlMixer& Sdl() {
  return g_api;
}

void LimitLoaderThreads() {
  // The synthesiser's library loads its sound fonts in OpenMP parallel loops, whose runtime then
  // keeps one idle thread per processor core for the rest of the run. The number of threads of
  // a loop is a setting of the thread that starts it; on this one it is 1, which loads a sound
  // font as fast here, so the program's thread count no longer depends on the machine. A number
  // the user chose with OMP_NUM_THREADS stands.
  if (std::getenv("OMP_NUM_THREADS")) {
    return;
  }
  using SetThreads = void (*)(int);
  if (auto set = reinterpret_cast<SetThreads>(dlsym(RTLD_DEFAULT, "omp_set_num_threads"))) {
    set(1);
  }
}
