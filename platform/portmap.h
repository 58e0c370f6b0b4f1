// SPDX-License-Identifier: MIT
// Asking the home router to forward one TCP port to this machine, with the two protocols that
// home routers speak: UPnP IGD (the router found by an SSDP query on the local link) and
// NAT-PMP (asked of the default gateway). Both are asked at once on a worker thread; the first
// that grants the mapping is kept, a mapping that the other grants later is removed again.
// The mapping has a lease; the mapper renews it at half the lease while it lives and removes
// it when it is destroyed (after a crash the lease ends it). Where the router offers IPv6
// pinholes (IGD 2), one is opened for this machine's global IPv6 address as well.
//
// What is sent to the router: the port, "TCP", this machine's own address on the interface
// that faces the router, the lease and the description "Vantorel". Nothing the router answers
// is used as a path or a command; its outside address must be an IPv4 address and the port it
// grants must be a port.
#pragma once

#include <QObject>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

struct CPortMapConfig {
  enum class EProtocols { NONE, ANY, UPNP, NATPMP };
  static constexpr int kDefaultLeaseSeconds = 3600;

  EProtocols protocols = EProtocols::NONE;
  int leaseSeconds = kDefaultLeaseSeconds;
  int answerMs = 2000;  // how long the router may take to answer the first request

  // Mapping on, unless VANTOREL_PORT_MAPPING says otherwise: "0" off, "upnp" or "natpmp" one
  // protocol only, "1" both. VANTOREL_PORT_MAPPING_LEASE sets the lease in seconds (10 to
  // 86400). Values that fail these checks are refused with a warning and the default is used.
  static CPortMapConfig FromEnvironment();
};

// What kind of address a router gives as its outside address (dotted IPv4 only).
enum class EOutsideAddress {
  PUBLIC,
  HIDDEN,   // private (10/8, 172.16/12, 192.168/16) or shared (100.64/10): behind another NAT
  INVALID,  // not an address, or one that no host outside can have (0/8, loopback, multicast)
};
EOutsideAddress ClassifyOutsideAddress(std::string_view text);

// A port in decimal digits, 1 to 65535, nothing else: as a router writes it and as a user
// types it.
std::optional<uint16_t> ParsePortNumber(std::string_view text);

struct CPortMapping {
  enum class EOutcome {
    MAPPED,     // the router forwards externalAddress:externalPort to localAddress:port
    HIDDEN,     // the router answered, but its own outside address is private or shared
    NO_ROUTER,  // no router answered or granted the mapping
  };
  EOutcome outcome = EOutcome::NO_ROUTER;
  std::string protocol;         // "UPnP" or "NAT-PMP"
  std::string externalAddress;  // MAPPED and HIDDEN: the router's outside address
  uint16_t externalPort = 0;    // MAPPED: the port to give
  std::string localAddress;     // this machine's address towards the router, when known
  std::string pinholeAddress;   // the global IPv6 address a pinhole was opened for, if any
  std::string reason;           // NO_ROUTER: why, for the log
};

class CPortMapper : public QObject {
 public:
  explicit CPortMapper(CPortMapConfig config);
  // Removes the mapping (waiting for the router's answer, a few seconds at most).
  ~CPortMapper() override;

  // Asks for `port` in the background; `done` is called once on this object's thread.
  void Start(uint16_t port, std::function<void(const CPortMapping&)> done);
  // The leases renewed so far, for tests and the log.
  int Renewals() const { return renewals; }

 private:
  struct CWorker;
  void Renew();

  CPortMapConfig mapConfig;
  std::shared_ptr<CWorker> worker;
  int renewals = 0;
};

// This machine's first global IPv6 address (2000::/3), or empty.
std::string GlobalIPv6Address();
// This machine's first IPv4 address on an interface that is up and not loopback, or empty.
std::string LocalIPv4Address();
