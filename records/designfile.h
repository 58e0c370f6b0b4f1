// SPDX-License-Identifier: MIT
// Board design files ("*.Brd"): exactly the 584-byte stored block of the board's look.
#pragma once

#include "records/fileresult.h"

class CBoardStyle;

// Writes the style's block atomically.
CFileResult SaveDesignFile(const char* path, const CBoardStyle& style);
// Reads a design into the style. A file that is not exactly 584 bytes long, or holds a field
// the designer cannot make (CStyleBlock::IsDesignable), is "not a board design file"; such a
// file, or one that cannot be opened, changes nothing and gives the failure.
CFileResult OpenDesignFile(const char* path, CBoardStyle& style);
