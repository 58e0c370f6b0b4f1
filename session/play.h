// SPDX-License-Identifier: MIT
// The play controller: the one writer of the game state (g_board, g_history, g_replayIndex)
// besides the history itself. The rules change g_board and show it through the shell;
// everything after that is here: the step is recorded in the history, sent to the other machine
// when connected, a finished game is scored and its score card shown, and the panes follow.
// Steps come from three sources, each through its own entry: a click of a person at this
// machine, the computer's tick, and a record of the other machine (remote/protocol.h decodes,
// checks and mirrors it first). New games, the history's replay commands and the end of
// opening a match put a position on the board, so they are here too.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "records/fileresult.h"

class CBoard;
class CExpertThinker;
class CPosition;

// The sum of second, minute and hour of the local time that seeds every new board; tests set
// their own.
extern int (*g_clockSum)();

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
// The Expert's choice step on the tick: its answer for the position on g_board is played
// (PlayChosenMove) when `expert` has it (true), else `expert` starts thinking on a copy of the
// board unless it already does (false).
bool PlayExpertStep(CExpertThinker& expert);
// The one-second tick while not connected: on the computer's turn of a live game, its step
// (the Expert's through `expert`). True when the board changed.
bool PlayComputerTick(CExpertThinker& expert);

// The search hashes of the game's positions in g_history, oldest first, up to the entry shown:
// each position once for every time the game came to it (a selection, which leaves the
// pieces as they were, adds nothing). The Expert counts repetitions from them.
std::vector<uint64_t> GamePositionHashes();

// The record of a step on g_board: appended (a finished game is closed first, its final entry
// carrying the result line) and, with `send`, sent when connected.
void RecordStep(bool send);

// ---- New games ----

// Where a new game comes from.
enum class ENewGame {
  NEW,         // "Start New Game": a game in progress is given up first
  AGAIN,       // "Play Same Game Again": as NEW, then the current game's start once more
  MATCH_PLAY,  // Match Play's OK: the chosen set-up; a connection it asks for comes after
  BOARD_SIZE,  // the designer's new size: the game in progress is dropped without scoring
};

// The first board of the run on the live board (which its owner has made): a new game of the
// settings' size, laid out for g_clientSize, `boardMade` once it is there, and its position
// recorded.
void PlayFirstGame(const std::function<void()>& boardMade);
// A new game of this machine. For NEW and AGAIN a game in progress (something played since its
// start, not yet scored) is given up first: scored as it stands, its end sent to the other
// machine and its score card shown; on the turn of the computer or of the other machine the
// command is ignored (false, nothing changed). Then the live board becomes a new game of the
// settings' size (for AGAIN, the current game's start, where the computer chooses its square
// afresh), laid out for the view; `boardMade` is called (without one, the shell's
// RecreateRenderer); a new history holds its position; the panes follow; and except from Match
// Play the other machine, when connected, takes it as a new game (SendNewGame).
[[nodiscard]] bool PlayNewGame(ENewGame source, const std::function<void()>& boardMade = {});
// The new-game record of the board on g_board to the other machine, when connected. A board
// opened from a match saved against the computer may hold the square it chose: the other
// machine has no computer to make that move, so none is sent.
void SendNewGame();

// ---- Steps of the other machine ----

// What a record of the other machine does here.
enum class ERemoteStep {
  MOVE,       // a selection or a move; a board without a selected piece gives this side the turn
  NEW_GAME,   // a new game (its greeting, too): a new history whose first entry is the board
  GAME_OVER,  // a forfeit: the final position, whose entry, the newest, takes the result line
};
// Plays a record of the other machine that passed its checks, seen from here (SeenFromHere in
// remote/protocol.h: cells, counts and tallies mirrored, the side to move as sent). The board,
// the board size, the match set-up and the tallies come from it; the sound of what the sender
// did plays (but for a forfeit); the history takes it as the sender's did; the whole board and
// the panes show; and a finished game's result shows, a decided match (its match counts
// changed) resetting the games and points.
void PlayRemoteStep(ERemoteStep step, const CPosition& seen);
// A move or a forfeit of the other machine made from another entry than this machine shows:
// that entry (`from`, -1 the newest) on the board and the replay cursor at it, so that the
// record is judged and played from there. False, with nothing changed, when there is no such
// entry.
[[nodiscard]] bool PlayFromEntry(int from);

// ---- Records of play ----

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
// g_board laid out again for g_clientSize (the view's size changed).
void LayOutBoard();

// Shows entry n of the history (the replay cursor at n): the entry on the board, the whole view
// repainted, and a finished game's result. A step of this machine (`ownStep`) tells the other
// machine, when connected, which entry it shows; a history step of the other machine refreshes
// the panes at once instead.
void ShowHistoryEntry(int n, bool ownStep);
// The replay commands "Forward A Move" and "Backward A Move".
void MoveForward();
void MoveBackward();
// "Undo Move" and "Redo Move": Backward (or Forward) as often as it takes to reach the
// previous (or next) entry where this machine's move starts (IsOwnMoveStart), else the oldest
// (or newest) entry, each step with everything that the step does.
void UndoMove();
void RedoMove();

// ---- The hint ----

// The hint on g_board: the piece at `from` selected and only `to` marked, every other selection
// and mark gone. Returns the cells as they were, for RestoreBoardCells.
std::vector<int32_t> MarkHintOnBoard(int from, int to);
// Puts back the cells that MarkHintOnBoard returned; nothing when the board's size changed.
void RestoreBoardCells(const std::vector<int32_t>& cells);

// ---- Match files ----

// "Save A Match" after the file name was chosen: writes the shown entry (or an empty file when
// there is none), then repaints the whole view.
CFileResult SaveMatch(const char* path);
// "Open A Match" after the file name was chosen: puts a readable match on the board and into
// the settings, starts a new history with it, tells a connected peer, shows the score card of a
// finished game, then repaints the whole view. `taken` is called once the match is on the board
// and in the settings, before the peer is told and before the score card (the window names the
// match there). A failure, with nothing changed but the repaint, when the file was not taken.
CFileResult OpenMatch(const char* path, const std::function<void()>& taken = {});
