// SPDX-License-Identifier: MIT
#include "platform/filedialogs.h"

#include <QFileDialog>

#include "platform/configfolder.h"

namespace {

// Shows Qt's own file dialog and returns the chosen path, or nothing. Opening and saving share Ask
// and differ only in the accept mode and the file mode it sets.
std::optional<std::string> Ask(QWidget* owner, const CFileChooser& chooser, bool save) {
  KeepQtUserSettingsAway();
  QFileDialog dialog(owner, chooser.title);
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setOption(QFileDialog::DontConfirmOverwrite);
  dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  // AnyFile accepts a name that does not exist yet, which saving needs; ExistingFile does not.
  dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  dialog.setNameFilter(chooser.pattern);
  dialog.setDefaultSuffix(chooser.extension);
  dialog.selectFile(chooser.pattern);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
    return std::nullopt;
  }
  const std::string path = dialog.selectedFiles().first().toStdString();
  // The limit counts UTF-8 bytes, so an accented letter can take two: 127 bytes pass, 128 give the
  // same result as a cancelled dialog.
  if (path.empty() || path.size() > MAX_CHOSEN_PATH) {
    return std::nullopt;
  }
  return path;
}

}  // namespace

std::optional<std::string> AskOpenFileName(QWidget* owner, const CFileChooser& chooser) {
  return Ask(owner, chooser, false);
}

std::optional<std::string> AskSaveFileName(QWidget* owner, const CFileChooser& chooser) {
  return Ask(owner, chooser, true);
}
