// SPDX-License-Identifier: MIT
// The seam between the rules and the user interface.
#include <gtest/gtest.h>

#include "rules/random.h"
#include "support/core_fixture.h"

namespace {

// Plays whole games with and without a shell installed, and checks that the sound setting mutes
// waves before the shell hears them and that dirty rectangles merge into one area.
class ShellTest : public CoreTest {};

TEST_F(ShellTest, WithoutAShellAWholeGamePlaysAndRecords) {
  InstallShell(nullptr);
  const CBoard& live = PlayOneMoveOfEachSide();
  // One entry for each of the two clicks and the two computer steps.
  EXPECT_EQ(g_history->Count(), 4);
  EXPECT_EQ(live.sideToMove, SIDE_PLAYER);
  EXPECT_TRUE(shell.effects.empty());
}

TEST_F(ShellTest, SoundOffReachesNoDevice) {
  PlayWave("Move.Wav", true);
  g_settings->soundOn = 0;
  PlayWave("Win.Wav", false);
  EXPECT_EQ(shell.effects, std::vector<std::string>{"wave Move.Wav wait"});
}

TEST_F(ShellTest, DirtyAreaGrowsByUnionAndTheWholeViewRepaints) {
  AddDirtyRect(RECT{10, 10, 20, 20});
  // An empty rectangle must not stretch the union to the origin, though the shell is still told.
  AddDirtyRect(RECT{});
  AddDirtyRect(RECT{40, 5, 50, 15});
  EXPECT_EQ(g_dirtyRect, (RECT{10, 5, 50, 20}));
  g_clientSize = SIZE{640, 480};
  RepaintWholeView();
  EXPECT_EQ(g_dirtyRect, (RECT{0, 0, 640, 480}));
  EXPECT_EQ(shell.Take(),
            (std::vector<std::string>{"add -1", "add -1", "add -1", "invalidate", "update"}));
}

}  // namespace
