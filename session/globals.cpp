// SPDX-License-Identifier: MIT
#include "session/globals.h"

#include "presentation/boardstyle.h"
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
  settings_ = std::make_unique<CSettings>(settingsPath);
  g_settings = settings_.get();
  g_clientSize = SIZE{};
  style_ = std::make_unique<CBoardStyle>();
  g_style = style_.get();
  g_dirtyRect = RECT{};
  history_ = std::make_unique<CMoveHistory>();
  g_history = history_.get();
  g_replayIndex = -1;
}

CCoreObjects::~CCoreObjects() {
  g_board = nullptr;
  board_.reset();
  g_style = nullptr;
  style_.reset();
  g_dirtyRect = RECT{};
  g_clientSize = SIZE{};
  g_history = nullptr;
  history_.reset();
  g_settings = nullptr;
  settings_.reset();
}

void CCoreObjects::SetBoard(std::unique_ptr<CBoard> board) {
  board_ = std::move(board);
  g_board = board_.get();
}
