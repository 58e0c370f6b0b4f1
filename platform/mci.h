// SPDX-License-Identifier: MIT
// A small interpreter of media control command strings for MIDI music, played through
// SDL2_mixer. It knows exactly these commands (keywords and names in any case):
//
//   open sequencer!<file> alias <name>   opens a Standard MIDI File under a name; the file is
//                                        found as FindSoundFile (platform/wavedevice.h) finds it
//   play <name> from 0 [notify]          plays it from its start, in place of whatever plays
//   stop <name>                          stops it, if it is the one playing
//   close <name>                         stops it and forgets the name
//
// A track played with "notify" gets one notice when it ends, or when stop, close or another
// play interrupts it. The notice is posted as a queued call onto the receiver that the play
// command was given, so it always runs later, on the receiver's thread, and never on the audio
// thread. A receiver destroyed before then gets nothing.
//
// Any other string is ignored. Call from one thread: the one the receivers live on.
#pragma once

#include <functional>
#include <string>

class QObject;

using MciNotice = std::function<void()>;

// Carries out one command. `receiver` and `notice` matter only to a play command with
// "notify". True when the command was understood and carried out; a missing or unreadable
// file, an unknown name or a missing audio device give false and change nothing.
bool MciSendString(const char* command, QObject* receiver = nullptr, MciNotice notice = {});

// Test hook: sees every string MciSendString receives, before it is looked at. Empty removes it.
void SetMciLogHook(std::function<void(const std::string& command)> hook);
