// SPDX-License-Identifier: MIT
// Files from outside and files in odd places: pipes, links, unreadable files and folders,
// temporary files left by killed saves, tallies at the edge of 32 bits, match files with boards
// the rules could never reach, and every match the game saves opening again.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "records/boardstyle.h"
#include "records/datafile.h"
#include "records/designfile.h"
#include "records/fileresult.h"
#include "records/history.h"
#include "records/matchfile.h"
#include "records/settings.h"
#include "rules/random.h"
#include "session/scoring.h"
#include "support/core_fixture.h"
#include "support/file_bytes.h"

namespace {

namespace fs = std::filesystem;

// Runs `body` as a user without special rights, so that file permissions hold: in a child
// process that gives up root's rights when the tests run as root, else here. `body` returns 0
// when everything held, or the number of the first step that did not.
int AsPlainUser(const std::function<int()>& body) {
  if (geteuid() != 0) {
    return body();
  }
  // A process cannot take root's rights back once it has given them up, so the change is confined
  // to a child. What `body` writes to memory, and any gtest failure it records, stays in the
  // child. Only its number comes back, so a body reports through its return value.
  const pid_t child = fork();
  if (child == 0) {
    // The group goes first: after setuid has dropped root, setgid would no longer be allowed. 99
    // tells a failed drop apart from a failed step.
    if (setgid(65534) != 0 || setuid(65534) != 0) {
      _exit(99);
    }
    // _exit skips exit handlers and static destructors, so the child does not run the parent's
    // clean-up or flush its copied output buffers.
    _exit(body());
  }
  int status = 0;
  waitpid(child, &status, 0);
  // 98 means the child was ended by a signal. Step numbers must stay below 98 to remain distinct,
  // and an exit status keeps only its low 8 bits.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 98;
}

// The process id of a process that has ended.
pid_t EndedProcess() {
  const pid_t child = fork();
  if (child == 0) {
    _exit(0);
  }
  // Until it is waited for, an ended child stays as a zombie and its id still exists for a probe
  // such as kill(id, 0). The wait is what makes the id count as ended.
  waitpid(child, nullptr, 0);
  return child;
}

// ---------------------------------------------------------------------------------------------
// The reasons the user reads

TEST(FileResultTest, ReasonsInAFewWords) {
  struct Case {
    CFileResult result;
    const char* reason;
  };
  // Two error numbers share one reason, and 0, which names no error, still has to give a failure
  // with the general reason.
  const Case cases[] = {
      {CFileResult::SystemError("p", EACCES), "permission denied"},
      {CFileResult::SystemError("p", EPERM), "permission denied"},
      {CFileResult::SystemError("p", ENOENT), "no such file or folder"},
      {CFileResult::SystemError("p", EISDIR), "is a folder"},
      {CFileResult::SystemError("p", EROFS), "read-only file system"},
      {CFileResult::SystemError("p", ENOSPC), "disk full"},
      {CFileResult::SystemError("p", 0), "input/output error"},
      {CFileResult::Failure("p", EFileProblem::NOT_REGULAR), "not a plain file"},
      {CFileResult::Failure("p", EFileProblem::NOT_MATCH_FILE), "not a match file"},
      {CFileResult::Failure("p", EFileProblem::NOT_DESIGN_FILE), "not a board design file"},
      {CFileResult::Failure("p", EFileProblem::DAMAGED), "file is damaged"},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(c.result.ok()) << c.reason;
    EXPECT_EQ(c.result.Reason(), c.reason);
  }
  EXPECT_TRUE(CFileResult::Success("p").ok());
  EXPECT_EQ(
      CFileResult::SystemError("/home/me/a.Mat", EACCES).Message("The match could not be saved."),
      "The match could not be saved.\n\n/home/me/a.Mat: permission denied");
}

// ---------------------------------------------------------------------------------------------
// Qorb.ini as a pipe, a link, an unreadable file, in a read-only folder

class SettingsPlaceTest : public CoreTest {
 protected:
  // The place g_settings itself loads from and saves to, so a test arranges this path and then
  // works through g_settings.
  fs::path file = dir / CSettings::FILE_NAME;

