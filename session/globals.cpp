// SPDX-License-Identifier: MIT
#include "session/globals.h"

#include "records/boardstyle.h"
#include "records/history.h"
#include "records/settings.h"

CBoard* g_board = nullptr;
CSettings* g_settings = nullptr;
SIZE g_clientSize;
CBoardStyle* g_style = nullptr;
RECT g_dirtyRect;
CMoveHistory* g_history = nullptr;
int g_replayIndex = -1;

CCoreObjects::CCoreObjects(const char* settingsPath) {
  settings = std::make_unique<CSettings>(settingsPath);
  g_settings = settings.get();
  g_clientSize = SIZE{};
  style = std::make_unique<CBoardStyle>();
  g_style = style.get();
  g_dirtyRect = RECT{};
  history = std::make_unique<CMoveHistory>();
  g_history = history.get();
  g_replayIndex = -1;
}

CCoreObjects::~CCoreObjects() {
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
