// SPDX-License-Identifier: MIT
// The file choosers: Qt's own dialogs with a title, a single filter, a starting file name
// pattern and a default extension added to names typed without one. A chosen path longer than
// the 127 characters the program's records keep counts as no choice.
#pragma once

#include <optional>
#include <string>

class QWidget;

struct CFileChooser {
  const char* title;
  const char* pattern;    // the filter and the file name field's start, e.g. "*.Mat"
  const char* extension;  // without the dot, e.g. "Mat"
};

constexpr size_t MAX_CHOSEN_PATH = 127;

// The chosen path, or nothing when the user cancels.
std::optional<std::string> AskOpenFileName(QWidget* owner, const CFileChooser& chooser);
// The same for saving; an existing file is replaced without a question.
std::optional<std::string> AskSaveFileName(QWidget* owner, const CFileChooser& chooser);
