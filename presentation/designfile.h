// SPDX-License-Identifier: MIT
// Board design files ("*.Brd"): exactly the 584-byte stored block of the board's look.
#pragma once

#include "records/fileresult.h"

class CBoardStyle;

// Writes the style's block atomically.
CFileResult SaveDesignFile(const char* path, const CBoardStyle& style);
// Reads a whole block into the style. A file shorter than 584 bytes ("not a board design
// file"), or one that cannot be opened, changes nothing and gives the failure; bytes after the
// block are ignored.
CFileResult OpenDesignFile(const char* path, CBoardStyle& style);
