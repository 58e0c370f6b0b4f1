// SPDX-License-Identifier: MIT
#include "records/matchplaydlg.h"

#include "records/position.h"
#include "records/settings.h"
#include "res/dialogs.h"

namespace {
// Applies to both names, the player's and the opponent's.
constexpr int kNameLimit = 10;
}

CMatchPlayDlg::CMatchPlayDlg(QWidget* parent) : CTemplateDialog(kMatchPlayTemplate, parent) {}

// The order matters: opponentMode is exchanged before the test that decides whether a blank
// opponent name is refused. Each check follows the exchange of the field it checks.
void CMatchPlayDlg::DoDataExchange(CDataExchange& dx) {
  dx.Text(IDC_PLAYER_NAME, name);
  dx.NotBlank(name);
  dx.MaxChars(name, kNameLimit);
  dx.Text(IDC_BEST_OF_GAMES, bestOf);
  dx.MinMaxUInt(bestOf, 3, 999);
  dx.Text(IDC_UP_TO_POINTS, upTo);
  dx.MinMaxUInt(upTo, 1, 29999);
  dx.Radio(IDC_BEST_OF, matchType);
  // The stored value is compared with the OPP_ codes and later saved as one, so what each button
  // gives must equal its code.
  dx.Radio(IDC_REMOTE, opponentMode);
  dx.Text(IDC_OPPONENT_NAME, opponentName);
  // The second player's name, when there is one: the field is disabled for the other kinds.
  if (opponentMode == OPP_LOCAL) {
    dx.NotBlank(opponentName);
  }
  dx.MaxChars(opponentName, kNameLimit);
}

// Meant for after a successful exchange: until then matchType and opponentMode are still -1. The
// casts lose nothing, as the exchange holds the numbers to 999 and 29999. The tallies are not
// touched here; OnOK has already zeroed them.
void CMatchPlayDlg::ApplyTo(CSettings& settings) const {
  CopyTextField(settings.playerName, name.c_str());
  settings.matchType = matchType;
  settings.bestOf = static_cast<int32_t>(bestOf);
  settings.upTo = static_cast<int32_t>(upTo);
  settings.opponentMode = opponentMode;
  CopyTextField(settings.opponentName, opponentName.c_str());
}

bool CMatchPlayDlg::OnInitDialog() {
  CTemplateDialog::OnInitDialog();

  SetItemText(IDC_PLAYER_NAME, QString::fromUtf8(g_settings->playerName));
  SetItemText(IDC_BEST_OF_GAMES, QString::number(g_settings->bestOf));
  SetItemText(IDC_UP_TO_POINTS, QString::number(g_settings->upTo));
  SetItemText(IDC_OPPONENT_NAME, QString::fromUtf8(g_settings->opponentName));

  // Both number fields start disabled, then the one that belongs to the stored match type is
  // enabled, so only one can be edited at a time.
  EnableItem(IDC_BEST_OF_GAMES, false);
  EnableItem(IDC_UP_TO_POINTS, false);
  if (g_settings->matchType == MATCH_BEST_OF) {
    CheckRadio(IDC_BEST_OF);
    EnableItem(IDC_BEST_OF_GAMES, true);
  } else {
    CheckRadio(IDC_UP_TO);
    EnableItem(IDC_UP_TO_POINTS, true);
  }

  EnableItem(IDC_OPPONENT_NAME, false);
  switch (g_settings->opponentMode) {
    case OPP_REMOTE:
      CheckRadio(IDC_REMOTE);
      break;
    case OPP_BEGINNER:
      CheckRadio(IDC_BEGINNER);
      break;
    case OPP_INTERMEDIATE:
      CheckRadio(IDC_INTERMEDIATE);
      break;
    case OPP_ADVANCED:
      CheckRadio(IDC_ADVANCED);
      break;
    case OPP_EXPERT:
      CheckRadio(IDC_EXPERT);
      break;
    // Takes OPP_LOCAL and also any stored value without a case above. This is the one kind of
    // opponent whose name can be typed.
    default:
      CheckRadio(IDC_LOCAL);
      EnableItem(IDC_OPPONENT_NAME, true);
      break;
  }
  return true;
}

// Checks, clears, then closes. The zeroed tallies go straight into g_settings, while the other
// results wait in the members for ApplyTo.
void CMatchPlayDlg::OnOK() {
  // The tallies are cleared only when the dialog ends with a new match: a failed check keeps
  // the dialog open, and Cancel after it leaves every tally as it was.
  if (!UpdateData(true)) {
    return;
  }
  CTallies{}.PutInto(*g_settings);
  EndDialog(IDOK);
}

void CMatchPlayDlg::OnClicked(int id) {
  switch (id) {
    case IDC_BEST_OF:
      EnableItem(IDC_BEST_OF_GAMES, true);
      EnableItem(IDC_UP_TO_POINTS, false);
      break;
    case IDC_UP_TO:
      EnableItem(IDC_BEST_OF_GAMES, false);
      EnableItem(IDC_UP_TO_POINTS, true);
      break;
    case IDC_REMOTE:
    case IDC_BEGINNER:
    case IDC_INTERMEDIATE:
    case IDC_ADVANCED:
    case IDC_LOCAL:
    case IDC_EXPERT:
      OnOpponent(id);
      break;
    default:
      break;
  }
}

// The name field follows the new radio at once, before the question is asked, so a refusal has to
// undo that as well as the radio.
void CMatchPlayDlg::OnOpponent(int id) {
  EnableItem(IDC_OPPONENT_NAME, id == IDC_LOCAL);
  // Without a connected session, or with either function unset, the choice stands with no
  // question.
  if (!isConnected || !isConnected() || !askToLeaveRemotePlay) {
    return;
  }
  // Asked over this dialog, which is the window the question belongs to.
  if (askToLeaveRemotePlay(this, id == IDC_REMOTE)) {
    return;
  }
  // The user stays in remote play, so the radio goes back to Remote. After a click on Local, the
  // name field enabled above is disabled again. A click on Remote itself leaves nothing to
  // restore.
  if (id != IDC_REMOTE) {
    CheckRadio(IDC_REMOTE);
    if (id == IDC_LOCAL) {
      EnableItem(IDC_OPPONENT_NAME, false);
    }
  }
}
