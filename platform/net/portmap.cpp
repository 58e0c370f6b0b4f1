// SPDX-License-Identifier: MIT
#include "platform/net/portmap.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <miniupnpc/miniupnpc.h>
#include <miniupnpc/upnperrors.h>
#include <miniupnpc/upnpreplyparse.h>
#define ENABLE_STRNATPMPERR  // the library has it; its header declares it only on request
#include <natpmp.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QTimer>
#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <future>
#include <map>
#include <mutex>
#include <thread>

#include "platform/process/mailbox.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr char kDescription[] = "Vantorel";
constexpr int kUpnpConflict = 718;  // ConflictInMappingEntry: the port is mapped to another host
constexpr int kMinLease = 10;
constexpr int kMaxLease = 86400;

std::optional<uint32_t> ParseIPv4(std::string_view text) {
  if (text.empty() || text.size() > 15) {
    return std::nullopt;
  }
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
  const uint32_t mask = bits == 0 ? 0 : ~uint32_t{0} << (32 - bits);
  return (address & mask) == (net & mask);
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
    int count = 0;
    for (uint8_t byte : m.s6_addr) {
      count += __builtin_popcount(byte);
    }
    bits = count;
  }
  freeifaddrs(list);
  return bits;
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
  if (connect(s, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0 &&
      getsockname(s, reinterpret_cast<sockaddr*>(&from), &size) == 0) {
    result = FormatIPv4(ntohl(from.sin_addr.s_addr));
  }
  close(s);
  return result;
}

struct CAttempt {
  CPortMapping mapping;
  int lifetime = 0;  // the lease the router granted, in seconds
};

// Runs one exchange with a device on a thread of its own and waits for its whole answer until
// `deadline`. A device that has not answered by then is left to that thread, which ends when
// the library gives up on the device; the exchange holds its own copies of what it needs.
template <class Exchange>
auto WithDeadline(Clock::time_point deadline, Exchange exchange)
    -> std::optional<decltype(exchange())> {
  using Answer = decltype(exchange());
  auto task = std::make_shared<std::packaged_task<Answer()>>(std::move(exchange));
  std::future<Answer> answer = task->get_future();
  std::thread([task] { (*task)(); }).detach();
  if (answer.wait_until(deadline) != std::future_status::ready) {
    return std::nullopt;
  }
  return answer.get();
}

Clock::time_point After(int ms) {
  return Clock::now() + std::chrono::milliseconds(ms);
}

// NAT-PMP, asked of the default gateway.
class CNatPmpClient {
 public:
  ~CNatPmpClient() {
    if (open) {
      closenatpmp(&handle);
    }
  }

  CAttempt Map(uint16_t wanted, int lease, int answerMs) {
    CAttempt attempt;
    attempt.mapping.protocol = "NAT-PMP";
    const int init = initnatpmp(&handle, 0, 0);
    if (init < 0) {
      attempt.mapping.reason = std::string("NAT-PMP: ") + strnatpmperr(init);
      return attempt;
    }
    open = true;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(answerMs);
    natpmpresp_t answer{};
    std::string error;
    if (sendpublicaddressrequest(&handle) < 0 || !Await(deadline, answer, error) ||
        answer.type != NATPMP_RESPTYPE_PUBLICADDRESS) {
      if (lastResult == NATPMP_ERR_NETWORKFAILURE) {
        // The gateway itself has no outside address it could give: behind another NAT.
        attempt.mapping.outcome = CPortMapping::EOutcome::HIDDEN;
        return attempt;
      }
      attempt.mapping.reason = "NAT-PMP: " + (error.empty() ? "no answer" : error);
      return attempt;
    }
    const std::string outside = FormatIPv4(ntohl(answer.pnu.publicaddress.addr.s_addr));
    switch (ClassifyOutsideAddress(outside)) {
      case EOutsideAddress::INVALID:
        attempt.mapping.reason = "NAT-PMP: the gateway gave no usable outside address";
        return attempt;
      case EOutsideAddress::HIDDEN:
        attempt.mapping.outcome = CPortMapping::EOutcome::HIDDEN;
        attempt.mapping.externalAddress = outside;
        return attempt;
      case EOutsideAddress::PUBLIC:
        break;
    }
    port = wanted;
    if (!Request(lease, After(answerMs), answer, error)) {
      if (lastResult == NATPMP_ERR_NETWORKFAILURE) {
        attempt.mapping.outcome = CPortMapping::EOutcome::HIDDEN;
        attempt.mapping.externalAddress = outside;
        return attempt;
      }
      attempt.mapping.reason = "NAT-PMP: " + error;
      return attempt;
    }
    mapped = true;
    attempt.mapping.outcome = CPortMapping::EOutcome::MAPPED;
    attempt.mapping.externalAddress = outside;
    attempt.mapping.externalPort = answer.pnu.newportmapping.mappedpublicport;
    attempt.mapping.localAddress = SourceAddressTowards(ntohl(handle.gateway));
    attempt.lifetime = static_cast<int>(answer.pnu.newportmapping.lifetime);
    return attempt;
  }

  // The mapping is another client's as well, which keeps and removes it.
  void ForgetMapping() { mapped = false; }

  bool Renew(int lease, std::string& error) {
    natpmpresp_t answer{};
    return mapped && Request(lease, Clock::now() + std::chrono::seconds(2), answer, error);
  }

  bool Holds() const { return mapped; }

