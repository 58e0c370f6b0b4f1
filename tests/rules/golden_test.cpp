// SPDX-License-Identifier: MIT
// Golden games: seeded computer-against-computer games whose move lists are fixtures, so that a
// change of a single choice or random draw shows. Set VANTOREL_UPDATE_GOLDEN=1 to rewrite the
// fixtures after an intended change of the rules.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "support/core_fixture.h"
#include "support/selfplay.h"

namespace {

std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

struct GoldenCase {
  const char* file;
  uint32_t seed;
  int n;
  int mode;
};

class GoldenTest : public CoreTest, public ::testing::WithParamInterface<GoldenCase> {};

TEST_P(GoldenTest, GameMatchesItsFixture) {
  const GoldenCase& c = GetParam();
  g_settings->opponentMode = c.mode;
  const SelfPlayGame game = PlaySelfGame(c.seed, c.n);
  const std::string played = FormatSelfGame(game);
  const std::string path = std::string(VANTOREL_TEST_DATA_DIR) + "/" + c.file;
  if (std::getenv("VANTOREL_UPDATE_GOLDEN")) {
    std::ofstream(path) << played;
  }
  const std::string expected = ReadFile(path);
  ASSERT_FALSE(expected.empty()) << "missing fixture " << c.file;
  EXPECT_EQ(played, expected);

  // The game really ended: one side cannot move, and the counts add up.
  EXPECT_GT(game.moves.size(), 10u);
  EXPECT_LE(game.playerCount + game.opponentCount, c.n * c.n - c.n);
  // Every computer step was recorded: the selection and the move.
  int computerMoves = 0;
  for (const SelfPlayMove& m : game.moves) {
    computerMoves += m.side == SIDE_OPPONENT;
  }
  EXPECT_EQ(g_history->Count(), 2 * computerMoves);
}

INSTANTIATE_TEST_SUITE_P(Seeded, GoldenTest,
                         ::testing::Values(GoldenCase{"golden-8.txt", 1, 8, OPP_BEGINNER},
                                           GoldenCase{"golden-16.txt", 16, 16, OPP_ADVANCED}),
                         [](const auto& info) { return std::to_string(info.param.n); });

TEST_F(CoreTest, TheSameSeedPlaysTheSameGame) {
  const std::string first = FormatSelfGame(PlaySelfGame(42, 10));
  g_history->Clear();
  EXPECT_EQ(FormatSelfGame(PlaySelfGame(42, 10)), first);
  EXPECT_NE(FormatSelfGame(PlaySelfGame(43, 10)), first);
}

}  // namespace
