// SPDX-License-Identifier: MIT
#include "records/settings.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "records/boardstyle.h"
#include "support/core_fixture.h"
#include "support/file_bytes.h"

namespace {

namespace fs = std::filesystem;

// Reads four bytes, low byte first, by folding from the highest index down. The sum is built
// unsigned and cast at the end, so negative values survive: D8 FF FF FF gives 0xFFFFFFD8, which is
// -40. An offset past the end throws from at() instead of reading stray memory.
int32_t I32At(const std::vector<uint8_t>& bytes, size_t offset) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) {
    v = v << 8 | bytes.at(offset + i);
  }
  return static_cast<int32_t>(v);
}

// Clears the whole 128-byte field before copying, so no tail of a longer old text remains. The
// text must be under 128 bytes to keep its closing zero.
void PutText(std::vector<uint8_t>& bytes, size_t offset, const std::string& text) {
  std::fill(bytes.begin() + offset, bytes.begin() + offset + 128, 0);
  std::copy(text.begin(), text.end(), bytes.begin() + offset);
}

// Looks at no more than 128 bytes, so a field without a closing zero comes back 128 long. An
// expected length of 127 therefore also proves that the zero is there.
std::string TextAt(const std::vector<uint8_t>& bytes, size_t offset) {
  const char* p = reinterpret_cast<const char*>(bytes.data() + offset);
  return std::string(p, strnlen(p, 128));
}

// Turns a look into its stored form, so two looks can be compared whole, or one against the first
// 584 bytes of a file.
std::vector<uint8_t> StyleBytes(const CStyleBlock& block) {
  std::vector<uint8_t> bytes(CStyleBlock::BLOCK_SIZE);
  block.GetBytes(bytes.data());
  return bytes;
}

// Every field of the settings block, as the file holds it (filePath included).
std::vector<uint8_t> SettingsBytes(const std::vector<uint8_t>& file) {
  // The look fills the first 584 bytes, so the argument must be at least that long.
  return std::vector<uint8_t>(file.begin() + 584, file.end());
}

// Gives every field a value of its own, unlike the defaults.
void FillDistinct(CSettings& s) {
  CopyTextField(s.playerName, "Ann");
  CopyTextField(s.opponentName, "Bob the Builder");
  s.playerMatches = 11;
  s.playerGames = 12;
  s.playerPoints = 13;
  s.opponentMatches = 21;
  s.opponentGames = 22;
  s.opponentPoints = 23;
  s.matchType = MATCH_UP_TO;
  s.bestOf = 7;
  s.upTo = 100;
  s.opponentMode = OPP_LOCAL;
  s.boardSize = 12;
  s.soundOn = 0;
  s.musicOn = 0;
  s.chatDocked = 1;
  // A negative coordinate shows that the sign survives the trip through the file.
  s.chatX = -40;
  s.chatY = 300;
  // Four different bytes reveal a wrong byte order, and the clear top bit lets the literal fit a
  // signed 32-bit field.
  s.reserved = 0x7EADBEEF;
}

// Leaves filePath out because it depends on how the record was made; tests that care compare it
// themselves.
void ExpectDefaults(const CSettings& s) {
  EXPECT_STREQ(s.playerName, "Player");
  EXPECT_STREQ(s.opponentName, "Opponent");
  EXPECT_EQ(s.playerMatches, 0);
  EXPECT_EQ(s.playerGames, 0);
  EXPECT_EQ(s.playerPoints, 0);
  EXPECT_EQ(s.opponentMatches, 0);
  EXPECT_EQ(s.opponentGames, 0);
  EXPECT_EQ(s.opponentPoints, 0);
  EXPECT_EQ(s.matchType, MATCH_BEST_OF);
  EXPECT_EQ(s.bestOf, 3);
  EXPECT_EQ(s.upTo, 50);
  EXPECT_EQ(s.opponentMode, OPP_BEGINNER);
  EXPECT_EQ(s.boardSize, 8);
  EXPECT_EQ(s.soundOn, 1);
  EXPECT_EQ(s.musicOn, 1);
  EXPECT_EQ(s.chatDocked, 0);
  EXPECT_EQ(s.chatX, 0);
  EXPECT_EQ(s.chatY, 0);
  EXPECT_EQ(s.reserved, 1);
}

