// SPDX-License-Identifier: MIT
// The positions of the game as the Expert counts them: one hash for every coming of a
// position, a selection adding none, up to the entry shown.
#include <gtest/gtest.h>

#include "records/history.h"
#include "records/position.h"
#include "rules/searchboard.h"
#include "session/play.h"
#include "support/core_fixture.h"

namespace {

class HistoryHashesTest : public CoreTest {};

TEST_F(HistoryHashesTest, EachComingCountsOnceAndASelectionAddsNone) {
  g_history->Clear();
  const auto start = BoardFromPicture({"P.......", "........", "........", "........", "........",
                                       "........", "........", ".......O"});
  auto moved = BoardFromPicture({"..P.....", "........", "........", "........", "........",
                                 "........", "........", ".......O"},
                                SIDE_OPPONENT);
  CBoard selected(*start);
  selected.SelectPiece(0, true);  // the piece and its targets marked
  AppendPosition(MSG_MOVE, start.get(), "");
  AppendPosition(MSG_MOVE, &selected, "");
  AppendPosition(MSG_MOVE, moved.get(), "");
  AppendPosition(MSG_MOVE, start.get(), "");
  const uint64_t a = CSearchBoard(*start).Hash();
  const uint64_t b = CSearchBoard(*moved).Hash();
  ASSERT_NE(a, b);
  EXPECT_EQ(GamePositionHashes(), (std::vector<uint64_t>{a, b, a}));
  // While an older entry is shown, the game is as far as that entry.
  g_replayIndex = 2;
  EXPECT_EQ(GamePositionHashes(), (std::vector<uint64_t>{a}));
  g_replayIndex = -1;
}

}  // namespace
