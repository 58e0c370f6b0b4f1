// SPDX-License-Identifier: MIT
// The session service's wire format as plain C++ (no Qt), so that the code which reads the
// other machine's bytes is built, tested, sanitized and fuzzed without a window system.
//
// TCP frames:
//   offset 0  u32 payload length (little-endian)
//   offset 4  u8  kind
//   offset 5  the payload
// Payloads (GUIDs as their 16 stored bytes, names UTF-8 of at most kNetMaxNameBytes):
//   HELLO      guest -> host   u16 version, application GUID, session instance GUID
//   WELCOME    host -> guest   u16 version, u32 the host's player, u32 the guest's player
//   REFUSE     host -> peer    u8 reason (then the host closes the connection)
//   DATA       both ways       u32 sending player, u32 messages the sender had taken from the
//                              receiver when it sent this one, then exactly one message of
//                              the fixed size
//   KEEPALIVE  both ways       nothing
//   QUERY      peer -> host    u16 version, application GUID (asks for the open session)
//   INFO       host -> peer    u16 version, session instance GUID, session name
// Discovery datagrams (UDP):
//   query  "VNTQ" u16 version, application GUID                               (22 bytes)
//   answer "VNTA" u16 version, application GUID, instance GUID, u16 TCP port, name
//
// Every decoder takes the bytes as they came and gives nothing unless they have exactly the
// layout above; it never reads past the size it is given.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/net/sessionservice.h"

using CNetBytes = std::vector<uint8_t>;

enum class ENetFrameKind : uint8_t {
  HELLO = 1,
  WELCOME = 2,
  REFUSE = 3,
  DATA = 4,
  KEEPALIVE = 5,
  QUERY = 6,
  INFO = 7,
};

constexpr uint16_t kNetProtocolVersion = 2;
constexpr size_t kNetFrameHeader = 5;  // u32 length, u8 kind
constexpr size_t kNetMaxNameBytes = 64;
// The largest control frame (INFO with the longest name) with room to spare: before its
// greeting, a peer may send no longer frame.
constexpr size_t kNetMaxControlPayload = 128;
constexpr size_t kNetDiscoveryQuerySize = 4 + 2 + 16;
constexpr size_t kNetDiscoveryAnswerMinSize = 4 + 2 + 16 + 16 + 2;
constexpr size_t kNetDiscoveryAnswerMaxSize = kNetDiscoveryAnswerMinSize + kNetMaxNameBytes;

// The start of a byte stream: a whole frame, not yet one, or a length no frame may have.
enum class ENetScan { NEED_MORE, FRAME, TOO_LONG };
struct CNetFrameHead {
  ENetFrameKind kind{};
  uint32_t length = 0;  // of the payload
};
// `data` holds the first `size` bytes of the stream (only the header is read); `maxPayload` is
// the longest payload allowed at this point of the conversation.
ENetScan ScanNetFrame(const uint8_t* data, size_t size, size_t maxPayload, CNetFrameHead& head);
CNetBytes EncodeNetFrame(ENetFrameKind kind, const CNetBytes& payload);

struct CNetHello {
  uint16_t version = kNetProtocolVersion;
  CGuid application;
  CGuid instance;
};
struct CNetWelcome {
  uint16_t version = kNetProtocolVersion;
  uint32_t host = 0;
  uint32_t guest = 0;
};
struct CNetQuery {
  uint16_t version = kNetProtocolVersion;
  CGuid application;
};
struct CNetInfo {
  uint16_t version = kNetProtocolVersion;
  CGuid instance;
  std::string name;  // the bytes as sent; the service makes them showable
};
struct CNetDiscoveryAnswer {
  uint16_t version = kNetProtocolVersion;
  CGuid application;
  CGuid instance;
  uint16_t port = 0;
  std::string name;
};

CNetBytes EncodeNetHello(const CNetHello& hello);
std::optional<CNetHello> DecodeNetHello(const uint8_t* data, size_t size);
CNetBytes EncodeNetWelcome(const CNetWelcome& welcome);
std::optional<CNetWelcome> DecodeNetWelcome(const uint8_t* data, size_t size);
CNetBytes EncodeNetRefuse(uint8_t reason);
std::optional<uint8_t> DecodeNetRefuse(const uint8_t* data, size_t size);
CNetBytes EncodeNetQuery(const CNetQuery& query);
std::optional<CNetQuery> DecodeNetQuery(const uint8_t* data, size_t size);
// The name is cut as NetNameBytes cuts it.
CNetBytes EncodeNetInfo(const CNetInfo& info);
std::optional<CNetInfo> DecodeNetInfo(const uint8_t* data, size_t size);
// A DATA payload's head: who sent it, and how many of the receiver's messages the sender had
// taken when it sent it (so that the receiver knows which of its own messages crossed it).
struct CNetDataHead {
  uint32_t from = 0;
  uint32_t taken = 0;
};
constexpr size_t kNetDataHead = 8;
// A DATA payload: its head and one message of exactly `messageSize` bytes.
CNetBytes EncodeNetData(const CNetDataHead& head, const void* message, size_t messageSize);
// The head, when the payload holds exactly one message of `messageSize` bytes (which then
// start at data + kNetDataHead).
std::optional<CNetDataHead> DecodeNetData(const uint8_t* data, size_t size, size_t messageSize);

CNetBytes EncodeDiscoveryQuery(const CNetQuery& query);
std::optional<CNetQuery> DecodeDiscoveryQuery(const uint8_t* data, size_t size);
CNetBytes EncodeDiscoveryAnswer(const CNetDiscoveryAnswer& answer);
std::optional<CNetDiscoveryAnswer> DecodeDiscoveryAnswer(const uint8_t* data, size_t size);

// At most kNetMaxNameBytes of the name, never ending inside a UTF-8 character.
std::string NetNameBytes(const std::string& name);
