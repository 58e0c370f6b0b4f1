// SPDX-License-Identifier: MIT
#include "support/recording_shell.h"

#include "rules/board.h"

// Turns calls from the rules into lines of text, so that a test can compare both their content and
// their order. Construction makes the object the installed shell and destruction removes it again.
// Tests read the lines through Take, which empties the list, or Lines, which leaves it as it is.
CRecordingShell::CRecordingShell(const CBoard* board) : board(board) {
  InstallShell(this);
}

CRecordingShell::~CRecordingShell() {
  // A different shell installed in the meantime stays in place.
  if (InstalledShell() == this) {
    InstallShell(nullptr);
  }
}

void CRecordingShell::SquareAdded(const RECT& square) {
  // The top left corner identifies the square; without a board the line reads "add -1".
  const int index = board ? board->HitTest(square.left, square.top) : -1;
  effects.push_back("add " + std::to_string(index));
}

void CRecordingShell::InvalidateView(const RECT& /*area*/) {
  effects.push_back("invalidate");
}

void CRecordingShell::UpdateView() {
  effects.push_back("update");
}

void CRecordingShell::PlayWave(const char* name, bool wait) {
  effects.push_back(std::string("wave ") + name + (wait ? " wait" : ""));
}

void CRecordingShell::RefreshStatusPanes() {
  effects.push_back("status");
}

void CRecordingShell::ShowScoreCard(const char* text) {
  effects.push_back(std::string("scorecard ") + text);
}

void CRecordingShell::HistoryAppended(const CPosition& entry) {
  effects.push_back("history " + std::to_string(entry.type) + (entry.text[0] ? " " : "") +
                    entry.text);
}

void CRecordingShell::Send(const CPosition& record) {
  effects.push_back("send " + std::to_string(record.type));
  sent.push_back(record);
}

std::vector<std::string> CRecordingShell::Take() {
  std::vector<std::string> out;
  // Only the lines are emptied; the records kept in `sent` remain.
  out.swap(effects);
  return out;
}

std::vector<std::string> CRecordingShell::Lines(const std::string& prefix) const {
  std::vector<std::string> out;
  for (const std::string& line : effects) {
    if (line.rfind(prefix, 0) == 0) {
      out.push_back(line);
    }
  }
  return out;
}