class SettingsTest : public CoreTest {
 protected:
  // g_settings uses this same path, so a file written here by another record is the one that
  // g_settings->Load() reads.
  fs::path file = dir / CSettings::FILE_NAME;

  // The file of a record with distinct fields and a custom look, written by Save.
  std::vector<uint8_t> DistinctFile() {
    // A separate record does the writing, so g_settings keeps its defaults and a later Load has
    // something to change.
    CSettings other(file.c_str());
    FillDistinct(other);
    g_style->SetColor(STYLE_EMPTY_SQUARE, 0x224466);
    g_style->playerShape = SHAPE_HIDE;
    // EXPECT is needed here because ASSERT returns without a value, which does not compile in a
    // function that returns a vector.
    EXPECT_TRUE(other.Save());
    // Save takes the look from the global g_style, so the custom look has to be set there first
    // and undone afterwards. Otherwise a test could find it in g_style without Load having read
    // it.
    g_style->SetDefaults();
    return ReadBytes(file);
  }
};

TEST_F(SettingsTest, FirstRunDefaults) {
  ExpectDefaults(*g_settings);
  EXPECT_EQ(std::string(g_settings->filePath), file.string());
  // A missing file makes Load return false, whereas an empty one makes it return true; both leave
  // the defaults standing.
  EXPECT_FALSE(g_settings->Load());
  ExpectDefaults(*g_settings);
  EXPECT_EQ(StyleBytes(*g_style), StyleBytes(CBoardStyle()));
}

TEST_F(SettingsTest, SaveWritesEveryFieldAtItsOffset) {
  FillDistinct(*g_settings);
  g_style->SetMaterial(STYLE_POST_SQUARE, 12);
  ASSERT_TRUE(g_settings->Save());
  std::vector<uint8_t> bytes = ReadBytes(file);
  // The layout adds up as 584 for the look, 128 for the path, then twice a 128-byte name with
  // three 4-byte tallies (280), then eleven 4-byte fields (44): 1036. The offsets below are
  // written out as numbers, so a moved field fails here even if Save and Load still agree with
  // each other.
  ASSERT_EQ(bytes.size(), 1036u);
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 584), StyleBytes(*g_style));
  // Materials lie 72 bytes apart starting at offset 8, so entry 5 is found at 368.
  EXPECT_EQ(I32At(bytes, 8 + 72 * 5), 12);
  EXPECT_EQ(TextAt(bytes, 584), file.string());
  EXPECT_EQ(TextAt(bytes, 712), "Ann");
  EXPECT_EQ(I32At(bytes, 840), 11);
  EXPECT_EQ(I32At(bytes, 844), 12);
  EXPECT_EQ(I32At(bytes, 848), 13);
  EXPECT_EQ(TextAt(bytes, 852), "Bob the Builder");
  EXPECT_EQ(I32At(bytes, 980), 21);
  EXPECT_EQ(I32At(bytes, 984), 22);
  EXPECT_EQ(I32At(bytes, 988), 23);
  EXPECT_EQ(I32At(bytes, 992), MATCH_UP_TO);
  EXPECT_EQ(I32At(bytes, 996), 7);
  EXPECT_EQ(I32At(bytes, 1000), 100);
  EXPECT_EQ(I32At(bytes, 1004), OPP_LOCAL);
  EXPECT_EQ(I32At(bytes, 1008), 12);
  EXPECT_EQ(I32At(bytes, 1012), 0);
  EXPECT_EQ(I32At(bytes, 1016), 0);
  EXPECT_EQ(I32At(bytes, 1020), 1);
  EXPECT_EQ(I32At(bytes, 1024), -40);
  EXPECT_EQ(I32At(bytes, 1028), 300);
  EXPECT_EQ(I32At(bytes, 1032), 0x7EADBEEF);
}

