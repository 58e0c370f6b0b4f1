// SPDX-License-Identifier: MIT
// What a host knows while it waits for a guest: the port it listens on, its addresses, and
// what the router said when it was asked to forward the port. The session service announces
// each state (hosting.h); the window layer installs one listener that turns each state into
// what the user reads. Neither this header nor the listener needs Qt Network, so the program
// installs its listener without loading the session service.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/net/portmap.h"

struct CHostingState {
  enum class EPhase {
    WAITING,        // listening; nothing asked of a router
    ASKING_ROUTER,  // listening; the router's answer is awaited (about two seconds)
    ANSWERED,       // listening; `mapping` holds the router's answer
    GUEST_JOINED,   // a guest is in the session: no more waiting
    ENDED,          // the session closed
  };
  EPhase phase = EPhase::WAITING;
  bool internet = false;      // hosted with the internet connection (else the local network)
  uint16_t port = 0;          // the TCP port the host listens on
  std::string localAddress;   // this machine's address on its own network, when known
  std::string ipv6Address;    // this machine's global IPv6 address, when it has one
  bool loopbackOnly = false;  // listening on loopback alone: only this machine can join
  std::optional<CPortMapping> mapping;
  // Hosted through the online lobby: no port, no router; the player's own address and the room
  // (empty when none was given) where the game shows.
  bool lobby = false;
  std::string lobbyAddress;
  std::string lobbyRoom;
};

using HostingListener = std::function<void(const CHostingState&)>;
// The one listener of the process (empty removes it). The first state of a session reaches it
// from the event loop, never from inside the session service's own call.
void SetHostingListener(HostingListener listener);
// Hands a state to the listener, if any.
void AnnounceHosting(const CHostingState& state);
