// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <climits>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "records/boardstyle.h"
#include "records/datafile.h"
#include "records/history.h"
#include "records/matchfile.h"
#include "records/settings.h"
#include "rules/random.h"
#include "support/core_fixture.h"
#include "support/file_bytes.h"
#include "support/file_size_limit.h"

namespace {

namespace fs = std::filesystem;

constexpr unsigned kRead = CDataFile::modeRead | CDataFile::shareDenyNone;
// With modeCreate the target may be absent; without it, opening for writing needs an existing
// file.
constexpr unsigned kWrite = CDataFile::modeCreate | CDataFile::modeWrite | CDataFile::shareDenyNone;

// The old and fresh contents differ in both length and value, so a comparison tells a kept file
// from a replaced or half-written one. The target does not exist until a test writes it.
class DataFileTest : public CoreTest {
 protected:
  fs::path target = dir / "data.bin";
  const std::vector<uint8_t> old = std::vector<uint8_t>(100, 0x11);
  const std::vector<uint8_t> fresh = std::vector<uint8_t>(300, 0x22);
};

TEST_F(DataFileTest, WrittenBytesReadBack) {
  {
    CDataFile out(target.c_str(), kWrite);
    ASSERT_TRUE(out.isOpen);
    EXPECT_TRUE(out.Write(fresh.data(), fresh.size()));
    // Writing no bytes counts as success.
    EXPECT_TRUE(out.Write(fresh.data(), 0));
    // Close reports whether the file was finished. The destructor that runs at the end of this
    // block then has nothing left to do.
    EXPECT_TRUE(out.Close());
    EXPECT_FALSE(out.isOpen);
  }
  CDataFile in(target.c_str(), kRead);
  ASSERT_TRUE(in.isOpen);
  std::vector<uint8_t> bytes(300);
  EXPECT_TRUE(in.ReadExact(bytes.data(), bytes.size()));
  EXPECT_EQ(bytes, fresh);
  EXPECT_TRUE(in.Close());
}

TEST_F(DataFileTest, ReadingMoreThanTheFileHoldsIsFalseWithTheBytesRead) {
  WriteBytes(target, {1, 2, 3});
  CDataFile in(target.c_str(), kRead);
  // The 9s show which bytes were left alone: a short read fills the first three and does not touch
  // the last two.
  std::vector<uint8_t> bytes(5, 9);
  EXPECT_FALSE(in.ReadExact(bytes.data(), bytes.size()));
  EXPECT_EQ(bytes, (std::vector<uint8_t>{1, 2, 3, 9, 9}));
  // A short read does not close the file, but its position is now at the end, so asking for even
  // one more byte fails.
  EXPECT_TRUE(in.isOpen);
  EXPECT_FALSE(in.ReadExact(bytes.data(), 1));
}

TEST_F(DataFileTest, AFileThatDidNotOpenDoesNothing) {
  CDataFile in((dir / "none").c_str(), kRead);
  EXPECT_FALSE(in.isOpen);
  // The 7 must survive, since a file that did not open may not write into the caller's buffer.
  uint8_t byte = 7;
  EXPECT_FALSE(in.ReadExact(&byte, 1));
  EXPECT_EQ(byte, 7);
  EXPECT_FALSE(in.Write(&byte, 1));
  // Closing a file that was not opened is reported as a failure, so code that checks Close alone
  // still notices.
  EXPECT_FALSE(in.Close());

  CDataFile out((dir / "missing" / "file").c_str(), kWrite);
  EXPECT_FALSE(out.isOpen);
  EXPECT_FALSE(out.Write(&byte, 1));
  EXPECT_FALSE(out.Close());
  EXPECT_FALSE(fs::exists(dir / "missing"));
}

TEST_F(DataFileTest, EachFileGoesOneWayOnlyAndClosesOnce) {
  WriteBytes(target, old);
  uint8_t byte = 0;
  CDataFile in(target.c_str(), kRead);
  EXPECT_FALSE(in.Write(&byte, 1));
  EXPECT_TRUE(in.Close());
  // The first Close gives up the file, so a second one has nothing to finish and returns false.
  EXPECT_FALSE(in.Close());

  CDataFile out(target.c_str(), kWrite);
  EXPECT_FALSE(out.ReadExact(&byte, 1));
  // Nothing was written, yet the close succeeds and puts an empty file in place of the 100 old
  // bytes.
  EXPECT_TRUE(out.Close());
  EXPECT_FALSE(out.Close());
  EXPECT_EQ(ReadBytes(target).size(), 0u);  // created anew: empty
}

TEST_F(DataFileTest, WritesGoToATemporaryFileBesideTheTarget) {
  WriteBytes(target, old);
  CDataFile out(target.c_str(), kWrite);
  ASSERT_TRUE(out.Write(fresh.data(), fresh.size()));
  // Until Close, a reader of the target still sees the complete old contents.
  EXPECT_EQ(ReadBytes(target), old);
  // The target and the temporary file. Close renames the second over the first, which leaves one
  // name again.
  EXPECT_EQ(Entries(dir).size(), 2u);
  ASSERT_TRUE(out.Close());
  EXPECT_EQ(ReadBytes(target), fresh);
  EXPECT_EQ(Entries(dir), std::set<std::string>{"data.bin"});
}

TEST_F(DataFileTest, TheDestructorFinishesTheFile) {
  WriteBytes(target, old);
  {
    CDataFile out(target.c_str(), kWrite);
    ASSERT_TRUE(out.Write(fresh.data(), fresh.size()));
  }
  // Leaving the scope without Close still puts the new contents in place, but the caller gets no
  // result to check.
  EXPECT_EQ(ReadBytes(target), fresh);
  EXPECT_EQ(Entries(dir).size(), 1u);
}

TEST_F(DataFileTest, AFailedRenameLeavesTheOldFileWhole) {
  WriteBytes(target, old);
  CDataFile out(target.c_str(), kWrite);
  ASSERT_TRUE(out.Write(fresh.data(), fresh.size()));
  // The temporary file disappears before the rename.
  for (const std::string& name : Entries(dir)) {
    // The temporary name is not known here, so whatever is not the target is removed. The loop
    // runs over a list of names already collected, so removing files does not disturb it.
    if (name != "data.bin") {
      fs::remove(dir / name);
    }
  }
  // The rename finds no source file, and because the target was not touched before that step, its
  // old contents remain.
  EXPECT_FALSE(out.Close());
  EXPECT_EQ(ReadBytes(target), old);
  EXPECT_EQ(Entries(dir).size(), 1u);
}

TEST_F(DataFileTest, AFolderInPlaceOfTheTargetIsNotReplaced) {
  fs::create_directory(target);
  // Something inside the folder, to show that its contents survive as well.
  WriteBytes(target / "inside", old);
  CDataFile out(target.c_str(), kWrite);
  EXPECT_FALSE(out.isOpen) << "refused before anything is written";
  EXPECT_FALSE(out.Write(fresh.data(), fresh.size()));
  EXPECT_FALSE(out.Close());
  // The reason and the path of the failed open are still there after the failed Write and Close,
  // so the caller can report them at the end.
  EXPECT_EQ(out.Status().Reason(), "is a folder");
  EXPECT_EQ(out.Status().path, target.string());
  EXPECT_TRUE(fs::is_directory(target));
  EXPECT_EQ(ReadBytes(target / "inside"), old);
  EXPECT_EQ(Entries(dir).size(), 1u);
}

TEST_F(DataFileTest, AFailedWriteLeavesTheOldFileWhole) {
  WriteBytes(target, old);
  // Far beyond the 1000-byte limit set below.
  std::vector<uint8_t> large(20000, 0x33);
  bool written;
  bool closed;
  {
    // Declared before the file, so it is destroyed after it: the file's own clean-up still runs
    // under the limit, while the checks below run once both are gone.
    FileSizeLimit limit(1000);
    CDataFile out(target.c_str(), kWrite);
    written = out.Write(large.data(), large.size());
    closed = out.Close();
  }
  // Buffering decides whether Write or Close is the first to notice the failure, so Write's result
  // is not fixed here. Close must be false in either case, because it has to remember an earlier
  // failed write.
  EXPECT_FALSE(written && closed);
  EXPECT_FALSE(closed);
  EXPECT_EQ(ReadBytes(target), old);
  EXPECT_EQ(Entries(dir).size(), 1u);
}

TEST_F(DataFileTest, AFailedFlushAtCloseLeavesTheOldFileWhole) {
  WriteBytes(target, old);
  std::vector<uint8_t> small(1500, 0x44);  // fits the stream's buffer: fails only at the end
  bool closed;
  {
    FileSizeLimit limit(1000);
    CDataFile out(target.c_str(), kWrite);
    // True means no more than that the stream took the bytes. The limit is met when Close flushes
    // them, so a caller has to check Close before trusting that the file was saved.
    EXPECT_TRUE(out.Write(small.data(), small.size()));
    closed = out.Close();
  }
  EXPECT_FALSE(closed);
  EXPECT_EQ(ReadBytes(target), old);
  EXPECT_EQ(Entries(dir).size(), 1u);
}

TEST_F(DataFileTest, WritingWithoutCreateNeedsAnExistingFile) {
  const unsigned flags = CDataFile::modeWrite | CDataFile::shareDenyNone;
  // With no file at the path this open must fail. The object stays closed even after the file is
  // created below, so a second one is needed.
  CDataFile none(target.c_str(), flags);
  EXPECT_FALSE(none.isOpen);
  WriteBytes(target, old);
  CDataFile out(target.c_str(), flags);
  ASSERT_TRUE(out.isOpen);
  EXPECT_TRUE(out.Write(fresh.data(), fresh.size()));
  EXPECT_TRUE(out.Close());
  // An existing file is replaced as a whole here too, not overwritten in part.
  EXPECT_EQ(ReadBytes(target), fresh);
}

TEST_F(DataFileTest, AReplacedFileKeepsItsPermissions) {
  WriteBytes(target, old);
  // Contents are written to a new file with permissions of its own, so the target's have to be
  // carried over or a private file could become readable to others.
  fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write);
  CDataFile out(target.c_str(), kWrite);
  ASSERT_TRUE(out.Write(fresh.data(), fresh.size()));
  ASSERT_TRUE(out.Close());
  // perms::all covers the read, write and execute bits, 0777; the mask leaves special bits out of
  // the comparison.
  EXPECT_EQ(fs::status(target).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
}

// Tests start from a live 8 x 8 board and a 480 x 360 client area. The saved match is 12 x 12, so
// opening it has to change the size, the layout and the settings visibly.
class MatchFileTest : public CoreTest {
 protected:
  MatchFileTest() {
    Live(std::make_unique<CBoard>(8));
    g_clientSize = SIZE{480, 360};
  }

