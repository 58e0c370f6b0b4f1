// SPDX-License-Identifier: MIT
// A small STUN server (binding requests with CHANGE-REQUEST) for the router test: it stands
// in the test's own "internet" namespace so that the router daemon there can learn that its
// outside address is reachable, which it must know before it forwards ports. It answers from
// two addresses and two ports, as a change of address or port is asked, and ends by itself
// after the number of seconds given.
//
// usage: stunserver <address> <other address> <port> <other port> <seconds>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr uint16_t kBindingRequest = 0x0001;
constexpr uint16_t kBindingResponse = 0x0101;
constexpr uint16_t kMappedAddress = 0x0001;
constexpr uint16_t kChangeRequest = 0x0003;
constexpr uint16_t kChangedAddress = 0x0005;
constexpr uint16_t kXorMappedAddress = 0x0020;
constexpr uint16_t kResponseOrigin = 0x802B;
constexpr uint16_t kOtherAddress = 0x802C;
constexpr uint8_t kChangeIp = 0x04;
constexpr uint8_t kChangePort = 0x02;

uint16_t Get16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] << 8 | p[1]);
}

void Put16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v >> 8);
  p[1] = static_cast<uint8_t>(v);
}

// An address attribute: family IPv4, the port and the address, XOR-ed with the cookie when
// asked. Returns its whole size.
size_t PutAddress(uint8_t* p, uint16_t type, const sockaddr_in& a, const uint8_t* cookie) {
  Put16(p, type);
  Put16(p + 2, 8);
  p[4] = 0;
  p[5] = 1;
  std::memcpy(p + 6, &a.sin_port, 2);
  std::memcpy(p + 8, &a.sin_addr, 4);
  if (cookie != nullptr) {
    for (int i = 0; i < 2; ++i) {
      p[6 + i] ^= cookie[i];
    }
    for (int i = 0; i < 4; ++i) {
      p[8 + i] ^= cookie[i];
    }
  }
  return 12;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 6) {
    std::fprintf(stderr,
                 "usage: stunserver <address> <other address> <port> <other port> <seconds>\n");
    return 2;
  }
  sockaddr_in places[4] = {};
  for (int i = 0; i < 4; ++i) {
    places[i].sin_family = AF_INET;
    if (inet_pton(AF_INET, argv[1 + (i >> 1)], &places[i].sin_addr) != 1) {
      std::fprintf(stderr, "stunserver: %s is not an IPv4 address\n", argv[1 + (i >> 1)]);
      return 2;
    }
    const int port = std::atoi(argv[3 + (i & 1)]);
    if (port < 1 || port > 65535) {
      std::fprintf(stderr, "stunserver: %s is not a port\n", argv[3 + (i & 1)]);
      return 2;
    }
    places[i].sin_port = htons(static_cast<uint16_t>(port));
  }
  const int seconds = std::atoi(argv[5]);
  if (seconds < 1 || seconds > 3600) {
    std::fprintf(stderr, "stunserver: %s is not 1 to 3600 seconds\n", argv[5]);
    return 2;
  }
  pollfd sockets[4] = {};
  for (int i = 0; i < 4; ++i) {
    sockets[i].fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockets[i].events = POLLIN;
    if (sockets[i].fd < 0 ||
        bind(sockets[i].fd, reinterpret_cast<const sockaddr*>(&places[i]), sizeof places[i]) != 0) {
      std::perror("stunserver: bind");
      return 1;
    }
  }
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < end) {
    if (poll(sockets, 4, 200) <= 0) {
      continue;
    }
    for (int i = 0; i < 4; ++i) {
      if ((sockets[i].revents & POLLIN) == 0) {
        continue;
      }
      uint8_t request[548];
      sockaddr_in from = {};
      socklen_t fromSize = sizeof from;
      const ssize_t size = recvfrom(sockets[i].fd, request, sizeof request, 0,
                                    reinterpret_cast<sockaddr*>(&from), &fromSize);
      // A binding request: 20 bytes of header, then whole attributes.
      if (size < 20 || Get16(request) != kBindingRequest ||
          20 + static_cast<size_t>(Get16(request + 2)) > static_cast<size_t>(size)) {
        continue;
      }
      uint8_t change = 0;
      const size_t length = 20 + Get16(request + 2);
      for (size_t at = 20; at + 4 <= length;) {
        const uint16_t type = Get16(request + at);
        const size_t attribute = Get16(request + at + 2);
        if (at + 4 + attribute > length) {
          break;
        }
        if (type == kChangeRequest && attribute == 4) {
          change = request[at + 7];
        }
        at += 4 + ((attribute + 3) & ~size_t{3});
      }
      const int reply = i ^ ((change & kChangeIp) ? 2 : 0) ^ ((change & kChangePort) ? 1 : 0);
      uint8_t answer[20 + 5 * 12] = {};
      Put16(answer, kBindingResponse);
      std::memcpy(answer + 4, request + 4, 16);  // the cookie and the transaction
      size_t at = 20;
      at += PutAddress(answer + at, kMappedAddress, from, nullptr);
      at += PutAddress(answer + at, kXorMappedAddress, from, answer + 4);
      at += PutAddress(answer + at, kResponseOrigin, places[reply], nullptr);
      at += PutAddress(answer + at, kOtherAddress, places[i ^ 3], nullptr);
      at += PutAddress(answer + at, kChangedAddress, places[i ^ 3], nullptr);
      Put16(answer + 2, static_cast<uint16_t>(at - 20));
      sendto(sockets[reply].fd, answer, at, 0, reinterpret_cast<const sockaddr*>(&from),
             sizeof from);
    }
  }
  return 0;
}