  void Remove(Clock::time_point deadline) {
    if (!mapped) {
      return;
    }
    mapped = false;
    natpmpresp_t answer{};
    std::string error;
    if (sendnewportmappingrequest(&handle, NATPMP_PROTOCOL_TCP, port, 0, 0) < 0 ||
        !Await(deadline, answer, error)) {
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
      if (error.empty()) {
        error = "no answer to the mapping request";
      }
      return false;
    }
    if (answer.type != NATPMP_RESPTYPE_TCPPORTMAPPING ||
        answer.pnu.newportmapping.privateport != port ||
        answer.pnu.newportmapping.mappedpublicport == 0 ||
        answer.pnu.newportmapping.lifetime == 0) {
      error = "the gateway's answer is not the mapping asked for";
      return false;
    }
    return true;
  }

  bool Await(Clock::time_point deadline, natpmpresp_t& answer, std::string& error) {
    for (;;) {
      const auto left =
          std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now());
      if (left.count() <= 0) {
        error = "no answer";
        return false;
      }
      timeval wait{};
      if (getnatpmprequesttimeout(&handle, &wait) < 0) {
        wait = {0, 250000};
      }
      const long long waitUs = std::min<long long>(
          left.count(), static_cast<long long>(wait.tv_sec) * 1000000 + wait.tv_usec);
      wait.tv_sec = static_cast<time_t>(waitUs / 1000000);
      wait.tv_usec = static_cast<suseconds_t>(waitUs % 1000000);
      fd_set readable;
      FD_ZERO(&readable);
      FD_SET(handle.s, &readable);
      select(handle.s + 1, &readable, nullptr, nullptr, &wait);
      const int r = readnatpmpresponseorretry(&handle, &answer);
      lastResult = r;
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
  int lastResult = 0;  // of the last answer read: NATPMP_ERR_NETWORKFAILURE says "no outside"
  bool open = false;
  bool mapped = false;
  uint16_t port = 0;
};

// The default IPv4 gateway from the kernel's routing table, or empty.
std::string DefaultGateway() {
  std::FILE* table = std::fopen("/proc/net/route", "r");
  if (table == nullptr) {
    return {};
  }
  std::string gateway;
  char line[256];
  bool header = true;
  while (gateway.empty() && std::fgets(line, sizeof line, table) != nullptr) {
    char name[64] = {};
    unsigned long destination = 0;
    unsigned long via = 0;
    unsigned flags = 0;
    if (!header && std::sscanf(line, "%63s %lx %lx %x", name, &destination, &via, &flags) == 4 &&
        destination == 0 && (flags & 0x2) != 0) {  // 0x2: the route goes through a gateway
      gateway = FormatIPv4(ntohl(static_cast<uint32_t>(via)));
    }
    header = false;
  }
  std::fclose(table);
  return gateway;
}

// True when `address` lies in the network of one of this machine's IPv4 interfaces.
bool OnOwnNetwork(uint32_t address) {
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) {
    return false;
  }
  bool found = false;
  for (ifaddrs* each = list; each != nullptr && !found; each = each->ifa_next) {
    if (each->ifa_addr == nullptr || each->ifa_netmask == nullptr ||
        each->ifa_addr->sa_family != AF_INET || (each->ifa_flags & IFF_LOOPBACK) != 0) {
      continue;
    }
    const uint32_t own =
        ntohl(reinterpret_cast<const sockaddr_in*>(each->ifa_addr)->sin_addr.s_addr);
    const uint32_t mask =
        ntohl(reinterpret_cast<const sockaddr_in*>(each->ifa_netmask)->sin_addr.s_addr);
    found = own != address && (own & mask) == (address & mask);
  }
  freeifaddrs(list);
  return found;
}

// This machine's first global IPv6 address with the index of its interface.
bool GlobalIPv6Interface(in6_addr& address, unsigned& index) {
  const std::string text = GlobalIPv6Address();
  ifaddrs* list = nullptr;
  if (text.empty() || inet_pton(AF_INET6, text.c_str(), &address) != 1 || getifaddrs(&list) != 0) {
    return false;
  }
  index = 0;
  for (ifaddrs* each = list; each != nullptr && index == 0; each = each->ifa_next) {
    if (each->ifa_addr != nullptr && each->ifa_addr->sa_family == AF_INET6 &&
        std::memcmp(&reinterpret_cast<const sockaddr_in6*>(each->ifa_addr)->sin6_addr, &address,
                    sizeof address) == 0) {
      index = if_nametoindex(each->ifa_name);
    }
  }
  freeifaddrs(list);
  return index != 0;
}

// True when `address` lies in the prefix of this machine's global IPv6 address `own`.
bool InOwnPrefix6(const std::string& text, const in6_addr& own) {
  in6_addr address{};
  const std::optional<int> bits = PrefixOf6(own);
  if (inet_pton(AF_INET6, text.c_str(), &address) != 1 || !bits ||
      std::memcmp(&address, &own, sizeof own) == 0) {
    return false;
  }
  for (int i = 0; i < *bits; ++i) {
    const int mask = 0x80 >> (i % 8);
    if ((address.s6_addr[i / 8] & mask) != (own.s6_addr[i / 8] & mask)) {
      return false;
    }
  }
  return true;
}

// A device that answered the search: the address it answered from, and its description's.
struct CSearchHit {
  std::string from;
  std::string location;
};