  // A 12 x 12 position with names, tallies and set-up unlike the defaults: the computer has
  // chosen its move (its piece selected, the targets marked, the target pending).
  CPosition SavedMatch(const char* text = "") {
    // The fixed seed makes repeated calls produce the same move. SavedBytes and SavedTarget build
    // the match anew, and their results are compared with each other.
    SetRandomSeed(5);
    CBoard board(12);
    board.sideToMove = SIDE_OPPONENT;
    board.ComputerMove(true);
    // The record is built after ComputerMove so that it holds the pending target. Names, match
    // set-up and tallies are then replaced by hand.
    CPosition record(MSG_MOVE, &board, text);
    CopyTextField(record.playerName, "Ann");
    CopyTextField(record.opponentName, "Bob");
    record.matchType = MATCH_UP_TO;
    record.bestOf = 5;
    record.upTo = 100;
    record.opponentMode = OPP_ADVANCED;
    // The tallies differ from one another, so two fields swapped on the way through the file are
    // caught.
    record.playerMatches = 1;
    record.opponentMatches = 2;
    record.playerGames = 3;
    record.opponentGames = 4;
    record.playerPoints = 50;
    record.opponentPoints = 60;
    return record;
  }

  std::vector<uint8_t> SavedBytes() { return ImageOf(SavedMatch()); }
  // The square the computer of SavedMatch moves to.
  int32_t SavedTarget() { return SavedMatch().pendingTarget; }

