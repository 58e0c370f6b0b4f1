// SPDX-License-Identifier: MIT
#include "platform/portmap.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <miniupnpc/miniupnpc.h>
#include <miniupnpc/upnpcommands.h>
#include <miniupnpc/upnperrors.h>
#define ENABLE_STRNATPMPERR  // the library has it; its header declares it only on request
#include <natpmp.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QMetaObject>
#include <QTimer>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <future>
#include <mutex>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

constexpr char kDescription[] = "Vantorel";
constexpr int kUpnpConflict = 718;  // ConflictInMappingEntry: the port is mapped to another host
// Bounds, in seconds, on the lease that FromEnvironment accepts. Start renews at half the granted
// lease, so the shortest one accepted, if granted in full, still leaves 5 seconds between
// renewals.
constexpr int kMinLease = 10;
constexpr int kMaxLease = 86400;

// Gives the address in host order, so that InNet and the netmask tests can work on plain numbers.
// Only dotted decimal passes: a host name yields nothing and is never looked up.
std::optional<uint32_t> ParseIPv4(std::string_view text) {
  if (text.empty() || text.size() > 15) {
    return std::nullopt;
  }
  // A string_view need not end in a zero, and inet_pton needs one, so the text goes through a
  // zeroed buffer.
  char buffer[16] = {};
  std::memcpy(buffer, text.data(), text.size());
  in_addr address{};
  if (inet_pton(AF_INET, buffer, &address) != 1) {
    return std::nullopt;
  }
  return ntohl(address.s_addr);
}

std::string FormatIPv4(uint32_t hostOrder) {
  in_addr address{};
  address.s_addr = htonl(hostOrder);
  char buffer[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, &address, buffer, sizeof buffer);
  return buffer;
}

bool InNet(uint32_t address, uint32_t net, int bits) {
  // Shifting a 32-bit value by 32 is undefined, so a prefix of 0 bits gets its mask separately.
  // For 12 bits the shift is 20 and the mask 0xFFF00000.
  const uint32_t mask = bits == 0 ? 0 : ~uint32_t{0} << (32 - bits);
  return (address & mask) == (net & mask);
}

// The netmask of the interface that holds `address`, in host order; nothing when no interface
// of this machine has it.
std::optional<uint32_t> NetmaskOf(uint32_t address) {
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) {
    return std::nullopt;
  }
  std::optional<uint32_t> mask;
  for (ifaddrs* each = list; each != nullptr && !mask; each = each->ifa_next) {
    // getifaddrs may list an interface without an address or a netmask, so both pointers are
    // tested before the family is read.
    if (each->ifa_addr == nullptr || each->ifa_netmask == nullptr ||
        each->ifa_addr->sa_family != AF_INET) {
      continue;
    }
    const auto* in = reinterpret_cast<const sockaddr_in*>(each->ifa_addr);
    if (ntohl(in->sin_addr.s_addr) == address) {
      mask = ntohl(reinterpret_cast<const sockaddr_in*>(each->ifa_netmask)->sin_addr.s_addr);
    }
  }
  // The loop ends by its condition and not by a return, so the list is freed on every path after
  // getifaddrs succeeded.
  freeifaddrs(list);
  return mask;
}

// True when `url` is "http://a.b.c.d[:port]/..." with the host on the local network of
// `local` (the interface that faces the router): a router's URLs must not send us elsewhere.
bool UrlOnLocalNetwork(const char* url, uint32_t local) {
  if (url == nullptr) {
    return false;
  }
  std::string_view text(url);
  constexpr std::string_view kScheme = "http://";
  if (text.substr(0, kScheme.size()) != kScheme) {
    return false;
  }
  text.remove_prefix(kScheme.size());
  const size_t end = text.find_first_of(":/");
  const std::optional<uint32_t> host = ParseIPv4(text.substr(0, end));
  const std::optional<uint32_t> mask = NetmaskOf(local);
  return host && mask && (*host & *mask) == (local & *mask);
}

// The prefix length of the interface that holds `address`; nothing when no interface has it.
std::optional<int> PrefixOf6(const in6_addr& address) {
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) {
    return std::nullopt;
  }
  std::optional<int> bits;
  for (ifaddrs* each = list; each != nullptr && !bits; each = each->ifa_next) {
    if (each->ifa_addr == nullptr || each->ifa_netmask == nullptr ||
        each->ifa_addr->sa_family != AF_INET6) {
      continue;
    }
    const in6_addr& a = reinterpret_cast<const sockaddr_in6*>(each->ifa_addr)->sin6_addr;
    if (std::memcmp(&a, &address, sizeof a) != 0) {
      continue;
    }
    const in6_addr& m = reinterpret_cast<const sockaddr_in6*>(each->ifa_netmask)->sin6_addr;
    // A netmask is a run of ones followed by zeros, so counting the ones gives the prefix length:
    // eight bytes of 0xFF make 64.
    int count = 0;
    for (uint8_t byte : m.s6_addr) {
      count += __builtin_popcount(byte);
    }
    bits = count;
  }
  freeifaddrs(list);
  return bits;
}

