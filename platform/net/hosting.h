// SPDX-License-Identifier: MIT
// The session service's part of hosting: it makes one CHostingAnnouncer when it starts hosting
// and drops it when the session closes; each state goes to the listener of hostingstate.h.
#pragma once

#include <QHostAddress>
#include <QObject>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/net/hostingstate.h"
#include "platform/net/portmap.h"

class CHostingAnnouncer : public QObject {
 public:
  // Asks the router for `port` when `internet` and the mapping is on and the host listens on
  // more than loopback; a local network session never asks a router.
  CHostingAnnouncer(bool internet, uint16_t port, const std::vector<QHostAddress>& listenAddresses,
                    const CPortMapConfig& config);
  // Leaves the mapping's removal to the background and tells the listener that the session
  // ended; it never waits for the router.
  ~CHostingAnnouncer() override;

  void GuestJoined();
  const CHostingState& State() const { return state; }
  const CPortMapper* Mapper() const { return mapper.get(); }

 private:
  void Announce();

  CHostingState state;
  std::unique_ptr<CPortMapper> mapper;
};
