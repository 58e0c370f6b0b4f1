// SPDX-License-Identifier: MIT
// The application: start-up in its fixed order, and the objects that live for the whole run.
#pragma once

#include <memory>
#include <string>
#include <vector>

class CVantorelDoc;
class CMainFrame;
class CVantorelView;
class CWindowShell;

class CVantorelApp {
 public:
  CVantorelApp();
  ~CVantorelApp();

  // Creates the document, the main window with its view, runs the first set-up and shows the
  // window. False when the program cannot start.
  bool InitInstance(bool showSplash);
  // Tears down in the fixed order: the main window (with its view), then the document.
  void ExitInstance();

  CMainFrame* Frame() const { return frame.get(); }

 private:
  std::unique_ptr<CVantorelDoc> document;
  std::unique_ptr<CWindowShell> shell;
  std::unique_ptr<CMainFrame> frame;
};
