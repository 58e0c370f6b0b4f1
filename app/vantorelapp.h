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
  // window; the files given on the command line are opened once the title picture has gone.
  void InitInstance(bool showSplash, const std::vector<std::string>& files = {});
  // Opens match files and board designs by their extension, in order, as their menu commands
  // do; the files that could not be opened are named, with the reason, in one message.
  void OpenFiles(const std::vector<std::string>& files);
  // Tears down in the fixed order: the main window (with its view), then the document.
  void ExitInstance();

  CMainFrame* Frame() const { return frame.get(); }

 private:
  std::unique_ptr<CVantorelDoc> document;
  std::unique_ptr<CWindowShell> shell;
  std::unique_ptr<CMainFrame> frame;
};
