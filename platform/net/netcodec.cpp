// SPDX-License-Identifier: MIT
#include "platform/net/netcodec.h"

#include <algorithm>
#include <cstring>

namespace {

// Turns the network messages into bytes and back, with integers in little-endian order whatever
// the machine uses. The encoders append fields in wire order, and the decoders check the size
// before reading the same fields at fixed offsets, so each pair must change together. Decoding
// checks sizes and magic bytes only; versions and identifiers are left to the caller. ScanNetFrame
// finds the frames that EncodeNetFrame builds around a payload.
constexpr uint8_t kQueryMagic[4] = {'V', 'N', 'T', 'Q'};
constexpr uint8_t kAnswerMagic[4] = {'V', 'N', 'T', 'A'};
// The terms follow the fields in wire order: a version and two GUIDs make 34 bytes here. The
// decoders compare against these sums, so a new field must be added to both.
constexpr size_t kHelloSize = 2 + 16 + 16;
constexpr size_t kWelcomeSize = 2 + 4 + 4;
constexpr size_t kQuerySize = 2 + 16;
constexpr size_t kInfoMinSize = 2 + 16;

void PutU16(CNetBytes& out, uint16_t value) {
  out.push_back(static_cast<uint8_t>(value & 0xFF));
  out.push_back(static_cast<uint8_t>(value >> 8));
}

void PutU32(CNetBytes& out, uint32_t value) {
  // Lowest byte first: 0x12345678 is written as 78 56 34 12.
  for (int shift = 0; shift < 32; shift += 8) {
    out.push_back(static_cast<uint8_t>((value >> shift) & 0xFF));
  }
}

void PutGuid(CNetBytes& out, const CGuid& guid) {
  out.insert(out.end(), guid.bytes, guid.bytes + 16);
}

void PutBytes(CNetBytes& out, const std::string& bytes) {
  out.insert(out.end(), bytes.begin(), bytes.end());
}

uint16_t GetU16(const uint8_t* in) {
  return static_cast<uint16_t>(in[0] | in[1] << 8);
}

uint32_t GetU32(const uint8_t* in) {
  // The casts come before the shifts because a byte would otherwise be promoted to a signed int,
  // where 0x80 << 24 does not fit.
  return static_cast<uint32_t>(in[0]) | static_cast<uint32_t>(in[1]) << 8 |
         static_cast<uint32_t>(in[2]) << 16 | static_cast<uint32_t>(in[3]) << 24;
}

CGuid GetGuid(const uint8_t* in) {
  CGuid guid;
  std::memcpy(guid.bytes, in, 16);
  return guid;
}

std::string GetBytes(const uint8_t* in, size_t size) {
  // The explicit size keeps zero bytes inside the text.
  return std::string(reinterpret_cast<const char*>(in), size);
}

}  // namespace

// Looks at the start of the buffer without consuming anything. The head is filled in only once a
// whole header is there, so after NEED_MORE it may be unset.
ENetScan ScanNetFrame(const uint8_t* data, size_t size, size_t maxPayload, CNetFrameHead& head) {
  if (size < kNetFrameHeader) {
    return ENetScan::NEED_MORE;
  }
  head.length = GetU32(data);
  // Any byte: a kind that no frame has is for the reader to refuse.
  head.kind = static_cast<ENetFrameKind>(data[4]);
  // Checked before the payload has arrived, so an oversized length is refused at once instead of
  // being waited for.
  if (head.length > maxPayload) {
    return ENetScan::TOO_LONG;
  }
  // The first check keeps this subtraction from wrapping. Bytes beyond the frame do no harm: they
  // belong to what follows.
  return size - kNetFrameHeader < head.length ? ENetScan::NEED_MORE : ENetScan::FRAME;
}

CNetBytes EncodeNetFrame(ENetFrameKind kind, const CNetBytes& payload) {
  CNetBytes frame;
  frame.reserve(kNetFrameHeader + payload.size());
  // The length counts the payload alone: three bytes of payload give 3, 0, 0, 0, then the kind. It
  // must fit in 32 bits.
  PutU32(frame, static_cast<uint32_t>(payload.size()));
  frame.push_back(static_cast<uint8_t>(kind));
  frame.insert(frame.end(), payload.begin(), payload.end());
  return frame;
}

CNetBytes EncodeNetHello(const CNetHello& hello) {
  CNetBytes out;
  PutU16(out, hello.version);
  PutGuid(out, hello.application);
  PutGuid(out, hello.instance);
  return out;
}

std::optional<CNetHello> DecodeNetHello(const uint8_t* data, size_t size) {
  if (size != kHelloSize) {
    return std::nullopt;
  }
  // The second GUID starts at 18, after 2 bytes of version and 16 of the first GUID.
  return CNetHello{GetU16(data), GetGuid(data + 2), GetGuid(data + 18)};
}

CNetBytes EncodeNetWelcome(const CNetWelcome& welcome) {
  CNetBytes out;
  PutU16(out, welcome.version);
  PutU32(out, welcome.host);
  PutU32(out, welcome.guest);
  return out;
}