// True when `url` is "http://[v6][:port]/..." with the host in the prefix of `local`.
bool UrlOnLocalNetwork6(const char* url, const in6_addr& local) {
  if (url == nullptr) {
    return false;
  }
  std::string_view text(url);
  constexpr std::string_view kScheme = "http://[";
  if (text.substr(0, kScheme.size()) != kScheme) {
    return false;
  }
  text.remove_prefix(kScheme.size());
  // A zone such as "%eth0" may follow the address inside the brackets. inet_pton does not take it,
  // so the text is cut at whichever of the two marks comes first.
  const size_t end = text.find_first_of("]%");
  // 45 characters is the longest text form of an IPv6 address, and the 48-byte buffer below relies
  // on this limit for its closing zero.
  if (end == std::string_view::npos || end > 45) {
    return false;
  }
  char buffer[48] = {};
  std::memcpy(buffer, text.data(), end);
  in6_addr host{};
  const std::optional<int> bits = PrefixOf6(local);
  if (inet_pton(AF_INET6, buffer, &host) != 1 || !bits) {
    return false;
  }
  // Compares the prefix bit by bit from the highest bit of each byte, so that lengths that are not
  // a multiple of 8 work too. Bit 10, for instance, is in byte 1 under the mask 0x80 >> 2, which
  // is 0x20.
  for (int i = 0; i < *bits; ++i) {
    const int mask = 0x80 >> (i % 8);
    if ((host.s6_addr[i / 8] & mask) != (local.s6_addr[i / 8] & mask)) {
      return false;
    }
  }
  return true;
}

// The address of this machine that a datagram to `gateway` would leave from; nothing is sent.
std::string SourceAddressTowards(uint32_t gateway) {
  const int s = socket(AF_INET, SOCK_DGRAM, 0);
  if (s < 0) {
    return {};
  }
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(NATPMP_PORT);
  to.sin_addr.s_addr = htonl(gateway);
  std::string result;
  sockaddr_in from{};
  socklen_t size = sizeof from;
  // Connecting a datagram socket only makes the system choose a route and bind the local address,
  // which getsockname then reads. If either call fails, the result stays empty.
  if (connect(s, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0 &&
      getsockname(s, reinterpret_cast<sockaddr*>(&from), &size) == 0) {
    result = FormatIPv4(ntohl(from.sin_addr.s_addr));
  }
  close(s);
  return result;
}

// What one client's Map brings back to the worker. On a refusal `lifetime` stays 0 and
// `mapping.reason` says why. The UPnP client fills `lifetime` with the lease it asked for, since
// its calls return none.
struct CAttempt {
  CPortMapping mapping;
  int lifetime = 0;  // the lease the router granted, in seconds
};

// NAT-PMP, asked of the default gateway.
class CNatPmpClient {
 public:
  ~CNatPmpClient() {
    if (open) {
      closenatpmp(&handle);
    }
  }

  // Asks for the outside address first and for the port only if that address is public. Both
  // requests share one deadline: with 2000 ms to answer, an address that took 500 ms leaves 1500
  // ms for the mapping. `answer` is reused, so the address is copied to `outside` before the
  // second request overwrites it.
  CAttempt Map(uint16_t wanted, int lease, int answerMs) {
    CAttempt attempt;
    attempt.mapping.protocol = "NAT-PMP";
    const int init = initnatpmp(&handle, 0, 0);
    if (init < 0) {
      attempt.mapping.reason = std::string("NAT-PMP: ") + strnatpmperr(init);
      return attempt;
    }
    // Set only after initnatpmp has succeeded, because the destructor closes the handle on the
    // strength of this flag.
    open = true;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(answerMs);
    natpmpresp_t answer{};
    std::string error;
    // A failed send or an answer of another type leaves `error` empty, and the reason then reads
    // "no answer".
    if (sendpublicaddressrequest(&handle) < 0 || !Await(deadline, answer, error) ||
        answer.type != NATPMP_RESPTYPE_PUBLICADDRESS) {
      attempt.mapping.reason = "NAT-PMP: " + (error.empty() ? "no answer" : error);
      return attempt;
    }
    const std::string outside = FormatIPv4(ntohl(answer.pnu.publicaddress.addr.s_addr));
    switch (ClassifyOutsideAddress(outside)) {
      case EOutsideAddress::INVALID:
        attempt.mapping.reason = "NAT-PMP: the gateway gave no usable outside address";
        return attempt;
      case EOutsideAddress::HIDDEN:
        // Behind a second NAT a mapping on this gateway would not be reachable from the internet,
        // so none is requested. The address is still reported to explain the failure.
        attempt.mapping.outcome = CPortMapping::EOutcome::HIDDEN;
        attempt.mapping.externalAddress = outside;
        return attempt;
      case EOutsideAddress::PUBLIC:
        break;
    }
    // Request, Renew and Remove all read this member, so it must be set before the first request.
    port = wanted;
    if (!Request(lease, deadline, answer, error)) {
      attempt.mapping.reason = "NAT-PMP: " + error;
      return attempt;
    }
    // From here on this client owns a rule on the router: Renew refreshes it and Remove takes it
    // away.
    mapped = true;
    attempt.mapping.outcome = CPortMapping::EOutcome::MAPPED;
    attempt.mapping.externalAddress = outside;
    // The gateway may grant another outside port than the one asked for, so the port reported is
    // the one in its answer.
    attempt.mapping.externalPort = answer.pnu.newportmapping.mappedpublicport;
    attempt.mapping.localAddress = SourceAddressTowards(ntohl(handle.gateway));
    attempt.lifetime = static_cast<int>(answer.pnu.newportmapping.lifetime);
    return attempt;
  }

  // The mapping is another client's as well, which keeps and removes it.
  void ForgetMapping() { mapped = false; }

  // Sends the mapping request again, which restarts the lease. Without a mapping of its own it
  // returns false, sends nothing and leaves `error` as it was.
  bool Renew(int lease, std::string& error) {
    natpmpresp_t answer{};
    return mapped && Request(lease, Clock::now() + std::chrono::seconds(2), answer, error);
  }

  void Remove() {
    if (!mapped) {
      return;
    }
    // Cleared before the request goes out, so that a second call does nothing even if this one
    // fails.
    mapped = false;
    natpmpresp_t answer{};
    std::string error;
    // In NAT-PMP a request with a lifetime of 0 and an outside port of 0 deletes the mapping of
    // the inside port.
    if (sendnewportmappingrequest(&handle, NATPMP_PROTOCOL_TCP, port, 0, 0) < 0 ||
        !Await(Clock::now() + std::chrono::seconds(2), answer, error)) {
      qWarning("port mapping: NAT-PMP: the mapping was not removed (%s); its lease ends it",
               error.c_str());
    }
  }

 private:
  // One mapping request for `port`; the answer must be for TCP and this port, with a port.
  bool Request(int lease, Clock::time_point deadline, natpmpresp_t& answer, std::string& error) {
    if (sendnewportmappingrequest(&handle, NATPMP_PROTOCOL_TCP, port, port,
                                  static_cast<uint32_t>(lease)) < 0 ||
        !Await(deadline, answer, error)) {
      // Await fills in `error` whenever it fails, so an empty one here means that the request
      // could not be sent.
      if (error.empty()) {
        error = "no answer to the mapping request";
      }
      return false;
    }
    // A reply may belong to an earlier request, so its type and inside port are compared with what
    // was asked. A lifetime of 0 marks a deletion and is no grant.
    if (answer.type != NATPMP_RESPTYPE_TCPPORTMAPPING ||
        answer.pnu.newportmapping.privateport != port ||
        answer.pnu.newportmapping.mappedpublicport == 0 ||
        answer.pnu.newportmapping.lifetime == 0) {
      error = "the gateway's answer is not the mapping asked for";
      return false;
    }
    return true;
  }

  // Waits for one response, letting libnatpmp repeat the request at its own intervals until the
  // deadline passes. It returns false only with `error` filled in, which Request relies on.
  bool Await(Clock::time_point deadline, natpmpresp_t& answer, std::string& error) {
    for (;;) {
      const auto left =
          std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now());
      if (left.count() <= 0) {
        error = "no answer";
        return false;
      }
      timeval wait{};
      // The library says how long to wait before its next repeat; if it cannot, a quarter of a
      // second is used.
      if (getnatpmprequesttimeout(&handle, &wait) < 0) {
        wait = {0, 250000};
      }
      // Sleeps until the deadline or the next repeat, whichever is nearer. With 1200000
      // microseconds left and a repeat due in 250000, select waits 250000.
      const long long waitUs = std::min<long long>(
          left.count(), static_cast<long long>(wait.tv_sec) * 1000000 + wait.tv_usec);
      // Split into seconds and a remainder, since tv_usec has to stay below one million: 1500000
      // becomes 1 and 500000.
      wait.tv_sec = static_cast<time_t>(waitUs / 1000000);
      wait.tv_usec = static_cast<suseconds_t>(waitUs % 1000000);
      fd_set readable;
      FD_ZERO(&readable);
      FD_SET(handle.s, &readable);
      // The result is not needed: after data, a time-out or an interruption alike, the next call
      // reads what is there or repeats the request, and returns NATPMP_TRYAGAIN if the wait must
      // go on.
      select(handle.s + 1, &readable, nullptr, nullptr, &wait);
      const int r = readnatpmpresponseorretry(&handle, &answer);
      if (r == 0) {
        return true;
      }
      if (r != NATPMP_TRYAGAIN) {
        error = strnatpmperr(r);
        return false;
      }
    }
  }

  natpmp_t handle{};
  bool open = false;
  // True while this client is the one to renew and remove the mapping.
  bool mapped = false;
  // The inside port, and also the outside port asked for; the one granted may differ.
  uint16_t port = 0;
};

