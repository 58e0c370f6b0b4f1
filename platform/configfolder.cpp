// SPDX-License-Identifier: MIT
#include "platform/configfolder.h"

#include <QDir>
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
