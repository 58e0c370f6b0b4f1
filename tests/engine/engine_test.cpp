// SPDX-License-Identifier: MIT
// vantorel-engine as another program calls it: a table of good match files with the line each
// prints, and of files and command lines it cannot use, each with its one line on standard
// error and exit status 2.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "records/matchfile.h"
#include "records/position.h"
#include "support/core_fixture.h"

namespace {

// What one run of the engine left behind. A status of -1 means no normal exit was seen, so it can
// match neither the 0 nor the 2 the tests expect.
struct EngineRun {
  std::string out;
  std::string err;
  int status = -1;
};

// Turns board pictures into match files in the fixture's dir and runs the engine on them through
// the shell. Both helpers return a value, so they check with EXPECT, as ASSERT needs a void
// function.
class EngineTest : public CoreTest {
 protected:
  // The shell splits arguments at spaces, so one string can carry several options and a path.
  // Standard output comes through the pipe while standard error goes to a file that each run
  // overwrites, which keeps the two streams apart.
  EngineRun Engine(const std::string& arguments) {
    const std::string errPath = (dir / "stderr.txt").string();
    const std::string command = std::string(VANTOREL_ENGINE) + " " + arguments + " 2>" + errPath;
    EngineRun run;
    FILE* pipe = popen(command.c_str(), "r");
    EXPECT_NE(pipe, nullptr);
    char buffer[256];
    // Lines longer than the buffer arrive in pieces and are joined again here. Reading to the end
    // before pclose lets the engine finish writing.
    while (pipe && fgets(buffer, sizeof buffer, pipe)) {
      run.out += buffer;
    }
    const int status = pipe ? pclose(pipe) : -1;
    // WEXITSTATUS means something only after a normal exit; an engine killed by a signal yields
    // -1.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::ifstream err(errPath);
    std::stringstream text;
    text << err.rdbuf();
    run.err = text.str();
    return run;
  }

