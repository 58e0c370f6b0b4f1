// SPDX-License-Identifier: MIT
#include "session/vantoreldoc.h"

#include "presentation/texture.h"

CVantorelDoc* g_document = nullptr;

CVantorelDoc::CVantorelDoc(const std::string& settingsPath) : core(settingsPath.c_str()) {
  texture = std::make_unique<CTextureBitmap>(132);
  g_texture = texture.get();
  g_document = this;
}

CVantorelDoc::~CVantorelDoc() {
  // The texture goes first; the core objects follow in their own order.
  g_texture = nullptr;
  texture.reset();
  if (g_document == this) {
    g_document = nullptr;
  }
}