TEST_F(SettingsTest, BytesAfterATextsEndAreWrittenAsZero) {
  std::memset(g_settings->playerName, 'x', sizeof g_settings->playerName);
  // Copies the closing zero too, leaving 124 stale 'x' bytes behind it in memory that must not
  // reach the file.
  std::memcpy(g_settings->playerName, "Ann", 4);
  std::memset(g_settings->opponentName, 'y', sizeof g_settings->opponentName);  // no end
  ASSERT_TRUE(g_settings->Save());
  std::vector<uint8_t> bytes = ReadBytes(file);
  EXPECT_EQ(TextAt(bytes, 712), "Ann");
  for (size_t i = 712 + 3; i < 840; ++i) {
    EXPECT_EQ(bytes[i], 0) << i;
  }
  EXPECT_EQ(TextAt(bytes, 852), std::string(127, 'y'));
  // The name starts at 852, so its 128th byte is at 979; Save gives up the last 'y' to make room
  // for the zero.
  EXPECT_EQ(bytes[979], 0);
  // The path field is checked the same way, from the end of the path up to the player's name at
  // 712.
  for (size_t i = 584 + file.string().size(); i < 712; ++i) {
    EXPECT_EQ(bytes[i], 0) << i;
  }
}

TEST_F(SettingsTest, SaveThenLoadRestoresEverything) {
  std::vector<uint8_t> saved = DistinctFile();
  ASSERT_EQ(saved.size(), 1036u);
  ASSERT_TRUE(g_settings->Load());
  EXPECT_EQ(StyleBytes(*g_style), std::vector<uint8_t>(saved.begin(), saved.begin() + 584));
  EXPECT_EQ(g_style->playerShape, SHAPE_HIDE);
  EXPECT_EQ(g_style->entries[STYLE_EMPTY_SQUARE].color, 0x224466u);
  EXPECT_STREQ(g_settings->playerName, "Ann");
  EXPECT_STREQ(g_settings->opponentName, "Bob the Builder");
  EXPECT_EQ(g_settings->opponentPoints, 23);
  EXPECT_EQ(g_settings->matchType, MATCH_UP_TO);
  EXPECT_EQ(g_settings->upTo, 100);
  EXPECT_EQ(g_settings->opponentMode, OPP_LOCAL);
  EXPECT_EQ(g_settings->boardSize, 12);
  EXPECT_EQ(g_settings->chatX, -40);
  // Saving again writes the same bytes.
  ASSERT_TRUE(g_settings->Save());
  // Whole files can be compared because both records were made with the same path, so even the
  // stored path matches.
  EXPECT_EQ(ReadBytes(file), saved);
}

TEST_F(SettingsTest, ReservedReadsBackExactly) {
  // Zero, negative values and the lowest 32-bit value must come back unchanged: this field is
  // neither range-checked nor reset to its default of 1.
  for (int32_t value : {0, 1, -5, 0x7EADBEEF, INT32_MIN}) {
    g_settings->reserved = value;
    ASSERT_TRUE(g_settings->Save());
    // A fresh record starts at the default, so the value can't be left over from the one that
    // saved it.
    CSettings read(file.c_str());
    ASSERT_TRUE(read.Load());
    EXPECT_EQ(read.reserved, value);
  }
}

TEST_F(SettingsTest, AnEmptyFileChangesNothing) {
  WriteBytes(file, {});
  EXPECT_TRUE(g_settings->Load());
  ExpectDefaults(*g_settings);
  EXPECT_EQ(StyleBytes(*g_style), StyleBytes(CBoardStyle()));
}

TEST_F(SettingsTest, A584ByteFileChangesOnlyTheLook) {
  std::vector<uint8_t> bytes = DistinctFile();
  bytes.resize(584);
  WriteBytes(file, bytes);
  EXPECT_TRUE(g_settings->Load());
  EXPECT_EQ(StyleBytes(*g_style), bytes);
  ExpectDefaults(*g_settings);
}

TEST_F(SettingsTest, A700ByteFileChangesOnlyTheLook) {
  std::vector<uint8_t> bytes = DistinctFile();
  bytes.resize(700);  // the look and part of the stored path, which is not taken over
  WriteBytes(file, bytes);
  EXPECT_TRUE(g_settings->Load());
  EXPECT_EQ(StyleBytes(*g_style), std::vector<uint8_t>(bytes.begin(), bytes.begin() + 584));
  ExpectDefaults(*g_settings);
  EXPECT_EQ(std::string(g_settings->filePath), file.string());
}

