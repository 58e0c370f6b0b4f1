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

// Runs the engine program through the shell and checks what it prints and how it exits. A test
// draws a board as rows of characters, saves it as a match file in the test's folder, starts the
// engine with a command line and compares the captured output, error text and exit status. Squares
// are numbered row by row from 0, so on the 8 x 8 pictures row 5, column 4 is square 44. The
// status starts at -1, which matches neither of the exit codes the tests expect, 0 and 2.
struct EngineRun {
  std::string out;
  std::string err;
  int status = -1;
};

// The folder `dir` comes from the base class. The match files and the engine's captured error text
// both go there.
class EngineTest : public CoreTest {
 protected:
  // Runs the engine with these arguments, in the test's folder when `inDir` is set.
  EngineRun Engine(const std::string& arguments, bool inDir = false) {
    // The same file serves each run: the shell's "2>" empties it first, so text from an earlier
    // run can't leak into this one.
    const std::string errPath = (dir / "stderr.txt").string();
    // popen hands back standard output only, which is why standard error is sent to a file. The
    // two streams stay apart and can be checked separately.
    const std::string command = (inDir ? "cd '" + dir.string() + "' && " : std::string()) +
                                std::string(VANTOREL_ENGINE) + " " + arguments + " 2>" + errPath;
    EngineRun run;
    FILE* pipe = popen(command.c_str(), "r");
    // EXPECT and not ASSERT, because an ASSERT can't be used in a function that returns a value.
    // The lines below therefore have to cope with a null pipe themselves.
    EXPECT_NE(pipe, nullptr);
    char buffer[256];
    // fgets takes at most 255 characters at a time; appending joins the pieces of a longer line
    // again. Reading to the end before pclose lets the engine finish writing.
    while (pipe && fgets(buffer, sizeof buffer, pipe)) {
      run.out += buffer;
    }
    const int status = pipe ? pclose(pipe) : -1;
    // pclose gives a wait status, not the exit code, so the code has to be extracted. Anything but
    // a normal exit becomes -1, as does the -1 used when there was no pipe.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    // Read only after pclose has waited for the command, when the error text is complete. An empty
    // file leaves `text` in a failed state, but str() still gives the empty string.
    std::ifstream err(errPath);
    std::stringstream text;
    text << err.rdbuf();
    run.err = text.str();
    return run;
  }

  std::string Save(const std::string& name, const std::vector<std::string>& rows, int side,
                   bool over = false) {
    auto board = BoardFromPicture(rows, side);
    // Set before the record is built from the board, so that the file carries the flag.
    board->gameOver = over;
    const std::string path = (dir / name).string();
    EXPECT_TRUE(WriteMatchFile(path.c_str(), CPosition(MSG_MOVE, board.get(), "")));
    return path;
  }

  // A good record whose size field then says `size`.
  std::string SaveWithSize(const std::string& name, int32_t size) {
    const std::string path = Save(name, kLastPiecesRows(), SIDE_PLAYER);
    // Opening for both reading and writing keeps the existing bytes; writing alone would empty the
    // file. It also needs the file to exist, so Save comes first.
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(4236);  // the record's size field
    // The size goes in as four bytes, lowest first, and only the lowest is filled from `size`.
    // That is enough for the 9 and 34 used here, but not for a value above 255.
    const char bytes[4] = {static_cast<char>(size), 0, 0, 0};
    file.write(bytes, sizeof bytes);
    return path;
  }
  // Defined below the class, after kLastPieces, because a function body inside the class can't
  // name a constant declared later.
  static const std::vector<std::string>& kLastPiecesRows();
};

// The other side's last three pieces, converted by one step to square 44 from 53.
const std::vector<std::string> kLastPieces{"........", "........", "........", "........",
                                           "...OO...", "...O....", ".....P..", "P......."};
// Nothing converts anything: the greedy levels clone at random.
const std::vector<std::string> kQuiet{"P.......", "........", "........", "...#....",
                                      "........", "........", "........", "......OO"};
const std::vector<std::string>& EngineTest::kLastPiecesRows() {
  return kLastPieces;
}
// Only the player's side has pieces.
const std::vector<std::string> kOneSide{"........", "........", "...PP...", "........",
                                        "........", "........", "........", "........"};
// The O on square 0 has three neighbours, 1, 8 and 9, and all are '#'. The P on square 28 has open
// squares around it.
const std::vector<std::string> kWalledIn{"O#......", "##......", "........", "....P...",
                                         "........", "........", "........", "........"};

