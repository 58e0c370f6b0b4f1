// SPDX-License-Identifier: MIT
#include "support/core_fixture.h"

#include <atomic>

#include <unistd.h>

namespace {

// Turns text pictures into boards and back, and gives each test its own folder, core objects and
// recording shell. Layout, square centres and window size share one scale of ten pixels a square,
// so on an 8 x 8 board Click(9) lands at (15, 15). Live() has to come before Click(), which takes
// the size from g_board.
int CodeOf(char c) {
  switch (c) {
    case 'P':
      return CELL_PLAYER;
    case 'p':
      return CELL_PLAYER_SELECTED;
    case 'O':
      return CELL_OPPONENT;
    case 'o':
      return CELL_OPPONENT_SELECTED;
    case '#':
      return CELL_POST;
    case '*':
      return CELL_AVAILABLE;
    default:
      return CELL_EMPTY;
  }
}

char CharOf(int code) {
  static const char kChars[] = ".PpOo#*E";
  // The code is the index, so the order of the characters has to follow the CELL_ values. CodeOf
  // has no case for 'E' and reads it as empty.
  return code >= 0 && code <= 7 ? kChars[code] : '?';
}

std::filesystem::path MakeTempDir() {
  static std::atomic<int> counter{0};
  // The process id keeps parallel test runs apart, the counter the fixtures within one run.
  auto dir = std::filesystem::temp_directory_path() /
             ("vantorel-test-" + std::to_string(getpid()) + "-" + std::to_string(counter++));
  std::filesystem::create_directories(dir);
  return dir;
}

}  // namespace

std::unique_ptr<CBoard> BoardFromPicture(const std::vector<std::string>& rows, int sideToMove) {
  const int n = static_cast<int>(rows.size());
  auto board = std::make_unique<CBoard>(n);
  board->playerCount = 0;
  board->opponentCount = 0;
  for (int r = 0; r < n; ++r) {
    for (int c = 0; c < n; ++c) {
      // The number of rows sets the width too: at() throws on a shorter row, and characters past
      // column n are ignored.
      const int code = CodeOf(rows[r].at(c));
      board->cells[r * n + c] = code;
      board->playerCount += code == CELL_PLAYER || code == CELL_PLAYER_SELECTED;
      board->opponentCount += code == CELL_OPPONENT || code == CELL_OPPONENT_SELECTED;
    }
  }
  board->sideToMove = sideToMove;
  board->pendingTarget = -1;
  board->gameOver = false;
  board->LayoutCells(10 * n, 10 * n);
  return board;
}

std::vector<std::string> PictureOf(const CBoard& board) {
  std::vector<std::string> rows;
  for (int r = 0; r < board.size; ++r) {
    std::string row;
    for (int c = 0; c < board.size; ++c) {
      row += CharOf(board.cells[r * board.size + c]);
    }
    rows.push_back(row);
  }
  return rows;
}

int CenterX(int index, int n) {
  return (index % n) * 10 + 5;
}
int CenterY(int index, int n) {
  return (index / n) * 10 + 5;
}

std::vector<uint8_t> ImageOf(const CPosition& record) {
  return std::vector<uint8_t>(record.Image(), record.Image() + CPosition::IMAGE_SIZE);
}

void PutI32(std::vector<uint8_t>& bytes, size_t offset, int32_t value) {
  const uint32_t v = static_cast<uint32_t>(value);
  for (int i = 0; i < 4; ++i) {
    // Lowest byte first: 0x01020304 is stored as 04 03 02 01. at() throws if the value would run
    // past the end.
    bytes.at(offset + i) = static_cast<uint8_t>(v >> (8 * i));
  }
}

CoreTest::CoreTest() : dir(MakeTempDir()) {
  core = std::make_unique<CCoreObjects>((dir / CSettings::FILE_NAME).c_str());
}

CoreTest::~CoreTest() {
  // The core objects go before the folder that holds their settings file. The error code keeps
  // remove_all from throwing out of a destructor.
  core.reset();
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
}

CBoard& CoreTest::Live(std::unique_ptr<CBoard> board) {
  // Moving the pointer leaves the board where it is, so this reference stays good once the core
  // owns it.
  CBoard& live = *board;
  core->SetBoard(std::move(board));
  shell.board = &live;
  g_clientSize = SIZE{10 * live.size, 10 * live.size};
  return live;
}

void CoreTest::Click(int index) {
  PlayClick(CenterX(index, g_board->size), CenterY(index, g_board->size));
}

CBoard& CoreTest::PlayOneMoveOfEachSide() {
  CBoard& live = Live(BoardFromPicture({"P.......", "........", "........", "........", "........",
                                        "........", "........", ".......O"}));
  Click(0);
  Click(1);
  PlayComputerMove();
  PlayComputerMove();
  return live;
}