// A UPnP search for internet gateway devices, to the link's multicast group with a hop limit
// of one so that it never leaves the local network. Only answers from this machine's own
// network whose description lies on the answering address (or the default gateway) count;
// the search ends at `until`, or once the default gateway has answered. The gateway comes
// first.
std::vector<CSearchHit> SearchGateways(bool ipv6, const std::string& gateway,
                                       Clock::time_point until) {
  std::vector<CSearchHit> hits;
  in6_addr own6{};
  unsigned index = 0;
  if (ipv6 && !GlobalIPv6Interface(own6, index)) {
    return hits;
  }
  const int s = socket(ipv6 ? AF_INET6 : AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (s < 0) {
    return hits;
  }
  const int one = 1;
  sockaddr_storage group{};
  socklen_t groupSize = 0;
  bool ready = false;
  if (ipv6) {
    sockaddr_in6 local{};
    local.sin6_family = AF_INET6;
    local.sin6_addr = own6;  // answers come back to the address the pinhole is for
    auto& to = reinterpret_cast<sockaddr_in6&>(group);
    to.sin6_family = AF_INET6;
    to.sin6_port = htons(1900);
    to.sin6_scope_id = index;
    inet_pton(AF_INET6, "ff02::c", &to.sin6_addr);
    groupSize = sizeof to;
    ready = setsockopt(s, IPPROTO_IPV6, IPV6_MULTICAST_HOPS, &one, sizeof one) == 0 &&
            setsockopt(s, IPPROTO_IPV6, IPV6_MULTICAST_IF, &index, sizeof index) == 0 &&
            bind(s, reinterpret_cast<const sockaddr*>(&local), sizeof local) == 0;
  } else {
    const unsigned char ttl = 1;
    auto& to = reinterpret_cast<sockaddr_in&>(group);
    to.sin_family = AF_INET;
    to.sin_port = htons(1900);
    to.sin_addr.s_addr = htonl(0xEFFFFFFA);  // 239.255.255.250
    groupSize = sizeof to;
    ready = setsockopt(s, IPPROTO_IP, IP_MULTICAST_TTL, &ttl, sizeof ttl) == 0;
  }
  for (const char* target : {"urn:schemas-upnp-org:device:InternetGatewayDevice:1",
                             "urn:schemas-upnp-org:device:InternetGatewayDevice:2"}) {
    const std::string search = std::string("M-SEARCH * HTTP/1.1\r\nHOST: ") +
                               (ipv6 ? "[FF02::C]:1900" : "239.255.255.250:1900") +
                               "\r\nST: " + target + "\r\nMAN: \"ssdp:discover\"\r\nMX: 1\r\n\r\n";
    ready = ready && sendto(s, search.data(), search.size(), 0,
                            reinterpret_cast<const sockaddr*>(&group), groupSize) >= 0;
  }
  bool gatewayAnswered = false;
  bool refusedOne = false;
  while (ready && !gatewayAnswered) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
    pollfd wait{s, POLLIN, 0};
    if (left <= 0 || poll(&wait, 1, static_cast<int>(left)) <= 0) {
      break;
    }
    char datagram[2048];
    sockaddr_storage sender{};
    socklen_t senderSize = sizeof sender;
    const ssize_t got = recvfrom(s, datagram, sizeof datagram, 0,
                                 reinterpret_cast<sockaddr*>(&sender), &senderSize);
    if (got <= 0) {
      continue;
    }
    char from[INET6_ADDRSTRLEN] = {};
    bool own = false;
    if (ipv6 && sender.ss_family == AF_INET6) {
      inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6&>(sender).sin6_addr, from,
                sizeof from);
      own = InOwnPrefix6(from, own6);
    } else if (!ipv6 && sender.ss_family == AF_INET) {
      const in_addr& address = reinterpret_cast<const sockaddr_in&>(sender).sin_addr;
      inet_ntop(AF_INET, &address, from, sizeof from);
      own = OnOwnNetwork(ntohl(address.s_addr));
    }
    const std::optional<std::string> location =
        SearchAnswerLocation(std::string_view(datagram, static_cast<size_t>(got)));
    if (!own || !location || !DeviceUrlAllowed(*location, from, gateway)) {
      if (!refusedOne) {  // once a search: a device may answer many times
        qWarning("port mapping: UPnP: the answer from %s is not taken: it is %s", from,
                 !own ? "not on this machine's network" : "for a description elsewhere");
      }
      refusedOne = true;
      continue;
    }
    const bool known = std::any_of(
        hits.begin(), hits.end(), [&](const CSearchHit& hit) { return hit.location == *location; });
    if (!known) {
      gatewayAnswered = !gateway.empty() && from == gateway;
      hits.push_back({from, *location});
    }
  }
  close(s);
  std::stable_partition(hits.begin(), hits.end(),
                        [&](const CSearchHit& hit) { return hit.from == gateway; });
  return hits;
}

std::string UpnpErrorText(int code) {
  const char* text = code > 0 ? strupnperror(code) : nullptr;
  return text != nullptr ? std::string(text) : "error " + std::to_string(code);
}

// One device's control point: where its commands go, for which service.
struct CControlPoint {
  std::string url;
  std::string service;
};

// What a device answered to one command.
struct CCommandAnswer {
  enum class EKind { NO_ANSWER, DONE, REFUSED };
  EKind kind = EKind::NO_ANSWER;
  int error = 0;  // REFUSED: the device's error code, or 0 for an answer that is none
  std::map<std::string, std::string> values;