// UPnP IGD, found by an SSDP query that stays on the local link.
class CUpnpClient {
 public:
  // Each set of URLs is freed only if UPNP_GetValidIGD has filled it, which the two flags record.
  ~CUpnpClient() {
    if (haveUrls) {
      FreeUPNPUrls(&urls);
    }
    if (haveUrls6) {
      FreeUPNPUrls(&urls6);
    }
  }

  // Finds the gateway, checks that its control address is local, reads the outside address, and
  // only then asks for the port and a pinhole. Half the answer time goes to discovery, but at
  // least 200 ms: 3000 gives 1500, while 300 gives 200.
  CAttempt Map(uint16_t wanted, int lease, int answerMs) {
    CAttempt attempt;
    attempt.mapping.protocol = "UPnP";
    int error = 0;
    // TTL 1: the query never leaves the local network.
    UPNPDev* devices = upnpDiscover(std::max(200, answerMs / 2), nullptr, nullptr,
                                    UPNP_LOCAL_PORT_ANY, 0, 1, &error);
    if (devices == nullptr) {
      attempt.mapping.reason = "UPnP: no internet gateway device answered";
      return attempt;
    }
    // Receives this machine's own address on the network of the gateway, which is where the
    // mapping will point.
    char lan[64] = {};
    const int found = UPNP_GetValidIGD(devices, &urls, &data, lan, sizeof lan);
    // The calls that follow use only `urls` and `data`, so the device list can go before the
    // result is looked at.
    freeUPNPDevlist(devices);
    if (found == 0) {
      attempt.mapping.reason = "UPnP: no internet gateway device answered";
      return attempt;
    }
    // Set before the checks below, so that the destructor frees the URLs also when one of them
    // returns early.
    haveUrls = true;
    const std::optional<uint32_t> local = ParseIPv4(lan);
    // Whether a gateway accepted here has a usable outside address is settled further down, by
    // asking for it and classifying the answer.
    if (found != 1 && found != 2) {
      attempt.mapping.reason = "UPnP: the device that answered is no internet gateway";
      return attempt;
    }
    // The control URL is the device's own claim, so it is checked before the first request is sent
    // to it.
    if (!local || !UrlOnLocalNetwork(urls.controlURL, *local)) {
      attempt.mapping.reason = "UPnP: the gateway's control address is not on the local network";
      return attempt;
    }
    localAddress = lan;
    char outside[40] = {};
    const int asked = UPNP_GetExternalIPAddress(urls.controlURL, data.first.servicetype, outside);
    outside[sizeof outside - 1] = '\0';
    if (asked != UPNPCOMMAND_SUCCESS) {
      attempt.mapping.reason = std::string("UPnP: no outside address: ") + strupnperror(asked);
      return attempt;
    }
    switch (ClassifyOutsideAddress(outside)) {
      case EOutsideAddress::INVALID:
        attempt.mapping.reason = "UPnP: the gateway gave no usable outside address";
        return attempt;
      case EOutsideAddress::HIDDEN:
        // No IPv4 mapping helps there, but IPv6 may reach this machine without any NAT.
        attempt.mapping.outcome = CPortMapping::EOutcome::HIDDEN;
        attempt.mapping.externalAddress = outside;
        attempt.mapping.localAddress = localAddress;
        // OpenPinhole reads `internalPort`, and Renew reads `leaseText`, so both are needed here
        // even though no IPv4 mapping is made. `mapped` stays false, which keeps Renew and Remove
        // away from the IPv4 rule.
        internalPort = std::to_string(wanted);
        leaseText = std::to_string(lease);
        attempt.lifetime = lease;
        OpenPinhole(lease, answerMs, attempt.mapping);
        return attempt;
      case EOutsideAddress::PUBLIC:
        break;
    }
    internalPort = std::to_string(wanted);
    leaseText = std::to_string(lease);
    // The first try asks for the same port outside and inside, so that players can use the port
    // the host listens on.
    int added = UPNP_AddPortMapping(urls.controlURL, data.first.servicetype, internalPort.c_str(),
                                    internalPort.c_str(), lan, kDescription, "TCP", nullptr,
                                    leaseText.c_str());
    uint16_t granted = wanted;
    if (added == kUpnpConflict) {
      // The port is another machine's: the router may offer another one to give instead.
      char reserved[8] = {};
      // AddAnyPortMapping belongs to IGD 2: it takes the wanted port as a wish and writes the port
      // it reserved to `reserved`. It is tried only after a conflict; any other error is reported
      // as a refusal.
      added = UPNP_AddAnyPortMapping(urls.controlURL, data.first.servicetype, internalPort.c_str(),
                                     internalPort.c_str(), lan, kDescription, "TCP", nullptr,
                                     leaseText.c_str(), reserved);
      reserved[sizeof reserved - 1] = '\0';
      const std::optional<uint16_t> port = ParsePortNumber(reserved);
      // Success without a readable port is treated as a failure, since there would be no port to
      // tell the players or to name in Renew and Remove.
      if (added == UPNPCOMMAND_SUCCESS && !port) {
        attempt.mapping.reason = "UPnP: the gateway granted no valid port";
        return attempt;
      }
      // The 0 stands in only when the call failed, and the next check then returns before
      // `granted` is used.
      granted = port.value_or(0);
    }
    if (added != UPNPCOMMAND_SUCCESS) {
      attempt.mapping.reason = std::string("UPnP: the mapping was refused: ") + strupnperror(added);
      return attempt;
    }
    // Kept apart from `internalPort`, because after a conflict the two can differ and the router
    // knows the rule by its outside port.
    externalPort = std::to_string(granted);
    mapped = true;
    attempt.mapping.outcome = CPortMapping::EOutcome::MAPPED;
    attempt.mapping.externalAddress = outside;
    attempt.mapping.externalPort = granted;
    attempt.mapping.localAddress = localAddress;
    // The answer to the request carries no lease, so the one asked for is taken as granted.
    attempt.lifetime = lease;
    // Comes last and returns nothing: a router without pinholes leaves the IPv4 mapping and its
    // outcome untouched.
    OpenPinhole(lease, answerMs, attempt.mapping);
    return attempt;
  }

