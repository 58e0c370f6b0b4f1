// SPDX-License-Identifier: MIT
#include "session/windowshell.h"

#include "mainwnd/mainframe.h"
#include "platform/wavedevice.h"
#include "records/scorecarddlg.h"
#include "session/globals.h"
#include "session/vantorelview.h"

// Passes requests for painting, sound, status panes and the score card on to the window and the
// wave device. The object installs itself as the shell for its own lifetime. g_view and g_frame
// are read at each call, so paint and pane requests are dropped while these are null.
CWindowShell::CWindowShell() {
  InstallShell(this);
}

CWindowShell::~CWindowShell() {
  // A shell installed after this one stays in place.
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
    // Qt's repaint paints at once, whereas the update in InvalidateView only queues a paint event.
    g_view->repaint(g_dirtyRect.left, g_dirtyRect.top, g_dirtyRect.right - g_dirtyRect.left,
                    g_dirtyRect.bottom - g_dirtyRect.top);
  }
}

void CWindowShell::PlayWave(const char* name, bool wait) {
  PlayWaveFile(name, wait);
}

void CWindowShell::RefreshStatusPanes() {
  if (g_frame) {
    g_frame->RefreshStatusPanes();
  }
}

void CWindowShell::ShowScoreCard(const char* text) {
  ShowScoreCardDialog(g_frame, text);
}
