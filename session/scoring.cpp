// SPDX-License-Identifier: MIT
#include "session/scoring.h"

#include "records/position.h"
#include "records/settings.h"
#include "rules/board.h"

// Turns a finished board into points, games, matches and a result line. Points are added before
// the match type's rule runs, because the "Up To" rule compares totals that already include this
// game. A true result only reports that the match is decided: games and points keep their values
// until ResetMatchTallies is called. Nothing here remembers a scored board, so a second call
// counts it again.
bool ScoreFinishedGame(std::string& text) {
  text.clear();
  if (!g_board || !g_settings) {
    return false;
  }
  return ScoreFinishedGame(*g_board, *g_settings, text);
}

bool ScoreFinishedGame(const CBoard& board, CSettings& s, std::string& text) {
  text.clear();
  // 1. Each side scores its own piece count, the loser included; a draw scores nothing.
  if (board.playerCount != board.opponentCount) {
    AddToTally(s.playerPoints, board.playerCount);
    AddToTally(s.opponentPoints, board.opponentCount);
  }
  // 2. Games and matches, by the rule of the match type.
  switch (s.matchType) {
    case MATCH_BEST_OF:
      return ScoreBestOf(board, s, text);
    case MATCH_UP_TO:
      return ScoreUpTo(board, s, text);
    // An unknown match type keeps the points added above, with an empty text.
    default:
      return false;
  }
}

bool ScoreBestOf(const CBoard& board, CSettings& s, std::string& text) {
  // Integer division gives the majority: 2 wins for a bestOf of 3, and 3 for both 4 and 5.
  const int threshold = s.bestOf / 2 + 1;
  const int players = board.playerCount;
  const int opponents = board.opponentCount;
  if (players == opponents) {
    text = "Draw!";
    return false;
  }
  const bool playerWon = players > opponents;
  const char* name = playerWon ? s.playerName : s.opponentName;
  int& games = playerWon ? s.playerGames : s.opponentGames;
  int& matches = playerWon ? s.playerMatches : s.opponentMatches;
  AddToTally(games, 1);
  text = std::string(name) + " Wins Game";
  if (games >= threshold) {
    AddToTally(matches, 1);
    text = std::string(name) + " Wins Match";
    return true;
  }
  return false;
}

bool ScoreUpTo(const CBoard& board, CSettings& s, std::string& text) {
  // 1. The game line; the games counters do not change.
  const int players = board.playerCount;
  const int opponents = board.opponentCount;
  if (opponents > players) {
    text = std::string(s.opponentName) + " Wins Game";
  } else if (players > opponents) {
    text = std::string(s.playerName) + " Wins Game";
  } else {
    text = "Draw";
  }
  // 2. The match, on the points already updated.
  if (s.playerPoints >= s.upTo && s.playerPoints > s.opponentPoints) {
    AddToTally(s.playerMatches, 1);
    text = std::string(s.playerName) + " Wins Match";
    return true;
  }
  if (s.opponentPoints >= s.upTo && s.opponentPoints > s.playerPoints) {
    AddToTally(s.opponentMatches, 1);
    text = std::string(s.opponentName) + " Wins Match";
    return true;
  }
  if (s.playerPoints >= s.upTo && s.playerPoints == s.opponentPoints) {
    text = "Sudden Death";
  }
  return false;
}

void ResetMatchTallies() {
  if (!g_settings) {
    return;
  }
  g_settings->playerGames = 0;
  g_settings->opponentGames = 0;
  g_settings->playerPoints = 0;
  g_settings->opponentPoints = 0;
}