  // Side is the one to move. The path returned goes straight into an engine command line.
  std::string Save(const std::string& name, const std::vector<std::string>& rows, int side,
                   bool over = false) {
    auto board = BoardFromPicture(rows, side);
    board->gameOver = over;
    const std::string path = (dir / name).string();
    EXPECT_TRUE(WriteMatchFile(path.c_str(), CPosition(MSG_MOVE, board.get(), "")));
    return path;
  }
};

// The other side's last three pieces, converted by one step to square 44 from 53.
const std::vector<std::string> kLastPieces{"........", "........", "........", "........",
                                           "...OO...", "...O....", ".....P..", "P......."};
// Nothing converts anything: the greedy levels clone at random.
const std::vector<std::string> kQuiet{"P.......", "........", "........", "...#....",
                                      "........", "........", "........", "......OO"};
// The O on square 0 has its neighbours 1, 8 and 9 all blocked, so the side to move has pieces but
// no move.
const std::vector<std::string> kWalledIn{"O#......", "##......", "........", "....P...",
                                         "........", "........", "........", "........"};

TEST_F(EngineTest, GoodFilesGiveOneLine) {
  const std::string last = Save("last.Mat", kLastPieces, SIDE_PLAYER);
  const std::string lastOpponent = Save("last-o.Mat", kLastPieces, SIDE_OPPONENT);
  const std::string walled = Save("walled.Mat", kWalledIn, SIDE_OPPONENT);
  // Same board and side as last.Mat, where a winning step exists, so "none" here can come only
  // from the gameOver flag.
  const std::string over = Save("over.Mat", kLastPieces, SIDE_PLAYER, true);
  const struct {
    const char* what;
    std::string arguments;
    // The whole of standard output, newline included, compared exactly.
    std::string line;
  } cases[] = {
      {"the Expert's winning step", last, "move 53 44\n"},
      {"the Expert with a short budget", "--movetime 20 " + last, "move 53 44\n"},
      {"the greedy step converting three", "--level advanced " + last, "move 53 44\n"},
      {"the computer's side, greedily", "--level beginner " + lastOpponent, "move 43 44\n"},
      {"no move for the side to move", walled, "none\n"},
      {"no move, greedily", "--level intermediate " + walled, "none\n"},
      {"a finished game", over, "none\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const EngineRun run = Engine(c.arguments);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, c.line);
    EXPECT_EQ(run.err, "");
  }
}

TEST_F(EngineTest, TheGreedyLevelsChooseAlikeAndAgainAndAgain) {
  // The random clone is seeded from the file's bytes: one file, one answer, at every level.
  const std::string quiet = Save("quiet.Mat", kQuiet, SIDE_OPPONENT);
  const EngineRun first = Engine("--level beginner " + quiet);
  ASSERT_EQ(first.status, 0);
  int from = -1;
  int to = -1;
  // The squares are read only if both numbers parse; the checks below depend on them.
  ASSERT_EQ(std::sscanf(first.out.c_str(), "move %d %d", &from, &to), 2) << first.out;
  // The bottom row's two O pieces stand on 7 * 8 + 6 = 62 and 63, so a legal move starts from one
  // of them.
  EXPECT_TRUE(from == 62 || from == 63) << from;
  EXPECT_NE(to, from);
  // Advanced runs twice to show that a repeated run at the same level also gives the same answer.
  for (const char* level : {"beginner", "intermediate", "advanced", "advanced"}) {
    SCOPED_TRACE(level);
    EXPECT_EQ(Engine(std::string("--level ") + level + " " + quiet).out, first.out);
  }
}

TEST_F(EngineTest, AComputersChoiceInTheFileIsItsMove) {
  auto board = BoardFromPicture(kLastPieces, SIDE_OPPONENT);
  board->ComputerMove(true);  // the greedy choice: 43 to 44, selected and kept
  // Without a pending target the file would carry no choice, and the runs below would test an
  // ordinary search instead.
  ASSERT_EQ(board->pendingTarget, 44);
  const std::string path = (dir / "chosen.Mat").string();
  CPosition record(MSG_MOVE, board.get(), "");
  ASSERT_TRUE(WriteMatchFile(path.c_str(), record));
  // One searching level and one greedy level must both give back the stored move.
  for (const char* level : {"expert", "advanced"}) {
    SCOPED_TRACE(level);
    const EngineRun run = Engine(std::string("--level ") + level + " " + path);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "move 43 44\n");
  }
}

TEST_F(EngineTest, WhatItCannotUseGivesOneLineAndStatusTwo) {
  const std::string good = Save("good.Mat", kLastPieces, SIDE_PLAYER);
  const std::string shortFile = (dir / "short.Mat").string();
  // The temporary stream closes at the end of this statement, so the bytes are on disk before the
  // engine runs.
  std::ofstream(shortFile) << "too short";
  auto twoSelected = BoardFromPicture(kLastPieces, SIDE_PLAYER);
  // Squares 53 and 56 already hold the player's two pieces, so having both selected at once is all
  // that sets this board apart from good.Mat.
  twoSelected->cells[53] = CELL_PLAYER_SELECTED;
  twoSelected->cells[56] = CELL_PLAYER_SELECTED;
  const std::string damaged = (dir / "damaged.Mat").string();
  ASSERT_TRUE(WriteMatchFile(damaged.c_str(), CPosition(MSG_MOVE, twoSelected.get(), "")));
  const std::string missing = (dir / "missing.Mat").string();
  const struct {
    const char* what;
    std::string arguments;
    // A fragment to find within the error line, not the full text.
    std::string message;
  } cases[] = {
      {"no such file", missing, missing + ": no such file or folder"},
      {"a folder", dir.string(), dir.string() + ": is a folder"},
      {"too short", shortFile, shortFile + ": not a match file"},
      {"a board the rules never leave", damaged, damaged + ": file is damaged"},
      {"no file", "--level expert", "usage:"},
      {"two files", good + " " + good, "one match file only"},
      {"an unknown level", "--level master " + good, "no level \"master\""},
      {"no budget", "--movetime 0 " + good, "--movetime takes milliseconds from 1 to 900"},
      {"too long a budget", "--movetime 901 " + good, "not \"901\""},
      {"not a number", "--movetime 12x " + good, "not \"12x\""},
      {"a value missing", good + " --movetime", "--movetime needs a value"},
      {"an unknown option", "--depth 3 " + good, "no option --depth"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const EngineRun run = Engine(c.arguments);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    // An rfind limited to position 0 returns 0 only when the text starts with the program's name.
    EXPECT_EQ(run.err.rfind("vantorel-engine: ", 0), 0u) << run.err;
    // Exactly one newline means a single message, so a usage text spread over several lines would
    // fail.
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  }
}

}  // namespace
