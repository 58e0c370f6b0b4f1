// SPDX-License-Identifier: MIT
// Asking the home router to forward one TCP port to this machine, with the two protocols that
// home routers speak: UPnP IGD (the router found by an SSDP query on the local link) and
// NAT-PMP (asked of the default gateway). Both are asked at once, each on a thread of its own;
// the first answer that settles it is reported at once, and a mapping that the other grants
// later is removed again. The mapping has a lease; the mapper renews it at half the lease
// while it lives and removes it when it is destroyed (after a crash the lease ends it). Where
// the router offers IPv6 pinholes (IGD 2), one is opened for this machine's global IPv6
// address as well.
//
// No device on the network can stall the program: every exchange with a router has a
// deadline of its own (its whole answer within CPortMapConfig::answerMs), a thread still
// waiting on a slow device is left behind rather than waited for, and the removal when the
// mapper goes runs in the background, waited for at the program's exit for at most
// kExitWaitMs.
//
// What is sent, and only to the router: the port, "TCP", this machine's own address on the
// interface that faces the router, the lease and the description "Vantorel". A UPnP device
// is asked only when it is on this machine's own network and its description and control
// addresses are on the address that answered the search (or on the default gateway), checked
// before anything is sent to them. Nothing the router answers is used as a path or a command;
// its outside address must be an IPv4 address and the port it grants must be a whole port,
// which the router confirms.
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
  int answerMs = 2000;  // how long a router may take over the whole answer of one exchange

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

// The LOCATION of a UPnP search answer (an HTTP header block), or nothing.
std::optional<std::string> SearchAnswerLocation(std::string_view datagram);
// The host of "http://host[:port]/...": a dotted IPv4 address, or an IPv6 one in brackets
// (returned without them); nothing for any other form.
std::optional<std::string> UrlHost(std::string_view url);
// Whether a device's address (of its description or its control point) may be asked: plain
// http, on the address that answered the search or on the default gateway. (That address
// must also be on this machine's own network; the mapper checks it against the interfaces.)
bool DeviceUrlAllowed(std::string_view url, std::string_view answered, std::string_view gateway);

struct CPortMapping {
  enum class EOutcome {
    MAPPED,     // the router forwards externalAddress:externalPort to localAddress:port
    HIDDEN,     // the router answered, but it has no public outside address (private,
                // shared or none) or refused because it has none: behind another NAT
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
  // At the program's exit, how long it waits for the removals still under way.
  static constexpr int kExitWaitMs = 2500;

  explicit CPortMapper(CPortMapConfig config);
  // Removes the mapping in the background (within answerMs), never waiting for the router.
  ~CPortMapper() override;

  // Asks for `port` in the background; `done` is called once on this object's thread, with the
  // first answer that settles it (about answerMs at most after a search of half that).
  void Start(uint16_t port, std::function<void(const CPortMapping&)> done);
  // The leases renewed so far, for tests and the log.
  int Renewals() const { return renewals; }

 private:
  struct CWorker;
  // The first answer that settles it, with the lease the router granted (0: not known).
  void Answered(const CPortMapping& mapping, int granted);
  void Renew();

  CPortMapConfig mapConfig;
  std::shared_ptr<CWorker> worker;
  std::function<void(const CPortMapping&)> whenDone;
  int renewals = 0;
};

// This machine's first global IPv6 address (2000::/3), or empty.
std::string GlobalIPv6Address();
// This machine's first IPv4 address on an interface that is up and not loopback, or empty.
std::string LocalIPv4Address();