TEST_F(EngineTest, GoodFilesGiveOneLine) {
  const std::string last = Save("last.Mat", kLastPieces, SIDE_PLAYER);
  // With the other side to move, square 44 touches the player's piece on 53, so the step from 43
  // converts one piece.
  const std::string lastOpponent = Save("last-o.Mat", kLastPieces, SIDE_OPPONENT);
  const std::string walled = Save("walled.Mat", kWalledIn, SIDE_OPPONENT);
  // The same picture gives a move when unmarked, so only the flag can account for "none" here.
  const std::string over = Save("over.Mat", kLastPieces, SIDE_PLAYER, true);
  // The side to move can move, the other cannot: the game ended, though the file says not.
  const std::string otherWalled = Save("other-walled.Mat", kWalledIn, SIDE_PLAYER);
  const std::string oneSide = Save("one-side.Mat", kOneSide, SIDE_PLAYER);
  const struct {
    const char* what;
    std::string arguments;
    std::string line;
  } cases[] = {
      {"the Expert's winning step", last, "move 53 44\n"},
      {"the Expert with a short budget", "--movetime 20 " + last, "move 53 44\n"},
      {"the greedy step converting three", "--level advanced " + last, "move 53 44\n"},
      {"the computer's side, greedily", "--level beginner " + lastOpponent, "move 43 44\n"},
      {"no move for the side to move", walled, "none\n"},
      {"no move, greedily", "--level intermediate " + walled, "none\n"},
      {"a finished game", over, "none\n"},
      {"a game over by the rules, unmarked", otherWalled, "none\n"},
      {"a game over by the rules, greedily", "--level advanced " + otherWalled, "none\n"},
      {"a side without pieces", oneSide, "none\n"},
      {"a side without pieces, greedily", "--level beginner " + oneSide, "none\n"},
      {"the longest analysis, ended by the win", "--movetime 60000 " + last, "move 53 44\n"},
      {"a file after the end of the options", "--level advanced -- " + last, "move 53 44\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const EngineRun run = Engine(c.arguments);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, c.line);
    EXPECT_EQ(run.err, "");
  }
}

TEST_F(EngineTest, HelpAndVersionPrintAndExitZero) {
  for (const char* option : {"--help", "-h", "--level expert --help"}) {
    SCOPED_TRACE(option);
    const EngineRun run = Engine(option);
    EXPECT_EQ(run.status, 0);
    // rfind with position 0 looks only at the start, so this holds when the output begins with the
    // usage text.
    EXPECT_EQ(run.out.rfind("usage: vantorel-engine", 0), 0u) << run.out;
    EXPECT_NE(run.out.find("--movetime MS"), std::string::npos);
    EXPECT_NE(run.out.find("--verbose"), std::string::npos);
    EXPECT_EQ(run.err, "");
  }
  const EngineRun version = Engine("--version");
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, std::string("vantorel-engine ") + VANTOREL_VERSION + "\n");
  EXPECT_EQ(version.err, "");
}

TEST_F(EngineTest, AFileNamedLikeAnOptionComesAfterTheDoubleDash) {
  auto board = BoardFromPicture(kLastPieces, SIDE_PLAYER);
  ASSERT_TRUE(
      WriteMatchFile((dir / "-x.Mat").string().c_str(), CPosition(MSG_MOVE, board.get(), "")));
  // The engine runs inside the folder so that the argument itself begins with a dash; a full path
  // would not look like an option.
  const EngineRun run = Engine("--movetime 50 -- -x.Mat", true);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "move 53 44\n");
  EXPECT_EQ(run.err, "");
  // After the double dash even "--help" is a file name.
  const EngineRun named = Engine("-- --help", true);
  // No file of that name was made, so the complaint about a missing file shows that the word was
  // not taken as the option.
  EXPECT_EQ(named.status, 2);
  EXPECT_NE(named.err.find("--help: no such file or folder"), std::string::npos) << named.err;
}

TEST_F(EngineTest, VerboseTellsEachFinishedDepthOnStandardError) {
  const std::string quiet = Save("quiet.Mat", kQuiet, SIDE_OPPONENT);
  const EngineRun run = Engine("--verbose --movetime 300 " + quiet);
  EXPECT_EQ(run.status, 0);
  int from = -1;
  int to = -1;
  ASSERT_EQ(std::sscanf(run.out.c_str(), "move %d %d", &from, &to), 2) << run.out;
  std::istringstream lines(run.err);
  std::string line;
  int depths = 0;
  long lastNodes = 0;
  while (std::getline(lines, line)) {
    SCOPED_TRACE(line);
    int depth = 0;
    int score = 0;
    long nodes = 0;
    double ms = 0;
    // %n stores how many characters were read but doesn't add to sscanf's count of 4. If the words
    // "ms line" were missing, the count would still be 4 and this would stay 0; the move check
    // below would then fail on the word "depth".
    int consumed = 0;
    ASSERT_EQ(std::sscanf(line.c_str(), "depth %d score %d nodes %ld time %lf ms line%n", &depth,
                          &score, &nodes, &ms, &consumed),
              4);
    // Depths must come as 1, 2, 3 and so on, with none skipped or repeated.
    EXPECT_EQ(depth, ++depths);
    // The node count may stay level from one depth to the next but must not fall.
    EXPECT_GE(nodes, lastNodes);
    lastNodes = nodes;
    EXPECT_LE(ms, 300.0);
    // The best line: at most `depth` moves, each "FROM-TO" on the board.
    std::istringstream moves(line.substr(static_cast<size_t>(consumed)));
    std::string move;
    int count = 0;
    while (moves >> move) {
      int a = -1;
      int b = -1;
      ASSERT_EQ(std::sscanf(move.c_str(), "%d-%d", &a, &b), 2) << move;
      EXPECT_TRUE(a >= 0 && a < 64 && b >= 0 && b < 64) << move;
      ++count;
    }
    EXPECT_GE(count, 1);
    EXPECT_LE(count, depth);
  }
  // This also catches a run that printed no depth lines, for which the loop above checks nothing.
  EXPECT_GE(depths, 3) << "a few depths in 300 ms on 8 x 8";
  // Without --verbose nothing goes to standard error.
  EXPECT_EQ(Engine("--movetime 50 " + quiet).err, "");
}

