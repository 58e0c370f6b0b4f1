// SPDX-License-Identifier: MIT
// A shell that records every effect the rules ask for, in order, as short readable lines.
#pragma once

#include <string>
#include <vector>

#include "records/position.h"
#include "rules/shell.h"

class CBoard;

class CRecordingShell : public CShell {
 public:
  // Installs itself; `board` (optional) turns added rectangles into square numbers.
  explicit CRecordingShell(const CBoard* board = nullptr);
  ~CRecordingShell() override;

  void SquareAdded(const RECT& square) override;
  void InvalidateView(const RECT& area) override;
  void UpdateView() override;
  void PlayWave(const char* name, bool wait) override;
  void RefreshStatusPanes() override;
  void ShowScoreCard(const char* text) override;
  void HistoryAppended(const CPosition& entry) override;
  bool IsConnected() override { return connected; }
  void Send(const CPosition& record) override;

  // The lines recorded so far, then forgotten.
  std::vector<std::string> Take();
  // Only the lines that start with `prefix`.
  std::vector<std::string> Lines(const std::string& prefix) const;

  const CBoard* board;
  bool connected = false;
  std::vector<std::string> effects;
  std::vector<CPosition> sent;
};