TEST_F(SettingsTest, BytesMissingAtTheEndLeaveTheirFieldsAsTheyWere) {
  std::vector<uint8_t> bytes = DistinctFile();
  // Stored low byte first, 0x5678 puts 78 56 at 848 and 849, and the cut at 850 drops the two zero
  // bytes above them.
  PutI32(bytes, 848, 0x5678);
  bytes.resize(850);  // name, matches, games and the two low bytes of the points
  // Load replaces the low half 0x9999 and leaves the high half 0x1234, giving 0x12345678. Without
  // a value set beforehand, a reader that zeroed the missing bytes would go unnoticed.
  g_settings->playerPoints = 0x12340000 | 0x9999;
  WriteBytes(file, bytes);
  EXPECT_TRUE(g_settings->Load());
  EXPECT_STREQ(g_settings->playerName, "Ann");
  EXPECT_EQ(g_settings->playerMatches, 11);
  EXPECT_EQ(g_settings->playerGames, 12);
  EXPECT_EQ(g_settings->playerPoints, 0x12345678);
  EXPECT_STREQ(g_settings->opponentName, "Opponent");
  EXPECT_EQ(g_settings->upTo, 50);
  EXPECT_EQ(g_settings->reserved, 1);
}

TEST_F(SettingsTest, AShortLookLeavesTheRestAndKeepsMaterialsInRange) {
  // The file ends inside the material of entry 3 (offset 224): its two low bytes 0x0100 over
  // the old value 4 would make tile 256.
  std::vector<uint8_t> bytes = StyleBytes(CBoardStyle());
  PutI32(bytes, 0, SHAPE_HIDE);
  bytes[224] = 0x00;
  bytes[225] = 0x01;
  bytes.resize(226);
  WriteBytes(file, bytes);
  EXPECT_TRUE(g_settings->Load());
  EXPECT_EQ(g_style->playerShape, SHAPE_HIDE);
  // The range check has to run on the merged value: neither the old 4 nor the file's two bytes
  // alone show that the result is 256. The entry then falls back to no material.
  EXPECT_EQ(g_style->entries[STYLE_OPPONENT_SQUARE].material, MATERIAL_NONE);
  EXPECT_EQ(g_style->entries[STYLE_OPPONENT_SQUARE].color, MATERIAL_COLOR);
  EXPECT_EQ(g_style->entries[STYLE_EMPTY_SQUARE].material, 4);
  ExpectDefaults(*g_settings);
}

TEST_F(SettingsTest, AFileFromAnotherMachineIsReadAndWrittenBackHere) {
  std::vector<uint8_t> bytes = DistinctFile();
  PutText(bytes, 584, "C:\\WINDOWS\\Qorb.ini");
  WriteBytes(file, bytes);
  ASSERT_TRUE(g_settings->Load());
  // The record keeps the path it was made with, and the next Save replaces the foreign path in the
  // file with it.
  EXPECT_EQ(std::string(g_settings->filePath), file.string());
  EXPECT_STREQ(g_settings->playerName, "Ann");
  EXPECT_EQ(g_settings->boardSize, 12);
  ASSERT_TRUE(g_settings->Save());
  std::vector<uint8_t> written = ReadBytes(file);
  ASSERT_EQ(written.size(), 1036u);
  EXPECT_EQ(TextAt(written, 584), file.string());
  // On POSIX a backslash is an ordinary character, so the foreign path would be one odd file name
  // inside the folder.
  EXPECT_FALSE(fs::exists(dir / "C:\\WINDOWS\\Qorb.ini"));
}

TEST_F(SettingsTest, BoardSizeOutOfRangeFallsBackAndTheRestIsTaken) {
  // 9 lies between the limits but is odd; the others fall below 8 or above 32. Each falls back to
  // 8, not to the 12 that DistinctFile stored.
  for (int32_t size : {7, 34, 9, 0, -8, 6, 1000000}) {
    SCOPED_TRACE(size);
    std::vector<uint8_t> bytes = DistinctFile();
    PutI32(bytes, 1008, size);
    WriteBytes(file, bytes);
    CSettings read(file.c_str());
    EXPECT_TRUE(read.Load());
    EXPECT_EQ(read.boardSize, 8);
    EXPECT_STREQ(read.playerName, "Ann");
    EXPECT_EQ(read.upTo, 100);
    EXPECT_EQ(read.opponentMode, OPP_LOCAL);
    EXPECT_EQ(read.soundOn, 0);
  }
  // Both limits, 8 and 32, are themselves accepted.
  for (int32_t size : {8, 10, 32}) {
    std::vector<uint8_t> bytes = DistinctFile();
    PutI32(bytes, 1008, size);
    WriteBytes(file, bytes);
    CSettings read(file.c_str());
    EXPECT_TRUE(read.Load());
    EXPECT_EQ(read.boardSize, size);
  }
}