  // The IPv4 mapping is another client's as well, which keeps and removes it; the pinhole, if
  // any, stays this one's.
  void ForgetMapping() { mapped = false; }
  bool HasPinhole() const { return !pinholeId.empty(); }

  // Refreshes the IPv4 mapping by adding it again with the same ports, and the pinhole by its
  // identifier. Both are tried even if the first fails, and `error` then holds the last failure.
  // With neither held it returns true.
  bool Renew(std::string& error) {
    bool ok = true;
    if (mapped) {
      const int r = UPNP_AddPortMapping(
          urls.controlURL, data.first.servicetype, externalPort.c_str(), internalPort.c_str(),
          localAddress.c_str(), kDescription, "TCP", nullptr, leaseText.c_str());
      if (r != UPNPCOMMAND_SUCCESS) {
        error = strupnperror(r);
        ok = false;
      }
    }
    if (!pinholeId.empty()) {
      const int r = UPNP_UpdatePinhole(urls6.controlURL_6FC, data6.IPv6FC.servicetype,
                                       pinholeId.c_str(), leaseText.c_str());
      if (r != UPNPCOMMAND_SUCCESS) {
        error = std::string("pinhole: ") + strupnperror(r);
        ok = false;
      }
    }
    return ok;
  }

  // Takes away whatever this client still holds. The flag and the identifier are cleared even if
  // the router refuses, so a repeated call sends nothing.
  void Remove() {
    if (mapped) {
      mapped = false;
      const int r = UPNP_DeletePortMapping(urls.controlURL, data.first.servicetype,
                                           externalPort.c_str(), "TCP", nullptr);
      if (r != UPNPCOMMAND_SUCCESS) {
        qWarning("port mapping: UPnP: the mapping was not removed (%s); its lease ends it",
                 strupnperror(r));
      }
    }
    if (!pinholeId.empty()) {
      const int r =
          UPNP_DeletePinhole(urls6.controlURL_6FC, data6.IPv6FC.servicetype, pinholeId.c_str());
      if (r != UPNPCOMMAND_SUCCESS) {
        qWarning("port mapping: UPnP: the pinhole was not removed (%s); its lease ends it",
                 strupnperror(r));
      }
      pinholeId.clear();
    }
  }

