// SPDX-License-Identifier: MIT
#include "session/globals.h"

#include "records/boardstyle.h"
#include "records/history.h"
#include "records/settings.h"
#include "rules/shell.h"

// Ties the core's global pointers to one owner: unique_ptr members hold the objects, and the
// globals only point at them. The size and dirty area are plain objects whose addresses the seam
// keeps, so they are reset in place.
SIZE g_clientSize;
RECT g_dirtyRect;

namespace {
// The seam keeps the dirty area up to date and repaints the whole client area.
[[maybe_unused]] const bool kViewAreaHanded = (HandViewArea(&g_clientSize, &g_dirtyRect), true);
}  // namespace

CCoreObjects::CCoreObjects(const char* settingsPath) {
  settings = std::make_unique<CSettings>(settingsPath);
  g_settings = settings.get();
  g_clientSize = SIZE{};
  style = std::make_unique<CBoardStyle>();
  g_style = style.get();
  g_dirtyRect = RECT{};
  history = std::make_unique<CMoveHistory>();
  g_history = history.get();
  // -1 means the live position, not a history entry.
  g_replayIndex = -1;
}

CCoreObjects::~CCoreObjects() {
  // Each global is cleared before its object is deleted, so nothing reaches a dying object through
  // it.
  g_board = nullptr;
  board.reset();
  g_style = nullptr;
  style.reset();
  g_dirtyRect = RECT{};
  g_clientSize = SIZE{};
  g_history = nullptr;
  history.reset();
  g_settings = nullptr;
  settings.reset();
}

void CCoreObjects::SetBoard(std::unique_ptr<CBoard> replacement) {
  board = std::move(replacement);
  g_board = board.get();
}
