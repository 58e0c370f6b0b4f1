// SPDX-License-Identifier: MIT
// The score card: both names with their matches, games and points from g_settings, and one
// result line. Opened on a finished game, it plays the end-of-game sound.
#pragma once

#include <functional>
#include <string>

#include "platform/dialogtemplate.h"

class CScoreCardDlg : public CTemplateDialog {
  Q_OBJECT
 public:
  explicit CScoreCardDlg(QWidget* parent = nullptr);

  std::string resultLine;
  // Plays the end-of-game sound as it opens (PlayWave of the shell seam, not waiting); unset,
  // the card is silent.
  std::function<void(const char*)> playSound;

 protected:
  bool OnInitDialog() override;
  void DoDataExchange(CDataExchange& dx) override;
};

// The sound for the end of the game on g_board, or null while the game goes on. Two players at
// this machine hear "Win.Wav" whoever won.
const char* EndOfGameSound();

// The result line of the Score Card command: the player's name, " - vs. - ", the opponent's.
std::string ScoreCardToggleLine();

// Shows the score card modally over `owner` with this result line, its sound played through
// `playSound`; returns when it is closed.
void ShowScoreCardDialog(QWidget* owner, const char* text,
                         std::function<void(const char*)> playSound = {});
