// SPDX-License-Identifier: MIT
#include "platform/process/configfolder.h"

#include <sys/stat.h>

#include <QDir>
#include <QSettings>
#include <cstdlib>

namespace {

// An XDG base folder: the variable's value when it is an absolute path, else `fallback` below
// HOME when that is one; empty when neither is (a relative or empty value counts as none).
std::string XdgBaseFolder(const char* xdgValue, const char* home, const char* fallback) {
  auto absolute = [](const char* path) { return path != nullptr && path[0] == '/'; };
  if (absolute(xdgValue)) {
    return xdgValue;
  }
  if (absolute(home)) {
    const std::string base = home;
    return base + (base.ends_with('/') ? "" : "/") + fallback;
  }
  return std::string();
}

// HOME when it names a folder that exists: a home that is not there is no home, and no folder
// is made for it (a mistyped HOME would otherwise appear as a new tree of folders).
const char* UsableHome() {
  const char* home = std::getenv("HOME");
  struct stat info = {};
  return home != nullptr && stat(home, &info) == 0 && S_ISDIR(info.st_mode) ? home : nullptr;
}

// The program's folder below the base folder that this variable and HOME give, created if
// missing; empty when there is none.
std::string ProgramFolder(const char* variable, const char* fallback) {
  const std::string base = XdgBaseFolder(std::getenv(variable), UsableHome(), fallback);
  if (base.empty()) {
    return std::string();
  }
  const std::string folder = base + "/vantorel";
  QDir().mkpath(QString::fromLocal8Bit(folder.c_str()));
  return folder;
}

// A file of that folder; empty when there is no folder.
std::string FileOf(const std::string& folder, const char* name) {
  return folder.empty() ? std::string() : folder + "/" + name;
}

constexpr char kConfigFallback[] = ".config";
constexpr char kStateFallback[] = ".local/state";

}  // namespace

std::string ConfigBaseFolder(const char* xdgConfigHome, const char* home) {
  return XdgBaseFolder(xdgConfigHome, home, kConfigFallback);
}

std::string ConfigFolder() {
  return ProgramFolder("XDG_CONFIG_HOME", kConfigFallback);
}

std::string ConfigFilePath(const char* name) {
  return FileOf(ConfigFolder(), name);
}

void KeepQtUserSettingsAway() {
  // Below a file that is not a folder: no folder can be made there, whatever the user's rights.
  static const QString nowhere = QStringLiteral("/dev/null/vantorel-keeps-no-qt-settings");
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, nowhere);
  QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, nowhere);
}

std::string StateBaseFolder(const char* xdgStateHome, const char* home) {
  return XdgBaseFolder(xdgStateHome, home, kStateFallback);
}

std::string StateFolder() {
  return ProgramFolder("XDG_STATE_HOME", kStateFallback);
}

std::string StateFilePath(const char* name) {
  return FileOf(StateFolder(), name);
}