  bool Done() const { return kind == EKind::DONE; }
  std::string Why() const {
    return kind == EKind::NO_ANSWER ? "no answer in time"
           : error > 0              ? UpnpErrorText(error)
                                    : "not an answer";
  }
};

// One SOAP command, its whole answer within the deadline; the values named in `wanted` are
// read from the raw answer, as the device wrote them (never cut to a buffer's size first).
CCommandAnswer Command(const CControlPoint& point, const std::string& action,
                       const std::vector<std::pair<std::string, std::string>>& arguments,
                       std::initializer_list<const char*> wanted, int answerMs) {
  CCommandAnswer answer;
  const std::optional<std::string> raw = WithDeadline(After(answerMs), [point, action, arguments] {
    std::vector<UPNParg> list;
    for (const auto& [element, value] : arguments) {
      list.push_back({element.c_str(), value.c_str()});
    }
    list.push_back({nullptr, nullptr});
    int size = 0;
    char* buffer = simpleUPnPcommand(-1, point.url.c_str(), point.service.c_str(), action.c_str(),
                                     list.data(), &size);
    std::string text(buffer != nullptr && size > 0 ? buffer : "",
                     buffer != nullptr && size > 0 ? static_cast<size_t>(size) : 0);
    std::free(buffer);
    return text;
  });
  if (!raw || raw->empty()) {
    return answer;
  }
  answer.kind = CCommandAnswer::EKind::REFUSED;
  NameValueParserData data{};
  ParseNameValue(raw->data(), static_cast<int>(raw->size()), &data);
  if (const char* code = GetValueFromNameValueList(&data, "errorCode")) {
    const std::optional<uint16_t> number = ParsePortNumber(code);  // 1 to 65535, digits only
    answer.error = number ? *number : 0;
  } else if (raw->find(action + "Response") != std::string::npos) {
    answer.kind = CCommandAnswer::EKind::DONE;
    for (const char* name : wanted) {
      if (const char* value = GetValueFromNameValueList(&data, name)) {
        answer.values[name] = value;
      }
    }
  }
  ClearNameValueList(&data);
  return answer;
}

// A device's description, fetched within the deadline: its IPv4 and IPv6 firewall control
// points.
struct CDeviceDescription {
  CControlPoint wan;
  CControlPoint firewall6;
};

std::optional<CDeviceDescription> FetchDescription(const std::string& location, int answerMs) {
  return WithDeadline(After(answerMs), [location] {
    UPNPUrls urls{};
    IGDdatas data{};
    char lan[64] = {};
    CDeviceDescription description;
    if (UPNP_GetIGDFromUrl(location.c_str(), &urls, &data, lan, sizeof lan) == 1) {
      data.first.servicetype[sizeof data.first.servicetype - 1] = '\0';
      data.IPv6FC.servicetype[sizeof data.IPv6FC.servicetype - 1] = '\0';
      description.wan = {urls.controlURL ? urls.controlURL : "", data.first.servicetype};
      if (data.IPv6FC.controlurl[0] != '\0' && urls.controlURL_6FC != nullptr) {
        description.firewall6 = {urls.controlURL_6FC, data.IPv6FC.servicetype};
      }
    }
    FreeUPNPUrls(&urls);
    return description;
  });
}

// The first device that answered the search, sent its description in time and has a control
// point of `kind` on its own address (or the gateway's); `reason` says why none did.
std::optional<std::pair<CSearchHit, CControlPoint>> FindControlPoint(bool ipv6,
                                                                     const std::string& gateway,
                                                                     int answerMs,
                                                                     std::string& reason) {
  const std::vector<CSearchHit> hits =
      SearchGateways(ipv6, gateway, After(std::max(200, answerMs / 2)));
  std::string reasons;
  for (const CSearchHit& hit : hits) {
    const std::optional<CDeviceDescription> description = FetchDescription(hit.location, answerMs);
    const CControlPoint* point =
        description ? (ipv6 ? &description->firewall6 : &description->wan) : nullptr;
    std::string why;
    if (point == nullptr) {
      why = "the device at " + hit.from + " sent no description in time";
    } else if (point->url.empty() || point->service.empty()) {
      why = "the device at " + hit.from + " is no internet gateway";
    } else if (!DeviceUrlAllowed(point->url, hit.from, gateway)) {
      why = "the control address of the device at " + hit.from + " is not on its address";
    } else {
      return std::pair{hit, *point};
    }
    reasons += (reasons.empty() ? "" : ", ") + why;
  }
  reason = reasons.empty() ? "no internet gateway device answered" : reasons;
  return std::nullopt;
}

