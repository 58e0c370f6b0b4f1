// SPDX-License-Identifier: MIT
// The move rules: targets, selection, clone and jump, conversions, end of turn and clicks, with
// the effects they have on the screen, the speakers, the history and the other machine.
#include <gtest/gtest.h>

#include "rules/random.h"
#include "support/core_fixture.h"

namespace {

using Lines = std::vector<std::string>;

class MovesTest : public CoreTest {};

struct StepCase {
  int n;
  int from;
  int to;
  int kind;
};

TEST_F(MovesTest, StepKindNeverWrapsAtARowEnd) {
  const StepCase cases[] = {
      {8, 7, 8, STEP_NONE},    // column 7 to the next row's first square
      {8, 8, 7, STEP_NONE},    // and back
      {8, 6, 8, STEP_NONE},    // two right across the row end
      {8, 15, 17, STEP_NONE},  // jump right off the row
      {8, 15, 16, STEP_NONE},    {8, 0, 9, STEP_ADJACENT},  // down right
      {8, 9, 0, STEP_ADJACENT},                             // up left
      {8, 9, 1, STEP_ADJACENT},                             // up
      {8, 9, 2, STEP_ADJACENT},                             // up right
      {8, 9, 16, STEP_ADJACENT},                            // down left
      {8, 9, 10, STEP_ADJACENT},                            // right
      {8, 9, 8, STEP_ADJACENT},                             // left
      {8, 8, 15, STEP_NONE},   // left from column 0 is not the row's far end
      {8, 18, 2, STEP_JUMP},   // two up
      {8, 18, 34, STEP_JUMP},  // two down
      {8, 18, 16, STEP_JUMP},  // two left
      {8, 18, 20, STEP_JUMP},  // two right
      {8, 18, 36, STEP_NONE},  // diagonal at distance two
      {8, 18, 0, STEP_NONE},     {8, 18, 35, STEP_NONE},  // knight's move
      {8, 18, 18, STEP_NONE},    {32, 31, 32, STEP_NONE},
      {32, 30, 32, STEP_NONE},   {32, 1023, 1022, STEP_ADJACENT},
      {10, 25, 45, STEP_JUMP},
  };
  for (const StepCase& c : cases) {
    SetRandomSeed(1);
    CBoard board(c.n);
    EXPECT_EQ(board.StepKind(c.from, c.to), c.kind) << c.n << ": " << c.from << " -> " << c.to;
  }
}

// A piece in the middle with something two squares away in each direction: a jump is marked
// exactly when its middle square is empty, in all four directions.
TEST_F(MovesTest, JumpsAreMarkedExactlyOverAnEmptyMiddle) {
  struct Case {
    const char* name;
    int middle;  // offset of the middle square from the piece
  };
  const Case cases[] = {{"up", -8}, {"left", -1}, {"down", 8}, {"right", 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (bool blocked : {false, true}) {
      auto board = BoardFromPicture({"........", "........", "........", "...P....", "........",
                                     "........", "........", "O......."});
      const int piece = 27;
      if (blocked) {
        board->cells[piece + c.middle] = CELL_POST;
      }
      board->SelectPiece(piece, true);
      EXPECT_EQ(board->cells[piece], CELL_PLAYER_SELECTED);
      EXPECT_EQ(board->cells[piece + 2 * c.middle], blocked ? CELL_EMPTY : CELL_AVAILABLE);
      if (!blocked) {
        EXPECT_EQ(board->cells[piece + c.middle], CELL_AVAILABLE);
      }
      EXPECT_TRUE(board->IsConsistent());
      // The plain test agrees on the unmarked board.
      board->SelectPiece(-1, true);
      EXPECT_EQ(board->IsTargetPlain(piece, piece + 2 * c.middle), !blocked);
    }
  }
}

TEST_F(MovesTest, SelectionMarksAllTargetsAndClearsTheOldOne) {
  auto board = BoardFromPicture({"P.......", "........", "........", "...P....", "........",
                                 "........", "........", "O......."});
  board->SelectPiece(0, true);
  EXPECT_EQ(PictureOf(*board), (Lines{"p**.....", "**......", "*.......", "...P....", "........",
                                      "........", "........", "O......."}));
  board->SelectPiece(27, true);
  EXPECT_EQ(PictureOf(*board), (Lines{"P.......", "...*....", "..***...", ".**p**..", "..***...",
                                      "...*....", "........", "O......."}));
  EXPECT_TRUE(board->IsConsistent());
}

TEST_F(MovesTest, CloneAndJumpChangeTheCounts) {
  // A clone adds the new piece and the conversions.
  auto& clone = Live(BoardFromPicture({"........", ".O......", "..O.....", "...P....", "........",
                                       "........", "........", "......O."}));
  Click(27);
  Click(19);
  EXPECT_EQ(PictureOf(clone), (Lines{"........", ".O......", "..PP....", "...P....", "........",
                                     "........", "........", "......O."}));
  EXPECT_EQ(clone.playerCount, 3);
  EXPECT_EQ(clone.opponentCount, 2);
  EXPECT_EQ(clone.sideToMove, SIDE_OPPONENT);

  // A jump moves the piece: only the conversions count.
  auto& jump = Live(BoardFromPicture({"........", ".O.O....", ".O......", "........", "..P.....",
                                      "........", "........", "......O."}));
  Click(34);
  Click(18);
  EXPECT_EQ(PictureOf(jump), (Lines{"........", ".P.P....", ".PP.....", "........", "........",
                                    "........", "........", "......O."}));
  EXPECT_EQ(jump.playerCount, 4);
  EXPECT_EQ(jump.opponentCount, 1);
  EXPECT_TRUE(jump.IsConsistent());
}

// Every change shows before the next one: the selection, the chosen target in its eventual
// look, the arrival with its sound, then each conversion with its own repaint and sound, the
// status panes, and last the history entry.
TEST_F(MovesTest, AMoveWithThreeConversionsRepaintsAndSoundsInOrder) {
  Live(BoardFromPicture({"........", ".OOO....", "........", "..P.....", "........", "........",
                         "........", ".......O"}));
  Click(26);
  EXPECT_EQ(shell.Take(), (Lines{"add 26", "invalidate", "update", "add 17", "add 18", "add 19",
                                 "add 24", "add 25", "add 27", "add 28", "add 33", "add 34",
                                 "add 35", "add 42", "wave Selected.Wav", "history 2"}));
  Click(18);
  EXPECT_EQ(shell.Take(),
            (Lines{"add 18", "invalidate", "update",  // the eventual move
                   "add 17", "add 18",     "add 19", "add 24",
                   "add 25", "add 26",     "add 27", "add 28",
                   "add 33", "add 34",     "add 35", "add 42",              // the marks go
                   "add 18", "invalidate", "update", "wave Move.Wav wait",  // the clone
                   "add 9",  "invalidate", "update", "wave Move.Wav wait",  // up left
                   "add 10", "invalidate", "update", "wave Move.Wav wait",  // up
                   "add 11", "invalidate", "update", "wave Move.Wav wait",  // up right
                   "status", "history 2"}));
  EXPECT_EQ(g_history->Count(), 2);
  EXPECT_EQ(g_history->Last()->playerCount, 5);
  EXPECT_EQ(g_history->Last()->sideToMove, SIDE_OPPONENT);
}

TEST_F(MovesTest, AMoveNextToNothingSoundsOnceAndABlockedPieceSoundsBlocked) {
  Live(BoardFromPicture({"P#......", "##......", "........", "......P.", "........", "........",
                         "........", ".......O"}));
  Click(0);
  EXPECT_EQ(shell.Lines("wave"), Lines{"wave Blocked.Wav"});
  EXPECT_EQ(g_board->cells[0], CELL_PLAYER_SELECTED) << "a blocked piece stays selected";
  shell.Take();
  Click(30);
  Click(31);
  EXPECT_EQ(shell.Lines("wave"), (Lines{"wave Selected.Wav", "wave Move.Wav wait"}));
}

TEST_F(MovesTest, NoSoundWhenSoundIsOff) {
  g_settings->soundOn = 0;
  Live(BoardFromPicture({"........", ".OOO....", "........", "..P.....", "........", "........",
                         "........", ".......O"}));
  Click(26);
  Click(18);
  EXPECT_TRUE(shell.Lines("wave").empty());
  EXPECT_EQ(g_history->Count(), 2);
}

TEST_F(MovesTest, SilentOperationsOnlyChangeTheBoard) {
  auto& live = Live(BoardFromPicture({"........", ".OOO....", "........", "..P.....", "........",
                                      "........", "........", ".......O"}));
  live.SelectPiece(26, true);
  live.MovePiece(18, true);
  EXPECT_EQ(live.cells[10], CELL_PLAYER);
  EXPECT_TRUE(shell.effects.empty());
  EXPECT_EQ(g_dirtyRect, RECT{});
  EXPECT_EQ(g_history->Count(), 0);
}

TEST_F(MovesTest, TheGameEndsWhenTheSideToMoveHasNoMove) {
  // The player's move converts the opponent's last piece: the game ends at once, scored.
  auto& live = Live(BoardFromPicture({"P.O.....", "........", "........", "........", "........",
                                      "........", "........", "........"}));
  Click(0);
  Click(1);
  EXPECT_TRUE(live.gameOver);
  EXPECT_EQ(live.playerCount, 3);
  EXPECT_EQ(live.opponentCount, 0);
  EXPECT_EQ(g_settings->playerGames, 1) << "one game of a Best Of 3 does not end the match";
  EXPECT_EQ(g_settings->playerPoints, 3);
  const Lines tail(shell.effects.end() - 3, shell.effects.end());
  EXPECT_EQ(tail, (Lines{"status", "history 2 Player Wins Game", "scorecard Player Wins Game"}));
  EXPECT_STREQ(g_history->Last()->text, "Player Wins Game");
  EXPECT_EQ(g_history->Last()->gameOver, 1);

  // Afterwards clicks change nothing.
  shell.Take();
  Click(1);
  Click(9);
  EXPECT_TRUE(shell.effects.empty());
}

TEST_F(MovesTest, TheGameEndsWhenTheWaitingSideIsWalledIn) {
  // After the player's move the opponent still has pieces, but none can move.
  auto& live = Live(BoardFromPicture({"O#......", "##......", "........", "........", "........",
                                      "........", "........", ".....P.."}));
  Click(61);
  Click(62);
  EXPECT_TRUE(live.gameOver);
  EXPECT_EQ(live.opponentCount, 1);
  ASSERT_FALSE(shell.Lines("scorecard").empty());
  EXPECT_EQ(shell.Lines("scorecard")[0], "scorecard Player Wins Game");
}

TEST_F(MovesTest, AGameGoesOnWhileBothSidesCanMove) {
  auto& live = Live(BoardFromPicture({"P.......", "........", "........", "........", "........",
                                      "........", "........", ".......O"}));
  Click(0);
  Click(1);
  EXPECT_FALSE(live.gameOver);
  EXPECT_TRUE(shell.Lines("scorecard").empty());
}

TEST_F(MovesTest, OnlyTheSideToMoveTakesClicks) {
  const Lines start{"P.......", "........", "........", "........",
                    "........", "........", "........", ".......O"};
  for (int mode : {OPP_REMOTE, OPP_BEGINNER, OPP_INTERMEDIATE, OPP_ADVANCED, OPP_EXPERT}) {
    SCOPED_TRACE(mode);
    g_settings->opponentMode = mode;
    auto& live = Live(BoardFromPicture(start, SIDE_OPPONENT));
    Click(63);
    Click(0);
    EXPECT_EQ(PictureOf(live), start);
    EXPECT_TRUE(shell.Take().empty());
    EXPECT_EQ(g_history->Count(), 0);
  }
  // Two people at one machine: the second selects the opponent's pieces on its turn, and a
  // click on a piece of the waiting side changes and records nothing.
  g_settings->opponentMode = OPP_LOCAL;
  auto& local = Live(BoardFromPicture(start, SIDE_OPPONENT));
  Click(0);
  EXPECT_EQ(PictureOf(local), start);
  EXPECT_TRUE(shell.Take().empty());
  Click(63);
  EXPECT_EQ(local.cells[63], CELL_OPPONENT_SELECTED);
  Click(62);
  EXPECT_EQ(local.cells[62], CELL_OPPONENT);
  EXPECT_EQ(local.sideToMove, SIDE_PLAYER);
  EXPECT_EQ(g_history->Count(), 2);
}

TEST_F(MovesTest, ClicksThatChangeNothingRecordNothing) {
  const Lines start{"P#......", "........", "........", "........",
                    "........", "........", "........", ".......O"};
  auto& live = Live(BoardFromPicture(start));
  for (int index : {63, 1, 20}) {  // the waiting side's piece, a post, an empty square
    Click(index);
  }
  live.OnClick(-5, 3);
  live.OnClick(80, 80);
  EXPECT_EQ(PictureOf(live), start);
  Click(0);
  shell.Take();
  Click(0);  // the selected piece itself
  EXPECT_TRUE(shell.effects.empty());
  EXPECT_EQ(g_history->Count(), 1);
}

TEST_F(MovesTest, ARecordedClickIsSentWhenConnected) {
  shell.connected = true;
  Live(BoardFromPicture({"P.......", "........", "........", "........", "........", "........",
                         "........", ".......O"}));
  Click(0);
  Click(9);
  EXPECT_EQ(shell.Lines("send"), (Lines{"send 2", "send 2"}));
  ASSERT_EQ(shell.sent.size(), 2u);
  EXPECT_EQ(shell.sent[0].cells[0], CELL_PLAYER_SELECTED);
  EXPECT_EQ(shell.sent[1].cells[9], CELL_PLAYER);
  const Lines tail(shell.effects.end() - 2, shell.effects.end());
  EXPECT_EQ(tail, (Lines{"history 2", "send 2"})) << "appended first, then sent";
}

}  // namespace
