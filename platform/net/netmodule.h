// SPDX-License-Identifier: MIT
// The session service over Qt Network lives in a module of its own, vantorel-network.so (beside
// the program in the build, in the installed library folder otherwise), which the program loads
// when remote play is first chosen: a start then loads neither Qt Network nor the libraries it
// brings. The module hands over its session providers; the hosting states it announces reach
// the program's listener (hostingstate.h).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/net/hostingstate.h"
#include "platform/net/sessionservice.h"

// The module's entry, found by its name: new providers, owned by the caller, whose hosting
// states all go to `announce`.
extern "C" CSessionProviders* VantorelNetworkProviders(void (*announce)(const CHostingState&));
constexpr char kNetworkModuleEntry[] = "VantorelNetworkProviders";
constexpr char kNetworkModuleFile[] = "vantorel-network.so";

// Providers that load the module on their first use and from then on are its providers.
// Without the module they offer none, and say once on standard error why.
class CNetworkModuleProviders : public CSessionProviders {
 public:
  std::vector<CServiceProvider> Enumerate() override;
  std::unique_ptr<CSessionService> CreateService(const CGuid& provider) override;

 private:
  CSessionProviders* Module();

  std::unique_ptr<CSessionProviders> loaded;
  bool tried = false;
};
