// SPDX-License-Identifier: MIT
#include "rules/shell.h"

namespace {
// Borrowed pointers link the rules to the screen, the sound and the session: free functions test
// them and turn each request into a virtual call. Painting takes two stages, as squares are first
// merged into the handed rectangle, which is then passed on for invalidation.
CShell* g_shell = nullptr;
// Null here is a constant initialiser, so a value handed over by another file's static initialiser
// is not overwritten later.
const SIZE* g_handedClientSize = nullptr;
RECT* g_handedDirtyRect = nullptr;
bool (*g_handedSoundOn)() = nullptr;
}  // namespace

// A shell that does not override this looks the same to the caller as no shell at all.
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

void HandViewArea(const SIZE* clientSize, RECT* dirtyRect) {
  g_handedClientSize = clientSize;
  g_handedDirtyRect = dirtyRect;
}

void HandSoundSwitch(bool (*soundOn)()) {
  g_handedSoundOn = soundOn;
}

void AddDirtyRect(const RECT& square) {
  // Squares {0,0,40,40} and {40,0,80,40} leave {0,0,80,40}.
  if (g_handedDirtyRect) {
    *g_handedDirtyRect = UnionRect(*g_handedDirtyRect, square);
  }
  if (g_shell) {
    g_shell->SquareAdded(square);
  }
}

void InvalidateDirtyRect() {
  if (g_shell) {
    // The rectangle is not emptied here, so a second call sends the same area again until its
    // owner resets it.
    g_shell->InvalidateView(g_handedDirtyRect ? *g_handedDirtyRect : RECT{});
  }
}

void UpdateView() {
  if (g_shell) {
    g_shell->UpdateView();
  }
}

void InvalidateAndUpdate() {
  // Invalidation must come first, since the update paints only what is already invalid.
  InvalidateDirtyRect();
  UpdateView();
}

void RepaintWholeView() {
  // This overwrites the area instead of merging: a 640 by 480 client gives {0,0,640,480}. If
  // either pointer is missing, the repaint still runs with the area as it stands.
  if (g_handedDirtyRect && g_handedClientSize) {
    *g_handedDirtyRect = RECT{0, 0, g_handedClientSize->cx, g_handedClientSize->cy};
  }
  InvalidateAndUpdate();
}

void PlayWave(const char* name, bool wait) {
  // The switch is asked at every call, so a changed setting counts from the next sound.
  if (g_handedSoundOn && !g_handedSoundOn()) {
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