// UPnP IGD, found by a search that stays on the local link.
class CUpnpClient {
 public:
  CAttempt Map(uint16_t wanted, int lease, int answerMs) {
    CAttempt attempt;
    attempt.mapping.protocol = "UPnP";
    exchangeMs = answerMs;
    std::string why;
    const std::string gateway = DefaultGateway();
    const auto found = FindControlPoint(false, gateway, answerMs, why);
    if (!found) {
      attempt.mapping.reason = "UPnP: " + why;
      return attempt;
    }
    wan = found->second;
    const std::optional<uint32_t> device = ParseIPv4(found->first.from);
    localAddress = device ? SourceAddressTowards(*device) : std::string();
    internalPort = std::to_string(wanted);
    leaseText = std::to_string(lease);
    const CCommandAnswer asked =
        Command(wan, "GetExternalIPAddress", {}, {"NewExternalIPAddress"}, answerMs);
    if (!asked.Done()) {
      attempt.mapping.reason = "UPnP: no outside address: " + asked.Why();
      return attempt;
    }
    const auto value = asked.values.find("NewExternalIPAddress");
    const std::string outside = value != asked.values.end() ? value->second : std::string();
    EOutsideAddress kind = ClassifyOutsideAddress(outside);
    if (outside == "0.0.0.0") {
      kind = EOutsideAddress::HIDDEN;  // a router that has no outside address of its own
    }
    switch (kind) {
      case EOutsideAddress::INVALID:
        attempt.mapping.reason = "UPnP: the gateway gave no usable outside address";
        return attempt;
      case EOutsideAddress::HIDDEN:
        // No IPv4 mapping helps there, but IPv6 may reach this machine without any NAT.
        attempt.mapping.outcome = CPortMapping::EOutcome::HIDDEN;
        attempt.mapping.externalAddress = outside;
        attempt.mapping.localAddress = localAddress;
        attempt.lifetime = lease;
        OpenPinhole(lease, answerMs, attempt.mapping);
        return attempt;
      case EOutsideAddress::PUBLIC:
        break;
    }
    std::optional<uint16_t> granted;
    CCommandAnswer added = AddMapping("AddPortMapping", internalPort);
    if (added.Done()) {
      granted = wanted;
    } else if (added.error == kUpnpConflict) {
      // The port is another machine's: the router may offer another one to give instead,
      // which counts only as a whole port that the router then names as this machine's.
      added = AddMapping("AddAnyPortMapping", internalPort);
      if (added.Done()) {
        const auto reserved = added.values.find("NewReservedPort");
        granted = reserved != added.values.end() ? ParsePortNumber(reserved->second) : std::nullopt;
        if (!granted || !Confirmed(*granted)) {
          attempt.mapping.reason = "UPnP: the gateway granted no valid port";
          return attempt;
        }
      }
    }
    if (!granted) {
      if (added.error == kUpnpNoOutside) {
        attempt.mapping.outcome = CPortMapping::EOutcome::HIDDEN;
        attempt.mapping.externalAddress = outside;
        return attempt;
      }
      attempt.mapping.reason = "UPnP: the mapping was refused: " + added.Why();
      return attempt;
    }
    externalPort = std::to_string(*granted);
    mapped = true;
    attempt.mapping.outcome = CPortMapping::EOutcome::MAPPED;
    attempt.mapping.externalAddress = outside;
    attempt.mapping.externalPort = *granted;
    attempt.mapping.localAddress = localAddress;
    attempt.lifetime = lease;
    OpenPinhole(lease, answerMs, attempt.mapping);
    return attempt;
  }

  // The IPv4 mapping is another client's as well, which keeps and removes it; the pinhole, if
  // any, stays this one's.
  void ForgetMapping() { mapped = false; }
  bool HasPinhole() const { return !pinholeId.empty(); }
  bool Holds() const { return mapped || HasPinhole(); }

  bool Renew(std::string& error) {
    bool ok = true;
    if (mapped) {
      const CCommandAnswer r = AddMapping("AddPortMapping", externalPort);
      if (!r.Done()) {
        error = r.Why();
        ok = false;
      }
    }
    if (!pinholeId.empty()) {
      const CCommandAnswer r =
          Command(firewall6, "UpdatePinhole",
                  {{"UniqueID", pinholeId}, {"NewLeaseTime", leaseText}}, {}, exchangeMs);
      if (!r.Done()) {
        error = "pinhole: " + r.Why();
        ok = false;
      }
    }
    return ok;
  }

  void Remove() {
    if (mapped) {
      mapped = false;
      const CCommandAnswer r = Command(
          wan, "DeletePortMapping",
          {{"NewRemoteHost", ""}, {"NewExternalPort", externalPort}, {"NewProtocol", "TCP"}}, {},
          exchangeMs);
      if (!r.Done()) {
        qWarning("port mapping: UPnP: the mapping was not removed (%s); its lease ends it",
                 r.Why().c_str());
      }
    }
    if (!pinholeId.empty()) {
      const CCommandAnswer r =
          Command(firewall6, "DeletePinhole", {{"UniqueID", pinholeId}}, {}, exchangeMs);
      if (!r.Done()) {
        qWarning("port mapping: UPnP: the pinhole was not removed (%s); its lease ends it",
                 r.Why().c_str());
      }
      pinholeId.clear();
    }
  }

 private:
  // 729 ConflictWithOtherMechanisms: the router forwards nothing from outside, as behind
  // another NAT.
  static constexpr int kUpnpNoOutside = 729;

  CCommandAnswer AddMapping(const char* action, const std::string& external) {
    return Command(wan, action,
                   {{"NewRemoteHost", ""},
                    {"NewExternalPort", external},
                    {"NewProtocol", "TCP"},
                    {"NewInternalPort", internalPort},
                    {"NewInternalClient", localAddress},
                    {"NewEnabled", "1"},
                    {"NewPortMappingDescription", kDescription},
                    {"NewLeaseDuration", leaseText}},
                   {"NewReservedPort"}, exchangeMs);
  }

