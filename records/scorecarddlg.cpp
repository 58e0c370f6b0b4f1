// SPDX-License-Identifier: MIT
#include "records/scorecarddlg.h"

#include <QLabel>
#include <utility>

#include "platform/windows/literaltext.h"
#include "records/settings.h"
#include "res/dialogs.h"
#include "rules/board.h"

namespace {

// For the visible numbers only; the accessible names in OnInitDialog take the bare values, without
// the trailing space.
QString Tally(int32_t value) {
  return QString::number(value) + ' ';
}

}  // namespace

// Each row ties a caption to its spoken word, the two settings members and the two number
// controls. The caption must equal the label's text exactly, with its space and colon, because
// CaptionOf finds the label by that text.
const CScoreCardDlg::Figure CScoreCardDlg::kFigures[] = {
    {"Matches :", "Matches", &CSettings::playerMatches, &CSettings::opponentMatches,
     IDC_PLAYER_MATCHES, IDC_OPPONENT_MATCHES},
    {"Games :", "Games", &CSettings::playerGames, &CSettings::opponentGames, IDC_PLAYER_GAMES,
     IDC_OPPONENT_GAMES},
    {"Points :", "Points", &CSettings::playerPoints, &CSettings::opponentPoints, IDC_PLAYER_POINTS,
     IDC_OPPONENT_POINTS},
};

namespace {}  // namespace

CScoreCardDlg::CScoreCardDlg(QWidget* parent) : CTemplateDialog(kScoreCardTemplate, parent) {
  // "Matches: 0 to 1": the player's caption says both figures (see OnInitDialog); the
  // opponent's caption and the six numbers are passed over.
  for (const Figure& figure : kFigures) {
    // Both sides carry the same caption text, so the label to keep is told apart by pointer, not
    // by text.
    QLabel* kept = CaptionOf(figure);
    for (QLabel* label : findChildren<QLabel*>()) {
      if (label != kept && label->text() == QLatin1String(figure.caption)) {
        HideFromScreenReaders(label);
      }
    }
    HideFromScreenReaders(Item(figure.playerId));
    HideFromScreenReaders(Item(figure.opponentId));
  }
}

// The player's caption is the leftmost label with this text: of two at x 20 and x 150, the one at
// 20 is returned. Moving the player's box to the right of the opponent's would pick the wrong one.
// Null when no label has the text.
QLabel* CScoreCardDlg::CaptionOf(const Figure& figure) const {
  QLabel* first = nullptr;
  for (QLabel* label : findChildren<QLabel*>()) {
    if (label->text() == QLatin1String(figure.caption) && (!first || label->x() < first->x())) {
      first = label;
    }
  }
  return first;
}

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

  // A screen reader hears each figure with its caption, both sides at once.
  for (const Figure& figure : kFigures) {
    // With 2 matches against 1 the name becomes "Matches: 2 to 1". The spoken word is inserted
    // first, so it must not contain a % marker that the later arg calls would fill.
    if (QLabel* caption = CaptionOf(figure)) {
      caption->setAccessibleName(
          QString("%1: %2 to %3").arg(figure.spoken).arg(s.*figure.player).arg(s.*figure.opponent));
    }
  }

  // EndOfGameSound gives null while the game is still running, so a score card opened then is
  // silent, as is one with no playSound set.
  if (const char* sound = EndOfGameSound(); sound && playSound) {
    playSound(sound);
  }
  return true;
}

// Judges by the piece counts on the live board, not by the tallies or the entry being replayed.
const char* EndOfGameSound() {
  if (!g_board || !g_board->gameOver || !g_settings) {
    return nullptr;
  }
  const int32_t player = g_board->playerCount;
  const int32_t opponent = g_board->opponentCount;
  if (player == opponent) {
    return "Draw.Wav";
  }
  // With two players at this machine, either side's win is a win: 30 to 34 gives "Win.Wav" here,
  // but "Lose.Wav" against another kind of opponent.
  if (IsTwoAtThisMachine(g_settings->opponentMode)) {
    return "Win.Wav";
  }
  return player > opponent ? "Win.Wav" : "Lose.Wav";
}

// The first name is made a std::string so that + joins text; the plain character fields could not
// be added to a literal.
std::string ScoreCardToggleLine() {
  return std::string(g_settings->playerName) + " - vs. - " + g_settings->opponentName;
}

// The text and the sound function are set before DoModal, because the dialog uses them while it is
// being set up. A null text becomes an empty line.
void ShowScoreCardDialog(QWidget* owner, const char* text,
                         std::function<void(const char*)> playSound) {
  CScoreCardDlg dialog(owner);
  dialog.resultLine = text ? text : "";
  dialog.playSound = std::move(playSound);
  dialog.DoModal();
}