 private:
  // An IGD 2 pinhole for this machine's global IPv6 address, where the router offers one. A
  // router lets a client open pinholes only for itself, so the router is asked over IPv6:
  // found by an SSDP query to the link-local group (never routed), and asked from the address
  // that the pinhole is for.
  void OpenPinhole(int lease, int answerMs, CPortMapping& mapping) {
    // Without a global IPv6 address there is nothing to open a pinhole for, and the second
    // discovery with its waiting time is saved.
    if (GlobalIPv6Address().empty()) {
      return;
    }
    int error = 0;
    UPNPDev* devices = upnpDiscover(std::max(200, answerMs / 2), nullptr, nullptr,
                                    UPNP_LOCAL_PORT_ANY, 1, 1, &error);
    if (devices == nullptr) {
      return;
    }
    char lan[64] = {};
    const int found = UPNP_GetValidIGD(devices, &urls6, &data6, lan, sizeof lan);
    freeUPNPDevlist(devices);
    if (found == 0) {
      return;
    }
    haveUrls6 = true;
    lan[sizeof lan - 1] = '\0';
    in6_addr address{};
    // The router must offer the IPv6 firewall service, and `lan` must be global unicast, 2000::/3:
    // a first byte of 0x2A masked with 0xE0 gives 0x20, while 0xFE of a link-local address gives
    // 0xE0. The control URL must also lie in the prefix of that address.
    if (data6.IPv6FC.controlurl[0] == '\0' || urls6.controlURL_6FC == nullptr ||
        inet_pton(AF_INET6, lan, &address) != 1 || (address.s6_addr[0] & 0xE0) != 0x20 ||
        !UrlOnLocalNetwork6(urls6.controlURL_6FC, address)) {
      return;
    }
    int enabled = 0;
    int allowed = 0;
    // A router can have the service and still forbid clients to open pinholes; `allowed` tells,
    // and asking further would be pointless.
    if (UPNP_GetFirewallStatus(urls6.controlURL_6FC, data6.IPv6FC.servicetype, &enabled,
                               &allowed) != UPNPCOMMAND_SUCCESS ||
        !allowed) {
      return;
    }
    char id[16] = {};
    // The remote host "empty" and remote port "0" admit any sender, and "6" is the IP protocol
    // number of TCP.
    const int r = UPNP_AddPinhole(urls6.controlURL_6FC, data6.IPv6FC.servicetype, "empty", "0", lan,
                                  internalPort.c_str(), "6", std::to_string(lease).c_str(), id);
    id[sizeof id - 1] = '\0';
    if (r != UPNPCOMMAND_SUCCESS) {
      qWarning("port mapping: UPnP: no IPv6 pinhole (%s)", strupnperror(r));
    } else if (!ParsePortNumber(id)) {
      // The identifier is a 16-bit number, so ParsePortNumber serves to check it: 1 to 65535,
      // digits only.
      qWarning("port mapping: UPnP: the router's pinhole has no valid identifier");
    } else {
      // A non-empty identifier is the mark of an open pinhole, which HasPinhole, Renew and Remove
      // go by.
      pinholeId = id;
      mapping.pinholeAddress = lan;
    }
  }

  UPNPUrls urls{};
  IGDdatas data{};
  bool haveUrls = false;
  UPNPUrls urls6{};  // the same router, found over IPv6, for the pinhole
  IGDdatas data6{};
  bool haveUrls6 = false;
  bool mapped = false;
  std::string localAddress;
  std::string internalPort;
  std::string externalPort;
  // The lease in seconds as text, the form the UPnP calls take; set once in Map and reused by each
  // renewal.
  std::string leaseText;
  std::string pinholeId;
};

}  // namespace

// ---------------------------------------------------------------------------------------------

