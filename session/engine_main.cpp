// SPDX-License-Identifier: MIT
// vantorel-engine: the computer's choice for the side to move in a match file, for other
// programs to call. Core only: no window system, no sound, no settings file.
//
//   vantorel-engine [--movetime MS] [--level beginner|intermediate|advanced|expert] FILE.Mat
//
// Prints "move FROM TO" (square indices, row * N + column) or "none" when the game in the file
// is over or the side to move has no move, and exits 0. Anything it cannot use gives one line
// on standard error and exit status 2.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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
    "FILE.Mat";

[[noreturn]] void Refuse(const std::string& why) {
  std::fprintf(stderr, "vantorel-engine: %s\n", why.c_str());
  std::exit(2);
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

// The described computer's choice step for the side to move; the player's side chooses on a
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
  const char* path = nullptr;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--movetime" || arg == "--level") {
      if (i + 1 >= argc) {
        Refuse(arg + " needs a value; " + kUsage);
      }
      const std::string value = argv[++i];
      if (arg == "--level") {
        if (value != "beginner" && value != "intermediate" && value != "advanced" &&
            value != "expert") {
          Refuse("no level \"" + value + "\" (beginner, intermediate, advanced or expert)");
        }
        // The three described levels choose alike; they differ only in who starts a game.
        expert = value == "expert";
        continue;
      }
      char* end = nullptr;
      const long ms = std::strtol(value.c_str(), &end, 10);
      if (value.empty() || *end != '\0' || ms < 1 || ms > EXPERT_MAX_MS) {
        Refuse("--movetime takes milliseconds from 1 to " + std::to_string(EXPERT_MAX_MS) +
               ", not \"" + value + "\"");
      }
      movetime = static_cast<int>(ms);
    } else if (arg.size() > 1 && arg[0] == '-') {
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
  } else {
    board.SelectPiece(-1, true);  // a selection and its marks choose nothing
    if (expert) {
      choice = ChooseExpertMove(CSearchBoard(board), movetime).move;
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
