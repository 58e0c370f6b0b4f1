// SPDX-License-Identifier: MIT
#include "platform/net/hostingstate.h"

namespace {

// Keeps the one hosting listener in a function-local static, built on first use; announcements
// reach it unless it is empty.
HostingListener& Listener() {
  static HostingListener listener;
  return listener;
}

}  // namespace

void AnnounceHosting(const CHostingState& state) {
  if (Listener()) {
    Listener()(state);
  }
}

void SetHostingListener(HostingListener listener) {
  Listener() = std::move(listener);
}
