// SPDX-License-Identifier: MIT
#include "rules/shell.h"

#include "records/settings.h"
#include "session/globals.h"

namespace {
CShell* g_shell = nullptr;
}

EChooseResult CShell::RunChooseSessionDialog(CSessionService& /*service*/,
                                             CSessionDesc& /*chosen*/) {
  return EChooseResult::CANCELLED;
}

void InstallShell(CShell* shell) {
  g_shell = shell;
}

CShell* InstalledShell() {
  return g_shell;
}

void AddDirtyRect(const RECT& square) {
  g_dirtyRect = UnionRect(g_dirtyRect, square);
  if (g_shell) {
    g_shell->SquareAdded(square);
  }
}

void InvalidateDirtyRect() {
  if (g_shell) {
    g_shell->InvalidateView(g_dirtyRect);
  }
}

void UpdateView() {
  if (g_shell) {
    g_shell->UpdateView();
  }
}

void InvalidateAndUpdate() {
  InvalidateDirtyRect();
  UpdateView();
}

void RepaintWholeView() {
  g_dirtyRect = RECT{0, 0, g_clientSize.cx, g_clientSize.cy};
  InvalidateAndUpdate();
}

void PlayWave(const char* name, bool wait) {
  if (g_settings && g_settings->soundOn == 0) {
    return;
  }
  if (g_shell) {
    g_shell->PlayWave(name, wait);
  }
}

void RefreshStatusPanes() {
  if (g_shell) {
    g_shell->RefreshStatusPanes();
  }
}

void ShowScoreCard(const char* text) {
  if (g_shell) {
    g_shell->ShowScoreCard(text);
  }
}

void NotifyHistoryAppended(const CPosition& entry) {
  if (g_shell) {
    g_shell->HistoryAppended(entry);
  }
}

bool SessionIsConnected() {
  return g_shell && g_shell->IsConnected();
}

void SessionSend(const CPosition& record) {
  if (g_shell) {
    g_shell->Send(record);
  }
}

void SessionClose() {
  if (g_shell) {
    g_shell->CloseSession();
  }
}

void CloseChatBar() {
  if (g_shell) {
    g_shell->CloseChatBar();
  }
}

bool RunRemotePlayDialog(CRemotePlayChoice& choice) {
  return g_shell && g_shell->RunRemotePlayDialog(choice);
}

EChooseResult RunChooseSessionDialog(CSessionService& service, CSessionDesc& chosen) {
  return g_shell ? g_shell->RunChooseSessionDialog(service, chosen) : EChooseResult::CANCELLED;
}

void OpenChatBar() {
  if (g_shell) {
    g_shell->OpenChatBar();
  }
}

void AppendChatLine(const char* text, bool playSound) {
  if (g_shell) {
    g_shell->AppendChatLine(text, playSound);
  }
}

void RunMatchPlay() {
  if (g_shell) {
    g_shell->RunMatchPlay();
  }
}

void RecreateRenderer() {
  if (g_shell) {
    g_shell->RecreateRenderer();
  }
}
