// SPDX-License-Identifier: MIT
#include "app/fileopen.h"

#include <QMessageBox>
#include <QString>
#include <algorithm>
#include <cctype>
#include <cstring>

namespace {

// Sorts files by extension, and words and shows the failures to open them, one line for each file
// in a single message that waits for OK. The tail must be in lower case, as only the text is
// lowered: "GAME.MAT" matches ".mat".
bool EndsWith(const std::string& text, const char* tail) {
  const size_t n = std::strlen(tail);
  // Without this, a text shorter than the tail would make the unsigned subtraction below wrap
  // round.
  if (text.size() < n) {
    return false;
  }
  for (size_t i = 0; i < n; ++i) {
    if (std::tolower(static_cast<unsigned char>(text[text.size() - n + i])) != tail[i]) {
      return false;
    }
  }
  return true;
}

}  // namespace

EFileKind FileKindOf(const std::string& path) {
  if (EndsWith(path, ".mat")) {
    return EFileKind::MATCH;
  }
  if (EndsWith(path, ".brd")) {
    return EFileKind::BOARD_DESIGN;
  }
  return EFileKind::UNKNOWN;
}

std::string OpenFailureLine(const std::string& path, const std::string& reason) {
  return "\"" + path + "\" could not be opened: " + reason + ".";
}

void ShowOpenFailures(QWidget* owner, const std::vector<std::string>& lines) {
  QString text;
  for (const std::string& line : lines) {
    text += (text.isEmpty() ? "" : "\n") + QString::fromStdString(line);
  }
  QMessageBox box(QMessageBox::Warning, kOpenFailureTitle, QString(), QMessageBox::Ok, owner);
  box.setTextFormat(Qt::PlainText);  // a file name is never taken for markup
  box.setText(text);
  box.exec();
}
