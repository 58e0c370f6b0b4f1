// SPDX-License-Identifier: MIT
#include "records/filereport.h"

#include <QString>

#include "platform/windows/dialogtemplate.h"

// Returns true on failure, so callers can report and stop in one condition; success shows nothing.
bool ReportFileFailure(QWidget* parent, const char* what, const CFileResult& result) {
  if (result.ok()) {
    return false;
  }
  ShowPrompt(parent, QString::fromStdString(result.Message(what)));
  return true;
}
