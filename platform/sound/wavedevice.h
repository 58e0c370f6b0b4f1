// SPDX-License-Identifier: MIT
// The sound effect device: plays WAV files by their bare file names, one effect at a time,
// through SDL2_mixer. It also owns the audio output that the music interpreter shares.
//
// Audio is opened on first use. Once nothing has sounded for a few seconds (no effect, no music)
// the output is closed, so that the audio device's thread no longer wakes many times a second
// to mix silence; the next sound opens it again. When no audio device opens (a machine without
// sound, a build server) every call plays nothing, returns false and prints nothing; that is
// found once and holds for the run.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

// Opens SDL audio and the mixer unless they are open. False when there is no audio device, then
// and at every later call.
[[nodiscard]] bool OpenAudioOutput();
// The same on the audio thread (platform/sound/audiothread.h), without waiting for it.
void PrepareAudioOutput();
// Whether the output is open now.
bool AudioOutputIsOpen();
// How long the output stays open with nothing sounding (3 seconds unless set; at least 10 ms).
void SetAudioIdleDelay(std::chrono::milliseconds delay);
// Counts the silence from now: a sound started or ended. Any thread, the mixer's too.
void NoteAudioActivity();
// Runs on the audio thread right before an idle output is closed, with nothing playing: the
// music interpreter frees the track it holds, which belongs to the open output.
void SetAudioCloseHook(std::function<void()> hook);

// The folders where sound and music files are looked for, in this order:
// 1. the program's own folder (the build puts them there);
// 2. the installed data folder as seen from the program's folder (../share/vantorel for an
//    install into any prefix);
// 3. vantorel/ in $XDG_DATA_HOME (default ~/.local/share), then in each folder of
//    $XDG_DATA_DIRS (default /usr/local/share:/usr/share); relative entries are not used;
// 4. the folders given to SetSoundSearchPath.
std::vector<std::string> SoundFolders();
// Where a sound or music file named by its bare name lies: the first of SoundFolders() that
// holds it. A name that contains a '/' is taken as it is. Empty when none of these is a
// regular file.
std::string FindSoundFile(const std::string& name);
// The extra folders FindSoundFile tries after the standard ones.
void SetSoundSearchPath(std::vector<std::string> folders);

// Plays the WAV file `name` (found as FindSoundFile finds it):
// - wait false: starts it and returns at once. An effect still playing is cut off.
// - wait true: cuts off an effect still playing, plays this one and returns when it has ended.
//   The calling thread simply sleeps meanwhile; no events are handled.
// A missing or unreadable file plays nothing and leaves an effect still playing alone.
// The device is busy while another thread is inside this function, in practice while a waiting
// effect plays: the call then returns false at once without playing.
// True when the effect was started (and, for a waiting call, has ended).
[[nodiscard]] bool PlayWaveFile(const char* name, bool wait);

// Cuts off the effect playing, if any.
void StopWave();

// True while an effect is sounding.
bool WaveIsPlaying();

// Test hook: sees every call of PlayWaveFile, before anything else happens. Empty removes it.
void SetWaveLogHook(std::function<void(const std::string& name, bool wait)> hook);
