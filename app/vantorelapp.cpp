// SPDX-License-Identifier: MIT
#include "app/vantorelapp.h"

#include <QGuiApplication>
#include <QLayout>
#include <QSessionManager>
#include <QTimer>
#include <cstdio>

#include "app/fileopen.h"
#include "app/vantoreldoc.h"
#include "app/vantorelview.h"
#include "app/windowshell.h"
#include "mainwnd/mainframe.h"
#include "platform/process/configfolder.h"
#include "platform/process/stopsignal.h"
#include "presentation/splash.h"
#include "presentation/texture.h"
#include "records/settings.h"
#include "res/pictures.h"
#include "rules/random.h"

CVantorelApp::CVantorelApp() = default;

CVantorelApp::~CVantorelApp() {
  ExitInstance();
}

void CVantorelApp::InitInstance(bool showSplash, const std::vector<std::string>& files) {
  CSplashWnd::EnableSplash(showSplash);
  document = std::make_unique<CVantorelDoc>(ConfigFilePath(CSettings::FILE_NAME));
  shell = std::make_unique<CWindowShell>();
  frame = std::make_unique<CMainFrame>();
  auto* view = new CVantorelView(frame.get());
  frame->SetView(view);
  // As the frame is made: seed the generator and show the title picture.
  SetRandomSeed(static_cast<uint32_t>(g_clockSum()));
  CSplashWnd::ShowSplashScreen(frame.get());
  // The frame lays out its bars and the view now, as it will when it shows, so that the first
  // board and its renderer are made once, for the size the view will have.
  frame->ensurePolished();
  if (QLayout* layout = frame->layout()) {
    layout->activate();
  }
  view->OnInitialUpdate();
  if (g_texture && !g_texture->Load(IDB_TEXTURES)) {
    // The board is still drawn, each material in its plain colour.
    std::fprintf(stderr,
                 "vantorel: the board's textures could not be loaded; the board is drawn "
                 "in plain colours\n");
  }
  frame->RestorePlace();
  // A logout asks first, and the window stays open in case it is cancelled; SIGTERM ends the
  // run. Either way the settings and the window's place are written as at a normal exit.
  if (auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
    QObject::connect(gui, &QGuiApplication::commitDataRequest, frame.get(),
                     [this](QSessionManager&) { frame->KeepAsAtExit(); });
  }
  WhenToldToStop(frame.get(), [this] {
    frame->KeepAsAtExit();
    QCoreApplication::quit();
  });
  frame->show();
  frame->repaint();
  if (!files.empty()) {
    // After the title picture, which would take the first key or click meant for a message.
    auto open = [this, files] { OpenFiles(files); };
    if (g_splash) {
      QObject::connect(g_splash, &QObject::destroyed, frame.get(), open, Qt::QueuedConnection);
    } else {
      QTimer::singleShot(0, frame.get(), open);
    }
  }
}

void CVantorelApp::OpenFiles(const std::vector<std::string>& files) {
  CVantorelView* view = frame ? frame->View() : nullptr;
  if (view == nullptr) {
    return;
  }
  std::vector<std::string> failures;
  for (const std::string& path : files) {
    std::string reason;
    switch (FileKindOf(path)) {
      case EFileKind::MATCH:
        if (const CFileResult result = view->OpenMatchFile(path); !result) {
          reason = result.Reason();
        }
        break;
      case EFileKind::BOARD_DESIGN:
        if (const CFileResult result = view->OpenBoardDesign(path); !result) {
          reason = result.Reason();
        }
        break;
      case EFileKind::UNKNOWN:
        reason = "neither a match (*.Mat) nor a board design (*.Brd)";
        break;
    }
    if (!reason.empty()) {
      failures.push_back(OpenFailureLine(path, reason));
    }
  }
  if (!failures.empty()) {
    ShowOpenFailures(frame.get(), failures);
  }
}

void CVantorelApp::ExitInstance() {
  frame.reset();
  shell.reset();
  document.reset();
}
