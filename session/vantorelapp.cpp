// SPDX-License-Identifier: MIT
#include "session/vantorelapp.h"

#include <QLayout>

#include "mainwnd/mainframe.h"
#include "platform/configfolder.h"
#include "presentation/splash.h"
#include "presentation/texture.h"
#include "records/settings.h"
#include "rules/random.h"
#include "session/vantoreldoc.h"
#include "session/vantorelview.h"
#include "session/windowshell.h"

CVantorelApp::CVantorelApp() = default;

CVantorelApp::~CVantorelApp() {
  ExitInstance();
}

bool CVantorelApp::InitInstance(bool showSplash) {
  CSplashWnd::EnableSplash(showSplash);
  document = std::make_unique<CVantorelDoc>(ConfigFilePath(CSettings::FILE_NAME));
  shell = std::make_unique<CWindowShell>();
  frame = std::make_unique<CMainFrame>();
  auto* view = new CVantorelView(frame.get());
  frame->SetView(view);
  // The frame's creation seeds the generator and shows the title picture.
  SetRandomSeed(static_cast<uint32_t>(g_clockSum()));
  CSplashWnd::ShowSplashScreen(frame.get());
  // The frame lays out its bars and the view now, as it will when it shows, so that the first
  // board and its renderer are made once, for the size the view will have.
  frame->ensurePolished();
  if (QLayout* layout = frame->layout()) {
    layout->activate();
  }
  view->OnInitialUpdate();
  if (g_texture) {
    g_texture->Load(132);
  }
  frame->show();
  frame->repaint();
  return true;
}

void CVantorelApp::ExitInstance() {
  frame.reset();
  shell.reset();
  document.reset();
}
