// SPDX-License-Identifier: MIT
// The About dialog: the program's icon, name, version and licence, and OK.
#pragma once

#include "platform/windows/dialogtemplate.h"

class CAboutDlg : public CTemplateDialog {
  Q_OBJECT
 public:
  explicit CAboutDlg(QWidget* parent = nullptr);

 protected:
  bool OnInitDialog() override;
};
