// SPDX-License-Identifier: MIT
#include "platform/configfolder.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <cstdlib>

// Finds the user's configuration and state folders, creates them on demand and builds file paths
// inside them. An empty string means that there is no folder: ConfigBaseFolder returns it when
// neither variable holds an absolute path, and ConfigFolder and ConfigFilePath pass it on instead
// of building a path from the root.
std::string ConfigBaseFolder(const char* xdgConfigHome, const char* home) {
  auto absolute = [](const char* path) { return path != nullptr && path[0] == '/'; };
  if (absolute(xdgConfigHome)) {
    return xdgConfigHome;
  }
  if (absolute(home)) {
    const std::string base = home;
    // "/home/u" and "/home/u/" both give "/home/u/.config".
    return base + (base.ends_with('/') ? "" : "/") + ".config";
  }
  return std::string();
}

std::string ConfigFolder() {
  const std::string base = ConfigBaseFolder(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME"));
  if (base.empty()) {
    return std::string();
  }
  const std::string folder = base + "/vantorel";
  QDir().mkpath(QString::fromLocal8Bit(folder.c_str()));
  return folder;
}

std::string ConfigFilePath(const char* name) {
  const std::string folder = ConfigFolder();
  return folder.empty() ? std::string() : folder + "/" + name;
}

void KeepQtUserSettingsAway() {
  // Below a file that is not a folder: no folder can be made there, whatever the user's rights.
  static const QString nowhere = QStringLiteral("/dev/null/vantorel-keeps-no-qt-settings");
  // Each format has its own user path, so both are moved. QSettings objects that already exist
  // keep their old path, so this must run before they are made.
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, nowhere);
  QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, nowhere);
}

std::string StateFolder() {
  QString base = qEnvironmentVariable("XDG_STATE_HOME");
  // A relative value counts as unset: "state" leads to .local/state below the home folder.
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