CPortMapConfig CPortMapConfig::FromEnvironment() {
  CPortMapConfig config;
  // An unset or empty variable, "1" and an unknown word all leave this choice as it is; the last
  // also logs a warning. Case and surrounding blanks do not matter, so " UPnP " counts as "upnp".
  config.protocols = EProtocols::ANY;
  const QByteArray mode = qgetenv("VANTOREL_PORT_MAPPING").trimmed().toLower();
  if (mode == "0") {
    config.protocols = EProtocols::NONE;
  } else if (mode == "upnp") {
    config.protocols = EProtocols::UPNP;
  } else if (mode == "natpmp") {
    config.protocols = EProtocols::NATPMP;
  } else if (!mode.isEmpty() && mode != "1") {
    qWarning("VANTOREL_PORT_MAPPING=%s is not 0, 1, upnp or natpmp: both protocols are asked",
             mode.constData());
  }
  const QByteArray lease = qgetenv("VANTOREL_PORT_MAPPING_LEASE").trimmed();
  if (!lease.isEmpty()) {
    bool ok = false;
    const int seconds = lease.toInt(&ok);
    // Text that is no number, or a value outside the bounds, keeps the default lease: "3600" is
    // taken, "5" only gives the warning.
    if (ok && seconds >= kMinLease && seconds <= kMaxLease) {
      config.leaseSeconds = seconds;
    } else {
      qWarning("VANTOREL_PORT_MAPPING_LEASE=%s is not %d to %d seconds: the lease is %d",
               lease.constData(), kMinLease, kMaxLease, config.leaseSeconds);
    }
  }
  return config;
}

// Decides whether a mapping on the router can be reached from the internet. PUBLIC lets a client
// go on, HIDDEN means that the router itself sits behind another NAT, and INVALID covers text that
// is no IPv4 address as well as ranges that no router can have outside.
EOutsideAddress ClassifyOutsideAddress(std::string_view text) {
  const std::optional<uint32_t> address = ParseIPv4(text);
  if (!address) {
    return EOutsideAddress::INVALID;
  }
  const uint32_t a = *address;
  if (InNet(a, 0x00000000, 8) || InNet(a, 0x7F000000, 8) || InNet(a, 0xA9FE0000, 16) ||
      InNet(a, 0xE0000000, 3)) {
    return EOutsideAddress::INVALID;  // this network, loopback, link-local, multicast and above
  }
  if (InNet(a, 0x0A000000, 8) || InNet(a, 0xAC100000, 12) || InNet(a, 0xC0A80000, 16) ||
      InNet(a, 0x64400000, 10)) {
    return EOutsideAddress::HIDDEN;
  }
  return EOutsideAddress::PUBLIC;
}

// Accepts 1 to 65535 in at most five digits, with no sign or blanks. Leading zeros pass, so
// "00080" gives 80. It also checks the identifier of a pinhole.
std::optional<uint16_t> ParsePortNumber(std::string_view text) {
  if (text.empty() || text.size() > 5) {
    return std::nullopt;
  }
  uint32_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') {
      return std::nullopt;
    }
    // Five digits reach at most 99999, which fits easily in 32 bits, so the range can be tested
    // once after the loop.
    value = value * 10 + static_cast<uint32_t>(c - '0');
  }
  if (value == 0 || value > 65535) {
    return std::nullopt;
  }
  return static_cast<uint16_t>(value);
}

// Returns the first global unicast address, in the system's order, of an interface that is up and
// not loopback. It is empty if there is none or the interfaces cannot be listed.
std::string GlobalIPv6Address() {
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) {
    return {};
  }
  std::string result;
  for (ifaddrs* each = list; each != nullptr && result.empty(); each = each->ifa_next) {
    if (each->ifa_addr == nullptr || each->ifa_addr->sa_family != AF_INET6 ||
        (each->ifa_flags & IFF_UP) == 0 || (each->ifa_flags & IFF_LOOPBACK) != 0) {
      continue;
    }
    const in6_addr& a = reinterpret_cast<const sockaddr_in6*>(each->ifa_addr)->sin6_addr;
    // Tests for 2000::/3 by the top three bits. Link-local fe80:: and unique local fd00::
    // addresses both give 0xE0 and are passed over.
    if ((a.s6_addr[0] & 0xE0) != 0x20) {
      continue;  // only global unicast
    }
    char buffer[INET6_ADDRSTRLEN] = {};
    inet_ntop(AF_INET6, &a, buffer, sizeof buffer);
    result = buffer;
  }
  freeifaddrs(list);
  return result;
}

// The IPv4 counterpart of GlobalIPv6Address, but with no test of the range: a private address is a
// normal result here. With several interfaces the first one listed wins.
std::string LocalIPv4Address() {
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) {
    return {};
  }
  std::string result;
  for (ifaddrs* each = list; each != nullptr && result.empty(); each = each->ifa_next) {
    if (each->ifa_addr == nullptr || each->ifa_addr->sa_family != AF_INET ||
        (each->ifa_flags & IFF_UP) == 0 || (each->ifa_flags & IFF_LOOPBACK) != 0) {
      continue;
    }
    result =
        FormatIPv4(ntohl(reinterpret_cast<const sockaddr_in*>(each->ifa_addr)->sin_addr.s_addr));
  }
  freeifaddrs(list);
  return result;
}

// ---------------------------------------------------------------------------------------------
// The worker: one thread that runs the router requests in order, so that the user interface
// never waits on them.

