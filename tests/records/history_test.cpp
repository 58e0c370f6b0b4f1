// SPDX-License-Identifier: MIT
// The move history and its replay cursor.
#include <gtest/gtest.h>

#include "rules/random.h"
#include "support/core_fixture.h"

namespace {

using Lines = std::vector<std::string>;

// Steps a replay cursor through numbered history entries and checks the board, the cursor, the
// repaints and the messages to the peer. Fill appends entries whose number can be read back from a
// restored board, while the undo tests replay a short fixed game whose turns decide where the
// cursor stops. The cursor g_replayIndex is -1 while the game is live and otherwise holds the
// number of the shown entry, counted from 1, or 0 after a step in an empty history. Effects pile
// up in shell, so a test calls shell.Take() before it checks that a step did nothing. Appending an
// entry ends the replay.
class HistoryTest : public CoreTest {
 protected:
  // Entries whose pendingTarget is their number, so that a restored board tells which it was.
  void Fill(int count) {
    // Seeded before the board is made, so that whatever the constructor draws from the generator
    // is the same in every run.
    SetRandomSeed(1);
    Live(std::make_unique<CBoard>(8));
    for (int k = 1; k <= count; ++k) {
      g_board->pendingTarget = k;
      AppendPosition(MSG_MOVE, g_board, "");
    }
    // No entry holds -1, so a later match with an entry's number proves that the entry was
    // restored.
    g_board->pendingTarget = -1;
    shell.Take();
  }
};

TEST_F(HistoryTest, BackwardWalksDownToTheOldestEntryAndStops) {
  Fill(5);
  // Entry 5 is already on the live board, so the first step back shows 4.
  const int shown[] = {4, 3, 2, 1};
  for (int k : shown) {
    MoveBackward();
    EXPECT_EQ(g_replayIndex, k);
    EXPECT_EQ(g_board->pendingTarget, k);
  }
  EXPECT_EQ(shell.Lines("update").size(), 4u);
  shell.Take();
  MoveBackward();
  EXPECT_EQ(g_replayIndex, 1);
  EXPECT_TRUE(shell.effects.empty()) << "no repaint and no message at the oldest entry";
}

TEST_F(HistoryTest, ForwardWalksUpToTheNewestEntryAndStaysInReplay) {
  Fill(5);
  MoveForward();
  EXPECT_EQ(g_replayIndex, -1) << "forward does nothing while live";
  for (int k = 0; k < 4; ++k) {
    MoveBackward();
  }
  ASSERT_EQ(g_replayIndex, 1);
  for (int k = 2; k <= 5; ++k) {
    MoveForward();
    EXPECT_EQ(g_replayIndex, k);
    EXPECT_EQ(g_board->pendingTarget, k);
  }
  shell.Take();
  // At the top the cursor stays at 5 and does not return to -1; appending an entry is what makes
  // the game live again.
  MoveForward();
  EXPECT_EQ(g_replayIndex, 5);
  EXPECT_TRUE(shell.effects.empty());
}

TEST_F(HistoryTest, PlayingOnFromAnOlderEntryCutsTheLaterOnes) {
  Fill(5);
  MoveBackward();
  MoveBackward();
  ASSERT_EQ(g_replayIndex, 3);
  // Entry 3 is on the board, so entries 4 and 5 are dropped and the new one takes number 4.
  AppendPosition(MSG_MOVE, g_board, "new");
  EXPECT_EQ(g_history->Count(), 4);
  EXPECT_EQ(g_replayIndex, -1);
  EXPECT_EQ(g_history->At(3)->pendingTarget, 3);
  EXPECT_STREQ(g_history->At(4)->text, "new");
}

TEST_F(HistoryTest, EmptyAndSingleEntryHistories) {
  Fill(0);
  // Even with nothing to show, the step leaves live play: the cursor becomes 0, and neither
  // direction moves it from there.
  MoveBackward();
  EXPECT_EQ(g_replayIndex, 0);
  MoveForward();
  EXPECT_EQ(g_replayIndex, 0);
  EXPECT_TRUE(shell.effects.empty());
  g_history->CutTail();
  AppendPosition(MSG_MOVE, g_board, "");
  EXPECT_EQ(g_history->Count(), 1);
  EXPECT_EQ(g_replayIndex, -1);

  MoveBackward();
  EXPECT_EQ(g_replayIndex, 1) << "the only entry is already on the board";
  EXPECT_TRUE(Lines(shell.Lines("update")).empty());
}

TEST_F(HistoryTest, AtAndTheWalk) {
  Fill(3);
  EXPECT_EQ(g_history->At(0), nullptr);
  EXPECT_EQ(g_history->At(4), nullptr);
  EXPECT_EQ(g_history->At(-1), nullptr);
  EXPECT_EQ(g_history->At(2)->pendingTarget, 2);
  // First and Next share one walking position kept in the history, and a null pointer ends the
  // walk.
  CPosition* first = g_history->First();
  EXPECT_EQ(first->pendingTarget, 1);
  EXPECT_EQ(g_history->Next()->pendingTarget, 2);
  EXPECT_EQ(g_history->Next()->pendingTarget, 3);
  EXPECT_EQ(g_history->Next(), nullptr);
  EXPECT_EQ(g_history->Last()->pendingTarget, 3);

  // Remove hands ownership to the caller, so the entry can still be read here and its pointer
  // looked for again below, where it is no longer found.
  std::unique_ptr<CPosition> removed = g_history->Remove(g_history->At(2));
  ASSERT_NE(removed, nullptr);
  EXPECT_EQ(removed->pendingTarget, 2);
  EXPECT_EQ(g_history->Count(), 2);
  EXPECT_EQ(g_history->Remove(removed.get()), nullptr);
  g_history->Clear();
  EXPECT_EQ(g_history->Count(), 0);
  EXPECT_EQ(g_history->First(), nullptr);
}

TEST_F(HistoryTest, ReplayTellsThePeerTheEntryNumber) {
  Fill(9);
  shell.connected = true;
  MoveBackward();
  MoveBackward();
  ASSERT_EQ(shell.sent.size(), 2u);
  EXPECT_EQ(shell.sent[1].type, MSG_GOTO_MOVE);
  // The live board shows entry 9, so the two steps tell the peer 8 and then 7.
  EXPECT_STREQ(shell.sent[1].text, "7");
  EXPECT_EQ(shell.sent[1].pendingTarget, 7) << "with the board of entry 7";
}

TEST_F(HistoryTest, RestoringPutsBoardAndMatchSetUpBackButNotNamesModeOrTallies) {
  SetRandomSeed(1);
  Live(std::make_unique<CBoard>(8));
  g_settings->playerPoints = 40;
  g_settings->matchType = MATCH_UP_TO;
  CopyTextField(g_settings->playerName, "Ann");
  g_settings->opponentMode = OPP_ADVANCED;
  SetRandomSeed(2);
  CBoard twelve(12);
  twelve.gameOver = true;
  // The entry records the settings as they stand here. They are changed afterwards, so that each
  // value shows whether it came from the entry or stayed.
  const CPosition entry(MSG_MOVE, &twelve, "Ann Wins Match");

  g_settings->playerPoints = 3;
  g_settings->matchType = MATCH_BEST_OF;
  CopyTextField(g_settings->playerName, "Cy");
  g_settings->opponentMode = OPP_LOCAL;
  g_clientSize = SIZE{240, 240};
  RestoreEntry(entry);
  EXPECT_EQ(g_board->size, 12);
  EXPECT_EQ(PictureOf(*g_board), PictureOf(twelve));
  EXPECT_TRUE(g_board->gameOver);
  // Square 13 on a board 12 wide is row 1, column 1, and 240 / 12 gives 20 pixels a square, hence
  // 20 to 40 both ways.
  EXPECT_EQ(g_board->cellRects[13], (RECT{20, 20, 40, 40})) << "laid out anew";
  EXPECT_EQ(g_settings->boardSize, 12);
  EXPECT_EQ(g_settings->playerPoints, 3) << "the tallies hold every result scored so far";
  EXPECT_EQ(g_settings->matchType, MATCH_UP_TO);
  EXPECT_STREQ(g_settings->playerName, "Cy");
  EXPECT_EQ(g_settings->opponentMode, OPP_LOCAL);
  EXPECT_EQ(g_dirtyRect, (RECT{0, 0, 240, 240}));
}

TEST_F(HistoryTest, SteppingToAFinishedEntryShowsItsResultAgain) {
  Fill(2);
  g_board->gameOver = true;
  AppendPosition(MSG_MOVE, g_board, "Bob Wins Game");
  g_board->gameOver = false;
  // A step back from live play passes over the newest entry, so the finished entry 3 needs a
  // fourth one after it.
  AppendPosition(MSG_MOVE, g_board, "");
  shell.Take();
  MoveBackward();
  EXPECT_EQ(g_replayIndex, 3);
  EXPECT_EQ(shell.Lines("scorecard"), Lines{"scorecard Bob Wins Game"});
}

TEST_F(HistoryTest, TheShownEntryIsTheReplayedOneOrTheNewest) {
  Fill(10);
  EXPECT_EQ(ShownEntry()->pendingTarget, 10);
  g_replayIndex = 3;
  EXPECT_EQ(ShownEntry()->pendingTarget, 3);
  // A number past the ten entries gives null, not the nearest entry.
  g_replayIndex = 12;
  EXPECT_EQ(ShownEntry(), nullptr);
}

// Two moves against the computer and one more selection: each turn is a selection and a move,
// as entries 2 to 9 of the history.
class UndoTest : public HistoryTest {
 protected:
  void PlayTwoMovesAndASelection() {
    SetRandomSeed(1);
    Live(std::make_unique<CBoard>(8));
    // Lower case marks the selected piece. Entries 1, 5 and 9 have the player to move and nothing
    // selected; entries 3 and 7 are the same for the opponent. These are the stops that the tests
    // expect.
    const std::pair<Lines, int> steps[] = {
        {{"P......O"}, SIDE_PLAYER},   {{"p*.....O"}, SIDE_PLAYER},   {{"PP.....O"}, SIDE_OPPONENT},
        {{"PP.....o"}, SIDE_OPPONENT}, {{"PP....OO"}, SIDE_PLAYER},   {{"pP....OO"}, SIDE_PLAYER},
        {{"PP..P.OO"}, SIDE_OPPONENT}, {{"PP..P.oO"}, SIDE_OPPONENT}, {{"PP..POOO"}, SIDE_PLAYER},
        {{"PP..pOOO"}, SIDE_PLAYER},
    };
    for (const auto& [row, side] : steps) {
      Lines picture = row;
      // A step gives the top row alone; the other seven rows are empty.
      picture.resize(8, "........");
      g_board->CopyFrom(*BoardFromPicture(picture, side));
      AppendPosition(MSG_MOVE, g_board, "");
    }
    shell.Take();
  }
  std::vector<std::string> SentTexts() {
    std::vector<std::string> texts;
    for (const CPosition& record : shell.sent) {
      EXPECT_EQ(record.type, MSG_GOTO_MOVE);
      texts.push_back(record.text);
    }
    // Emptied so that the next call returns just the messages sent since this one.
    shell.sent.clear();
    return texts;
  }
};

TEST_F(UndoTest, UndoStepsBackToWhereThePlayersMoveStartedAsBackwardWouldStepThere) {
  PlayTwoMovesAndASelection();
  shell.connected = true;
  UndoMove();
  EXPECT_EQ(g_replayIndex, 9) << "the selection is taken back first";
  // Entries 8 and 7 are the opponent's turn and 6 holds a selection, so 5 is the first stop below
  // 9.
  UndoMove();
  EXPECT_EQ(g_replayIndex, 5);
  EXPECT_EQ(PictureOf(*g_board)[0], "PP....OO");
  EXPECT_EQ(SentTexts(), (Lines{"9", "8", "7", "6", "5"})) << "each step told as Backward";
  EXPECT_EQ(shell.Lines("update").size(), 5u) << "each step shown as Backward";
  UndoMove();
  EXPECT_EQ(g_replayIndex, 1);
  EXPECT_EQ(SentTexts(), (Lines{"4", "3", "2", "1"})) << "four presses for one move";
  // SentTexts empties the sent records but not the effects, which still hold the repaints of the
  // earlier steps.
  shell.Take();
  UndoMove();
  EXPECT_EQ(g_replayIndex, 1);
  EXPECT_TRUE(shell.effects.empty()) << "nothing older to show";
}

TEST_F(UndoTest, RedoStepsForwardToTheNextStartOrTheNewestEntry) {
  PlayTwoMovesAndASelection();
  RedoMove();
  EXPECT_EQ(g_replayIndex, -1) << "nothing to redo while live";
  for (int k = 0; k < 3; ++k) {
    UndoMove();
  }
  ASSERT_EQ(g_replayIndex, 1);
  shell.connected = true;
  RedoMove();
  EXPECT_EQ(g_replayIndex, 5);
  EXPECT_EQ(SentTexts(), (Lines{"2", "3", "4", "5"}));
  RedoMove();
  EXPECT_EQ(g_replayIndex, 9);
  RedoMove();
  EXPECT_EQ(g_replayIndex, 10) << "the newest entry, a selection, ends it";
  // This press finds nothing newer and sends nothing, so the texts below end with a single 10.
  RedoMove();
  EXPECT_EQ(g_replayIndex, 10);
  EXPECT_EQ(SentTexts(), (Lines{"6", "7", "8", "9", "10"}));
}

TEST_F(UndoTest, WithTwoPlayersAtOneMachineEitherSidesMoveStartIsAStop) {
  PlayTwoMovesAndASelection();
  g_settings->opponentMode = OPP_LOCAL;
  // Both sides are people here, so the opponent's starts at 7 and 3 count as well.
  const int stops[] = {9, 7, 5, 3, 1};
  for (int stop : stops) {
    UndoMove();
    EXPECT_EQ(g_replayIndex, stop);
  }
  RedoMove();
  EXPECT_EQ(g_replayIndex, 3);
}

}  // namespace
