// SPDX-License-Identifier: MIT
// A small interpreter of media control command strings for MIDI music, played through
// SDL2_mixer. It knows exactly these commands (keywords and names in any case):
//
//   open sequencer!<file> alias <name>   opens a Standard MIDI File under a name; the file is
//                                        found as FindSoundFile (platform/sound/wavedevice.h) finds
//                                        it
//   play <name> from 0 [notify]          plays it from its start, in place of whatever plays
//   stop <name>                          stops it, if it is the one playing
//   close <name>                         stops it and forgets the name
//
// Each track is played by a synthesiser of its own, made when the track is played and freed
// when it is stopped or closed, when another track is played, and when the idle output closes:
// at most one exists at a time, and none while nothing is to play. The synthesiser loads the
// sound font cut down to the presets the track looks up (platform/sound/soundfontcut.h), so that it
// holds the samples of a track's five instruments rather than of all the font's; the track
// sounds exactly as with the whole font, which is used where the cut cannot be made, and always
// for sound fonts the user chose with SDL_SOUNDFONTS.
//
// A track played with "notify" gets one notice when it ends, or when stop, close or another
// play interrupts it. The notice is posted as a queued call onto the receiver that the play
// command was given, so it always runs later, on the receiver's thread, and never on the audio
// thread. A receiver destroyed before then gets nothing.
//
// Every command is carried out on the audio thread (platform/sound/audiothread.h), in the order
// sent, whether it was sent waiting or posted. Any other string is ignored. Send from one thread:
// the one the receivers live on.
#pragma once

#include <functional>
#include <string>

class QObject;

using MciNotice = std::function<void()>;

// Carries out one command. `receiver` and `notice` matter only to a play command with
// "notify". True when the command was understood and carried out; a missing or unreadable
// file, an unknown name or a missing audio device give false and change nothing.
// Waits for the command and all commands before it.
[[nodiscard]] bool MciSendString(const char* command, QObject* receiver = nullptr,
                                 MciNotice notice = {});
// The same without waiting: the command is queued behind those sent before and the call
// returns at once, so that opening the audio device and loading a track and its sound font
// never hold up the sending thread. Its result is not known.
void MciPostString(const char* command, QObject* receiver = nullptr, MciNotice notice = {});

// Test hook: sees every string MciSendString receives, before it is looked at. Empty removes it.
void SetMciLogHook(std::function<void(const std::string& command)> hook);
// Test hook: told on the audio thread of every synthesiser made and freed, as "load <name> cut"
// (with the sound font cut to the track), "load <name> whole" (with the whole font) and
// "free <name>", with the name in lower case. Empty removes it.
void SetMciSynthHook(std::function<void(const std::string& event)> hook);
