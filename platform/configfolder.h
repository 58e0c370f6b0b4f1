// SPDX-License-Identifier: MIT
// The user's configuration folder for the program: $XDG_CONFIG_HOME/vantorel (by default
// ~/.config/vantorel), created on demand.
#pragma once

#include <string>

// The folder's path, created if missing; empty when neither can be had.
std::string ConfigFolder();
// A file of the folder.
std::string ConfigFilePath(const char* name);

// Qt's own choosers keep a history of folders and their custom colours in user settings of
// their own (a QtProject.conf beside ours). The program's configuration is its settings file
// alone: this points Qt's user settings at a place that cannot exist, so that they are never
// written (nor read). Every chooser wrapper calls it before making its dialog; calling it
// again does nothing more.
void KeepQtUserSettingsAway();

// The user's state folder for the program: $XDG_STATE_HOME/vantorel (by default
// ~/.local/state/vantorel; a relative XDG_STATE_HOME is ignored, as the XDG rules say),
// created on demand; and a file of it. Empty when there is no home folder.
std::string StateFolder();
std::string StateFilePath(const char* name);
