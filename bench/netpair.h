// SPDX-License-Identifier: MIT
// A host and a guest of the session service on loopback, joined through discovery, for the
// network benchmarks. Everything stays on 127.0.0.0/8.
#pragma once

#include <QCoreApplication>
#include <QUdpSocket>
#include <memory>
#include <optional>

#include "platform/net/netsession.h"

inline const CGuid kBenchApplication = *CGuid::Parse("{6B509481-CFCE-11D0-BC50-1C6901C10000}");

// Runs the event loop, sleeping until something happens, until `done` holds.
template <typename Done>
void WaitUntil(Done done) {
  while (!done()) {
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
}

inline CNetSessionConfig LoopbackConfig() {
  CNetSessionConfig config;
  config.listenAddresses = {QHostAddress::LocalHost};
  config.sessionPort = 0;
  QUdpSocket probe;
  probe.bind(QHostAddress::LocalHost, 0);
  config.discoveryPort = probe.localPort();
  config.discoveryAddress = QHostAddress("127.255.255.255");
  config.discoveryListenAddress = config.discoveryAddress;
  return config;
}

// A host and a guest joined to it and admitted, with their players.
struct CLoopbackPair {
  CNetSessionConfig config = LoopbackConfig();
  std::unique_ptr<CNetSessionService> host;
  std::unique_ptr<CNetSessionService> guest;
  PlayerId hostPlayer = 0;
  PlayerId guestPlayer = 0;
  bool ok = false;

  CLoopbackPair() {
    using EProvider = CNetSessionService::EProvider;
    host = std::make_unique<CNetSessionService>(EProvider::LOCAL_NETWORK, config);
    guest = std::make_unique<CNetSessionService>(EProvider::LOCAL_NETWORK, config);
    if (!host->CreateSession(kBenchApplication, "Zed", 2) ||
        !host->CreatePlayer("Zed", hostPlayer)) {
      return;
    }
    std::optional<CSessionDesc> found;
    bool done = false;
    if (!guest->EnumSessions(
            kBenchApplication, [&](const CSessionDesc& desc) { found = desc; },
            [&] { done = true; })) {
      return;
    }
    WaitUntil([&] { return done; });
    ok = found && guest->JoinSession(*found) && guest->CreatePlayer("Amy", guestPlayer);
    // The game admits the guest once its greeting has come; a host sends only to admitted
    // players.
    if (ok) {
      host->AdmitPlayer(guestPlayer);
    }
  }
};
