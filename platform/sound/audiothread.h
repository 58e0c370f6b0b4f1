// SPDX-License-Identifier: MIT
// The audio thread: one thread, started on first use, that carries out the slow work of sound
// and music (loading the sound libraries, opening the audio device, loading a track with its
// sound font) in the order it was handed over, so that the user-interface thread never waits
// for it. With nothing queued and nothing due it sleeps until it is given work.
#pragma once

#include <chrono>
#include <functional>

// Queues a job behind every job queued before it and returns at once.
void PostAudioJob(std::function<void()> job);
// Queues a job to run once `delay` has passed, behind the jobs queued by then.
void PostAudioJobAfter(std::chrono::milliseconds delay, std::function<void()> job);
// Queues a job and waits until it has run, and with it everything queued before it. From the
// audio thread itself the job runs at once.
void RunAudioJob(const std::function<void()>& job);
// True on the audio thread.
bool OnAudioThread();
