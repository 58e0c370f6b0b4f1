// SPDX-License-Identifier: MIT
// The byte stream of a TCP connection of the session service, as the frame reader takes it: a
// frame is handed on only when whole and within the bound of the conversation's point (before
// a greeting only control frames fit), and every payload that decodes encodes back to the
// same bytes. The first input byte picks the side and the message size (small, so that whole
// DATA frames fit the fuzzer's inputs); the rest is what the peer sent.
#include <algorithm>
#include <cstring>

#include "fuzz_support.h"
#include "platform/net/netcodec.h"

namespace {

bool Same(const CNetBytes& encoded, const uint8_t* data, size_t size) {
  return encoded.size() == size && (size == 0 || std::memcmp(encoded.data(), data, size) == 0);
}

// Decodes one payload as its kind says; true when the peer has greeted with it.
bool TakeFrame(ENetFrameKind kind, const uint8_t* payload, size_t size, size_t messageSize) {
  switch (kind) {
    case ENetFrameKind::HELLO:
      if (const auto hello = DecodeNetHello(payload, size)) {
        Check(Same(EncodeNetHello(*hello), payload, size));
        return true;
      }
      break;
    case ENetFrameKind::WELCOME:
      if (const auto welcome = DecodeNetWelcome(payload, size)) {
        Check(Same(EncodeNetWelcome(*welcome), payload, size));
        return true;
      }
      break;
    case ENetFrameKind::REFUSE:
      if (const auto reason = DecodeNetRefuse(payload, size)) {
        Check(Same(EncodeNetRefuse(*reason), payload, size));
      }
      break;
    case ENetFrameKind::DATA:
      if (const auto head = DecodeNetData(payload, size, messageSize)) {
        Check(size == kNetDataHead + messageSize);
        Check(Same(EncodeNetData(*head, payload + kNetDataHead, messageSize), payload, size));
      }
      break;
    case ENetFrameKind::QUERY:
      if (const auto query = DecodeNetQuery(payload, size)) {
        Check(Same(EncodeNetQuery(*query), payload, size));
      }
      break;
    case ENetFrameKind::INFO:
      if (const auto info = DecodeNetInfo(payload, size)) {
        Check(info->name.size() <= kNetMaxNameBytes);
        // A name that a cut would shorten never came from an encoder: compare the rest.
        if (NetNameBytes(info->name) == info->name) {
          Check(Same(EncodeNetInfo(*info), payload, size));
        }
      }
      break;
    default:
      break;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) {
    return 0;
  }
  const size_t messageSize = data[0] >> 1;
  bool greeted = (data[0] & 1) != 0;
  const uint8_t* stream = data + 1;
  size_t left = size - 1;
  for (;;) {
    CNetFrameHead head;
    // The service's bound: control frames, and once greeted whole messages too.
    const size_t bound =
        greeted ? std::max(kNetMaxControlPayload, 4 + messageSize) : kNetMaxControlPayload;
    const ENetScan scan = ScanNetFrame(stream, left, bound, head);
    if (scan == ENetScan::TOO_LONG) {
      Check(left >= kNetFrameHeader && head.length > bound);
      return 0;  // the connection is dropped
    }
    if (scan == ENetScan::NEED_MORE) {
      Check(left < kNetFrameHeader || left - kNetFrameHeader < head.length);
      return 0;  // waits for more
    }
    Check(left - kNetFrameHeader >= head.length);
    const uint8_t* payload = stream + kNetFrameHeader;
    // The frame goes out again as it came in.
    Check(Same(EncodeNetFrame(head.kind, CNetBytes(payload, payload + head.length)), stream,
               kNetFrameHeader + head.length));
    greeted = TakeFrame(head.kind, payload, head.length, messageSize) || greeted;
    stream += kNetFrameHeader + head.length;
    left -= kNetFrameHeader + head.length;
  }
}
