// SPDX-License-Identifier: MIT
// A discovery datagram from anywhere on the local network, read as a query (by a host) and as
// an answer (by a guest looking for sessions): either it has exactly its layout and encodes
// back to the same bytes, or it is nothing.
#include <cstring>

#include "fuzz_support.h"
#include "platform/net/netcodec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (const auto query = DecodeDiscoveryQuery(data, size)) {
    Check(size == kNetDiscoveryQuerySize);
    const CNetBytes again = EncodeDiscoveryQuery(*query);
    Check(again.size() == size && std::memcmp(again.data(), data, size) == 0);
  }
  if (const auto answer = DecodeDiscoveryAnswer(data, size)) {
    Check(size >= kNetDiscoveryAnswerMinSize && size <= kNetDiscoveryAnswerMaxSize);
    Check(answer->name.size() == size - kNetDiscoveryAnswerMinSize);
    if (NetNameBytes(answer->name) == answer->name) {
      const CNetBytes again = EncodeDiscoveryAnswer(*answer);
      Check(again.size() == size && std::memcmp(again.data(), data, size) == 0);
    }
  }
  return 0;
}
