// SPDX-License-Identifier: MIT
// Points, games and matches when a game ends, and the one-line result text.
#pragma once

#include <cstdint>
#include <string>

class CBoard;

// Scores the finished game on g_board into g_settings and fills `text` (emptied first) with
// the result line. True when the game also ended the match.
bool ScoreFinishedGame(std::string& text);
// "Best Of": the first side to win more than half of bestOf games wins the match.
bool ScoreBestOf(std::string& text);
// "Up To": the first side to reach upTo points ahead of the other wins; level at or past the
// target is "Sudden Death".
bool ScoreUpTo(std::string& text);
// Games and points of both sides become 0; matches keep their values.
void ResetMatchTallies();

// What becomes of a game once it has ended, in this order: it is scored; with `appendEntry`
// its final position, carrying the result line, is appended to the history; with a session
// connected and `sendType` other than MSG_NONE, a record of that type with the result line
// goes to the other machine; the score card shows the line; a decided match resets the games
// and points. Scoring reads g_board's counts; `board` is the board recorded and sent, which in
// play is g_board itself.
void CloseFinishedGame(const CBoard& board, bool appendEntry, int32_t sendType);
