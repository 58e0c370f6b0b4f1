// SPDX-License-Identifier: MIT
// vantorel-engine: the computer's choice for the side to move in a match file, for other
// programs to call. Core only: no window system, no sound, no settings file.
//
//   vantorel-engine [--movetime MS] [--level beginner|intermediate|advanced|expert] [--verbose]
//                   [--] FILE.Mat
//
// Prints "move FROM TO" (square indices, row * N + column) or "none" when the game in the file
// is over (marked so, or a side has no move) or the side to move has no move, and exits 0.
// --help and --version print and exit 0. Anything it cannot use gives one line on standard
// error and exit status 2.
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>

#include "records/matchfile.h"
#include "records/position.h"
#include "rules/board.h"
#include "rules/expert.h"
#include "rules/random.h"
#include "rules/searchboard.h"

namespace {

constexpr const char* kUsage =
    "usage: vantorel-engine [--movetime MS] [--level beginner|intermediate|advanced|expert] "
    "[--verbose] [--] FILE.Mat";

constexpr const char* kHelp =
    "Prints the computer's move for the side to move in a Vantorel match file:\n"
    "\"move FROM TO\" (square indices, row * N + column), or \"none\" when the game is over.\n"
    "\n"
    "  --level LEVEL   beginner, intermediate, advanced or expert (the default)\n"
    "  --movetime MS   how long the Expert thinks: 1 to 60000 milliseconds (400 by default)\n"
    "  --verbose       one line per finished depth on standard error: depth, score (hundredths\n"
    "                  of a piece for the side to move), nodes, time and the best line\n"
    "  --              ends the options: the next argument is the file, whatever its name\n"
    "  -h, --help      prints this help\n"
    "  --version       prints the version\n"
    "\n"
    "Exit status: 0 with the line on standard output, 2 with the reason on standard error.\n";

[[noreturn]] void Refuse(const std::string& why) {
  std::fprintf(stderr, "vantorel-engine: %s\n", why.c_str());
  std::exit(2);
}

// The board size of a file of a record's length, when it is one the game does not have;
// nothing otherwise (the file is short, unreadable or of a good size).
std::optional<int32_t> UnknownBoardSize(const char* path) {
  std::ifstream in(path, std::ios::binary);
  uint8_t image[CPosition::IMAGE_SIZE];
  if (!in.read(reinterpret_cast<char*>(image), sizeof image)) {
    return std::nullopt;
  }
  constexpr size_t kSizeOffset = 4236;
  const uint32_t raw = static_cast<uint32_t>(image[kSizeOffset]) |
                       static_cast<uint32_t>(image[kSizeOffset + 1]) << 8 |
                       static_cast<uint32_t>(image[kSizeOffset + 2]) << 16 |
                       static_cast<uint32_t>(image[kSizeOffset + 3]) << 24;
  const int32_t size = static_cast<int32_t>(raw);
  return IsValidBoardSize(size) ? std::nullopt : std::optional<int32_t>(size);
}

// One finished depth, as --verbose prints it.
void PrintDepth(const ExpertDepthReport& report) {
  std::string line;
  for (const SearchMove m : report.line) {
    line += " " + std::to_string(m.from) + "-" + std::to_string(m.to);
  }
  std::fprintf(stderr, "depth %d score %d nodes %" PRId64 " time %.0f ms line%s\n", report.depth,
               report.score, report.nodes, report.elapsedMs, line.c_str());
}

// The seed of the greedy levels' random clone: FNV-1a of the file's 4548 bytes, so one file
// always gives one answer.
uint32_t SeedOf(const CPosition& record) {
  uint32_t h = 2166136261u;
  for (size_t i = 0; i < CPosition::IMAGE_SIZE; ++i) {
    h = (h ^ record.Image()[i]) * 16777619u;
  }
  return h;
}

// The classic computer's choice step for the side to move; the player's side chooses on a
// copy with the colours swapped, as the end of turn examines it.
SearchMove GreedyChoice(const CBoard& board) {
  CBoard copy(board);
  if (copy.sideToMove == SIDE_PLAYER) {
    for (int i = 0; i < copy.CellCount(); ++i) {
      if (copy.cells[i] == CELL_PLAYER) {
        copy.cells[i] = CELL_OPPONENT;
      } else if (copy.cells[i] == CELL_OPPONENT) {
        copy.cells[i] = CELL_PLAYER;
      }
    }
  }
  copy.ComputerMove(true);
  if (copy.gameOver) {
    return SearchMove{};
  }
  for (int i = 0; i < copy.CellCount(); ++i) {
    if (copy.cells[i] == CELL_OPPONENT_SELECTED) {
      return SearchMove{static_cast<int16_t>(i), static_cast<int16_t>(copy.pendingTarget)};
    }
  }
  return SearchMove{};
}

}  // namespace

