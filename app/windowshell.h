// SPDX-License-Identifier: MIT
// The shell the program installs: the rules' repaints reach the view, their sounds the sound
// device, their status refreshes the main window's panes and their score cards the dialog.
#pragma once

#include "rules/shell.h"

class CWindowShell : public CShell {
 public:
  CWindowShell();
  ~CWindowShell() override;

  void InvalidateView(const RECT& area) override;
  void UpdateView() override;
  void PlayWave(const char* name, bool wait) override;
  void RefreshStatusPanes() override;
  void ShowScoreCard(const char* text) override;

  bool IsConnected() override;
  void Send(const CPosition& record) override;
  void CloseSession() override;
  bool RunRemotePlayDialog(CRemotePlayChoice& choice) override;
  EChooseResult RunChooseSessionDialog(CSessionService& service, CSessionDesc& chosen) override;
  void OpenChatBar() override;
  void CloseChatBar() override;
  void AppendChatLine(const char* text, bool playSound) override;
  void RunMatchPlay() override;
  void RecreateRenderer() override;
};
