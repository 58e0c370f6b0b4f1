// SPDX-License-Identifier: MIT
// The network module's entry (see netmodule.h).
#include "platform/net/netmodule.h"

#include "platform/net/netsession.h"

extern "C" __attribute__((visibility("default"))) CSessionProviders* VantorelNetworkProviders(
    void (*announce)(const CHostingState&)) {
  // The module's own listener hands every state on to the program's.
  SetHostingListener([announce](const CHostingState& state) { announce(state); });
  return new CNetSessionProviders();
}
