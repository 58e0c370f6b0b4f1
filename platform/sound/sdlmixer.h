// SPDX-License-Identifier: MIT
// SDL2 and SDL2_mixer, loaded when the first sound is wanted rather than with the program: the
// sound libraries and their many dependencies then cost nothing at start-up, and a machine
// without them runs silently.
#pragma once

#include <SDL.h>
#include <SDL_mixer.h>

struct CSdlMixer {
  decltype(&::SDL_SetHint) SDL_SetHint;
  decltype(&::SDL_InitSubSystem) SDL_InitSubSystem;
  decltype(&::SDL_QuitSubSystem) SDL_QuitSubSystem;
  decltype(&::SDL_Quit) SDL_Quit;
  decltype(&::SDL_TLSCleanup) SDL_TLSCleanup;
  decltype(&::SDL_RWFromFile) SDL_RWFromFile;
  decltype(&::SDL_RWFromConstMem) SDL_RWFromConstMem;
  decltype(&::Mix_Init) Mix_Init;
  decltype(&::Mix_Quit) Mix_Quit;
  decltype(&::Mix_OpenAudio) Mix_OpenAudio;
  decltype(&::Mix_CloseAudio) Mix_CloseAudio;
  decltype(&::Mix_QuerySpec) Mix_QuerySpec;
  decltype(&::Mix_LoadWAV_RW) Mix_LoadWAV_RW;
  decltype(&::Mix_FreeChunk) Mix_FreeChunk;
  decltype(&::Mix_PlayChannelTimed) Mix_PlayChannelTimed;
  decltype(&::Mix_HaltChannel) Mix_HaltChannel;
  decltype(&::Mix_Playing) Mix_Playing;
  decltype(&::Mix_LoadMUSType_RW) Mix_LoadMUSType_RW;
  decltype(&::Mix_FreeMusic) Mix_FreeMusic;
  decltype(&::Mix_PlayMusic) Mix_PlayMusic;
  decltype(&::Mix_HaltMusic) Mix_HaltMusic;
  decltype(&::Mix_PlayingMusic) Mix_PlayingMusic;
  decltype(&::Mix_HookMusicFinished) Mix_HookMusicFinished;
  decltype(&::Mix_ChannelFinished) Mix_ChannelFinished;
  decltype(&::Mix_SetSoundFonts) Mix_SetSoundFonts;

  // Closes a file opened with SDL_RWFromFile (a macro over the file's own close function).
  static int RWclose(SDL_RWops* file) { return file->close(file); }
};

// The libraries' functions, loaded on the first call; null when they cannot be loaded.
const CSdlMixer* LoadSdlMixer();
// Shuts SDL down and unloads the libraries that LoadSdlMixer() loaded, as far as they can go
// (the sound server's client library stays loaded once loaded, with what it needs), so that what
// they cost leaves with the audio device; the next LoadSdlMixer() loads them again. Call with
// SDL's audio quit and nothing of the mixer's kept; the calling thread's SDL data is freed.
void UnloadSdlMixer();
// The loaded functions; only to be called once LoadSdlMixer() has succeeded.
const CSdlMixer& Sdl();
// Makes the parallel loops that the sound libraries start from the calling thread run on that
// thread alone (unless the user set OMP_NUM_THREADS). Call after LoadSdlMixer(), on the thread
// that loads music.
void LimitLoaderThreads();
