// SPDX-License-Identifier: MIT
#include "app/aboutdlg.h"

#include "res/dialogs.h"

// Fills the About dialog's version text, after the base class has set up the template's items.
CAboutDlg::CAboutDlg(QWidget* parent) : CTemplateDialog(kAboutTemplate, parent) {}

bool CAboutDlg::OnInitDialog() {
  CTemplateDialog::OnInitDialog();
  SetItemText(IDC_ABOUT_VERSION, QStringLiteral("Version " VANTOREL_VERSION));
  return true;
}
