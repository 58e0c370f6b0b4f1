// SPDX-License-Identifier: MIT
#include "records/scorecarddlg.h"

#include "platform/literaltext.h"
#include "records/settings.h"
#include "res/dialogs.h"
#include "rules/board.h"

namespace {

QString Tally(int32_t value) {
  return QString::number(value) + ' ';
}

}  // namespace

CScoreCardDlg::CScoreCardDlg(QWidget* parent) : CTemplateDialog(kScoreCardTemplate, parent) {}

void CScoreCardDlg::DoDataExchange(CDataExchange& dx) {
  dx.Text(IDC_TEXT, resultLine);
}

bool CScoreCardDlg::OnInitDialog() {
  CTemplateDialog::OnInitDialog();

  const CSettings& s = *g_settings;
  // A group box's title reads '&' as a shortcut key's mark; a name shows as typed.
  SetItemText(IDC_PLAYER_BOX, LiteralMnemonicText(' ' + QString::fromUtf8(s.playerName) + ' '));
  SetItemText(IDC_OPPONENT_BOX, LiteralMnemonicText(' ' + QString::fromUtf8(s.opponentName) + ' '));
  SetItemText(IDC_PLAYER_MATCHES, Tally(s.playerMatches));
  SetItemText(IDC_PLAYER_GAMES, Tally(s.playerGames));
  SetItemText(IDC_PLAYER_POINTS, Tally(s.playerPoints));
  SetItemText(IDC_OPPONENT_MATCHES, Tally(s.opponentMatches));
  SetItemText(IDC_OPPONENT_GAMES, Tally(s.opponentGames));
  SetItemText(IDC_OPPONENT_POINTS, Tally(s.opponentPoints));

  if (const char* sound = EndOfGameSound(); sound && playSound) {
    playSound(sound);
  }
  return true;
}

const char* EndOfGameSound() {
  if (!g_board || !g_board->gameOver || !g_settings) {
    return nullptr;
  }
  const int32_t player = g_board->playerCount;
  const int32_t opponent = g_board->opponentCount;
  if (player == opponent) {
    return "Draw.Wav";
  }
  if (IsTwoAtThisMachine(g_settings->opponentMode)) {
    return "Win.Wav";
  }
  return player > opponent ? "Win.Wav" : "Lose.Wav";
}

std::string ScoreCardToggleLine() {
  return std::string(g_settings->playerName) + " - vs. - " + g_settings->opponentName;
}

void ShowScoreCardDialog(QWidget* owner, const char* text,
                         std::function<void(const char*)> playSound) {
  CScoreCardDlg dialog(owner);
  dialog.resultLine = text ? text : "";
  dialog.playSound = std::move(playSound);
  dialog.DoModal();
}
