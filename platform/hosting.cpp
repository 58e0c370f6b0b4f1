// SPDX-License-Identifier: MIT
#include "platform/hosting.h"

#include <QCoreApplication>
#include <QTimer>

namespace {

// Reports the state of a hosted session to one listener shared by the process. The announcer's
// constructor fills in the addresses and may start a port mapper; the router's answer, a joining
// guest and the announcer's destruction then each change the phase and announce the state again.
HostingListener& Listener() {
  static HostingListener listener;
  return listener;
}

}  // namespace

void AnnounceHosting(const CHostingState& state) {
  // Calling an empty std::function throws, so nothing is called until a listener is set.
  if (Listener()) {
    Listener()(state);
  }
}

void SetHostingListener(HostingListener listener) {
  Listener() = std::move(listener);
}

CHostingAnnouncer::CHostingAnnouncer(bool internet, uint16_t port,
                                     const QHostAddress& listenAddress,
                                     const CPortMapConfig& config) {
  state.internet = internet;
  state.port = port;
  const bool anyAddress = listenAddress == QHostAddress::Any ||
                          listenAddress == QHostAddress::AnyIPv4 ||
                          listenAddress == QHostAddress::AnyIPv6;
  // A wildcard address is nothing a guest can connect to, so this machine's own address is shown
  // instead.
  state.localAddress = anyAddress ? LocalIPv4Address() : listenAddress.toString().toStdString();
  if (anyAddress || listenAddress.protocol() == QAbstractSocket::IPv6Protocol) {
    state.ipv6Address = GlobalIPv6Address();
  }
  const bool ask = internet && config.protocols != CPortMapConfig::EProtocols::NONE &&
                   !listenAddress.isLoopback();
  if (ask) {
    state.phase = CHostingState::EPhase::ASKING_ROUTER;
    mapper = std::make_unique<CPortMapper>(config);
    mapper->Start(port, [this](const CPortMapping& mapping) {
      state.mapping = mapping;
      if (!mapping.localAddress.empty()) {
        state.localAddress = mapping.localAddress;
      }
      // A guest may join before the router answers. The mapping is still stored, but the phase
      // stays GUEST_JOINED and nothing is announced.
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
  // The mapper goes first, because its callback holds this and writes to the state.
  mapper.reset();
  state.phase = CHostingState::EPhase::ENDED;
  AnnounceHosting(state);
}

void CHostingAnnouncer::GuestJoined() {
  state.phase = CHostingState::EPhase::GUEST_JOINED;
  AnnounceHosting(state);
}