TEST_F(SettingsTest, OpponentModeOutOfRangeFallsBackAndTheRestIsTaken) {
  for (int32_t mode : {6, -1, 100}) {
    SCOPED_TRACE(mode);
    std::vector<uint8_t> bytes = DistinctFile();
    PutI32(bytes, 1004, mode);
    WriteBytes(file, bytes);
    CSettings read(file.c_str());
    EXPECT_TRUE(read.Load());
    EXPECT_EQ(read.opponentMode, OPP_BEGINNER);
    // Board size is stored right after the mode and match type before it, so these two show that a
    // bad mode does not stop the reading or shift it.
    EXPECT_EQ(read.boardSize, 12);
    EXPECT_EQ(read.matchType, MATCH_UP_TO);
  }
  for (int32_t mode : {OPP_REMOTE, OPP_ADVANCED, OPP_LOCAL, OPP_EXPERT}) {
    std::vector<uint8_t> bytes = DistinctFile();
    PutI32(bytes, 1004, mode);
    WriteBytes(file, bytes);
    CSettings read(file.c_str());
    EXPECT_TRUE(read.Load());
    EXPECT_EQ(read.opponentMode, mode);
  }
}

TEST_F(SettingsTest, ATextWithoutItsEndIsCutAt127) {
  std::vector<uint8_t> bytes = DistinctFile();
  // Fills all 128 bytes, closing zero included. Load keeps 127 letters, and the tallies right
  // behind each name must still read correctly.
  std::fill(bytes.begin() + 712, bytes.begin() + 840, 'A');
  std::fill(bytes.begin() + 852, bytes.begin() + 980, 'B');
  WriteBytes(file, bytes);
  ASSERT_TRUE(g_settings->Load());
  EXPECT_EQ(std::string(g_settings->playerName), std::string(127, 'A'));
  EXPECT_EQ(std::string(g_settings->opponentName), std::string(127, 'B'));
  EXPECT_EQ(g_settings->playerMatches, 11);
  EXPECT_EQ(g_settings->opponentMatches, 21);
}

TEST_F(SettingsTest, BytesAfterTheFilesSizeAreNotRead) {
  std::vector<uint8_t> bytes = DistinctFile();
  bytes.resize(2000, 0xEE);
  WriteBytes(file, bytes);
  ASSERT_TRUE(g_settings->Load());
  EXPECT_EQ(g_settings->reserved, 0x7EADBEEF);
  ASSERT_TRUE(g_settings->Save());
  // Save replaces the 2000-byte file rather than overwriting its start, so the old tail is gone.
  EXPECT_EQ(ReadBytes(file).size(), 1036u);
}

TEST_F(SettingsTest, WithoutALookTheSettingsAreStillRead) {
  std::vector<uint8_t> bytes = DistinctFile();
  // DistinctFile must run before this because it uses g_style. The checks until the pointer is put
  // back are EXPECTs: an ASSERT that failed would return early and leave g_style null.
  CBoardStyle* style = g_style;
  g_style = nullptr;
  WriteBytes(file, bytes);
  EXPECT_TRUE(g_settings->Load());
  EXPECT_STREQ(g_settings->playerName, "Ann");
  // Saving without a look writes the built-in one.
  EXPECT_TRUE(g_settings->Save());
  g_style = style;
  std::vector<uint8_t> written = ReadBytes(file);
  EXPECT_EQ(std::vector<uint8_t>(written.begin(), written.begin() + 584),
            StyleBytes(CBoardStyle()));
  // Only the look differs from the original file; the settings half is written back byte for byte.
  EXPECT_EQ(SettingsBytes(written), SettingsBytes(bytes));
}

TEST_F(SettingsTest, AFolderInPlaceOfTheFileIsAnError) {
  fs::create_directory(file);
  EXPECT_FALSE(g_settings->Load());
  ExpectDefaults(*g_settings);
  EXPECT_FALSE(g_settings->Save());
  EXPECT_TRUE(fs::is_directory(file));
  int entries = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir)) {
    ++entries;
  }
  EXPECT_EQ(entries, 1);  // no temporary file left behind
}