  // Whether the router names `port` as forwarded to this machine's game.
  bool Confirmed(uint16_t port) {
    const CCommandAnswer entry = Command(
        wan, "GetSpecificPortMappingEntry",
        {{"NewRemoteHost", ""}, {"NewExternalPort", std::to_string(port)}, {"NewProtocol", "TCP"}},
        {"NewInternalClient", "NewInternalPort"}, exchangeMs);
    const auto client = entry.values.find("NewInternalClient");
    const auto internal = entry.values.find("NewInternalPort");
    return entry.Done() && client != entry.values.end() && client->second == localAddress &&
           internal != entry.values.end() && internal->second == internalPort;
  }

  // An IGD 2 pinhole for this machine's global IPv6 address, where the router offers one. A
  // router lets a client open pinholes only for itself, so the router is asked over IPv6:
  // found by a search to the link-local group (never routed), and asked from the address
  // that the pinhole is for.
  void OpenPinhole(int lease, int answerMs, CPortMapping& mapping) {
    std::string why;
    const auto found = FindControlPoint(true, std::string(), answerMs, why);
    const std::string address = GlobalIPv6Address();
    if (!found || address.empty()) {
      return;
    }
    firewall6 = found->second;
    const CCommandAnswer status =
        Command(firewall6, "GetFirewallStatus", {}, {"InboundPinholeAllowed"}, answerMs);
    const auto allowed = status.values.find("InboundPinholeAllowed");
    if (!status.Done() || allowed == status.values.end() || allowed->second != "1") {
      return;
    }
    const CCommandAnswer added = Command(firewall6, "AddPinhole",
                                         {{"RemoteHost", ""},
                                          {"RemotePort", "0"},
                                          {"Protocol", "6"},
                                          {"InternalPort", internalPort},
                                          {"InternalClient", address},
                                          {"LeaseTime", std::to_string(lease)}},
                                         {"UniqueID"}, answerMs);
    const auto id = added.values.find("UniqueID");
    if (!added.Done()) {
      qWarning("port mapping: UPnP: no IPv6 pinhole (%s)", added.Why().c_str());
    } else if (id == added.values.end() || !ParsePortNumber(id->second)) {
      qWarning("port mapping: UPnP: the router's pinhole has no valid identifier");
    } else {
      pinholeId = id->second;
      mapping.pinholeAddress = address;
    }
  }

  CControlPoint wan;
  CControlPoint firewall6;  // the same router, found over IPv6, for the pinhole
  int exchangeMs = 2000;
  bool mapped = false;
  std::string localAddress;
  std::string internalPort;
  std::string externalPort;
  std::string leaseText;
  std::string pinholeId;
};

}  // namespace

// ---------------------------------------------------------------------------------------------

CPortMapConfig CPortMapConfig::FromEnvironment() {
  CPortMapConfig config;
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
    if (ok && seconds >= kMinLease && seconds <= kMaxLease) {
      config.leaseSeconds = seconds;
    } else {
      qWarning("VANTOREL_PORT_MAPPING_LEASE=%s is not %d to %d seconds: the lease is %d",
               lease.constData(), kMinLease, kMaxLease, config.leaseSeconds);
    }
  }
  return config;
}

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

std::optional<uint16_t> ParsePortNumber(std::string_view text) {
  if (text.empty() || text.size() > 5) {
    return std::nullopt;
  }
  uint32_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') {
      return std::nullopt;
    }
    value = value * 10 + static_cast<uint32_t>(c - '0');
  }
  if (value == 0 || value > 65535) {
    return std::nullopt;
  }
  return static_cast<uint16_t>(value);
}

std::optional<std::string> SearchAnswerLocation(std::string_view datagram) {
  const auto trim = [](std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
      text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) {
      text.remove_suffix(1);
    }
    return text;
  };
  const auto lower = [](std::string_view text) {
    std::string result(text);
    for (char& c : result) {
      c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return result;
  };
  bool first = true;
  while (!datagram.empty()) {
    const size_t end = datagram.find('\n');
    const std::string_view line = trim(datagram.substr(0, end));
    datagram.remove_prefix(end == std::string_view::npos ? datagram.size() : end + 1);
    if (first) {
      // The answer to a search: "HTTP/1.1 200 OK".
      if (line.substr(0, 7) != "HTTP/1." || line.find(" 200") == std::string_view::npos) {
        return std::nullopt;
      }
      first = false;
      continue;
    }
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos || lower(trim(line.substr(0, colon))) != "location") {
      continue;
    }
    const std::string_view value = trim(line.substr(colon + 1));
    const bool printable = std::all_of(value.begin(), value.end(), [](char c) {
      return static_cast<unsigned char>(c) > 0x20 && static_cast<unsigned char>(c) < 0x7F;
    });
    if (value.empty() || value.size() > 256 || !printable) {
      return std::nullopt;
    }
    return std::string(value);
  }
  return std::nullopt;
}

