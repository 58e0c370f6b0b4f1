// SPDX-License-Identifier: MIT
// The background music: seven MIDI tracks, "Music1.Mid" to "Music7.Mid", opened once under the
// names "MUSIC1" to "MUSIC7" and played one after the other for as long as music is on. The
// first track comes from one draw of the game's random generator; then the tracks follow in
// order, from "MUSIC7" back to "MUSIC1". The commands go to the audio thread in order without
// waiting for it, so a track starts while the window goes on taking input; only the closes at
// the end wait.
#pragma once

#include <QObject>
#include <cstdint>
#include <memory>

class CMusicPlayer {
 public:
  // track = -1; opens the seven tracks, "MUSIC1" first.
  CMusicPlayer();
  // Closes the seven tracks, "MUSIC1" first.
  ~CMusicPlayer();
  CMusicPlayer(const CMusicPlayer&) = delete;
  CMusicPlayer& operator=(const CMusicPlayer&) = delete;

  // Starts the next track: the first one from Random() & 7 (7 counts as "MUSIC1"), then the
  // one after the last. Its end brings OnMciNotify().
  void PlayNext();
  // Stops the current track ("MUSIC7" while none has played yet).
  void Stop();

  int32_t track;  // -1 until the first track plays, then 0 to 6 for "MUSIC1" to "MUSIC7"

 private:
  // Receives the end-of-track notices on the thread that made the player. A notice still
  // queued when the player goes is dropped with it.
  std::unique_ptr<QObject> noticeTarget;
  // Counts the tracks started; a notice belongs to the one started last or is stale.
  uint32_t started = 0;
};

// The one music player: the document creates it, the main window's close handler deletes it.
extern CMusicPlayer* g_music;

// The end of a track (or its interruption): when music is on and the player exists, Stop() and
// then PlayNext(); a notice while music is off is ignored. Returns 0. The player hands on only
// the notice of the track it started last: the late notice of a track that Toggle Music
// stopped, when music was switched on again before that notice came, is dropped.
int OnMciNotify();

// The Sound command: switches soundOn between 0 and 1. An effect already playing goes on.
// Returns the new state, for the check mark.
bool ToggleSound();
// The Music command: on -> Stop() and musicOn = 0; off -> PlayNext() and musicOn = 1, so the
// music goes on with the next track, not the interrupted one. Returns the new state.
bool ToggleMusic();
