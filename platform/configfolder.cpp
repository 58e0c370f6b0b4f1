// SPDX-License-Identifier: MIT
#include "platform/configfolder.h"

#include <QDir>
#include <QSettings>
#include <QStandardPaths>

std::string ConfigFolder() {
  const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
  if (base.isEmpty()) {
    return std::string();
  }
  const QString folder = base + "/vantorel";
  QDir().mkpath(folder);
  return folder.toStdString();
}

std::string ConfigFilePath(const char* name) {
  const std::string folder = ConfigFolder();
  return folder.empty() ? std::string(name) : folder + "/" + name;
}

void KeepQtUserSettingsAway() {
  // Below a file that is not a folder: no folder can be made there, whatever the user's rights.
  static const QString nowhere = QStringLiteral("/dev/null/vantorel-keeps-no-qt-settings");
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, nowhere);
  QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, nowhere);
}
