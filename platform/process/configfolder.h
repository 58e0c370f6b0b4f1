// SPDX-License-Identifier: MIT
// The user's configuration folder for the program, by the XDG Base Directory rules:
// $XDG_CONFIG_HOME/vantorel when XDG_CONFIG_HOME is an absolute path, else
// $HOME/.config/vantorel when HOME is one. A relative or empty value counts as none, and so does
// a HOME that does not exist (it is not made). With neither there is no folder: the settings
// are then neither read nor written anywhere.
#pragma once

#include <string>

// The base folder ("$XDG_CONFIG_HOME" or "$HOME/.config") for these two values (null when a
// variable is not set), or empty when neither gives one.
std::string ConfigBaseFolder(const char* xdgConfigHome, const char* home);
// The program's folder in this process's environment, created if missing; empty when there is
// none.
std::string ConfigFolder();
// A file of the folder; empty when there is no folder.
std::string ConfigFilePath(const char* name);

// Qt's own choosers keep a history of folders and their custom colours in user settings of
// their own (a QtProject.conf beside ours). The program's configuration is its settings file
// alone: this points Qt's user settings at a place that cannot exist, so that they are never
// written (nor read). Every chooser wrapper calls it before making its dialog; calling it
// again does nothing more.
void KeepQtUserSettingsAway();

// The user's state folder for the program, by the same rules: $XDG_STATE_HOME/vantorel when
// XDG_STATE_HOME is an absolute path, else $HOME/.local/state/vantorel when HOME is one,
// created on demand; and a file of it. Empty when there is neither: nothing is then kept.
std::string StateBaseFolder(const char* xdgStateHome, const char* home);
std::string StateFolder();
std::string StateFilePath(const char* name);
