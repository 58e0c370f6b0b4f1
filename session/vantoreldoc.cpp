// SPDX-License-Identifier: MIT
#include "session/vantoreldoc.h"

#include "mainwnd/musicplayer.h"
#include "presentation/texture.h"

CVantorelDoc* g_document = nullptr;

CVantorelDoc::CVantorelDoc(const std::string& settingsPath) : core(settingsPath.c_str()) {
  music = std::make_unique<CMusicPlayer>();
  g_music = music.get();
  texture = std::make_unique<CTextureBitmap>(132);
  g_texture = texture.get();
  g_document = this;
}

CVantorelDoc::~CVantorelDoc() {
  // The texture goes first; the core objects follow in their own order.
  g_texture = nullptr;
  texture.reset();
  ReleaseMusic();
  if (g_document == this) {
    g_document = nullptr;
  }
}

void CVantorelDoc::ReleaseMusic() {
  g_music = nullptr;
  music.reset();
}