TEST_F(EngineTest, TheGreedyLevelsChooseAlikeAndAgainAndAgain) {
  // The random clone is seeded from the file's bytes: one file, one answer, at every level.
  const std::string quiet = Save("quiet.Mat", kQuiet, SIDE_OPPONENT);
  const EngineRun first = Engine("--level beginner " + quiet);
  ASSERT_EQ(first.status, 0);
  int from = -1;
  int to = -1;
  ASSERT_EQ(std::sscanf(first.out.c_str(), "move %d %d", &from, &to), 2) << first.out;
  // The two O pieces of kQuiet stand on row 7, columns 6 and 7: squares 62 and 63.
  EXPECT_TRUE(from == 62 || from == 63) << from;
  EXPECT_NE(to, from);
  // "beginner" repeats the first run's command and "advanced" comes twice, so repeated runs are
  // compared as well as different levels.
  for (const char* level : {"beginner", "intermediate", "advanced", "advanced"}) {
    SCOPED_TRACE(level);
    EXPECT_EQ(Engine(std::string("--level ") + level + " " + quiet).out, first.out);
  }
}

TEST_F(EngineTest, AComputersChoiceInTheFileIsItsMove) {
  auto board = BoardFromPicture(kLastPieces, SIDE_OPPONENT);
  board->ComputerMove(true);  // the greedy choice: 43 to 44, selected and kept
  // Checked before the engine runs, so that a different greedy choice fails here and not as a
  // wrong line from the engine.
  ASSERT_EQ(board->pendingTarget, 44);
  const std::string path = (dir / "chosen.Mat").string();
  // Built after ComputerMove, since the record has to hold the choice that was made.
  CPosition record(MSG_MOVE, board.get(), "");
  ASSERT_TRUE(WriteMatchFile(path.c_str(), record));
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
  // The temporary stream closes at the end of this statement, so the nine bytes are on disk before
  // the engine opens the file.
  std::ofstream(shortFile) << "too short";
  auto twoSelected = BoardFromPicture(kLastPieces, SIDE_PLAYER);
  // Both of the player's pieces, 53 and 56, are marked as selected at once. The file can still be
  // written; it is the engine that must refuse it.
  twoSelected->cells[53] = CELL_PLAYER_SELECTED;
  twoSelected->cells[56] = CELL_PLAYER_SELECTED;
  const std::string damaged = (dir / "damaged.Mat").string();
  ASSERT_TRUE(WriteMatchFile(damaged.c_str(), CPosition(MSG_MOVE, twoSelected.get(), "")));
  const std::string missing = (dir / "missing.Mat").string();
  // Each size breaks one rule only: 9 lies between 8 and 32 but is odd, while 34 is even but too
  // large.
  const std::string oddSize = SaveWithSize("odd.Mat", 9);
  const std::string hugeSize = SaveWithSize("huge.Mat", 34);
  const struct {
    const char* what;
    std::string arguments;
    std::string message;
  } cases[] = {
      {"no such file", missing, missing + ": no such file or folder"},
      {"a folder", dir.string(), dir.string() + ": is a folder"},
      {"too short", shortFile, shortFile + ": not a match file"},
      {"a board the rules never leave", damaged, damaged + ": file is damaged"},
      {"no file", "--level expert", "usage:"},
      {"two files", good + " " + good, "one match file only"},
      {"an unknown level", "--level master " + good, "no level \"master\""},
      {"no budget", "--movetime 0 " + good, "--movetime takes milliseconds from 1 to 60000"},
      {"too long a budget", "--movetime 60001 " + good, "not \"60001\""},
      {"a board size the game does not have, odd", oddSize, oddSize + ": board size 9 is not one"},
      {"a board size the game does not have, large", hugeSize,
       hugeSize + ": board size 34 is not one the game has (even, 8 to 32)"},
      {"a file name like an option", "-x.Mat", "no option -x.Mat"},
      {"not a number", "--movetime 12x " + good, "not \"12x\""},
      {"a value missing", good + " --movetime", "--movetime needs a value"},
      {"an unknown option", "--depth 3 " + good, "no option --depth"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const EngineRun run = Engine(c.arguments);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    // The messages in the table are fragments, found anywhere in the error text; the next two
    // checks fix its beginning and its length of one line.
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_EQ(run.err.rfind("vantorel-engine: ", 0), 0u) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  }
}

}  // namespace