std::optional<CNetWelcome> DecodeNetWelcome(const uint8_t* data, size_t size) {
  if (size != kWelcomeSize) {
    return std::nullopt;
  }
  return CNetWelcome{GetU16(data), GetU32(data + 2), GetU32(data + 6)};
}

CNetBytes EncodeNetRefuse(uint8_t reason) {
  // Braces make a list of one byte; parentheses would make as many zero bytes as the reason's
  // value.
  return CNetBytes{reason};
}

std::optional<uint8_t> DecodeNetRefuse(const uint8_t* data, size_t size) {
  if (size != 1) {
    return std::nullopt;
  }
  return data[0];
}

CNetBytes EncodeNetQuery(const CNetQuery& query) {
  CNetBytes out;
  PutU16(out, query.version);
  PutGuid(out, query.application);
  return out;
}

std::optional<CNetQuery> DecodeNetQuery(const uint8_t* data, size_t size) {
  if (size != kQuerySize) {
    return std::nullopt;
  }
  return CNetQuery{GetU16(data), GetGuid(data + 2)};
}

CNetBytes EncodeNetInfo(const CNetInfo& info) {
  CNetBytes out;
  PutU16(out, info.version);
  PutGuid(out, info.instance);
  // The name comes last and has no length of its own: the reader takes whatever follows the fixed
  // fields.
  PutBytes(out, NetNameBytes(info.name));
  return out;
}

std::optional<CNetInfo> DecodeNetInfo(const uint8_t* data, size_t size) {
  // An empty name is allowed. The lower bound also keeps the name's size below from wrapping.
  if (size < kInfoMinSize || size > kInfoMinSize + kNetMaxNameBytes) {
    return std::nullopt;
  }
  return CNetInfo{GetU16(data), GetGuid(data + 2),
                  GetBytes(data + kInfoMinSize, size - kInfoMinSize)};
}

CNetBytes EncodeNetData(const CNetDataHead& head, const void* message, size_t messageSize) {
  CNetBytes out;
  out.reserve(kNetDataHead + messageSize);
  PutU32(out, head.from);
  PutU32(out, head.taken);
  const auto* bytes = static_cast<const uint8_t*>(message);
  out.insert(out.end(), bytes, bytes + messageSize);
  return out;
}

std::optional<CNetDataHead> DecodeNetData(const uint8_t* data, size_t size, size_t messageSize) {
  // The message must have exactly the size the caller expects. Only the head is returned; the
  // message itself stays in the caller's buffer.
  if (size < kNetDataHead || size - kNetDataHead != messageSize) {
    return std::nullopt;
  }
  return CNetDataHead{GetU32(data), GetU32(data + 4)};
}

CNetBytes EncodeDiscoveryQuery(const CNetQuery& query) {
  // Queries and answers start with different magic bytes, so neither decoder accepts the other's
  // packets.
  CNetBytes out(kQueryMagic, kQueryMagic + 4);
  PutU16(out, query.version);
  PutGuid(out, query.application);
  return out;
}

std::optional<CNetQuery> DecodeDiscoveryQuery(const uint8_t* data, size_t size) {
  // The size is tested first, so the comparison never reads past a short packet.
  if (size != kNetDiscoveryQuerySize || std::memcmp(data, kQueryMagic, 4) != 0) {
    return std::nullopt;
  }
  return CNetQuery{GetU16(data + 4), GetGuid(data + 6)};
}

CNetBytes EncodeDiscoveryAnswer(const CNetDiscoveryAnswer& answer) {
  CNetBytes out(kAnswerMagic, kAnswerMagic + 4);
  PutU16(out, answer.version);
  PutGuid(out, answer.application);
  PutGuid(out, answer.instance);
  PutU16(out, answer.port);
  PutBytes(out, NetNameBytes(answer.name));
  return out;
}

std::optional<CNetDiscoveryAnswer> DecodeDiscoveryAnswer(const uint8_t* data, size_t size) {
  if (size < kNetDiscoveryAnswerMinSize || size > kNetDiscoveryAnswerMaxSize ||
      std::memcmp(data, kAnswerMagic, 4) != 0) {
    return std::nullopt;
  }
  // Offsets add up from the encoder's order: magic 4, version to 6, two GUIDs to 22 and 38, port
  // to 40, then the name.
  return CNetDiscoveryAnswer{
      GetU16(data + 4), GetGuid(data + 6), GetGuid(data + 22), GetU16(data + 38),
      GetBytes(data + kNetDiscoveryAnswerMinSize, size - kNetDiscoveryAnswerMinSize)};
}

// Cuts a name to the length limit without splitting a UTF-8 character; a name that fits is
// returned unchanged.
std::string NetNameBytes(const std::string& name) {
  size_t size = std::min(name.size(), kNetMaxNameBytes);
  if (size < name.size()) {
    // The byte at size is the first one dropped. If it is a continuation byte (binary 10xxxxxx),
    // the cut lies inside a character, so it moves back to the lead byte and the whole character
    // goes. A two-byte character straddling the limit thus leaves one byte less than the limit.
    while (size > 0 && (static_cast<uint8_t>(name[size]) & 0xC0) == 0x80) {
      --size;
    }
  }
  return name.substr(0, size);
}
