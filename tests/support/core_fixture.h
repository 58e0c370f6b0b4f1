// SPDX-License-Identifier: MIT
// A test fixture with the core's process-wide objects, a recording shell and a way to draw a
// board as text.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "records/history.h"
#include "records/settings.h"
#include "rules/board.h"
#include "session/globals.h"
#include "session/play.h"
#include "support/recording_shell.h"

// A board drawn as text, one string per row:
//   .  empty        P  player       p  player selected    #  post
//   *  available    O  opponent     o  opponent selected
// The board is laid out 10 pixels per square; the counts are those of the picture.
std::unique_ptr<CBoard> BoardFromPicture(const std::vector<std::string>& rows,
                                         int sideToMove = SIDE_PLAYER);
// The board as the same kind of picture.
std::vector<std::string> PictureOf(const CBoard& board);
// The centre of a square of a board made by BoardFromPicture.
int CenterX(int index, int n);
int CenterY(int index, int n);

// A record's 4548-byte image as bytes, and a little-endian 32-bit value put into such bytes.
std::vector<uint8_t> ImageOf(const CPosition& record);
void PutI32(std::vector<uint8_t>& bytes, size_t offset, int32_t value);

class CoreTest : public ::testing::Test {
 protected:
  CoreTest();
  ~CoreTest() override;

  // Makes the board live (g_board) and lets the shell name its squares.
  CBoard& Live(std::unique_ptr<CBoard> board);
  void Click(int index);
  // On a live 8 x 8 board with one piece of each side in opposite corners, the player selects
  // its piece and clones it to the next square, and the computer's tick comes twice (its
  // choice step, then its move step).
  CBoard& PlayOneMoveOfEachSide();

  std::filesystem::path dir;
  std::unique_ptr<CCoreObjects> core;
  CRecordingShell shell;
};
