// SPDX-License-Identifier: MIT
// Match files ("*.Mat"): exactly one 4548-byte position image, no header.
#pragma once

#include "records/fileresult.h"
#include "records/position.h"

// True when the record's board is one the rules can reach (a board size of the game, codes and
// side in range, CBoard::IsReachable); its counts are then taken from its cells. Match files
// and the other machine's records are checked so.
bool TakeReachableBoard(CPosition& record);

// Reads the first 4548 bytes of the file into `record` (which the caller built as
// CPosition(MSG_NONE, nullptr, "")). A failure, with `record` unchanged, when the file cannot
// be opened, is shorter or has no board size of the game ("not a match file"), or holds a
// position that the rules could never reach ("file is damaged"). The counts are taken from the
// cells, the tallies held from 0 to TALLY_LIMIT.
CFileResult ReadMatchFile(const char* path, CPosition& record);
// Writes the record's image atomically.
CFileResult WriteMatchFile(const char* path, const CPosition& record);