// With no folder to keep them in (no usable home), the settings are the built-in ones, nothing
// is read or written anywhere (not in the working folder either), and the close says why.
TEST_F(SettingsTest, WithNoFolderNothingIsReadOrWrittenAndTheSaveSaysWhy) {
  // A decoy under the usual name in the working folder: if the empty path were treated as a
  // relative one, Load would pick it up or Save would overwrite it.
  WriteBytes(dir / CSettings::FILE_NAME, std::vector<uint8_t>(CSettings::FILE_SIZE, 0x01));
  const fs::path before = fs::current_path();
  fs::current_path(dir);
  CSettings settings("");
  EXPECT_FALSE(settings.Load());
  ExpectDefaults(settings);
  // The second round shows that the reason is given on each save, not just the first.
  for (int time = 1; time <= 2; ++time) {
    const CFileResult saved = settings.Save();
    EXPECT_EQ(saved.problem, EFileProblem::NO_SETTINGS_FOLDER) << time;
    EXPECT_EQ(saved.Message("The settings could not be saved."),
              "The settings could not be saved.\n\nThere is no folder to keep the settings in: "
              "neither XDG_CONFIG_HOME nor HOME names an absolute path, so the game played with "
              "its built-in settings.");
  }
  // The working folder belongs to the whole process, so it has to be restored for the tests that
  // follow.
  fs::current_path(before);
  int entries = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir)) {
    ++entries;
  }
  EXPECT_EQ(entries, 1) << "only the file that was there";
  EXPECT_EQ(ReadBytes(dir / CSettings::FILE_NAME),
            std::vector<uint8_t>(CSettings::FILE_SIZE, 0x01));
}

TEST_F(SettingsTest, SavingIntoAMissingFolderFails) {
  CSettings settings((dir / "missing" / CSettings::FILE_NAME).c_str());
  EXPECT_FALSE(settings.Save());
  // Save does not create missing parent folders.
  EXPECT_FALSE(fs::exists(dir / "missing"));
}

TEST_F(SettingsTest, AFailedWriteLeavesTheOldFileWhole) {
  const std::vector<uint8_t> old = DistinctFile();
  // Files of this process may not grow beyond 100 bytes while the limit holds.
  auto previous = std::signal(SIGXFSZ, SIG_IGN);
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  rlimit small = saved;
  // Lowers just the soft limit, since an unprivileged process can raise that again but not a
  // lowered hard one. At 100 bytes the 1036-byte file can't be completed.
  small.rlim_cur = 100;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const CFileResult result = g_settings->Save();
  // The limit is lifted before any result is checked, because it would also apply to other files
  // this process writes, such as test output.
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, previous);

  EXPECT_FALSE(result.ok());
  EXPECT_EQ(result.Reason(), "disk full");
  EXPECT_EQ(ReadBytes(file), old);
  int entries = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir)) {
    ++entries;
  }
  EXPECT_EQ(entries, 1);
}

TEST_F(SettingsTest, APathLongerThanItsFieldIsCutButTheFileStillLandsThere) {
  fs::path deep = dir;
  // Nested folders make the path longer than the 127 characters the field holds while each single
  // name stays short enough for the file system.
  while (deep.string().size() < 150) {
    deep /= "a-rather-long-folder-name";
  }
  fs::create_directories(deep);
  const fs::path path = deep / CSettings::FILE_NAME;
  CSettings settings(path.c_str());
  // Only the stored copy is cut; Save and Load below still work with the full path, or the file
  // would not turn up in the deep folder.
  EXPECT_EQ(std::string(settings.filePath), path.string().substr(0, 127));
  FillDistinct(settings);
  ASSERT_TRUE(settings.Save());
  std::vector<uint8_t> bytes = ReadBytes(path);
  ASSERT_EQ(bytes.size(), 1036u);
  EXPECT_EQ(TextAt(bytes, 584), path.string().substr(0, 127));

  CSettings read(path.c_str());
  ASSERT_TRUE(read.Load());
  EXPECT_STREQ(read.playerName, "Ann");
}

}  // namespace
