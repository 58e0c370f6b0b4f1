// SPDX-License-Identifier: MIT
// The score card: both names with their matches, games and points from g_settings, and one
// result line. Opened on a finished game, it plays the end-of-game sound.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/windows/dialogtemplate.h"

class QLabel;
class CSettings;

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

 private:
  // One row of the card: its caption, the word a screen reader says for it, the two tallies
  // and the ids of their numbers.
  struct Figure {
    const char* caption;
    const char* spoken;
    int32_t CSettings::*player;
    int32_t CSettings::*opponent;
    int playerId;
    int opponentId;
  };
  static const Figure kFigures[3];
  // The player's caption of the row (the left one of the two).
  QLabel* CaptionOf(const Figure& figure) const;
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
