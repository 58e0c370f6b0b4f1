// SPDX-License-Identifier: MIT
// What the online lobby puts into XMPP stanzas, as plain C++ (no Qt, no XMPP library), so that
// the code which reads another player's stanzas is built, tested, sanitized and fuzzed alone.
//
// Between the two players every stanza is a <message> carrying one element
//   <frame xmlns="urn:x-vantorel:game:1">BASE64</frame>
// whose text is standard base64 (RFC 4648, with padding, no line breaks or blanks) of exactly
// one frame of the session service's TCP format (netcodec.h): the same greeting, refusal, DATA
// and keep-alive frames travel through the server as over a TCP connection.
//
// A host shows its open game in the lobby room by an element of its room presence:
//   <game xmlns="urn:x-vantorel:game:1" jid="FULL JID" instance="{GUID}" name="PLAYER"
//         detail="BOARD AND MATCH" state="open|full"/>
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/netcodec.h"

constexpr char kXmppGameNamespace[] = "urn:x-vantorel:game:1";
constexpr char kXmppFrameElement[] = "frame";
constexpr char kXmppGameElement[] = "game";
// The longest address XMPP allows (three parts of at most 1023 bytes and two separators).
constexpr size_t kXmppMaxJidBytes = 3071;
constexpr size_t kXmppMaxDetailBytes = 64;

std::string EncodeBase64(const uint8_t* data, size_t size);
// Nothing unless `text` is canonical base64 of at most `maxBytes` bytes.
std::optional<CNetBytes> DecodeBase64(std::string_view text, size_t maxBytes);
// The longest text that base64 makes of `bytes` bytes.
constexpr size_t Base64Length(size_t bytes) {
  return (bytes + 2) / 3 * 4;
}

struct CXmppFrame {
  ENetFrameKind kind{};
  CNetBytes payload;
};
// The text of a <frame> element for one frame.
std::string EncodeXmppFrame(ENetFrameKind kind, const CNetBytes& payload);
// The one frame of a <frame> element's text, when the text is base64 of exactly one whole
// frame whose payload is at most `maxPayload` bytes; nothing otherwise. A text longer than such
// a frame's base64 is refused before it is decoded.
std::optional<CXmppFrame> DecodeXmppFrame(std::string_view text, size_t maxPayload);

// An open game as the room shows it.
struct CXmppGameAd {
  std::string jid;     // where the host takes guests: its full address
  CGuid instance;      // the session's own identity
  std::string name;    // the host player's name, showable
  std::string detail;  // the board and the match, showable
  bool open = true;    // false once the host has its guest
};
// The ad's attributes as they came (null for a missing one); nothing unless every one is
// there and within bounds: the address a plausible full address, the instance a GUID, the
// name and the detail showable UTF-8 of at most kNetMaxNameBytes and kXmppMaxDetailBytes, the
// state "open" or "full".
std::optional<CXmppGameAd> DecodeXmppGameAd(const char* jid, const char* instance, const char* name,
                                            const char* detail, const char* state);

// A full address "local@domain/resource" of at most kXmppMaxJidBytes, without blanks or control
// characters; and the same without the resource part ("local@domain", or "domain").
bool PlausibleFullJid(std::string_view jid);
bool PlausibleBareJid(std::string_view jid);
// Valid UTF-8 without control characters.
bool ShowableUtf8(std::string_view text);

// The lobby's own settings file (beside the game's settings file, never inside it): lines of
// "key=value" with the keys address, room, peer, server, anonymous and remember (the last two
// 0 or 1), each at most once. No password is ever kept in it.
struct CXmppLobbySettings {
  std::string address;
  std::string room;
  std::string peer;
  std::string server;
  bool anonymous = false;
  bool remember = false;
};
constexpr size_t kXmppLobbySettingsMaxBytes = 16384;
// Nothing unless every line is one of those keys with a value of at most kXmppMaxJidBytes of
// showable UTF-8 (the flags exactly 0 or 1): a file that fails anywhere is refused whole.
std::optional<CXmppLobbySettings> ParseXmppLobbySettings(std::string_view text);
std::string FormatXmppLobbySettings(const CXmppLobbySettings& settings);
