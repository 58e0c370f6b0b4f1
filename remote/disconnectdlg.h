// SPDX-License-Identifier: MIT
// Disconnect Remote Play: asks before an open session is left. "Disconnect" ends it with IDOK,
// "Cancel" with IDCANCEL.
#pragma once

#include "platform/windows/dialogtemplate.h"

class CDisconnectDlg : public CTemplateDialog {
  Q_OBJECT
 public:
  explicit CDisconnectDlg(QWidget* parent = nullptr);

  // True asks whether to disconnect; false warns that changing opponents disconnects.
  bool plainQuestion = false;

  // The question that plainQuestion selects.
  static const char* Question(bool plain);

 protected:
  bool OnInitDialog() override;
};

// Asks over `owner` whether to leave the connected session, with the question that
// `plainQuestion` selects, and leaves remote play (LeaveRemotePlay) on "Disconnect". True
// when it left.
bool AskToLeaveRemotePlay(QWidget* owner, bool plainQuestion);
