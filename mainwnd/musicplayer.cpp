// SPDX-License-Identifier: MIT
#include "mainwnd/musicplayer.h"

#include <string>

#include "platform/sound/mci.h"
#include "records/settings.h"
#include "rules/random.h"
#include "session/globals.h"

// Keeps background music going as a chain: each play command asks for a notice at the track's end,
// and that notice leads through OnMciNotify() back to Stop() and PlayNext(). The chain ends once
// musicOn is 0, and ToggleMusic() starts it again. The settings and the player can each be null,
// so the free functions test them before use.
CMusicPlayer* g_music = nullptr;

namespace {

constexpr int kTracks = 7;

std::string Alias(int n) {
  return "MUSIC" + std::to_string(n);
}

}  // namespace

CMusicPlayer::CMusicPlayer() : track(-1), noticeTarget(std::make_unique<QObject>()) {
  for (int n = 1; n <= kTracks; ++n) {
    MciPostString(("open sequencer!Music" + std::to_string(n) + ".Mid alias " + Alias(n)).c_str());
  }
}

CMusicPlayer::~CMusicPlayer() {
  // The closes wait: once they are done, the audio thread holds nothing of this player.
  for (int n = 1; n <= kTracks; ++n) {
    // A track that never opened (no audio device, no file) has nothing to close.
    static_cast<void>(MciSendString(("close " + Alias(n)).c_str()));
  }
  if (g_music == this) {
    g_music = nullptr;
  }
}

void CMusicPlayer::PlayNext() {
  if (track == -1) {
    track = Random() & 7;
  } else {
    track = track + 1;
  }
  // Catches both a first draw of 7 and the step from 6 to 7, so track + 1 stays within the aliases
  // 1 to 7.
  if (track > kTracks - 1) {
    track = 0;
  }
  // The callback keeps its own copy of the number. If start 5 follows start 4, a late notice of 4
  // compares 4 with 5 and does nothing, so it cannot cut off the newer track.
  const uint32_t serial = ++started;
  MciPostString(("play " + Alias(track + 1) + " from 0 notify").c_str(), noticeTarget.get(),
                [this, serial] {
                  if (serial == started) {
                    OnMciNotify();
                  }
                });
}

void CMusicPlayer::Stop() {
  // While no track has played, track + 1 is 0: the stop goes to the last track.
  MciPostString(("stop " + Alias(track == -1 ? kTracks : track + 1)).c_str());
}

int OnMciNotify() {
  if (g_settings && g_settings->musicOn && g_music) {
    g_music->Stop();
    g_music->PlayNext();
  }
  return 0;
}

bool ToggleSound() {
  if (!g_settings) {
    return false;
  }
  g_settings->soundOn = g_settings->soundOn ? 0 : 1;
  return g_settings->soundOn != 0;
}

bool ToggleMusic() {
  if (!g_settings) {
    return false;
  }
  if (g_settings->musicOn) {
    if (g_music) {
      g_music->Stop();
    }
    g_settings->musicOn = 0;
  } else {
    if (g_music) {
      g_music->PlayNext();
    }
    g_settings->musicOn = 1;
  }
  return g_settings->musicOn != 0;
}
