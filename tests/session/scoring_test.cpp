// SPDX-License-Identifier: MIT
// Points, games and matches at the end of a game, and the result line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "records/position.h"
#include "rules/random.h"
#include "session/scoring.h"
#include "support/core_fixture.h"

namespace {

// Each test starts from a fresh board and fixed names, enters final piece counts by hand and
// checks the result line and the tallies in g_settings. Those tallies carry over from one call to
// the next within a test, so loops over cases must set back the ones they check.
class ScoringTest : public CoreTest {
 protected:
  ScoringTest() {
    // Seeded before the board is built, because setting up a CBoard draws random numbers.
    SetRandomSeed(1);
    core->SetBoard(std::make_unique<CBoard>(8));
    CopyTextField(g_settings->playerName, "Ann");
    CopyTextField(g_settings->opponentName, "Bob");
  }
  // Only the two counts are overwritten; the cells keep their set-up, so the board no longer
  // matches its counts and the score must come from the counts alone. Returns true when the game
  // decided the match.
  bool Finish(int players, int opponents, std::string& text) {
    g_board->playerCount = players;
    g_board->opponentCount = opponents;
    return ScoreFinishedGame(text);
  }
};

TEST_F(ScoringTest, BestOfThreeIsWonWithTwoGames) {
  // Starts non-empty to show that the result replaces the old text instead of being added to it.
  std::string text = "left over";
  EXPECT_FALSE(Finish(12, 9, text));
  EXPECT_EQ(text, "Ann Wins Game");
  EXPECT_EQ(g_settings->playerGames, 1);
  EXPECT_EQ(g_settings->opponentGames, 0);
  EXPECT_EQ(g_settings->playerPoints, 12);
  EXPECT_EQ(g_settings->opponentPoints, 9);

  // The second win makes two games of three, which is more than half, so the match ends without a
  // third game.
  EXPECT_TRUE(Finish(20, 4, text));
  EXPECT_EQ(text, "Ann Wins Match");
  EXPECT_EQ(g_settings->playerMatches, 1);
  EXPECT_EQ(g_settings->opponentMatches, 0);
  ResetMatchTallies();
  EXPECT_EQ(g_settings->playerGames, 0);
  EXPECT_EQ(g_settings->playerPoints, 0);
  EXPECT_EQ(g_settings->opponentPoints, 0);
  EXPECT_EQ(g_settings->playerMatches, 1) << "matches survive the reset";
}

// The threshold is bestOf / 2 + 1 in whole numbers: 4 gives 3, since two games of four are only
// half, and 999 gives 500.
TEST_F(ScoringTest, BestOfThresholdIsMoreThanHalf) {
  struct Case {
    int bestOf;
    int gamesToWin;
  };
  for (const Case& c : {Case{1, 1}, Case{3, 2}, Case{4, 3}, Case{5, 3}, Case{999, 500}}) {
    SCOPED_TRACE(c.bestOf);
    g_settings->bestOf = c.bestOf;
    g_settings->opponentGames = 0;
    g_settings->opponentMatches = 0;
    std::string text;
    // Plays one game fewer than needed, none of which may end the match; for a best of 1 the loop
    // does not run and the first game decides.
    for (int game = 1; game < c.gamesToWin; ++game) {
      ASSERT_FALSE(Finish(3, 7, text));
      ASSERT_EQ(text, "Bob Wins Game");
    }
    EXPECT_TRUE(Finish(3, 7, text));
    EXPECT_EQ(text, "Bob Wins Match");
    EXPECT_EQ(g_settings->opponentMatches, 1);
  }
}

TEST_F(ScoringTest, ADrawScoresNothing) {
  std::string text;
  EXPECT_FALSE(Finish(10, 10, text));
  EXPECT_EQ(text, "Draw!");
  EXPECT_EQ(g_settings->playerPoints, 0);
  EXPECT_EQ(g_settings->playerGames + g_settings->opponentGames, 0);

  // The same draw under the other match type: again no points, but the text has no exclamation
  // mark.
  g_settings->matchType = MATCH_UP_TO;
  EXPECT_FALSE(Finish(10, 10, text));
  EXPECT_EQ(text, "Draw");
  EXPECT_EQ(g_settings->playerPoints + g_settings->opponentPoints, 0);
}

// A match ends only when a side has reached upTo and the totals differ. The match goes to the
// higher total, not to the winner of the last game: from 37 and 56, a 15 to 4 win for Ann gives 52
// and 60, and Bob takes the match.
TEST_F(ScoringTest, UpToIsWonByReachingTheTargetAhead) {
  struct Case {
    int playerPoints, opponentPoints;  // before the game
    int players, opponents;            // the game's counts
    bool over;
    const char* text;
  };
  const Case cases[] = {
      {30, 34, 21, 16, true, "Ann Wins Match"},  // 51 and 50
      {40, 46, 15, 9, false, "Sudden Death"},    // 55 and 55
      {37, 56, 15, 4, true, "Bob Wins Match"},   // 52 and 60: the opponent is ahead
      {10, 20, 5, 8, false, "Bob Wins Game"},    // nobody at the target
      {45, 60, 6, 2, true, "Bob Wins Match"},    // both past the target: the leader wins
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    g_settings->matchType = MATCH_UP_TO;
    g_settings->upTo = 50;
    g_settings->playerPoints = c.playerPoints;
    g_settings->opponentPoints = c.opponentPoints;
    g_settings->playerMatches = g_settings->opponentMatches = 0;
    std::string text;
    const bool over = Finish(c.players, c.opponents, text);
    EXPECT_EQ(over, c.over);
    EXPECT_EQ(text, c.text);
    // This match type is decided by points, so no won games are counted.
    EXPECT_EQ(g_settings->playerGames + g_settings->opponentGames, 0);
  }
}

TEST_F(ScoringTest, AnUnknownMatchTypeScoresPointsButNeverEnds) {
  g_settings->matchType = 7;
  std::string text = "old";
  EXPECT_FALSE(Finish(30, 2, text));
  // The old text is emptied even though there is no result to report.
  EXPECT_EQ(text, "");
  EXPECT_EQ(g_settings->playerPoints, 30);
  EXPECT_EQ(g_settings->playerGames, 0);
}

// A finished game: scored, then (as the caller asks) its final entry and the record for the
// other machine, then the score card; a decided match leaves games and points at zero.
TEST_F(ScoringTest, AFinishedGameIsScoredRecordedSentAndShownInThatOrder) {
  struct Case {
    const char* name;
    bool appendEntry;
    // MSG_NONE keeps the record from being sent even while connected.
    int32_t sendType;
    bool connected;
    int playerGamesBefore;  // best of 3: a second won game decides the match
    std::vector<std::string> effects;
  };
  const Case cases[] = {
      {"a click, connected",
       true,
       MSG_MOVE,
       true,
       0,
       {"history 2 Ann Wins Game", "send 2", "scorecard Ann Wins Game"}},
      {"a click, alone",
       true,
       MSG_MOVE,
       false,
       0,
       {"history 2 Ann Wins Game", "scorecard Ann Wins Game"}},
      {"the computer's move",
       true,
       MSG_NONE,
       true,
       0,
       {"history 2 Ann Wins Game", "scorecard Ann Wins Game"}},
      {"a forfeit, connected",
       false,
       MSG_GAME_OVER,
       true,
       1,
       {"send 8", "scorecard Ann Wins Match"}},
      {"a forfeit, alone", false, MSG_GAME_OVER, false, 1, {"scorecard Ann Wins Match"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // History, effects and sent records are emptied for each case, since the exact lists and
    // counts below must come from this case alone.
    g_history->Clear();
    shell.Take();
    shell.sent.clear();
    shell.connected = c.connected;
    g_settings->playerGames = c.playerGamesBefore;
    g_settings->opponentGames = 0;
    g_settings->playerMatches = 0;
    g_settings->playerPoints = g_settings->opponentPoints = 0;
    g_board->gameOver = true;
    g_board->playerCount = 12;
    g_board->opponentCount = 9;
    CloseFinishedGame(*g_board, c.appendEntry, c.sendType);
    EXPECT_EQ(shell.Take(), c.effects);
    EXPECT_EQ(g_history->Count(), c.appendEntry ? 1 : 0);
    if (c.appendEntry) {
      EXPECT_STREQ(g_history->Last()->text, "Ann Wins Game");
      EXPECT_NE(g_history->Last()->gameOver, 0);
    }
    if (!shell.sent.empty()) {
      // Skips the ten characters of "scorecard " in the last effect, so the record sent must carry
      // the same result text as the score card.
      EXPECT_STREQ(shell.sent.back().text, c.effects.back().substr(10).c_str());
    }
    // One earlier win plus this one reaches two of three; the match is then counted and games and
    // points return to zero. Otherwise one game and 12 points remain.
    const bool matchOver = c.playerGamesBefore == 1;
    EXPECT_EQ(g_settings->playerGames, matchOver ? 0 : 1);
    EXPECT_EQ(g_settings->playerPoints, matchOver ? 0 : 12);
    EXPECT_EQ(g_settings->playerMatches, matchOver ? 1 : 0);
  }
}

}  // namespace
