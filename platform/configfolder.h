// SPDX-License-Identifier: MIT
// The user's configuration folder for the program: $XDG_CONFIG_HOME/vantorel (by default
// ~/.config/vantorel), created on demand.
#pragma once

#include <string>

// The folder's path, created if missing; empty when neither can be had.
std::string ConfigFolder();
// A file of the folder.
std::string ConfigFilePath(const char* name);
