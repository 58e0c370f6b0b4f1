// SPDX-License-Identifier: MIT
// Writes valid files of every kind into the fuzz corpus folders:
//   make_seeds <corpus root>  ->  <root>/fuzz_<reader>/seed-*
// Valid files lead the fuzzer past the size checks at once; a match file is longer than the
// 4096 bytes that libFuzzer tries by default, so without a seed of that size it would never
// reach a whole one.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "records/boardstyle.h"
#include "records/datafile.h"
#include "records/designfile.h"
#include "records/matchfile.h"
#include "records/settings.h"
#include "rules/board.h"
#include "rules/random.h"
#include "session/globals.h"
#include "support/soundfont_files.h"

namespace fs = std::filesystem;

namespace {

bool ok = true;

void Expect(bool written, const fs::path& path) {
  if (!written) {
    std::fprintf(stderr, "make_seeds: cannot write %s\n", path.c_str());
    ok = false;
  }
}

void Expect(const CFileResult& written, const fs::path& path) {
  Expect(written.ok(), path);
}

CBoardStyle CustomLook() {
  CBoardStyle style;
  style.playerShape = SHAPE_HIDE;
  style.SetColor(STYLE_EMPTY_SQUARE, 0x336699);
  style.SetMaterial(STYLE_POST_SQUARE, 17);
  style.entries[STYLE_PLAYER_PIECE].customColors[15] = 0xFFFFFF;
  return style;
}

// Match files from boards of 8, 12 and 32 squares a side, a finished game among them, and one
// file longer than a record.
void MatchSeeds(const fs::path& folder) {
  SetRandomSeed(7);
  for (int n : {8, 12, 32}) {
    CBoard board(n);
    const fs::path path = folder / ("seed-" + std::to_string(n));
    Expect(WriteMatchFile(path.c_str(), CPosition(MSG_MOVE, &board, "")), path);
  }
  CBoard finished(10);
  finished.gameOver = true;
  const fs::path over = folder / "seed-over";
  Expect(WriteMatchFile(over.c_str(), CPosition(MSG_MOVE, &finished, "Player wins 10 to 8")), over);

  // The computer has chosen its move: its piece selected, the target pending.
  CBoard board(8);
  board.sideToMove = SIDE_OPPONENT;
  board.ComputerMove(true);
  const CPosition record(MSG_NEW_GAME, &board, "");
  const fs::path longer = folder / "seed-longer";
  CDataFile file(longer.c_str(), CDataFile::modeCreate | CDataFile::modeWrite);
  const uint8_t tail[52] = {};
  Expect(file.Write(record.Image(), CPosition::IMAGE_SIZE) && file.Write(tail, sizeof tail) &&
             file.Close(),
         longer);
}

// A match to play on, then steps: clicks on many squares, computer ticks, replay steps and
// saves, drawn with the game's generator.
void PlaySeeds(const fs::path& folder) {
  SetRandomSeed(11);
  CBoard board(8);
  const CPosition record(MSG_MOVE, &board, "");
  uint8_t steps[200];
  for (uint8_t& step : steps) {
    step = static_cast<uint8_t>(Random() & 0xFF);
  }
  // The same steps against a greedy level and against the Expert.
  auto write = [&](const char* name, const CPosition& match) {
    const fs::path path = folder / name;
    CDataFile file(path.c_str(), CDataFile::modeCreate | CDataFile::modeWrite);
    Expect(file.Write(match.Image(), CPosition::IMAGE_SIZE) && file.Write(steps, sizeof steps) &&
               file.Close(),
           path);
  };
  write("seed-steps", record);
  CPosition expert = record;
  expert.opponentMode = OPP_EXPERT;
  write("seed-expert", expert);
}

// A track of two parts, one of them on the drum channel, with running status; and a small sound
// font of two presets behind the byte that picks the presets to cut for (all of them).
void MusicSeeds(const fs::path& root) {
  const std::string events = std::string("\x00\xC0\x05\x00\x90\x3C\x64\x60\x3C\x00", 10) +
                             std::string("\x00\xC9\x00\x00\x99\x24\x50\x10\x24\x00", 10) +
                             std::string("\x00\xFF\x2F\x00", 4);
  std::string midi = std::string("MThd\x00\x00\x00\x06\x00\x00\x00\x01\x01\xE0MTrk", 18);
  midi += std::string("\x00\x00\x00", 3) + static_cast<char>(events.size()) + events;
  const fs::path track = root / "fuzz_trackpresets" / "seed-track";
  Expect(static_cast<bool>(std::ofstream(track, std::ios::binary) << midi), track);

  namespace sf = soundfont_files;
  sf::Font font;
  sf::Sample sample;
  sample.name = "Tone";
  for (int k = 0; k < 48; ++k) {
    sample.points.push_back(static_cast<int16_t>(k * 300 - 7000));
  }
  sample.loopStart = 8;
  sample.loopEnd = 40;
  font.samples = {sample, sample};
  font.samples[1].name = "Drum";
  font.instruments = {{"Tone", {{{{sf::kSampleId, 0}}, {}}}},
                      {"Drum", {{{{sf::kSampleId, 1}}, {}}}}};
  font.presets = {{"Tone", 0, 0, {{{{sf::kInstrument, 0}}, {std::string(10, '\1')}}}},
                  {"Drums", 0, 128, {{{{sf::kInstrument, 1}}, {}}}}};
  const fs::path soundfont = root / "fuzz_soundfont" / "seed-font";
  Expect(static_cast<bool>(std::ofstream(soundfont, std::ios::binary) << '\xFF' << sf::Write(font)),
         soundfont);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_seeds <corpus root>\n");
    return 2;
  }
  const fs::path root = argv[1];
  for (const char* reader :
       {"settings", "match", "design", "position", "play", "trackpresets", "soundfont"}) {
    fs::create_directories(root / (std::string("fuzz_") + reader));
  }

  const fs::path settings = root / "fuzz_settings";
  {
    CCoreObjects core((settings / "seed-default").c_str());
    Expect(g_settings->Save(), settings / "seed-default");
  }
  {
    CCoreObjects core((settings / "seed-custom").c_str());
    *g_style = CustomLook();
    CopyTextField(g_settings->playerName, "Ann");
    g_settings->boardSize = 12;
    g_settings->opponentMode = OPP_LOCAL;
    g_settings->matchType = MATCH_UP_TO;
    Expect(g_settings->Save(), settings / "seed-custom");
  }

  const fs::path design = root / "fuzz_design";
  Expect(SaveDesignFile((design / "seed-default").c_str(), CBoardStyle()), design / "seed-default");
  Expect(SaveDesignFile((design / "seed-custom").c_str(), CustomLook()), design / "seed-custom");

  {
    CCoreObjects core((root / "unused-settings").c_str());
    MatchSeeds(root / "fuzz_match");
    MatchSeeds(root / "fuzz_position");
    MatchSeeds(root / "fuzz_play");
    PlaySeeds(root / "fuzz_play");
  }
  MusicSeeds(root);
  return ok ? 0 : 1;
}
