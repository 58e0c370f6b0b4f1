// SPDX-License-Identifier: MIT
// The settings file reader: whatever the file holds, the record and the look stay usable.
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "records/boardstyle.h"
#include "records/settings.h"
#include "session/globals.h"

namespace {

void CheckUsable(const CSettings& s, const std::string& path) {
  Check(IsValidBoardSize(s.boardSize));
  Check(IsKnownOpponentMode(s.opponentMode));
  Check(IsTerminated(s.filePath) && IsTerminated(s.playerName) && IsTerminated(s.opponentName));
  Check(path == s.filePath);  // the stored path is never taken over
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = FuzzPath(CSettings::FILE_NAME);
  WriteInput(path, data, size);

  CCoreObjects core(path.c_str());
  Check(g_settings->Load());
  CheckUsable(*g_settings, path);
  for (const StyleEntry& entry : g_style->entries) {
    Check(entry.material >= MATERIAL_NONE && entry.material < MATERIAL_COUNT);
  }
  // Whatever the file held, the look is one the designer can make: saved, it opens again.
  uint8_t look[CStyleBlock::BLOCK_SIZE];
  g_style->GetBytes(look);
  Check(CStyleBlock::IsDesignable(look));
  // A file that ends within the look leaves the settings at their defaults.
  if (size <= CStyleBlock::BLOCK_SIZE) {
    Check(g_settings->boardSize == 8 && g_settings->opponentMode == OPP_BEGINNER);
    Check(std::strcmp(g_settings->playerName, "Player") == 0 && g_settings->reserved == 1);
  }

  // Without a look, the same settings are read.
  CSettings alone(path.c_str());
  CBoardStyle* style = g_style;
  g_style = nullptr;
  const bool loaded = alone.Load();
  g_style = style;
  Check(loaded);
  CheckUsable(alone, path);
  Check(std::strcmp(alone.playerName, g_settings->playerName) == 0);
  Check(std::strcmp(alone.opponentName, g_settings->opponentName) == 0);
  Check(alone.boardSize == g_settings->boardSize && alone.reserved == g_settings->reserved &&
        alone.chatY == g_settings->chatY && alone.opponentMode == g_settings->opponentMode);
  return 0;
}