  // A settings file unlike the defaults.
  std::vector<uint8_t> DistinctFile() {
    // The bytes come from a real Save, and the file is then removed, so each test can put them
    // where it needs them: behind a link, or under chosen permissions. The checks here are EXPECT
    // because ASSERT cannot be used in a function that returns a value.
    CSettings other(file.c_str());
    CopyTextField(other.playerName, "Ann");
    other.boardSize = 12;
    other.playerPoints = 77;
    EXPECT_TRUE(other.Save().ok());
    std::vector<uint8_t> bytes = ReadBytes(file);
    fs::remove(file);
    return bytes;
  }
};

TEST_F(SettingsPlaceTest, APipeCountsAsNoSettingsFileAndIsLeftAlone) {
  ASSERT_EQ(mkfifo(file.c_str(), 0600), 0);
  // Before, the read waited for ever for a writer to come.
  EXPECT_FALSE(g_settings->Load());
  // A failed Load leaves the defaults in place.
  EXPECT_STREQ(g_settings->playerName, "Player");
  EXPECT_EQ(g_settings->boardSize, 8);

  const CFileResult saved = g_settings->Save();
  EXPECT_FALSE(saved.ok());
  EXPECT_EQ(saved.Reason(), "not a plain file");
  EXPECT_EQ(saved.path, file.string());
  struct stat status;
  // lstat looks at the entry itself. A save that renamed a new file over the pipe would show up
  // here as a plain file.
  ASSERT_EQ(lstat(file.c_str(), &status), 0);
  EXPECT_TRUE(S_ISFIFO(status.st_mode)) << "the pipe is not replaced";
  // The refused save must not leave a temporary file beside the pipe either.
  EXPECT_EQ(Entries(dir), std::set<std::string>{CSettings::FILE_NAME});
}

TEST_F(SettingsPlaceTest, AFolderInItsPlaceIsReadAsNothingAndNotReplaced) {
  fs::create_directory(file);
  EXPECT_FALSE(g_settings->Load());
  const CFileResult saved = g_settings->Save();
  EXPECT_EQ(saved.Reason(), "is a folder");
  EXPECT_TRUE(fs::is_directory(file));
}

TEST_F(SettingsPlaceTest, ALinkIsReadAndWrittenThroughAndStays) {
  const std::vector<uint8_t> bytes = DistinctFile();
  fs::create_directory(dir / "real");
  WriteBytes(dir / "real" / "settings.bin", bytes);
  // The link's text only resolves from `dir`. Code that followed it from the working directory of
  // the process would miss the file, and a save that renamed over `file` would turn the link into
  // a plain file.
  fs::create_symlink("real/settings.bin", file);  // relative to the link's folder

  ASSERT_TRUE(g_settings->Load());
  EXPECT_STREQ(g_settings->playerName, "Ann");
  CopyTextField(g_settings->playerName, "Bea");
  ASSERT_TRUE(g_settings->Save().ok());

  EXPECT_TRUE(fs::is_symlink(file)) << "the link stays";
  EXPECT_EQ(fs::read_symlink(file), fs::path("real/settings.bin"));
  CSettings again((dir / "real" / "settings.bin").c_str());
  ASSERT_TRUE(again.Load());
  EXPECT_STREQ(again.playerName, "Bea") << "the file the link names holds the new settings";
  // Nothing but the settings file may remain in the link's target folder, so a temporary file made
  // there has to be gone after the save.
  EXPECT_EQ(Entries(dir / "real"), std::set<std::string>{"settings.bin"});
}

TEST_F(SettingsPlaceTest, ALinkToNothingYetCreatesTheFileItNames) {
  // A link whose target is missing reads as no settings, yet the save must still follow it and
  // make the target instead of replacing the link.
  fs::create_symlink(dir / "later.bin", file);
  EXPECT_FALSE(g_settings->Load());
  ASSERT_TRUE(g_settings->Save().ok());
  EXPECT_TRUE(fs::is_symlink(file));
  EXPECT_EQ(fs::file_size(dir / "later.bin"), CSettings::FILE_SIZE);
}

TEST_F(SettingsPlaceTest, AFileThatCannotBeReadIsLeftUntouchedAtClose) {
  const std::vector<uint8_t> bytes = DistinctFile();
  WriteBytes(file, bytes);
  // The folder is open to all, so replacing the file by a rename would be allowed there. The
  // refusal therefore has to come from the file's own mode: when the tests run as root, root owns
  // it and 0600 shuts out user 65534.
  fs::permissions(dir, fs::perms::all);
  fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
  const std::string path = file.string();
  // The settings object is built inside the body, so both its Load and its Save happen with the
  // lowered rights. After the failed Load it holds defaults, and a Save that went ahead would put
  // those over the user's data.
  const int failed = AsPlainUser([&path]() -> int {
    CSettings settings(path.c_str());
    if (settings.Load()) {
      return 1;  // it cannot be read
    }
    if (std::strcmp(settings.playerName, "Player") != 0) {
      return 2;
    }
    const CFileResult saved = settings.Save();
    if (saved.ok()) {
      return 3;
    }
    return saved.Reason() == "permission denied" ? 0 : 4;
  });
  EXPECT_EQ(failed, 0);
  EXPECT_EQ(ReadBytes(file), bytes) << "the user's names, board, look and tallies stay";
  EXPECT_EQ(Entries(dir), std::set<std::string>{CSettings::FILE_NAME});
}

TEST_F(SettingsPlaceTest, AReadOnlyFolderIsPermissionDenied) {
  const std::vector<uint8_t> bytes = DistinctFile();
  WriteBytes(file, bytes);
  // The reverse of the unreadable file: the file is open to all, but others may not create entries
  // in its folder. Load must succeed and Save must fail, with no fallback to writing over the file
  // in place.
  fs::permissions(file, fs::perms::all);
  fs::permissions(dir, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                           fs::perms::others_read | fs::perms::others_exec);
  const std::string path = file.string();
  const int failed = AsPlainUser([&path]() -> int {
    CSettings settings(path.c_str());
    if (!settings.Load()) {
      return 1;  // it can be read
    }
    const CFileResult saved = settings.Save();
    return !saved.ok() && saved.Reason() == "permission denied" ? 0 : 2;
  });
  EXPECT_EQ(failed, 0);
  EXPECT_EQ(ReadBytes(file), bytes);
  fs::permissions(dir, fs::perms::all);
}

TEST_F(SettingsPlaceTest, AFileThatBecameReadableIsWrittenAgain) {
  // Once a start could read it, the close writes it as always.
  const std::vector<uint8_t> bytes = DistinctFile();
  WriteBytes(file, bytes);
  ASSERT_TRUE(g_settings->Load());
  g_settings->playerPoints = 5;
  ASSERT_TRUE(g_settings->Save().ok());
  // A second object reads from disk, so the 5 cannot be left over from g_settings; the file held
  // 77 before the save.
  CSettings again(file.c_str());
  ASSERT_TRUE(again.Load());
  EXPECT_EQ(again.playerPoints, 5);
}

// ---------------------------------------------------------------------------------------------
// Temporary files of saves that did not finish

class TemporaryFileTest : public CoreTest {
 protected:
  fs::path target = dir / "game.Mat";