std::optional<std::string> UrlHost(std::string_view url) {
  constexpr std::string_view kScheme = "http://";
  if (url.substr(0, kScheme.size()) != kScheme) {
    return std::nullopt;
  }
  url.remove_prefix(kScheme.size());
  std::string host;
  if (!url.empty() && url.front() == '[') {
    const size_t close = url.find(']');
    char buffer[INET6_ADDRSTRLEN] = {};
    in6_addr address{};
    if (close == std::string_view::npos || close > 40) {
      return std::nullopt;
    }
    std::memcpy(buffer, url.data() + 1, close - 1);
    if (inet_pton(AF_INET6, buffer, &address) != 1) {
      return std::nullopt;
    }
    inet_ntop(AF_INET6, &address, buffer, sizeof buffer);
    host = buffer;
    url.remove_prefix(close + 1);
  } else {
    const size_t end = url.find_first_of(":/");
    const std::optional<uint32_t> address = ParseIPv4(url.substr(0, end));
    if (!address) {
      return std::nullopt;
    }
    host = FormatIPv4(*address);
    url.remove_prefix(end == std::string_view::npos ? url.size() : end);
  }
  // Then nothing, a path, or a port and then nothing or a path.
  if (!url.empty() && url.front() == ':') {
    const size_t end = url.find('/');
    if (!ParsePortNumber(url.substr(1, end == std::string_view::npos ? end : end - 1))) {
      return std::nullopt;
    }
    url.remove_prefix(end == std::string_view::npos ? url.size() : end);
  }
  if (!url.empty() && url.front() != '/') {
    return std::nullopt;
  }
  return host;
}

bool DeviceUrlAllowed(std::string_view url, std::string_view answered, std::string_view gateway) {
  const std::optional<std::string> host = UrlHost(url);
  return host && !host->empty() && (*host == answered || (!gateway.empty() && *host == gateway));
}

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
// The worker: what one hosting holds at the router, shared by the threads that talk to it (one
// per protocol for the first answer, then one for the renewals and the removal), none of which
// the user interface ever waits for. The mapper may go while they still talk to a slow device:
// what they learn afterwards is no longer reported, and a mapping granted afterwards is removed.

namespace {

// The removals under way, which the program's exit waits for (kExitWaitMs at most) after its
// window has gone; a router that does not answer by then is left to the lease. The count
// itself is never destroyed, as a removal may still end after the exit's wait.
struct CRemovals {
  std::mutex mutex;
  std::condition_variable done;
  int running = 0;

  void Begin() {
    std::lock_guard lock(mutex);
    ++running;
  }
  void End() {
    std::lock_guard lock(mutex);
    --running;
    done.notify_all();
  }
  void AwaitAll() {
    std::unique_lock lock(mutex);
    done.wait_for(lock, std::chrono::milliseconds(CPortMapper::kExitWaitMs),
                  [this] { return running == 0; });
  }
};

CRemovals& Removals() {
  static auto* removals = new CRemovals;
  return *removals;
}

struct CExitWait {
  ~CExitWait() { Removals().AwaitAll(); }
} g_exitWait;

}  // namespace

struct CPortMapper::CWorker {
  enum EProtocol { NATPMP, UPNP, PROTOCOLS };

  // Held briefly, never while a device is asked: the mapper takes it when it goes.
  std::mutex ownerMutex;
  CPortMapper* owner = nullptr;  // null once the mapper is gone
  CMailbox* mailbox = nullptr;   // the mapper's, which lives as long as it
  std::atomic<bool> closed{false};

  // Held while the renewals and the removal ask the router, and while an answer is taken.
  std::mutex clientsMutex;
  std::unique_ptr<CNatPmpClient> natpmp;
  std::unique_ptr<CUpnpClient> upnp;
  std::optional<CAttempt> answers[PROTOCOLS];
  int asked = 0;              // the protocols asked
  bool reported = false;      // the first answer that settles it has gone to the mapper
  EProtocol holder = NATPMP;  // whose IPv4 mapping is kept, once one is
  bool holding = false;
  int lease = CPortMapConfig::kDefaultLeaseSeconds;
  int exchangeMs = 2000;

  // The renewals and the removal, in order, on a thread of their own.
  std::mutex jobsMutex;
  std::condition_variable wake;
  std::deque<std::function<void()>> jobs;
  bool quit = false;

  static void StartJobs(const std::shared_ptr<CWorker>& self) {
    std::thread([self] {
      for (;;) {
        std::function<void()> job;
        {
          std::unique_lock lock(self->jobsMutex);
          self->wake.wait(lock, [&] { return self->quit || !self->jobs.empty(); });
          if (self->jobs.empty()) {
            return;
          }
          job = std::move(self->jobs.front());
          self->jobs.pop_front();
        }
        job();
      }
    }).detach();
  }

  void Post(std::function<void()> job) {
    std::lock_guard lock(jobsMutex);
    jobs.push_back(std::move(job));
    wake.notify_one();
  }

  // Hands `call` to the mapper's thread, while there is a mapper.
  void Report(std::function<void(CPortMapper&)> call) {
    std::lock_guard lock(ownerMutex);
    if (owner != nullptr) {
      mailbox->Post([mapper = owner, call = std::move(call)] { call(*mapper); });
    }
  }

  // The mapper goes: nothing more is reported, and what is held is removed in the background.
  void Finish() {
    {
      std::lock_guard lock(ownerMutex);
      owner = nullptr;
    }
    closed = true;
    Removals().Begin();
    Post([this] {
      {
        std::lock_guard lock(clientsMutex);
        RemoveHeld(After(exchangeMs));
      }
      Removals().End();
    });
    std::lock_guard lock(jobsMutex);
    quit = true;
    wake.notify_one();
  }

  // With clientsMutex held.
  void RemoveHeld(Clock::time_point deadline) {
    if (natpmp) {
      natpmp->Remove(deadline);
    }
    if (upnp) {
      upnp->Remove();
    }
  }

