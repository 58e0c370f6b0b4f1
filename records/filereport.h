// SPDX-License-Identifier: MIT
// The one message that tells the user that a file could not be saved or opened, and why. Every
// file command of the window layer reports through it.
#pragma once

#include "records/fileresult.h"

class QWidget;

// What failed, as the first line of the message.
constexpr const char* kMatchNotSaved = "The match could not be saved.";
constexpr const char* kMatchNotOpened = "The match could not be opened.";
constexpr const char* kDesignNotSaved = "The board design could not be saved.";
constexpr const char* kDesignNotOpened = "The board design could not be opened.";
constexpr const char* kSettingsNotSaved = "The settings could not be saved.";

// Shows one warning message over `parent` when `result` is a failure: `what`, the path and the
// reason. Nothing for a success. True when a message was shown.
bool ReportFileFailure(QWidget* parent, const char* what, const CFileResult& result);
