// SPDX-License-Identifier: MIT
#include "remote/disconnectdlg.h"

#include "remote/protocol.h"
#include "res/dialogs.h"

// Asks whether to leave an open session and leaves it only on IDOK; plainQuestion must be set
// before DoModal, because the text is chosen when the dialog initialises.
CDisconnectDlg::CDisconnectDlg(QWidget* parent) : CTemplateDialog(kDisconnectTemplate, parent) {}

const char* CDisconnectDlg::Question(bool plain) {
  return plain ? "\nYou Are Currently Connected.\n  Would you like to Disconnect."
               : "\nYou Are Currently Connected.\n  Changing Opponents Will Disconnect You.";
}

bool CDisconnectDlg::OnInitDialog() {
  CTemplateDialog::OnInitDialog();
  SetItemText(IDC_TEXT, QString::fromUtf8(Question(plainQuestion)));
  return true;
}

bool AskToLeaveRemotePlay(QWidget* owner, bool plainQuestion) {
  CDisconnectDlg ask(owner);
  ask.plainQuestion = plainQuestion;
  if (ask.DoModal() != IDOK) {
    return false;
  }
  // The farewell record goes out before the session closes, so the caller gets true only after
  // both.
  LeaveRemotePlay();
  return true;
}
