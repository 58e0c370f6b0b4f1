// SPDX-License-Identifier: MIT
// What ties the main frame to the view and the document: the frame's commands reach the view,
// and its closing stops the document's music and the view's timer.
#include "app/vantoreldoc.h"
#include "app/vantorelview.h"
#include "mainwnd/mainframe.h"

void CMainFrame::SetView(CVantorelView* newView) {
  view = newView;
  setCentralWidget(view);
  view->setFocus();  // the board takes the keys from the start
  connect(this, &CMainFrame::CommandTriggered, view, &CVantorelView::OnCommand);
  connect(this, &CMainFrame::Closing, view, [view = newView] {
    if (g_document) {
      g_document->ReleaseMusic();
    }
    view->StopTimer();
  });
}