  // One protocol's answer, on its own thread. The first answer that settles it (a mapping, or
  // a router with no public outside address) is reported at once; when neither does, the
  // last one to answer reports what both said.
  void Take(EProtocol protocol, CAttempt attempt, std::unique_ptr<CNatPmpClient> pmp,
            std::unique_ptr<CUpnpClient> igd) {
    std::lock_guard lock(clientsMutex);
    const CPortMapping& mapping = attempt.mapping;
    const bool mapped = mapping.outcome == CPortMapping::EOutcome::MAPPED;
    if (mapped && holding) {
      // The router forwards the port once. The same outside address and port from both
      // protocols are one rule of one router: the second must not remove it again.
      const CPortMapping& kept = answers[holder]->mapping;
      const bool same = kept.externalAddress == mapping.externalAddress &&
                        kept.externalPort == mapping.externalPort;
      if (same && igd) {
        igd->ForgetMapping();
      } else if (same && pmp) {
        pmp->ForgetMapping();
      } else if (igd) {
        igd->Remove();
      } else if (pmp) {
        pmp->Remove(After(exchangeMs));
      }
    } else if (mapped) {
      holding = true;
      holder = protocol;
    }
    answers[protocol] = attempt;
    if (pmp && pmp->Holds()) {
      natpmp = std::move(pmp);
    }
    if (igd && igd->Holds()) {
      upnp = std::move(igd);  // its mapping or its pinhole, or both
    }
    if (closed) {
      RemoveHeld(After(exchangeMs));  // granted after the mapper went
      return;
    }
    if (reported) {
      return;
    }
    const bool settled = mapped || mapping.outcome == CPortMapping::EOutcome::HIDDEN;
    const bool last = std::count_if(std::begin(answers), std::end(answers),
                                    [](const auto& a) { return a.has_value(); }) == asked;
    if (!settled && !last) {
      return;
    }
    reported = true;
    CAttempt result = attempt;
    if (!settled) {
      std::string reasons;
      for (const auto& answer : answers) {
        if (answer) {
          reasons += (reasons.empty() ? "" : "; ") + answer->mapping.reason;
        }
      }
      result.mapping.reason = reasons;
    }
    Report([result](CPortMapper& mapper) { mapper.Answered(result.mapping, result.lifetime); });
  }

  void Renew() {
    bool ok = true;
    bool any = false;
    {
      std::lock_guard lock(clientsMutex);
      std::string error;
      if (natpmp && natpmp->Holds()) {
        any = true;
        if (!natpmp->Renew(lease, error)) {
          ok = false;
          qWarning("port mapping: NAT-PMP: the lease was not renewed (%s)", error.c_str());
        }
      }
      if (upnp && upnp->Holds()) {
        any = true;
        if (!upnp->Renew(error)) {
          ok = false;
          qWarning("port mapping: UPnP: the lease was not renewed (%s)", error.c_str());
        }
      }
    }
    if (any && ok) {
      Report([](CPortMapper& mapper) { ++mapper.renewals; });
    }
  }
};

CPortMapper::CPortMapper(CPortMapConfig config) : mapConfig(config) {}

CPortMapper::~CPortMapper() {
  if (worker) {
    worker->Finish();
  }
}

void CPortMapper::Start(uint16_t port, std::function<void(const CPortMapping&)> done) {
  if (worker || mapConfig.protocols == CPortMapConfig::EProtocols::NONE) {
    return;
  }
  whenDone = std::move(done);
  worker = std::make_shared<CWorker>();
  worker->owner = this;
  worker->mailbox = CMailbox::Of(this);
  worker->lease = mapConfig.leaseSeconds;
  worker->exchangeMs = mapConfig.answerMs;
  CWorker::StartJobs(worker);
  // Both protocols at once, each on a thread of its own that holds the worker.
  const CPortMapConfig config = mapConfig;
  const bool pmp = config.protocols != CPortMapConfig::EProtocols::UPNP;
  const bool igd = config.protocols != CPortMapConfig::EProtocols::NATPMP;
  worker->asked = (pmp ? 1 : 0) + (igd ? 1 : 0);
  if (pmp) {
    std::thread([w = worker, config, port] {
      auto client = std::make_unique<CNatPmpClient>();
      CAttempt attempt = client->Map(port, config.leaseSeconds, config.answerMs);
      w->Take(CWorker::NATPMP, std::move(attempt), std::move(client), nullptr);
    }).detach();
  }
  if (igd) {
    std::thread([w = worker, config, port] {
      auto client = std::make_unique<CUpnpClient>();
      CAttempt attempt = client->Map(port, config.leaseSeconds, config.answerMs);
      w->Take(CWorker::UPNP, std::move(attempt), nullptr, std::move(client));
    }).detach();
  }
}

void CPortMapper::Answered(const CPortMapping& mapping, int granted) {
  if (mapping.outcome == CPortMapping::EOutcome::NO_ROUTER) {
    qWarning("port mapping: %s", mapping.reason.c_str());
  }
  // Renewed at half the lease the router granted, so that it never runs out; a pinhole that
  // the other protocol opens later is renewed with it.
  const int lifetime = granted > 0 ? granted : mapConfig.leaseSeconds;
  auto* timer = new QTimer(this);
  timer->setInterval(std::max(1, lifetime / 2) * 1000);
  QObject::connect(timer, &QTimer::timeout, this, [this] { Renew(); });
  timer->start();
  if (whenDone) {
    whenDone(mapping);
  }
}

void CPortMapper::Renew() {
  worker->Post([w = worker.get()] { w->Renew(); });
}
