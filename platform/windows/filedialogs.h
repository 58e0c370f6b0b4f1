// SPDX-License-Identifier: MIT
// The file choosers: Qt's own dialogs with a title, a single named filter, a starting file name
// pattern and an extension that a save chooser adds to every name that does not end in it
// ("dots.in.name" too). A name longer than its folder takes is told and not chosen; a chosen
// path longer than the 127 bytes the program's records keep counts as no choice, and a prompt
// says why. No chooser starts in /proc, /sys or /dev, and none reads a file to show its type.
//
// A name with a wildcard ("*" or "?") is a pattern, as the starting one is: Return (or the
// accept button) shows the folder's files that match it and chooses nothing; with a folder in
// front ("games/*.Mat") it goes to that folder too. Each chooser starts in the folder last
// chosen from in this run for its extension, else in the user's documents folder.
#pragma once

#include <optional>
#include <string>

class QWidget;

struct CFileChooser {
  const char* title;
  const char* pattern;               // the filter and the file name field's start, e.g. "*.Mat"
  const char* extension;             // without the dot, e.g. "Mat"
  const char* filterName = nullptr;  // what the filter lists, e.g. "Match files"
};

constexpr size_t MAX_CHOSEN_PATH = 127;

// The chosen path, or nothing when the user cancels.
std::optional<std::string> AskOpenFileName(QWidget* owner, const CFileChooser& chooser);
// The same for saving; replacing an existing file asks first.
std::optional<std::string> AskSaveFileName(QWidget* owner, const CFileChooser& chooser);

// The folder a chooser for `extension` starts in.
std::string ChooserStartFolder(const char* extension);
// Forgets the folders chosen from in this run (for tests).
void ForgetChooserFolders();
