// SPDX-License-Identifier: MIT
// The process-wide objects of the core. One owner (the document, or a test's fixture) creates
// them with CCoreObjects and releases them in the fixed order; everyone else reaches them
// through these pointers.
#pragma once

#include <memory>

#include "records/boardstyle.h"
#include "records/history.h"
#include "records/settings.h"
#include "rules/board.h"
#include "rules/types.h"

// g_board, g_settings, g_style, g_history and g_replayIndex are declared beside their types.
extern SIZE g_clientSize;  // the view's client area, recorded at every size change
extern RECT g_dirtyRect;   // union of the squares changed since the last paint

// Owns the core's process-wide objects: creates them in the order settings, client size, style,
// dirty rectangle, history, and deletes them (with the live board) in the reverse of use:
// board, style, dirty rectangle, client size, history, settings.
class CCoreObjects {
 public:
  explicit CCoreObjects(const char* settingsPath);
  ~CCoreObjects();
  CCoreObjects(const CCoreObjects&) = delete;
  CCoreObjects& operator=(const CCoreObjects&) = delete;

  // Replaces the live board; the old one is deleted.
  void SetBoard(std::unique_ptr<CBoard> board);

 private:
  std::unique_ptr<CSettings> settings;
  std::unique_ptr<CBoardStyle> style;
  std::unique_ptr<CMoveHistory> history;
  std::unique_ptr<CBoard> board;
};
