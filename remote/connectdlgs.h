// SPDX-License-Identifier: MIT
// The connection dialogs. Remote Play asks for the player's name, whether to create a session
// or connect to one, and which service provider to use. Choose A Session lists the game's
// sessions that are open for joining, named after their hosts, and hands the chosen one back.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/net/sessionservice.h"
#include "platform/windows/dialogtemplate.h"

class CRemotePlayDlg : public CTemplateDialog {
  Q_OBJECT
 public:
  CRemotePlayDlg(const std::vector<CServiceProvider>& providers, QWidget* parent);

  std::string name;                   // at most 10 characters
  int mode = -1;                      // 0 create a session, 1 connect to one
  std::optional<CGuid> providerGuid;  // the chosen service provider

 protected:
  bool OnInitDialog() override;
  void DoDataExchange(CDataExchange& dx) override;
  void OnOK() override;
  void OnClicked(int id) override;
  void OnSelChange(int id) override;

 private:
  std::vector<CServiceProvider> providers;
};

class CChooseSessionDlg : public CTemplateDialog {
  Q_OBJECT
 public:
  CChooseSessionDlg(CSessionService& service, QWidget* parent);
  ~CChooseSessionDlg() override;

  // The session chosen, by its whole description (its instance GUID among the rest; the name
  // is the one the game has always used): null when the dialog opens, before every rescan, and
  // when the list found nothing.
  std::optional<CSessionDesc> sessionGuid;

 protected:
  bool OnInitDialog() override;
  void OnClicked(int id) override;
  void OnSelChange(int id) override;

 private:
  // Lists the sessions that answer; `rescan` picks the prompt shown when none does.
  void Enumerate(bool rescan);
  void ScanDone(bool rescan);

  CSessionService& service;
  std::vector<CSessionDesc> found;  // the list's lines carry their index here
  bool scanning = false;
};
