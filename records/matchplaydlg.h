// SPDX-License-Identifier: MIT
// Match Play: the player's name, the kind of match and the opponent for a new match. After
// IDOK the caller copies the members into g_settings and starts the game; the dialog itself
// writes only the zeroed tallies. While a remote session is connected, choosing an opponent
// first asks whether to leave remote play.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/windows/dialogtemplate.h"

class CSettings;

class CMatchPlayDlg : public CTemplateDialog {
  Q_OBJECT
 public:
  explicit CMatchPlayDlg(QWidget* parent = nullptr);

  // The results, exchanged with the controls in this order.
  std::string name;
  uint32_t bestOf = 0;
  uint32_t upTo = 0;
  int matchType = -1;     // MATCH_BEST_OF or MATCH_UP_TO
  int opponentMode = -1;  // OPP_REMOTE to OPP_EXPERT
  std::string opponentName;

  // Remote play as the dialog's owner knows it: whether a session is connected, and the
  // question whether to leave it, asked over this dialog (plain for the Remote radio), which
  // leaves it on yes and then returns true (AskToLeaveRemotePlay in remote/disconnectdlg.h).
  // Unset, no session is connected.
  std::function<bool()> isConnected;
  std::function<bool(QWidget* owner, bool plainQuestion)> askToLeaveRemotePlay;

  // Copies the results into the settings: names, match type with its games and points, and
  // the kind of opponent.
  void ApplyTo(CSettings& settings) const;

 protected:
  bool OnInitDialog() override;
  void DoDataExchange(CDataExchange& dx) override;
  void OnOK() override;
  void OnClicked(int id) override;

 private:
  void OnOpponent(int id);
};
