// SPDX-License-Identifier: MIT
#include <dlfcn.h>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <cstdio>
#include <string>

#include "platform/net/netmodule.h"

#ifndef VANTOREL_MODULES_FROM_PROGRAM
#error "the build names the installed folder as seen from the program's"
#endif

namespace {

// The module's entry: beside the program first (the build tree), then in the installed library
// folder as seen from the program's. Null, with the reason, when there is none. The module
// stays loaded to the end, as what it made may live as long.
decltype(&VantorelNetworkProviders) FindEntry(std::string& reason) {
  const QString program = QCoreApplication::applicationDirPath();
  reason = std::string(kNetworkModuleFile) + " was not found";
  for (const QString& folder :
       {program, program + QStringLiteral("/" VANTOREL_MODULES_FROM_PROGRAM)}) {
    const QString path = QDir::cleanPath(folder + '/' + kNetworkModuleFile);
    if (!QFileInfo::exists(path)) {
      continue;
    }
    void* module = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    void* entry = module ? dlsym(module, kNetworkModuleEntry) : nullptr;
    if (entry) {
      return reinterpret_cast<decltype(&VantorelNetworkProviders)>(entry);
    }
    const char* error = dlerror();
    reason = error ? error : path.toStdString() + " has no entry";
  }
  return nullptr;
}

}  // namespace

CSessionProviders* CNetworkModuleProviders::Module() {
  if (!tried) {
    tried = true;
    std::string reason;
    if (const auto entry = FindEntry(reason)) {
      loaded.reset(entry(&AnnounceHosting));
    } else {
      std::fprintf(stderr, "vantorel: remote play is not available: %s\n", reason.c_str());
    }
  }
  return loaded.get();
}

std::vector<CServiceProvider> CNetworkModuleProviders::Enumerate() {
  CSessionProviders* module = Module();
  return module ? module->Enumerate() : std::vector<CServiceProvider>{};
}

std::unique_ptr<CSessionService> CNetworkModuleProviders::CreateService(const CGuid& provider) {
  CSessionProviders* module = Module();
  return module ? module->CreateService(provider) : nullptr;
}
