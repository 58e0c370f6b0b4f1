// SPDX-License-Identifier: MIT
// Board design files ("*.Brd"): exactly the 584-byte stored block of the board's look.
#pragma once

class CBoardStyle;

// Writes the style's block atomically.
bool SaveDesignFile(const char* path, const CBoardStyle& style);
// Reads a whole block into the style. A file shorter than 584 bytes, or one that cannot be
// opened, changes nothing and gives false; bytes after the block are ignored.
bool OpenDesignFile(const char* path, CBoardStyle& style);
