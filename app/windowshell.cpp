// SPDX-License-Identifier: MIT
#include "app/windowshell.h"

#include "app/vantorelview.h"
#include "mainwnd/mainframe.h"
#include "platform/sound/wavedevice.h"
#include "records/position.h"
#include "records/scorecarddlg.h"
#include "remote/chatbar.h"
#include "remote/connectdlgs.h"
#include "remote/remotesession.h"
#include "session/globals.h"

CWindowShell::CWindowShell() {
  InstallShell(this);
}

CWindowShell::~CWindowShell() {
  if (InstalledShell() == this) {
    InstallShell(nullptr);
  }
}

void CWindowShell::InvalidateView(const RECT& area) {
  if (g_view && !area.IsEmpty()) {
    g_view->update(area.left, area.top, area.right - area.left, area.bottom - area.top);
  }
}

void CWindowShell::UpdateView() {
  // Paint the pending area now, before the rules go on (a waiting sound follows).
  if (g_view && g_view->isVisible() && !g_dirtyRect.IsEmpty()) {
    g_view->repaint(g_dirtyRect.left, g_dirtyRect.top, g_dirtyRect.right - g_dirtyRect.left,
                    g_dirtyRect.bottom - g_dirtyRect.top);
  }
}

void CWindowShell::PlayWave(const char* name, bool wait) {
  // A missing device or file, or a busy device, skips the sound: the game goes on silently.
  static_cast<void>(PlayWaveFile(name, wait));
}

void CWindowShell::RefreshStatusPanes() {
  if (g_frame) {
    g_frame->RefreshStatusPanes();
  }
}

void CWindowShell::ShowScoreCard(const char* text) {
  // The end of the game is heard before the card opens over the board.
  if (g_view) {
    g_view->AnnounceBoard();
  }
  // The free PlayWave, which stays silent while sound is off.
  ShowScoreCardDialog(g_frame, text, [](const char* sound) { ::PlayWave(sound, false); });
}

bool CWindowShell::IsConnected() {
  return g_session && g_session->IsConnected();
}

void CWindowShell::Send(const CPosition& record) {
  if (g_session) {
    // A failure drops the connection: the next poll reports the loss.
    static_cast<void>(g_session->Send(record));
  }
}

void CWindowShell::CloseSession() {
  if (g_session) {
    g_session->Close();
  }
}

bool CWindowShell::RunRemotePlayDialog(CRemotePlayChoice& choice) {
  CRemotePlayDlg dialog(g_session ? g_session->Providers() : std::vector<CServiceProvider>{},
                        g_frame);
  dialog.name = choice.name;
  dialog.mode = choice.mode;
  if (dialog.DoModal() != IDOK) {
    return false;
  }
  choice.name = dialog.name;
  choice.mode = dialog.mode;
  choice.haveProvider = dialog.providerGuid.has_value();
  if (dialog.providerGuid) {
    choice.provider = *dialog.providerGuid;
  }
  return true;
}

EChooseResult CWindowShell::RunChooseSessionDialog(CSessionService& service, CSessionDesc& chosen) {
  CChooseSessionDlg dialog(service, g_frame);
  if (dialog.DoModal() != IDOK) {
    return EChooseResult::CANCELLED;
  }
  if (!dialog.sessionGuid) {
    return EChooseResult::NONE_CHOSEN;
  }
  chosen = *dialog.sessionGuid;
  return EChooseResult::CHOSEN;
}

void CWindowShell::OpenChatBar() {
  OpenChatBarIn(g_frame);
}

void CWindowShell::CloseChatBar() {
  CloseChatBarNow();
}

void CWindowShell::AppendChatLine(const char* text, bool playSound) {
  AppendChatLineNow(text, playSound);
}

void CWindowShell::RunMatchPlay() {
  if (g_view) {
    g_view->OnGameMatch();
  }
}

void CWindowShell::RecreateRenderer() {
  // Asked for the other machine's new game.
  if (g_view) {
    g_view->RecreateRenderer();
    g_view->OnNewBoard();
  }
}