struct CPortMapper::CWorker {
  // Guards `jobs` and `quit`, the two members that both threads use.
  std::mutex mutex;
  std::condition_variable wake;
  std::deque<std::function<void()>> jobs;
  // Ends the thread only once the queue is empty, so jobs posted before it still run.
  bool quit = false;
  std::thread thread;
  // Touched on the worker thread only.
  std::unique_ptr<CNatPmpClient> natpmp;
  // Set by Map only when the client has something to keep, so a null pointer means that this
  // protocol has nothing to renew or remove.
  std::unique_ptr<CUpnpClient> upnp;
  int lease = CPortMapConfig::kDefaultLeaseSeconds;

  CWorker() {
    // The thread starts in the constructor's body, when all members are already initialised, since
    // Run uses them at once.
    thread = std::thread([this] { Run(); });
  }

  void Post(std::function<void()> job) {
    std::lock_guard lock(mutex);
    jobs.push_back(std::move(job));
    wake.notify_one();
  }

  // Queues the removal behind all earlier jobs, so that a mapping still being asked for is made
  // first and then removed. It blocks until the router calls are over, and it must run just once,
  // as the thread can be joined only once.
  void Finish() {
    Post([this] {
      if (natpmp) {
        natpmp->Remove();
      }
      if (upnp) {
        upnp->Remove();
      }
    });
    {
      std::lock_guard lock(mutex);
      quit = true;
      wake.notify_one();
    }
    thread.join();
  }

  void Run() {
    for (;;) {
      std::function<void()> job;
      {
        std::unique_lock lock(mutex);
        // The condition is tested again after each wake-up, so a spurious one, or a notification
        // sent before the wait began, does no harm.
        wake.wait(lock, [this] { return quit || !jobs.empty(); });
        // With no job left, the wait can only have ended because of `quit`.
        if (jobs.empty()) {
          return;
        }
        // The job is moved out and run after the lock is released, so Post never has to wait for a
        // slow router.
        job = std::move(jobs.front());
        jobs.pop_front();
      }
      job();
    }
  }

  // Asks both protocols at once and reports once both have answered (each within the answer
  // time): the mapping granted first is kept; a pinhole comes from UPnP whichever kept the
  // IPv4 mapping.
  void Map(CPortMapConfig config, uint16_t port, const std::function<void(CAttempt)>& report) {
    // Kept for the NAT-PMP renewals; the UPnP client stores its own copy as text.
    lease = config.leaseSeconds;
    std::future<CAttempt> first;
    std::future<CAttempt> second;
    // Both clients are local until the outcome is known. The tasks below refer to them, so they
    // may be moved or destroyed only after both answers are in.
    auto pmp = std::make_unique<CNatPmpClient>();
    auto igd = std::make_unique<CUpnpClient>();
    if (config.protocols != CPortMapConfig::EProtocols::UPNP) {
      first = std::async(std::launch::async,
                         [&] { return pmp->Map(port, config.leaseSeconds, config.answerMs); });
    }
    if (config.protocols != CPortMapConfig::EProtocols::NATPMP) {
      second = std::async(std::launch::async,
                          [&] { return igd->Map(port, config.leaseSeconds, config.answerMs); });
    }
    std::optional<CAttempt> pmpAnswer;
    std::optional<CAttempt> igdAnswer;
    const std::optional<CAttempt>* firstMapped = nullptr;  // the mapping granted first
    // A protocol that was not asked has an invalid future and is not waited for. The loop goes on
    // after the first success, because the second answer may bring a mapping to remove or a
    // pinhole to keep.
    while ((first.valid() && !pmpAnswer) || (second.valid() && !igdAnswer)) {
      for (auto [future, answer] :
           {std::pair{&first, &pmpAnswer}, std::pair{&second, &igdAnswer}}) {
        // Polls each open future for 10 ms in turn, so "first" is exact only to about that time;
        // NAT-PMP is looked at first in each round.
        if (future->valid() && !*answer &&
            future->wait_for(std::chrono::milliseconds(10)) == std::future_status::ready) {
          *answer = future->get();
          if (!firstMapped && (*answer)->mapping.outcome == CPortMapping::EOutcome::MAPPED) {
            firstMapped = answer;
          }
        }
      }
    }
    const bool pmpMapped =
        pmpAnswer && pmpAnswer->mapping.outcome == CPortMapping::EOutcome::MAPPED;
    const bool igdMapped =
        igdAnswer && igdAnswer->mapping.outcome == CPortMapping::EOutcome::MAPPED;
    if (firstMapped) {
      CAttempt result = **firstMapped;
      if (pmpMapped && igdMapped) {
        // The router forwards the port once. Two answers for the same outside address and
        // port are one rule of one router: the second must not remove it again.
        const CPortMapping& a = pmpAnswer->mapping;
        const CPortMapping& b = igdAnswer->mapping;
        const bool same =
            a.externalAddress == b.externalAddress && a.externalPort == b.externalPort;
        if (firstMapped == &pmpAnswer && same) {
          igd->ForgetMapping();
        } else if (firstMapped == &pmpAnswer) {
          igd->Remove();
        } else if (same) {
          pmp->ForgetMapping();
        } else {
          pmp->Remove();
        }
      }
      // The result may be the NAT-PMP answer, which knows nothing of the pinhole, so its address
      // is copied over.
      if (igd->HasPinhole()) {
        result.mapping.pinholeAddress = igdAnswer->mapping.pinholeAddress;
      }
      if (igdMapped || igd->HasPinhole()) {
        upnp = std::move(igd);  // its mapping or its pinhole, or both
      }
      // A NAT-PMP client that is not kept ends with this function: its destructor closes the
      // socket and sends nothing to the router.
      if (pmpMapped && firstMapped == &pmpAnswer) {
        natpmp = std::move(pmp);
      }
      report(result);
      return;
    }
    // Nothing granted: a hidden outside address says more than no answer.
    CAttempt result;
    // If both answers are HIDDEN, the UPnP one replaces the other, as it comes second.
    for (const auto& answer : {pmpAnswer, igdAnswer}) {
      if (answer && answer->mapping.outcome == CPortMapping::EOutcome::HIDDEN) {
        result = *answer;
      }
    }
    if (result.mapping.outcome != CPortMapping::EOutcome::HIDDEN) {
      std::string reasons;
      for (const auto& answer : {pmpAnswer, igdAnswer}) {
        if (answer) {
          // Joins the reasons of the protocols asked, for example "NAT-PMP: no answer; UPnP: no
          // internet gateway device answered".
          reasons += (reasons.empty() ? "" : "; ") + answer->mapping.reason;
        }
      }
      result.mapping.reason = reasons;
    }
    if (igd->HasPinhole()) {
      result.mapping.pinholeAddress = igdAnswer->mapping.pinholeAddress;
      result.lifetime = igdAnswer->lifetime;
      // The client must outlive this call, or nobody could renew the pinhole or close it in
      // Finish.
      upnp = std::move(igd);
    }
    report(result);
  }