int main(int argc, char** argv) {
  int movetime = EXPERT_DEFAULT_MS;
  bool expert = true;
  bool verbose = false;
  const char* path = nullptr;
  bool options = true;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (options && (arg == "--help" || arg == "-h")) {
      std::printf("%s\n\n%s", kUsage, kHelp);
      return 0;
    }
    if (options && arg == "--version") {
      std::printf("vantorel-engine %s\n", VANTOREL_VERSION);
      return 0;
    }
    if (options && arg == "--") {
      options = false;
    } else if (options && arg == "--verbose") {
      verbose = true;
    } else if (options && (arg == "--movetime" || arg == "--level")) {
      if (i + 1 >= argc) {
        Refuse(arg + " needs a value; " + kUsage);
      }
      const std::string value = argv[++i];
      if (arg == "--level") {
        if (value != "beginner" && value != "intermediate" && value != "advanced" &&
            value != "expert") {
          Refuse("no level \"" + value + "\" (beginner, intermediate, advanced or expert)");
        }
        // The three classic levels choose alike; they differ only in who starts a game.
        expert = value == "expert";
        continue;
      }
      char* end = nullptr;
      const long ms = std::strtol(value.c_str(), &end, 10);
      if (value.empty() || *end != '\0' || ms < 1 || ms > EXPERT_ANALYSIS_MAX_MS) {
        Refuse("--movetime takes milliseconds from 1 to " + std::to_string(EXPERT_ANALYSIS_MAX_MS) +
               ", not \"" + value + "\"");
      }
      movetime = static_cast<int>(ms);
    } else if (options && arg.size() > 1 && arg[0] == '-') {
      Refuse("no option " + arg + "; " + kUsage);
    } else if (path) {
      Refuse(std::string("one match file only; ") + kUsage);
    } else {
      path = argv[i];
    }
  }
  if (!path) {
    Refuse(kUsage);
  }

  CPosition record(MSG_NONE, nullptr, "");
  const CFileResult read = ReadMatchFile(path, record);
  if (!read) {
    if (read.problem == EFileProblem::NOT_MATCH_FILE) {
      if (const std::optional<int32_t> size = UnknownBoardSize(path)) {
        Refuse(std::string(path) + ": board size " + std::to_string(*size) +
               " is not one the game has (even, 8 to 32)");
      }
    }
    Refuse(std::string(path) + ": " + read.Reason());
  }
  CBoard board;
  record.PutOnBoard(board);
  SearchMove choice;
  if (board.gameOver) {
    choice = SearchMove{};
  } else if (board.pendingTarget != -1) {
    // The computer has chosen already: its selected piece moves to the square it keeps.
    for (int i = 0; i < board.CellCount(); ++i) {
      if (board.cells[i] == CELL_OPPONENT_SELECTED) {
        choice = SearchMove{static_cast<int16_t>(i), static_cast<int16_t>(board.pendingTarget)};
      }
    }
  } else if (CSearchBoard(board).IsGameOver()) {
    // Over by the rules, though the file does not say so: a side has no move (or no piece).
    choice = SearchMove{};
  } else {
    board.SelectPiece(-1, true);  // a selection and its marks choose nothing
    if (expert) {
      ExpertRequest request;
      request.budgetMs = movetime;
      request.maxMs = EXPERT_ANALYSIS_MAX_MS;
      if (verbose) {
        request.onDepth = PrintDepth;
      }
      choice = ChooseExpertMove(CSearchBoard(board), request).move;
    } else {
      SetRandomSeed(SeedOf(record));
      choice = GreedyChoice(board);
    }
  }
  if (choice.from < 0) {
    std::printf("none\n");
  } else {
    std::printf("move %d %d\n", choice.from, choice.to);
  }
  return 0;
}
