// SPDX-License-Identifier: MIT
// The document: it carries no data of its own and owns the process-wide objects for the whole
// run, creating them before any window exists (the music player once the first board has
// shown) and deleting them after the main window is gone.
#pragma once

#include <memory>
#include <string>

#include "session/globals.h"

class CMusicPlayer;
class CRemoteSession;
class CSessionProviders;
class CTextureBitmap;

class CVantorelDoc {
 public:
  explicit CVantorelDoc(const std::string& settingsPath);
  ~CVantorelDoc();
  CVantorelDoc(const CVantorelDoc&) = delete;
  CVantorelDoc& operator=(const CVantorelDoc&) = delete;

  // Replaces the live board g_board; the old one is deleted.
  void SetBoard(std::unique_ptr<CBoard> board) { core.SetBoard(std::move(board)); }
  // Makes the music player, which opens the seven tracks on the audio thread, unless it exists
  // or has been released: the view does once its first board is painted, so that the start
  // does not wait for it, and before it carries out a Music command that comes first.
  void MakeMusicPlayer();
  // Deletes the music player (the main window's close handler does, before the settings are
  // written); g_music becomes null.
  void ReleaseMusic();

 private:
  CCoreObjects core;
  std::unique_ptr<CSessionProviders> providers;
  std::unique_ptr<CRemoteSession> session;
  std::unique_ptr<CMusicPlayer> music;
  bool musicReleased = false;
  std::unique_ptr<CTextureBitmap> texture;
};

extern CVantorelDoc* g_document;

// Makes the service providers of remote play when the document is created; tests put in their
// own.
extern std::unique_ptr<CSessionProviders> (*g_makeSessionProviders)();
