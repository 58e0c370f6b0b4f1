// SPDX-License-Identifier: MIT
#include "platform/net/hosting.h"

#include <QCoreApplication>
#include <QTimer>

// Works out what a host can tell its guests from the list of addresses it listens on, asks the
// router for the port where that makes sense, and announces each change of phase. One pass over
// the list gathers the facts that later choose the local address, the IPv6 address and whether a
// router is asked. The first announcement waits for the event loop.
CHostingAnnouncer::CHostingAnnouncer(bool internet, uint16_t port,
                                     const std::vector<QHostAddress>& listenAddresses,
                                     const CPortMapConfig& config) {
  state.internet = internet;
  state.port = port;
  // Listening on every address: this machine's own address on its network; else the first
  // address it listens on that is not loopback, or the first one.
  bool anyAddress = false;
  // With an empty list this stays false, so no router is asked.
  bool beyondLoopback = false;
  bool ipv6 = false;
  for (const QHostAddress& address : listenAddresses) {
    const bool any = address == QHostAddress::Any || address == QHostAddress::AnyIPv4 ||
                     address == QHostAddress::AnyIPv6;
    anyAddress = anyAddress || any;
    beyondLoopback = beyondLoopback || !address.isLoopback();
    ipv6 = ipv6 || any || address.protocol() == QAbstractSocket::IPv6Protocol;
    // The first IPv4 address beyond loopback wins: for loopback followed by two such addresses,
    // the first of the two is kept.
    if (!any && state.localAddress.empty() && !address.isLoopback() &&
        address.protocol() == QAbstractSocket::IPv4Protocol) {
      state.localAddress = address.toString().toStdString();
    }
  }
  if (anyAddress) {
    // Replaces an address the loop may have picked, since a wildcard can stand anywhere in the
    // list.
    state.localAddress = LocalIPv4Address();
  } else if (state.localAddress.empty() && !listenAddresses.empty()) {
    // Reached when the list holds only loopback or IPv6 addresses.
    state.localAddress = listenAddresses.front().toString().toStdString();
  }
  // An empty list does not count as loopback only.
  state.loopbackOnly = !listenAddresses.empty() && !beyondLoopback;
  if (ipv6 && beyondLoopback) {
    state.ipv6Address = GlobalIPv6Address();
  }
  const bool ask =
      internet && config.protocols != CPortMapConfig::EProtocols::NONE && beyondLoopback;
  if (ask) {
    state.phase = CHostingState::EPhase::ASKING_ROUTER;
    mapper = std::make_unique<CPortMapper>(config);
    mapper->Start(port, [this](const CPortMapping& mapping) {
      state.mapping = mapping;
      if (!mapping.localAddress.empty()) {
        state.localAddress = mapping.localAddress;
      }
      // An answer that comes after a guest has joined updates the state silently; the phase must
      // not fall back from GUEST_JOINED to ANSWERED.
      if (state.phase == CHostingState::EPhase::ASKING_ROUTER) {
        state.phase = CHostingState::EPhase::ANSWERED;
        AnnounceHosting(state);
      }
    });
  }
  // The first state after the session service's own call has returned.
  QTimer::singleShot(0, this, [this] { AnnounceHosting(state); });
}

CHostingAnnouncer::~CHostingAnnouncer() {
  // Dropped before the last announcement, because the mapper's callback writes to the state
  // through this.
  mapper.reset();
  state.phase = CHostingState::EPhase::ENDED;
  AnnounceHosting(state);
}

void CHostingAnnouncer::GuestJoined() {
  state.phase = CHostingState::EPhase::GUEST_JOINED;
  AnnounceHosting(state);
}
