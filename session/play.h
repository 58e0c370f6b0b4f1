// SPDX-License-Identifier: MIT
// The play controller: what follows a step of the rules on the live board. The rules change
// g_board and show it through the shell; everything after that is here: the step is recorded in
// the history, sent to the other machine when connected, a finished game is scored and its
// score card shown, and the panes follow. The history's replay commands and the end of opening
// a match put a recorded position back on the board, so they are here too.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "records/fileresult.h"

class CBoard;
class CPosition;

// A click at a point of the view, or on a square (the keyboard's Space and Enter). Only the
// side whose turn this machine plays takes it, and an older position of a game whose result is
// already scored is for looking only (playing on from it would score the same game twice).
// A selection or a move that the rules make is recorded, and sent when connected.
void PlayClick(int x, int y);
void PlayClickSquare(int index);
// The computer's tick: its choice step, recorded, or its move step, recorded (never sent: the
// computer does not play in remote play).
void PlayComputerMove();
// The Expert's choice, made as the choice step makes its own, and recorded.
void PlayChosenMove(int source, int target);

// The search hashes of the game's positions in g_history, oldest first, up to the entry shown:
// each position once for every time the game came to it (a selection, which leaves the
// pieces as they were, adds nothing). The Expert counts repetitions from them.
std::vector<uint64_t> GamePositionHashes();

// The record of a step on g_board: appended (a finished game is closed first, its final entry
// carrying the result line) and, with `send`, sent when connected.
void RecordStep(bool send);

// The record of a step of the other machine, already put on g_board: appended with the record's
// type and text as the sender's history took it, the whole board and the panes shown, and a
// finished game's result (ShowRemoteResult).
void RecordRemoteStep(int32_t type, const char* text, bool matchDecided);
// A finished game of remote play, scored by the machine that ended it: the score card shows
// its line and a decided match resets the games and points. Nothing while the game goes on.
void ShowRemoteResult(const char* text, bool matchDecided);

// What becomes of a game once it has ended, in this order: it is scored; with `appendEntry`
// its final position, carrying the result line, is appended to the history; with a session
// connected and `sendType` other than MSG_NONE, a record of that type with the result line
// goes to the other machine; the score card shows the line; a decided match resets the games
// and points. Scoring reads g_board's counts; `board` is the board recorded and sent, which in
// play is g_board itself.
void CloseFinishedGame(const CBoard& board, bool appendEntry, int32_t sendType);

// Builds a record of this type from the board and g_settings, appends it to g_history and
// tells the shell.
void AppendPosition(int32_t type, const CBoard* board, const char* text);
// Appends a record to g_history and tells the shell.
void AppendEntry(std::unique_ptr<CPosition> entry);

// Puts a record's board on g_board (laid out with g_clientSize) and its board size and match
// set-up into g_settings. The names, the kind of opponent and the tallies stay: the tallies are
// those of every game scored so far, whichever position is shown.
void PutEntryOnBoard(const CPosition& entry);
// PutEntryOnBoard, then a repaint of the whole view: the history's restore.
void RestoreEntry(const CPosition& entry);

// The replay commands "Forward A Move" and "Backward A Move".
void MoveForward();
void MoveBackward();
// "Undo Move" and "Redo Move": Backward (or Forward) as often as it takes to reach the
// previous (or next) entry where this machine's move starts (IsOwnMoveStart), else the oldest
// (or newest) entry, each step with everything that the step does.
void UndoMove();
void RedoMove();

// "Save A Match" after the file name was chosen: writes the shown entry (or an empty file when
// there is none), then repaints the whole view.
CFileResult SaveMatch(const char* path);
// "Open A Match" after the file name was chosen: puts a readable match on the board and into
// the settings, starts a new history with it, tells a connected peer, shows the score card of a
// finished game, then repaints the whole view. `taken` is called once the match is on the board
// and in the settings, before the peer is told and before the score card (the window names the
// match there). A failure, with nothing changed but the repaint, when the file was not taken.
CFileResult OpenMatch(const char* path, const std::function<void()>& taken = {});