  CPosition Record() {
    // Seeding before the board is made keeps anything drawn from the game's generator the same
    // from call to call.
    SetRandomSeed(3);
    CBoard board(8);
    return CPosition(MSG_MOVE, &board, "");
  }
};

TEST_F(TemporaryFileTest, ASaveRemovesTheLeftoversOfEndedWritersOnly) {
  // A temporary name is the target's name, then ".tmp-", the writer's process id, "-" and a
  // number. The id decides whether a leftover may go: an ended process can no longer finish its
  // save.
  const std::string ended = std::to_string(EndedProcess());
  // The parent is sure to be running while the test runs, so a file with its id stands for a save
  // still under way.
  const std::string running = std::to_string(getppid());
  const std::string self = std::to_string(getpid());
  // The last name carries this process's own id with a number this run has not reached. It has to
  // go as well, although its id belongs to a running process.
  const std::vector<std::string> stale = {"game.Mat.tmp-" + ended + "-0",
                                          "game.Mat.tmp-" + ended + "-17",
                                          "game.Mat.tmp-" + self + "-99999"};
  const std::vector<std::string> kept = {
      "game.Mat.tmp-" + running + "-3",  // still writing
      "other.Mat.tmp-" + ended + "-0",   // another file's
      "game.Mat.tmp-" + ended,           // not our naming
      "game.Mat.tmp-" + ended + "-1x",  "game.Mat.tmp--1", "game.Mat.bak"};
  for (const auto& names : {stale, kept}) {
    for (const std::string& name : names) {
      WriteBytes(dir / name, {1, 2, 3});
    }
  }
  fs::create_directory(dir / ("game.Mat.tmp-" + ended + "-5"));  // only files are removed

  ASSERT_TRUE(WriteMatchFile(target.c_str(), Record()).ok());
  // Comparing the whole folder checks three things at once: the stale names are gone, the kept
  // ones remain, and the save's own temporary file has become game.Mat.
  std::set<std::string> expected(kept.begin(), kept.end());
  expected.insert("game.Mat");
  expected.insert("game.Mat.tmp-" + ended + "-5");
  EXPECT_EQ(Entries(dir), expected);
}

TEST_F(TemporaryFileTest, AKilledSaveLeavesNothingAfterTheNextSave) {
  const CPosition record = Record();
  // The wait before the kill grows by 150 microseconds a round, from 0 to 2850, so that the kills
  // land at different points of a save.
  for (int round = 0; round < 20; ++round) {
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t writer = fork();
    if (writer == 0) {
      close(ready[0]);
      bool told = false;
      // The child never leaves this loop, so it cannot run on into the rest of the test. Only
      // SIGKILL ends it, and that gives it no chance to tidy up.
      for (;;) {
        // The writer only races the reader; what each write did is the reader's to find.
        static_cast<void>(WriteMatchFile(target.c_str(), record));
        if (!told) {
          const char byte = 1;
          // The first byte is sent after a WriteMatchFile call has returned, so the parent does
          // not kill a child that has yet to start saving. It is tried again until it gets
          // through.
          told = write(ready[1], &byte, 1) == 1;
        }
      }
    }
    // With the parent's copy of the write end closed, a child that died early makes the read
    // return 0 and the check fail, instead of blocking for ever.
    close(ready[1]);
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    close(ready[0]);
    usleep(static_cast<useconds_t>(round * 150));
    kill(writer, SIGKILL);
    // Waiting for the child makes its id count as ended before the next writer looks at the
    // leftovers.
    waitpid(writer, nullptr, 0);
  }
  ASSERT_TRUE(WriteMatchFile(target.c_str(), record).ok());
  EXPECT_EQ(Entries(dir), std::set<std::string>{"game.Mat"});
  EXPECT_EQ(ReadBytes(target), ImageOf(record));
}

// ---------------------------------------------------------------------------------------------
// Tallies at the edge of 32 bits

TEST_F(SettingsPlaceTest, TalliesFromTheSettingsFileAreHeldInRange) {
  std::vector<uint8_t> bytes = DistinctFile();
  const int32_t values[] = {INT_MAX, INT_MIN, -1, TALLY_LIMIT + 1, 12, TALLY_LIMIT};
  // The offsets pair in order with the six tallies checked below, player's first. For example,
  // INT_MIN at 844 must load as 0 games, and TALLY_LIMIT + 1 at 980 as TALLY_LIMIT matches, while
  // 12 at 984 passes unchanged.
  const size_t offsets[] = {840, 844, 848, 980, 984, 988};
  for (int i = 0; i < 6; ++i) {
    PutI32(bytes, offsets[i], values[i]);
  }
  WriteBytes(file, bytes);
  ASSERT_TRUE(g_settings->Load());
  const CSettings& s = *g_settings;
  EXPECT_EQ(s.playerMatches, TALLY_LIMIT);
  EXPECT_EQ(s.playerGames, 0);
  EXPECT_EQ(s.playerPoints, 0);
  EXPECT_EQ(s.opponentMatches, TALLY_LIMIT);
  EXPECT_EQ(s.opponentGames, 12);
  EXPECT_EQ(s.opponentPoints, TALLY_LIMIT);
}

TEST(TallyTest, ScoringStopsAtTheLargestValueInsteadOfWrapping) {
  int32_t tally = INT_MAX - 5;
  // INT_MAX - 5 plus 1024 does not fit in 32 bits, so the sum stops at INT_MAX. ClampTally has the
  // lower ceiling TALLY_LIMIT, so the two functions do not share one upper bound.
  AddToTally(tally, 1024);
  EXPECT_EQ(tally, INT_MAX);
  AddToTally(tally, 1);
  EXPECT_EQ(tally, INT_MAX);
  int32_t small = 7;
  AddToTally(small, 3);
  EXPECT_EQ(small, 10);
  EXPECT_EQ(ClampTally(-5), 0);
  EXPECT_EQ(ClampTally(INT_MAX), TALLY_LIMIT);
}

TEST_F(SettingsPlaceTest, AFinishedGameAfterTheLargestTalliesShowsNoWrappedValue) {
  // Every tally at the largest value: the next game must neither overflow (the sanitizer build
  // stops on it) nor turn any tally negative, in both kinds of match.
  SetRandomSeed(1);
  Live(BoardFromPicture({"PPPP....", "PP......", "........", "........", "........", "........",
                         "........", "......OO"}));
  // The tallies are set anew for each type, because scoring the first may have changed them. A sum
  // that wrapped would come out negative, which the check on each tally catches.
  for (int32_t type : {MATCH_BEST_OF, MATCH_UP_TO}) {
    CSettings& s = *g_settings;
    s.matchType = type;
    for (int32_t* tally : {&s.playerMatches, &s.playerGames, &s.playerPoints, &s.opponentMatches,
                           &s.opponentGames, &s.opponentPoints}) {
      *tally = INT_MAX;
    }
    std::string text;
    ScoreFinishedGame(text);
    for (int32_t tally : {s.playerMatches, s.playerGames, s.playerPoints, s.opponentMatches,
                          s.opponentGames, s.opponentPoints}) {
      EXPECT_GE(tally, 0) << type;
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Match files whose board the rules could never reach

class ReachTest : public CoreTest {
 protected:
  ReachTest() {
    // Gives every test a live board, so that opening a match has a game to replace or, when
    // refused, to leave alone.
    Live(std::make_unique<CBoard>(8));
    g_clientSize = SIZE{80, 80};
  }

  // The computer's chosen move on an 8 x 8 board: its piece at 27 selected, its targets marked,
  // the target pending.
  CPosition Chosen() {
    // A cell's index is row * 8 + column: the opponent's piece is at 3 * 8 + 3 = 27, the player's
    // pieces are at 18 and 56, and the post is at 44. With a single opponent piece, the computer
    // can select no other, which the cases below rely on.
    auto board = BoardFromPicture({"........", "........", "..P.....", "...O....", "........",
                                   "....#...", "........", "P......."},
                                  SIDE_OPPONENT);
    board->ComputerMove(true);
    EXPECT_EQ(board->cells[27], CELL_OPPONENT_SELECTED);
    EXPECT_NE(board->pendingTarget, -1);
    return CPosition(MSG_MOVE, board.get(), "");
  }

  CFileResult Open(const CPosition& record) {
    // The image is written directly instead of through SaveMatch, so records the game would not
    // make can reach the reader. Reading into a local record keeps the live game out of it.
    WriteBytes(file, ImageOf(record));
    CPosition read(MSG_NONE, nullptr, "");
    return ReadMatchFile(file.c_str(), read);
  }

  fs::path file = dir / "reach.Mat";
};

TEST_F(ReachTest, TheComputersChoiceOpens) {
  EXPECT_TRUE(Open(Chosen()).ok());
}

TEST_F(ReachTest, EveryComputerLevelMayHaveChosenItsSquare) {
  for (int32_t mode : {OPP_BEGINNER, OPP_INTERMEDIATE, OPP_ADVANCED, OPP_EXPERT}) {
    CPosition record = Chosen();
    record.opponentMode = mode;
    EXPECT_TRUE(Open(record).ok()) << mode;
  }
}

TEST_F(ReachTest, BoardsTheRulesNeverLeaveAreDamaged) {
  struct Case {
    const char* what;
    std::function<void(CPosition&)> change;
  };
  // Each case changes a valid record in one respect, so that a refusal can be put down to that
  // change.
  const Case cases[] = {
      {"two selected pieces", [](CPosition& r) { r.cells[63] = CELL_OPPONENT_SELECTED; }},
      {"a stray mark far from the selection", [](CPosition& r) { r.cells[0] = CELL_AVAILABLE; }},
      {"a target left unmarked",
       [](CPosition& r) {
         for (int i = 0; i < 64; ++i) {
           // The pending target is skipped so that it keeps its mark, and only the first other
           // mark is cleared. The fault is then one missing mark, not a bad target.
           if (r.cells[i] == CELL_AVAILABLE && i != r.pendingTarget) {
             r.cells[i] = CELL_EMPTY;
             return;
           }
         }
       }},
      {"marks without a selection",
       [](CPosition& r) {
         // The target is withdrawn along with the selection, leaving the marks as the only thing
         // out of place.
         r.cells[27] = CELL_OPPONENT;
         r.pendingTarget = -1;
       }},
      {"the pending target on a piece", [](CPosition& r) { r.pendingTarget = 18; }},
      {"the pending target on a post", [](CPosition& r) { r.pendingTarget = 44; }},
      {"the pending target on an empty square", [](CPosition& r) { r.pendingTarget = 1; }},
      {"a selection of the side that waits", [](CPosition& r) { r.sideToMove = SIDE_PLAYER; }},
      {"a pending target for the player's piece",
       [](CPosition& r) {
         // The selection moves as a whole to the player's piece at 56: the old marks go, new ones
         // are set around that corner and the side to move changes. What remains odd is a pending
         // target on the player's turn, at 48, which is itself marked.
         r.cells[27] = CELL_OPPONENT;
         for (int i = 0; i < 64; ++i) {
           if (r.cells[i] == CELL_AVAILABLE) {
             r.cells[i] = CELL_EMPTY;
           }
         }
         r.cells[56] = CELL_PLAYER_SELECTED;
         r.cells[48] = r.cells[49] = r.cells[57] = CELL_AVAILABLE;
         r.cells[40] = r.cells[58] = CELL_AVAILABLE;
         r.sideToMove = SIDE_PLAYER;
         r.pendingTarget = 48;
       }},
      {"an eventual-move mark", [](CPosition& r) { r.cells[r.pendingTarget] = CELL_EVENTUAL; }},
      {"a chosen target with two players at the machine",
       [](CPosition& r) { r.opponentMode = OPP_LOCAL; }},
      {"a chosen target in remote play", [](CPosition& r) { r.opponentMode = OPP_REMOTE; }},
  };
  for (const Case& c : cases) {
    // A new record for each case keeps the changes from piling up.
    CPosition record = Chosen();
    c.change(record);
    const CFileResult opened = Open(record);
    EXPECT_FALSE(opened.ok()) << c.what;
    EXPECT_EQ(opened.Reason(), "file is damaged") << c.what;
  }
}

TEST_F(ReachTest, RefusedFilesSayWhy) {
  CPosition record = Chosen();
  // An impossible size or a short file means the file is not a match at all, which is a different
  // reason from a board that breaks the rules.
  record.size = 9;
  EXPECT_EQ(Open(record).Reason(), "not a match file") << "no board the game has";
  std::vector<uint8_t> shortFile = ImageOf(Chosen());
  shortFile.resize(100);
  WriteBytes(file, shortFile);
  CPosition read(MSG_NONE, nullptr, "");
  EXPECT_EQ(ReadMatchFile(file.c_str(), read).Reason(), "not a match file");
  EXPECT_EQ(ReadMatchFile((dir / "none.Mat").c_str(), read).Reason(), "no such file or folder");
  fs::create_directory(dir / "folder.Mat");
  EXPECT_EQ(ReadMatchFile((dir / "folder.Mat").c_str(), read).Reason(), "is a folder");
  ASSERT_EQ(mkfifo((dir / "pipe.Mat").c_str(), 0600), 0);
  EXPECT_EQ(ReadMatchFile((dir / "pipe.Mat").c_str(), read).Reason(), "not a plain file");
}

TEST_F(ReachTest, CountsThatDifferFromTheCellsAreRecounted) {
  CPosition record = Chosen();
  const int32_t players = record.playerCount;
  const int32_t opponents = record.opponentCount;
  // The cells hold two player pieces and one of the opponent's, so 60 and -4 are plainly wrong.
  // Such counts do not get the file refused; the board and the history entry both take the numbers
  // found in the cells.
  record.playerCount = 60;
  record.opponentCount = -4;
  WriteBytes(file, ImageOf(record));
  ASSERT_TRUE(OpenMatch(file.c_str()).ok());
  EXPECT_EQ(g_board->playerCount, players);
  EXPECT_EQ(g_board->opponentCount, opponents);
  EXPECT_EQ(g_history->Last()->playerCount, players);
}

TEST_F(ReachTest, OverflowingTalliesOpenHeldInRange) {
  CPosition record = Chosen();
  // Opening a match carries its tallies into g_settings, so they need the same limits as those
  // from the settings file: too large becomes TALLY_LIMIT, negative becomes 0.
  record.playerPoints = INT_MAX;
  record.opponentGames = INT_MIN;
  WriteBytes(file, ImageOf(record));
  ASSERT_TRUE(OpenMatch(file.c_str()).ok());
  EXPECT_EQ(g_settings->playerPoints, TALLY_LIMIT);
  EXPECT_EQ(g_settings->opponentGames, 0);
}

TEST_F(ReachTest, ARefusedMatchChangesNothing) {
  // One entry goes into the history first, so the final count of 1 would show both a cleared
  // history and an added entry.
  AppendPosition(MSG_MOVE, g_board, "");
  const std::vector<std::string> before = PictureOf(*g_board);
  CPosition record = Chosen();
  record.pendingTarget = 18;
  WriteBytes(file, ImageOf(record));
  EXPECT_EQ(OpenMatch(file.c_str()).Reason(), "file is damaged");
  EXPECT_EQ(PictureOf(*g_board), before);
  EXPECT_EQ(g_board->size, 8);
  EXPECT_EQ(g_history->Count(), 1);
}

TEST_F(ReachTest, SavingIntoAFolderThatCannotBeWrittenIsPermissionDenied) {
  // SaveMatch saves the shown position, so the history needs an entry before the body runs. A
  // forked child gets copies of the board, history and style.
  AppendPosition(MSG_MOVE, g_board, "");
  fs::create_directory(dir / "locked");
  fs::permissions(dir, fs::perms::all);
  fs::permissions(dir / "locked",
                  fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
  const std::string match = (dir / "locked" / "game.Mat").string();
  const std::string design = (dir / "locked" / "look.Brd").string();
  const int failed = AsPlainUser([&]() -> int {
    const CFileResult saved = SaveMatch(match.c_str());
    // The result must name the path the caller gave, not that of a temporary file.
    if (saved.ok() || saved.Reason() != "permission denied" || saved.path != match) {
      return 1;
    }
    const CFileResult designed = SaveDesignFile(design.c_str(), *g_style);
    return !designed.ok() && designed.Reason() == "permission denied" ? 0 : 2;
  });
  EXPECT_EQ(failed, 0);
  EXPECT_TRUE(fs::is_empty(dir / "locked"));
}

// ---------------------------------------------------------------------------------------------
// Every match the game saves opens again

class EverySaveOpensTest : public CoreTest {
 protected:
  // Saves the shown position and opens it again: it must be taken, byte for byte.
  void SaveAndReopen(const std::string& when) {
    const CPosition* shown = ShownEntry();
    // A failed ASSERT returns from this helper only, and PlayGame carries on. That is why the test
    // asks HasFatalFailure after each game.
    ASSERT_NE(shown, nullptr);
    ASSERT_TRUE(SaveMatch(file.c_str()).ok()) << when;
    CPosition read(MSG_NONE, nullptr, "");
    const CFileResult opened = ReadMatchFile(file.c_str(), read);
    ASSERT_TRUE(opened.ok()) << when << ": " << opened.Reason();
    // Comparing whole images catches a field the reader altered even though it accepted the file.
    ASSERT_EQ(ImageOf(read), ImageOf(*shown)) << when;
    ++saves;
  }

  // A square of the side to move's pieces, picked with the game's generator; -1 when none.
  int PickPiece(int code) {
    // The match is on the exact code, so a piece already selected, which has a code of its own, is
    // not listed. The empty case must be caught before the remainder, which would otherwise divide
    // by zero.
    std::vector<int> pieces;
    for (int i = 0; i < g_board->CellCount(); ++i) {
      if (g_board->cells[i] == code) {
        pieces.push_back(i);
      }
    }
    return pieces.empty() ? -1 : pieces[Random() % pieces.size()];
  }

  int PickMark() {
    std::vector<int> marks;
    for (int i = 0; i < g_board->CellCount(); ++i) {
      if (g_board->cells[i] == CELL_AVAILABLE) {
        marks.push_back(i);
      }
    }
    return marks.empty() ? -1 : marks[Random() % marks.size()];
  }

  // One game: the people at this machine click (sometimes choosing again, sometimes a piece
  // that cannot move), the computer takes its two ticks; after every step the shown position
  // is saved and opened, and now and then the replay steps back and forth and saves too.
  void PlayGame(uint32_t seed, int n, int mode) {
    g_settings->opponentMode = mode;
    // The seed is set before the board is made and drives the picks too, so the seed and step in a
    // failure message are enough to play the same game again.
    SetRandomSeed(seed);
    Live(std::make_unique<CBoard>(n));
    g_board->LayoutCells(10 * n, 10 * n);
    // The history is global and outlives a game, so entries of the previous seed have to go.
    g_history->Clear();
    AppendPosition(MSG_MOVE, g_board, "");
    SaveAndReopen("start");
    // The step limit ends a game that would otherwise go on without a finish.
    for (int step = 0; step < 4000 && !g_board->gameOver; ++step) {
      const std::string when = "seed " + std::to_string(seed) + " step " + std::to_string(step);
      const bool computer = g_board->sideToMove == SIDE_OPPONENT && mode != OPP_LOCAL;
      if (computer) {
        PlayComputerMove();
      } else {
        const int own = g_board->sideToMove == SIDE_PLAYER ? CELL_PLAYER : CELL_OPPONENT;
        const int mark = PickMark();
        // With marks on the board, about three clicks in four carry the move out and the rest
        // choose a piece again. Without marks, a piece has to be chosen first.
        if (mark >= 0 && Random() % 4 != 0) {
          Click(mark);
        } else {
          const int piece = PickPiece(own);
          if (piece < 0) {
            break;
          }
          Click(piece);
        }
      }
      SaveAndReopen(when);
      // More than two entries are needed so that both steps back have somewhere to go.
      if (Random() % 16 == 0 && g_history->Count() > 2) {
        MoveBackward();
        SaveAndReopen(when + " back");
        MoveBackward();
        MoveForward();
        SaveAndReopen(when + " back and forward");
        // The replay is run to its end before the next turn, so play goes on from the latest
        // position. An index of -1 means no replay is running.
        while (g_replayIndex != -1 && g_replayIndex < g_history->Count()) {
          MoveForward();
        }
      }
    }
  }

  fs::path file = dir / "step.Mat";
  int saves = 0;
};

TEST_F(EverySaveOpensTest, AtEveryStepOfSeededGames) {
  const int modes[] = {OPP_BEGINNER, OPP_INTERMEDIATE, OPP_ADVANCED, OPP_LOCAL};
  for (uint32_t seed = 1; seed <= 12; ++seed) {
    // Seeds 3, 6, 9 and 12 play on 12 x 12 boards with modes[3], modes[2], modes[1] and modes[0],
    // so each mode meets the large board once and the small one twice.
    PlayGame(seed, seed % 3 == 0 ? 12 : 8, modes[seed % 4]);
    if (HasFatalFailure()) {
      return;
    }
  }
  // Guards against games that stop early and would let the test pass after checking little.
  EXPECT_GT(saves, 500);
}

}  // namespace
