// SPDX-License-Identifier: MIT
// New games from every source: what the other machine is sent, and the board and history they
// leave.
#include <gtest/gtest.h>

#include <functional>

#include "records/matchfile.h"
#include "support/core_fixture.h"

namespace {

const std::vector<std::string> kStart{"P.......", "........", "........", "........",
                                      "........", "........", "........", ".......O"};

class NewGameTest : public CoreTest {
 protected:
  NewGameTest() {
    Live(BoardFromPicture(kStart));
    g_settings->boardSize = 8;
    AppendPosition(MSG_MOVE, g_board, "");
    shell.connected = true;
  }

  std::vector<int32_t> SentTypes() const {
    std::vector<int32_t> types;
    for (const CPosition& record : shell.sent) {
      types.push_back(record.type);
    }
    return types;
  }
};

// What was played before the new game.
enum class EBefore {
  NOTHING,
  SELECTION,  // this machine selected a piece: a game in progress on its own turn
  MOVE,       // this machine moved: a game in progress on the other side's turn
};

struct NewGameCase {
  const char* source;
  EBefore before;
  int settingsSize;  // the settings' board size when the new game starts
  std::function<bool(const std::filesystem::path& dir)> start;
  bool taken;
  std::vector<int32_t> sent;
  int size;  // the new board's size
};

bool Command(ENewGame source) {
  return PlayNewGame(source);
}

TEST_F(NewGameTest, EachSourceSendsTheNewGameOnceOrNotAtAll) {
  const auto openMatch = [](const std::filesystem::path& dir) {
    const std::string path = (dir / "twelve.Mat").string();
    auto board = BoardFromPicture({"P...........", "............", "............", "............",
                                   "............", "............", "............", "............",
                                   "............", "............", "............", "...........O"});
    EXPECT_TRUE(WriteMatchFile(path.c_str(), CPosition(MSG_MOVE, board.get(), "")));
    return static_cast<bool>(OpenMatch(path.c_str()));
  };
  const auto otherMachine = [](const std::filesystem::path&) {
    auto board = BoardFromPicture(kStart, SIDE_OPPONENT);
    PlayRemoteStep(ERemoteStep::NEW_GAME, CPosition(MSG_NEW_GAME, board.get(), ""));
    return true;
  };
  const std::vector<NewGameCase> cases{
      {"New",
       EBefore::NOTHING,
       8,
       [](auto&) { return Command(ENewGame::NEW); },
       true,
       {MSG_NEW_GAME},
       8},
      {"Again",
       EBefore::NOTHING,
       8,
       [](auto&) { return Command(ENewGame::AGAIN); },
       true,
       {MSG_NEW_GAME},
       8},
      {"the designer's size",
       EBefore::MOVE,
       10,
       [](auto&) { return Command(ENewGame::BOARD_SIZE); },
       true,
       {MSG_NEW_GAME},
       10},
      {"Match Play",
       EBefore::MOVE,
       10,
       [](auto&) { return Command(ENewGame::MATCH_PLAY); },
       true,
       {},
       10},
      {"New on this side's turn",
       EBefore::SELECTION,
       8,
       [](auto&) { return Command(ENewGame::NEW); },
       true,
       {MSG_GAME_OVER, MSG_NEW_GAME},
       8},
      {"Again on this side's turn",
       EBefore::SELECTION,
       8,
       [](auto&) { return Command(ENewGame::AGAIN); },
       true,
       {MSG_GAME_OVER, MSG_NEW_GAME},
       8},
      {"New on the other side's turn",
       EBefore::MOVE,
       8,
       [](auto&) { return Command(ENewGame::NEW); },
       false,
       {},
       8},
      {"an opened match", EBefore::MOVE, 8, openMatch, true, {MSG_NEW_GAME}, 12},
      {"the other machine", EBefore::NOTHING, 8, otherMachine, true, {}, 8},
  };
  for (const NewGameCase& c : cases) {
    SCOPED_TRACE(c.source);
    Live(BoardFromPicture(kStart));
    g_history->Clear();
    g_replayIndex = -1;
    AppendPosition(MSG_MOVE, g_board, "");
    if (c.before != EBefore::NOTHING) {
      Click(0);
    }
    if (c.before == EBefore::MOVE) {
      Click(1);
    }
    const int entries = g_history->Count();
    g_settings->boardSize = c.settingsSize;
    shell.sent.clear();

    EXPECT_EQ(c.start(dir), c.taken);
    EXPECT_EQ(SentTypes(), c.sent);
    EXPECT_EQ(g_board->size, c.size);
    // A new game starts a history of its own; one refused leaves the game as it was.
    EXPECT_EQ(g_history->Count(), c.taken ? 1 : entries);
    // What is sent is the board as it now stands, with no square chosen for a computer.
    if (!shell.sent.empty() && shell.sent.back().type == MSG_NEW_GAME) {
      const CPosition& sent = shell.sent.back();
      EXPECT_EQ(sent.pendingTarget, -1);
      EXPECT_EQ(std::vector<int32_t>(sent.cells, sent.cells + sent.CellCount()),
                std::vector<int32_t>(g_board->cells, g_board->cells + g_board->CellCount()));
    }
  }
}

// Again brings back the game's first position, whatever was played since, and the computer
// chooses its square afresh.
TEST_F(NewGameTest, AgainPutsTheGamesStartBackOnTheLiveBoard) {
  const std::vector<std::string> start = PictureOf(*g_board);
  CBoard* live = g_board;
  Click(0);
  EXPECT_TRUE(PlayNewGame(ENewGame::AGAIN));
  EXPECT_EQ(g_board, live) << "the live board is made anew in place";
  EXPECT_EQ(PictureOf(*g_board), start);
  EXPECT_EQ(g_board->pendingTarget, -1);
  EXPECT_TRUE(g_board->IsConsistent() && g_board->CountsMatchCells());
  EXPECT_EQ(g_history->Count(), 1);
}

}  // namespace
