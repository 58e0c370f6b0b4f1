// SPDX-License-Identifier: MIT
#include "app/vantoreldoc.h"

#include "mainwnd/musicplayer.h"
#include "platform/net/netmodule.h"
#include "platform/net/sessionservice.h"
#include "presentation/texture.h"
#include "remote/remotesession.h"
#include "res/pictures.h"

CVantorelDoc* g_document = nullptr;

std::unique_ptr<CSessionProviders> (*g_makeSessionProviders)() = [] {
  return std::unique_ptr<CSessionProviders>(std::make_unique<CNetworkModuleProviders>());
};

CVantorelDoc::CVantorelDoc(const std::string& settingsPath) : core(settingsPath.c_str()) {
  providers = g_makeSessionProviders();
  session = std::make_unique<CRemoteSession>(providers.get());
  g_session = session.get();
  texture = std::make_unique<CTextureBitmap>(IDB_TEXTURES);
  g_texture = texture.get();
  g_document = this;
}

CVantorelDoc::~CVantorelDoc() {
  // The texture goes first; the core objects follow in their own order.
  g_texture = nullptr;
  texture.reset();
  ReleaseMusic();
  // An open session is left without a word to the other machine.
  g_session = nullptr;
  session.reset();
  providers.reset();
  if (g_document == this) {
    g_document = nullptr;
  }
}

void CVantorelDoc::MakeMusicPlayer() {
  if (!music && !musicReleased) {
    music = std::make_unique<CMusicPlayer>();
    g_music = music.get();
  }
}

void CVantorelDoc::ReleaseMusic() {
  musicReleased = true;
  g_music = nullptr;
  music.reset();
}