  // Everything an opened match may change, as one comparable picture.
  struct Snapshot {
    std::vector<std::string> board;
    int32_t side, pending, size, gameOver;
    std::string names;
    std::vector<int32_t> settings;
    int historyCount;
    // The defaulted comparison takes in each member, so a field added to Snapshot is compared
    // without further code, provided Take fills it.
    bool operator==(const Snapshot&) const = default;
  };
  Snapshot Take() {
    const CSettings& s = *g_settings;
    // Values are matched to members by position, so this list must keep the order in which
    // Snapshot declares them.
    return Snapshot{
        PictureOf(*g_board),
        g_board->sideToMove,
        g_board->pendingTarget,
        g_board->size,
        g_board->gameOver,
        std::string(s.playerName) + "/" + s.opponentName,
        {s.boardSize, s.matchType, s.bestOf, s.upTo, s.opponentMode, s.playerMatches, s.playerGames,
         s.playerPoints, s.opponentMatches, s.opponentGames, s.opponentPoints},
        g_history->Count()};
  }

  fs::path file = dir / "game.Mat";
};

TEST_F(MatchFileTest, AWrittenMatchIsTheRecordsImage) {
  const CPosition record = SavedMatch("result");
  ASSERT_TRUE(WriteMatchFile(file.c_str(), record));
  EXPECT_EQ(ReadBytes(file), ImageOf(record));

  // Made without a board, the record starts with size 0, so what it holds after the read came from
  // the file.
  CPosition read(MSG_NONE, nullptr, "");
  ASSERT_TRUE(ReadMatchFile(file.c_str(), read));
  EXPECT_EQ(ImageOf(read), ImageOf(record));
}

TEST_F(MatchFileTest, A4547ByteFileIsRefused) {
  std::vector<uint8_t> bytes = SavedBytes();
  // One byte short of the 4548 a record needs.
  bytes.pop_back();
  WriteBytes(file, bytes);
  CPosition read(MSG_NONE, nullptr, "");
  const std::vector<uint8_t> before = ImageOf(read);
  EXPECT_FALSE(ReadMatchFile(file.c_str(), read));
  // A refused read leaves the caller's record untouched, byte for byte, so it may be used as if
  // the call had not been made.
  EXPECT_EQ(ImageOf(read), before);
  EXPECT_FALSE(ReadMatchFile((dir / "none.Mat").c_str(), read));
  EXPECT_EQ(ImageOf(read), before);
}

TEST_F(MatchFileTest, ALongerFileUsesItsFirst4548Bytes) {
  std::vector<uint8_t> bytes = SavedBytes();
  // The tail of 0xFF bytes is ignored. A match file may be longer than its record, whereas a
  // design file must have the exact size.
  bytes.resize(6000, 0xFF);
  WriteBytes(file, bytes);
  CPosition read(MSG_NONE, nullptr, "");
  ASSERT_TRUE(ReadMatchFile(file.c_str(), read));
  EXPECT_EQ(ImageOf(read), SavedBytes());
}

TEST_F(MatchFileTest, ABoardSizeThatCannotBeIsRefused) {
  // Odd sizes, too small ones and too large ones. The cells occupy bytes 132 to 4228, room for
  // 1024 squares, and 34 x 34 would need 1156.
  for (int32_t size : {7, 34, 9, 0, -8, 6, INT_MAX}) {
    SCOPED_TRACE(size);
    std::vector<uint8_t> bytes = SavedBytes();
    PutI32(bytes, 4236, size);
    // No pending move, so a target that does not fit the changed size cannot be what causes the
    // refusal.
    PutI32(bytes, 4504, -1);
    WriteBytes(file, bytes);
    CPosition read(MSG_NONE, nullptr, "");
    EXPECT_FALSE(ReadMatchFile(file.c_str(), read));
    EXPECT_EQ(read.size, 0);
  }
}

TEST_F(MatchFileTest, APendingTargetOffTheBoardIsRefused) {
  // Squares of a 12 x 12 board are numbered 0 to 143, so 144 is the first one off it. -1 is
  // missing here because it means no pending move and is accepted below.
  for (int32_t target : {144, -2, INT_MIN, INT_MAX}) {
    SCOPED_TRACE(target);
    std::vector<uint8_t> bytes = SavedBytes();
    PutI32(bytes, 4504, target);
    WriteBytes(file, bytes);
    CPosition read(MSG_NONE, nullptr, "");
    EXPECT_FALSE(ReadMatchFile(file.c_str(), read));
  }
  // Makes sure the saved match really has a pending square; otherwise the loop below would test -1
  // twice.
  ASSERT_GE(SavedTarget(), 0);
  for (int32_t target : {-1, SavedTarget()}) {
    std::vector<uint8_t> bytes = SavedBytes();
    PutI32(bytes, 4504, target);
    WriteBytes(file, bytes);
    CPosition read(MSG_NONE, nullptr, "");
    EXPECT_TRUE(ReadMatchFile(file.c_str(), read));
    EXPECT_EQ(read.pendingTarget, target);
  }
}

TEST_F(MatchFileTest, ACellCodeOrSideThatCannotBeIsRefused) {
  for (int32_t code : {8, -1, 1000}) {
    std::vector<uint8_t> bytes = SavedBytes();
    // Cell i lies at 132 + 4 * i, so this one is at 704.
    PutI32(bytes, 132 + 4 * 143, code);  // the last square of the 12 x 12 board
    WriteBytes(file, bytes);
    CPosition read(MSG_NONE, nullptr, "");
    EXPECT_FALSE(ReadMatchFile(file.c_str(), read)) << code;
  }
  // Beyond the board the cells carry nothing: any value there is ignored.
  std::vector<uint8_t> bytes = SavedBytes();
  PutI32(bytes, 132 + 4 * 144, 1000);
  WriteBytes(file, bytes);
  CPosition read(MSG_NONE, nullptr, "");
  EXPECT_TRUE(ReadMatchFile(file.c_str(), read));
  // The stray 1000 is not carried along: the record holds 0 in a cell outside its board.
  EXPECT_EQ(read.cells[144], 0);

  // 0 is refused as well, so a zeroed side field does not pass for one of the two sides.
  for (int32_t side : {0, 2, 5}) {
    std::vector<uint8_t> sided = SavedBytes();
    PutI32(sided, 4228, side);
    WriteBytes(file, sided);
    CPosition refused(MSG_NONE, nullptr, "");
    EXPECT_FALSE(ReadMatchFile(file.c_str(), refused)) << side;
  }
}

TEST_F(MatchFileTest, AnOpponentKindThatDoesNotExistBecomesTheBeginner) {
  // An unknown opponent kind is corrected rather than refused, unlike a bad cell or side: the
  // match stays playable. 6 and -1 lie just outside the known kinds, and OPP_EXPERT must pass
  // unchanged.
  const struct {
    int32_t stored;
    int32_t read;
  } cases[] = {{9, OPP_BEGINNER}, {6, OPP_BEGINNER}, {-1, OPP_BEGINNER}, {OPP_EXPERT, OPP_EXPERT}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    std::vector<uint8_t> bytes = SavedBytes();
    PutI32(bytes, 4520, c.stored);
    WriteBytes(file, bytes);
    CPosition read(MSG_NONE, nullptr, "");
    ASSERT_TRUE(ReadMatchFile(file.c_str(), read));
    EXPECT_EQ(read.opponentMode, c.read);
    // The set-up stored beside the corrected field is still read.
    EXPECT_EQ(read.upTo, 100);
  }
}

TEST_F(MatchFileTest, TextsWithoutTheirEndAreCut) {
  std::vector<uint8_t> bytes = SavedBytes();
  // Fills the whole 128-byte text field, leaving no terminating zero. The next line does the same
  // to the two 128-byte names, which lie one after the other from 4240 to 4496.
  std::fill(bytes.begin() + 4, bytes.begin() + 132, 'T');
  std::fill(bytes.begin() + 4240, bytes.begin() + 4496, 'N');
  WriteBytes(file, bytes);
  CPosition read(MSG_NONE, nullptr, "");
  ASSERT_TRUE(ReadMatchFile(file.c_str(), read));
  // The last byte of each field goes to the terminator, which leaves 127 characters. Without it,
  // reading the text as a string would run on into the next field.
  EXPECT_EQ(std::string(read.text), std::string(127, 'T'));
  EXPECT_EQ(std::string(read.playerName), std::string(127, 'N'));
  EXPECT_EQ(std::string(read.opponentName), std::string(127, 'N'));
}

TEST_F(MatchFileTest, SavingWritesTheNewestEntry) {
  for (int n = 1; n <= 10; ++n) {
    AppendPosition(MSG_MOVE, g_board, ("entry " + std::to_string(n)).c_str());
  }
  // Empties the log of shell calls made by the appends, so that the list checked below holds those
  // of SaveMatch alone.
  shell.Take();
  ASSERT_TRUE(SaveMatch(file.c_str()));
  std::vector<uint8_t> bytes = ReadBytes(file);
  ASSERT_EQ(bytes.size(), CPosition::IMAGE_SIZE);
  EXPECT_EQ(bytes, ImageOf(*g_history->Last()));
  EXPECT_EQ(shell.Take(), (std::vector<std::string>{"invalidate", "update"}));
  // The repaint covers the whole client area set in the fixture.
  EXPECT_EQ(g_dirtyRect, (RECT{0, 0, 480, 360}));
}

TEST_F(MatchFileTest, SavingWhileReplayingWritesTheShownEntry) {
  for (int n = 1; n <= 10; ++n) {
    AppendPosition(MSG_MOVE, g_board, ("entry " + std::to_string(n)).c_str());
  }
  // Replay positions count from 1: with ten entries, index 3 picks the third and not the newest.
  g_replayIndex = 3;
  ASSERT_TRUE(SaveMatch(file.c_str()));
  CPosition read(MSG_NONE, nullptr, "");
  ASSERT_TRUE(ReadMatchFile(file.c_str(), read));
  EXPECT_STREQ(read.text, "entry 3");
  // Saving an earlier position does not cut off the entries after it.
  EXPECT_EQ(g_history->Count(), 10);
}

TEST_F(MatchFileTest, SavingWithNoEntryLeavesAnEmptyFile) {
  // Starts with a full match in the file, so an empty result shows that its old contents were
  // replaced.
  WriteBytes(file, SavedBytes());
  // Having no entry to write is not an error: the file is created with nothing in it, and the call
  // succeeds.
  EXPECT_TRUE(SaveMatch(file.c_str()));
  EXPECT_TRUE(fs::exists(file));
  EXPECT_EQ(fs::file_size(file), 0u);

  AppendPosition(MSG_MOVE, g_board, "");
  // There is one entry, so position 5 does not exist. The newest entry is not used in its place.
  g_replayIndex = 5;  // beyond the end
  shell.Take();
  EXPECT_TRUE(SaveMatch(file.c_str()));
  EXPECT_EQ(fs::file_size(file), 0u);
  EXPECT_EQ(shell.Take(), (std::vector<std::string>{"invalidate", "update"}));
}

TEST_F(MatchFileTest, SavingIntoAMissingFolderStillRepaints) {
  AppendPosition(MSG_MOVE, g_board, "");
  shell.Take();
  EXPECT_FALSE(SaveMatch((dir / "missing" / "game.Mat").c_str()));
  // The repaint happens whether or not the save worked.
  EXPECT_EQ(shell.Take(), (std::vector<std::string>{"invalidate", "update"}));
}

TEST_F(MatchFileTest, OpeningA12By12MatchOverAn8By8Game) {
  const CPosition saved = SavedMatch();
  ASSERT_TRUE(WriteMatchFile(file.c_str(), saved));
  AppendPosition(MSG_MOVE, g_board, "");
  AppendPosition(MSG_MOVE, g_board, "");
  // A replay in progress, with two entries in the history. Opening has to end the first and
  // replace the second.
  g_replayIndex = 1;
  shell.Take();

  ASSERT_TRUE(OpenMatch(file.c_str()));
  EXPECT_EQ(g_board->size, 12);
  EXPECT_EQ(g_board->sideToMove, SIDE_OPPONENT);
  EXPECT_EQ(g_board->pendingTarget, saved.pendingTarget);
  // Guards the comparison above: two values of -1 would also be equal but would prove nothing.
  EXPECT_GE(saved.pendingTarget, 0);
  EXPECT_FALSE(g_board->gameOver);
  EXPECT_EQ(g_board->playerCount, saved.playerCount);
  EXPECT_EQ(g_board->opponentCount, saved.opponentCount);
  for (int i = 0; i < 144; ++i) {
    ASSERT_EQ(g_board->cells[i], saved.cells[i]) << i;
  }
  CBoard laidOut(12);
  // A separate board laid out for the same client area gives the expected rectangles. Opening must
  // lay out the new board again, because the squares of an 8 x 8 board have a different size.
  laidOut.LayoutCells(480, 360);
  for (int i = 0; i < 144; ++i) {
    ASSERT_EQ(g_board->cellRects[i], laidOut.cellRects[i]) << i;
  }

  const CSettings& s = *g_settings;
  // The names, match set-up and tallies move from the record into the settings, together with the
  // board size.
  EXPECT_EQ(s.boardSize, 12);
  EXPECT_STREQ(s.playerName, "Ann");
  EXPECT_STREQ(s.opponentName, "Bob");
  EXPECT_EQ(s.matchType, MATCH_UP_TO);
  EXPECT_EQ(s.bestOf, 5);
  EXPECT_EQ(s.upTo, 100);
  EXPECT_EQ(s.opponentMode, OPP_ADVANCED);
  EXPECT_EQ(s.playerMatches, 1);
  EXPECT_EQ(s.opponentMatches, 2);
  EXPECT_EQ(s.playerGames, 3);
  EXPECT_EQ(s.opponentGames, 4);
  EXPECT_EQ(s.playerPoints, 50);
  EXPECT_EQ(s.opponentPoints, 60);

  // The two earlier entries are gone, and the opened record is the sole one.
  ASSERT_EQ(g_history->Count(), 1);
  EXPECT_EQ(ImageOf(*g_history->Last()), ImageOf(saved));
  EXPECT_EQ(g_history->Last()->type, MSG_MOVE);
  // -1 means no replay is running.
  EXPECT_EQ(g_replayIndex, -1);
  EXPECT_EQ(shell.Take(),
            (std::vector<std::string>{"history 2", "status", "invalidate", "update"}));
  EXPECT_EQ(g_dirtyRect, (RECT{0, 0, 480, 360}));
}

TEST_F(MatchFileTest, OpeningKeepsTheTypeReadFromTheFile) {
  CPosition saved = SavedMatch();
  // The type is changed from MSG_MOVE, so a type fixed by OpenMatch instead of read from the file
  // would show.
  saved.type = MSG_NEW_GAME;
  ASSERT_TRUE(WriteMatchFile(file.c_str(), saved));
  ASSERT_TRUE(OpenMatch(file.c_str()));
  EXPECT_EQ(g_history->Last()->type, MSG_NEW_GAME);
}

TEST_F(MatchFileTest, OpeningAFinishedGameShowsItsScoreCard) {
  CPosition saved = SavedMatch("Ann wins the game 40 to 30");
  saved.gameOver = 1;
  // A finished game waits for no move, so the target chosen by SavedMatch is cleared.
  saved.pendingTarget = -1;
  ASSERT_TRUE(WriteMatchFile(file.c_str(), saved));
  shell.Take();
  ASSERT_TRUE(OpenMatch(file.c_str()));
  EXPECT_TRUE(g_board->gameOver);
  EXPECT_EQ(shell.Take(), (std::vector<std::string>{
                              "history 2 Ann wins the game 40 to 30", "status",
                              "scorecard Ann wins the game 40 to 30", "invalidate", "update"}));
}

TEST_F(MatchFileTest, OpeningWhileConnectedSendsTheOpenedPositionAsANewGame) {
  const CPosition saved = SavedMatch();
  ASSERT_TRUE(WriteMatchFile(file.c_str(), saved));
  shell.connected = true;
  shell.Take();
  ASSERT_TRUE(OpenMatch(file.c_str()));
  EXPECT_EQ(shell.Take(),
            (std::vector<std::string>{"history 2", "status", "send 7", "invalidate", "update"}));
  // Checked with ASSERT because the next line takes the first element.
  ASSERT_EQ(shell.sent.size(), 1u);
  const CPosition& sent = shell.sent[0];
  // The saved record has the type MSG_MOVE, but the other side has to start over from this
  // position, so the sent copy is marked as a new game.
  EXPECT_EQ(sent.type, MSG_NEW_GAME);
  EXPECT_EQ(sent.size, 12);
  // The square the computer chose stays on this board; the other machine has no computer.
  ASSERT_NE(saved.pendingTarget, -1);
  EXPECT_EQ(g_board->pendingTarget, saved.pendingTarget);
  EXPECT_EQ(sent.pendingTarget, -1);
  EXPECT_STREQ(sent.playerName, "Ann");
  EXPECT_EQ(sent.upTo, 100);
  EXPECT_EQ(std::vector<int32_t>(sent.cells, sent.cells + 144),
            std::vector<int32_t>(g_board->cells, g_board->cells + 144));
}

TEST_F(MatchFileTest, ARefusedFileChangesNothingButRepaints) {
  AppendPosition(MSG_MOVE, g_board, "");
  // While connected, a position sent by mistake would appear in the log and in shell.sent.
  shell.connected = true;
  // Taken after the append, so the history count to be kept is 1 and not 0.
  const Snapshot before = Take();
  std::vector<std::vector<uint8_t>> files;
  std::vector<uint8_t> shortFile = SavedBytes();
  shortFile.pop_back();
  files.push_back(shortFile);
  for (int32_t size : {7, 34, 9}) {
    std::vector<uint8_t> bytes = SavedBytes();
    PutI32(bytes, 4236, size);
    // Clears the target so that the board size is the one fault in this file.
    PutI32(bytes, 4504, -1);
    files.push_back(bytes);
  }
  std::vector<uint8_t> offBoard = SavedBytes();
  // The first square past the end of a 12 x 12 board.
  PutI32(offBoard, 4504, 144);
  files.push_back(offBoard);
  files.push_back({});

  for (size_t i = 0; i < files.size(); ++i) {
    SCOPED_TRACE(i);
    WriteBytes(file, files[i]);
    // Drops calls logged before this attempt. The Take two lines below is the fixture's snapshot,
    // not the shell's log.
    shell.Take();
    EXPECT_FALSE(OpenMatch(file.c_str()));
    EXPECT_EQ(Take(), before);
    EXPECT_EQ(shell.Take(), (std::vector<std::string>{"invalidate", "update"}));
  }
  EXPECT_FALSE(OpenMatch((dir / "none.Mat").c_str()));
  EXPECT_EQ(Take(), before);
  EXPECT_TRUE(shell.sent.empty());
}

TEST_F(MatchFileTest, OpeningLeavesSoundMusicChatAndLookAlone) {
  ASSERT_TRUE(WriteMatchFile(file.c_str(), SavedMatch()));
  g_settings->soundOn = 0;
  g_settings->musicOn = 0;
  g_settings->chatDocked = 1;
  g_settings->chatX = 17;
  g_settings->chatY = 18;
  // Changed before the look is recorded, so a reset to the built-in look would be noticed as well.
  g_style->SetColor(STYLE_EMPTY_SQUARE, 0x010203);
  std::vector<uint8_t> look(CStyleBlock::BLOCK_SIZE);
  g_style->GetBytes(look.data());

  ASSERT_TRUE(OpenMatch(file.c_str()));
  EXPECT_EQ(g_settings->soundOn, 0);
  EXPECT_EQ(g_settings->musicOn, 0);
  EXPECT_EQ(g_settings->chatDocked, 1);
  EXPECT_EQ(g_settings->chatX, 17);
  EXPECT_EQ(g_settings->chatY, 18);
  std::vector<uint8_t> after(CStyleBlock::BLOCK_SIZE);
  g_style->GetBytes(after.data());
  EXPECT_EQ(after, look);
}

TEST_F(MatchFileTest, SaveThenOpenGivesTheSamePosition) {
  for (int n = 1; n <= 3; ++n) {
    AppendPosition(MSG_MOVE, g_board, "");
  }
  // The picture and the record are taken before saving, because the live board is about to be
  // replaced.
  const std::vector<std::string> picture = PictureOf(*g_board);
  const std::vector<uint8_t> shown = ImageOf(*g_history->Last());
  ASSERT_TRUE(SaveMatch(file.c_str()));
  // A board of another size in between, so the position found afterwards must come from the file
  // and not from what was left in memory.
  Live(std::make_unique<CBoard>(10));
  ASSERT_TRUE(OpenMatch(file.c_str()));
  EXPECT_EQ(PictureOf(*g_board), picture);
  EXPECT_EQ(ImageOf(*g_history->Last()), shown);
}

}  // namespace
