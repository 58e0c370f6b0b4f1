// SPDX-License-Identifier: MIT
// Match files ("*.Mat"): exactly one 4548-byte position image, no header.
#pragma once

#include "records/position.h"

// Reads the first 4548 bytes of the file into `record` (which the caller built as
// CPosition(MSG_NONE, nullptr, "")). False, with `record` unchanged, when the file cannot be
// opened, is shorter, or holds a board that cannot be put on the board.
bool ReadMatchFile(const char* path, CPosition& record);
// Writes the record's image atomically.
bool WriteMatchFile(const char* path, const CPosition& record);

// "Save A Match" after the file name was chosen: writes the shown entry (or an empty file when
// there is none), then repaints the whole view.
bool SaveMatch(const char* path);
// "Open A Match" after the file name was chosen: puts a readable match on the board and into
// the settings, starts a new history with it, tells a connected peer, shows the score card of a
// finished game, then repaints the whole view. False when the file was not taken.
bool OpenMatch(const char* path);