  // Renews what Map kept and reports true only if every client held succeeded. With none held it
  // returns without a report.
  void Renew(const std::function<void(bool)>& report) {
    if (!natpmp && !upnp) {
      return;
    }
    bool ok = true;
    std::string error;
    if (natpmp && !natpmp->Renew(lease, error)) {
      ok = false;
      qWarning("port mapping: NAT-PMP: the lease was not renewed (%s)", error.c_str());
    }
    if (upnp && !upnp->Renew(error)) {
      ok = false;
      qWarning("port mapping: UPnP: the lease was not renewed (%s)", error.c_str());
    }
    report(ok);
  }
};

CPortMapper::CPortMapper(CPortMapConfig config) : mapConfig(config) {}

// The removal requests run before the destructor returns, so it can take as long as the router
// needs to answer. Without a started worker there is nothing to wait for.
CPortMapper::~CPortMapper() {
  if (worker) {
    worker->Finish();
  }
}

// Works once per object: a second call, or a configuration with no protocol, returns without ever
// calling `done`. Otherwise the call returns at once and `done` follows later on this object's
// thread.
void CPortMapper::Start(uint16_t port, std::function<void(const CPortMapping&)> done) {
  if (worker || mapConfig.protocols == CPortMapConfig::EProtocols::NONE) {
    return;
  }
  worker = std::make_shared<CWorker>();
  // The jobs take a plain pointer because the worker's own queue stores them; a shared one would
  // make the worker own itself while a job is waiting.
  CWorker* w = worker.get();
  const CPortMapConfig config = mapConfig;
  // The worker thread ends before this object does (the destructor joins it), so `this` is
  // alive whenever the worker posts to it; a queued call that has not run by then is dropped.
  w->Post([this, w, config, port, done = std::move(done)] {
    w->Map(config, port, [this, done](CAttempt attempt) {
      // The report comes on the worker thread. The queued call moves the rest to the thread this
      // object lives in, where the timer must be created and `done` is expected.
      QMetaObject::invokeMethod(
          this,
          [this, done, attempt] {
            if (attempt.mapping.outcome == CPortMapping::EOutcome::NO_ROUTER) {
              qWarning("port mapping: %s", attempt.mapping.reason.c_str());
            }
            // A pinhole alone also has a lease to renew, so the timer starts even if the IPv4
            // mapping failed.
            if (attempt.mapping.outcome == CPortMapping::EOutcome::MAPPED ||
                !attempt.mapping.pinholeAddress.empty()) {
              // Renewed at half the lease the router granted, so that it never runs out.
              const int lifetime = attempt.lifetime > 0 ? attempt.lifetime : mapConfig.leaseSeconds;
              auto* timer = new QTimer(this);
              // A lease of 3600 seconds gives 1800000 ms. The lower bound of one second matters
              // for a lease of 1, whose half rounds to 0 and would make the timer fire without
              // pause.
              timer->setInterval(std::max(1, lifetime / 2) * 1000);
              QObject::connect(timer, &QTimer::timeout, this, [this] { Renew(); });
              timer->start();
            }
            if (done) {
              done(attempt.mapping);
            }
          },
          Qt::QueuedConnection);
    });
  });
}

// Called by the timer that Start creates, so `worker` is already set. The request joins the same
// queue as Map and the removal, and so never overlaps them.
void CPortMapper::Renew() {
  CWorker* w = worker.get();
  w->Post([this, w] {
    w->Renew([this](bool ok) {
      QMetaObject::invokeMethod(
          this,
          [this, ok] {
            // The count changes only on this object's thread and so needs no lock. A failed
            // renewal is not counted, and the timer tries again at its next turn.
            if (ok) {
              ++renewals;
            }
          },
          Qt::QueuedConnection);
    });
  });
}
