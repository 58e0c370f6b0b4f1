// SPDX-License-Identifier: MIT
#include "platform/configfolder.h"

#include <QDir>
#include <QFileInfo>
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

std::string StateFolder() {
  QString base = qEnvironmentVariable("XDG_STATE_HOME");
  if (base.isEmpty() || QFileInfo(base).isRelative()) {
    const QString home = QDir::homePath();
    if (home.isEmpty()) {
      return std::string();
    }
    base = home + "/.local/state";
  }
  const QString folder = base + "/vantorel";
  QDir().mkpath(folder);
  return folder.toStdString();
}

std::string StateFilePath(const char* name) {
  const std::string folder = StateFolder();
  return folder.empty() ? std::string() : folder + "/" + name;
}
