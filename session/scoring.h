// SPDX-License-Identifier: MIT
// Points, games and matches when a game ends, and the one-line result text.
#pragma once

#include <cstdint>
#include <string>

class CBoard;
class CSettings;

// Scores the finished game on `board` into `settings` and fills `text` (emptied first) with
// the result line. True when the game also ended the match.
bool ScoreFinishedGame(const CBoard& board, CSettings& settings, std::string& text);
// The same for g_board into g_settings (false, with nothing scored, when either is missing).
bool ScoreFinishedGame(std::string& text);
// "Best Of": the first side to win more than half of bestOf games wins the match.
bool ScoreBestOf(const CBoard& board, CSettings& s, std::string& text);
// "Up To": the first side to reach upTo points ahead of the other wins; level at or past the
// target is "Sudden Death".
bool ScoreUpTo(const CBoard& board, CSettings& s, std::string& text);
// Games and points of both sides become 0; matches keep their values.
void ResetMatchTallies();
