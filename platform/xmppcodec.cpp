// SPDX-License-Identifier: MIT
#include "platform/xmppcodec.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Turns session frames, game ads and lobby settings into text and back, and refuses text that
// breaks a bound instead of repairing it. An outgoing frame passes through EncodeNetFrame and then
// EncodeBase64; an incoming one is bounded and decoded by DecodeBase64 before ScanNetFrame looks
// at its bytes. Addresses, ad texts and setting values all rest on ShowableUtf8, so a change there
// shifts what each of them accepts. No state is kept between calls, and a refusal is an empty
// optional or false.
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// -1 also covers '=', so padding in a wrong place fails here: "A===" counts as two pads, and its
// second character is still looked up and refused.
int Sextet(char c) {
  if (c >= 'A' && c <= 'Z') {
    return c - 'A';
  }
  if (c >= 'a' && c <= 'z') {
    return c - 'a' + 26;
  }
  if (c >= '0' && c <= '9') {
    return c - '0' + 52;
  }
  if (c == '+') {
    return 62;
  }
  if (c == '/') {
    return 63;
  }
  return -1;
}

}  // namespace

// Missing bytes of the last group count as zero and their characters become '='. The single byte
// 0x4D gives the group 0x4D0000, whose first two sextets are 19 and 16: "TQ==".
std::string EncodeBase64(const uint8_t* data, size_t size) {
  std::string text;
  text.reserve(Base64Length(size));
  for (size_t i = 0; i < size; i += 3) {
    const uint32_t a = data[i];
    const uint32_t b = i + 1 < size ? data[i + 1] : 0;
    const uint32_t c = i + 2 < size ? data[i + 2] : 0;
    const uint32_t group = (a << 16) | (b << 8) | c;
    text += kAlphabet[(group >> 18) & 63];
    text += kAlphabet[(group >> 12) & 63];
    text += i + 1 < size ? kAlphabet[(group >> 6) & 63] : '=';
    text += i + 2 < size ? kAlphabet[group & 63] : '=';
  }
  return text;
}

std::optional<CNetBytes> DecodeBase64(std::string_view text, size_t maxBytes) {
  // Base64Length rounds up to whole groups, so this bounds the work but not yet the exact size:
  // with maxBytes 4 it lets 8 characters through, which may hold 6 bytes. The check after the loop
  // settles that.
  if (text.size() % 4 != 0 || text.size() > Base64Length(maxBytes)) {
    return std::nullopt;
  }
  CNetBytes bytes;
  bytes.reserve(text.size() / 4 * 3);
  for (size_t i = 0; i < text.size(); i += 4) {
    const bool last = i + 4 == text.size();
    // Only a '=' in the last place starts the count; "AB=C" has no pads, and its '=' then fails in
    // Sextet.
    const int pads = text[i + 3] != '=' ? 0 : text[i + 2] == '=' ? 2 : 1;
    if (pads > 0 && !last) {
      return std::nullopt;
    }
    uint32_t group = 0;
    for (int k = 0; k < 4; ++k) {
      const int value = k >= 4 - pads ? 0 : Sextet(text[i + k]);
      if (value < 0) {
        return std::nullopt;
      }
      group = (group << 6) | static_cast<uint32_t>(value);
    }
    // Bits below the last byte must be zero: one text per byte string.
    if ((pads == 1 && (group & 0xFF) != 0) || (pads == 2 && (group & 0xFFFF) != 0)) {
      // "TQ==" gives 0x4D0000 and passes; "TR==" gives 0x4D1000, which would decode to the same
      // byte, and is refused.
      return std::nullopt;
    }
    bytes.push_back(static_cast<uint8_t>(group >> 16));
    if (pads < 2) {
      bytes.push_back(static_cast<uint8_t>(group >> 8));
    }
    if (pads < 1) {
      bytes.push_back(static_cast<uint8_t>(group));
    }
  }
  if (bytes.size() > maxBytes) {
    return std::nullopt;
  }
  return bytes;
}

std::string EncodeXmppFrame(ENetFrameKind kind, const CNetBytes& payload) {
  const CNetBytes frame = EncodeNetFrame(kind, payload);
  return EncodeBase64(frame.data(), frame.size());
}

std::optional<CXmppFrame> DecodeXmppFrame(std::string_view text, size_t maxPayload) {
  const std::optional<CNetBytes> bytes = DecodeBase64(text, kNetFrameHeader + maxPayload);
  if (!bytes) {
    return std::nullopt;
  }
  CNetFrameHead head;
  // The scan comes first because head.length means something only after it reports a whole frame.
  // The size must then match exactly, so bytes following the frame refuse the text.
  if (ScanNetFrame(bytes->data(), bytes->size(), maxPayload, head) != ENetScan::FRAME ||
      bytes->size() != kNetFrameHeader + head.length) {
    return std::nullopt;
  }
  CXmppFrame frame;
  frame.kind = head.kind;
  frame.payload.assign(bytes->begin() + kNetFrameHeader, bytes->end());
  return frame;
}

// Decodes each character to its code point, since the shape of the bytes alone does not show
// overlong forms or surrogates. Empty text passes; callers that need content check for it
// themselves. Tab and newline count as control characters.
bool ShowableUtf8(std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<uint8_t>(text[i]);
    uint32_t code = 0;
    size_t length = 0;
    // 0xC0 and 0xC1 could only begin overlong two-byte forms, and leads above 0xF4 only codes past
    // 0x10FFFF, so both fall through to the refusal.
    if (lead < 0x80) {
      code = lead;
      length = 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
      code = lead & 0x1F;
      length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      code = lead & 0x0F;
      length = 3;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      code = lead & 0x07;
      length = 4;
    } else {
      return false;
    }
    // Must precede the loop below, which reads the continuation bytes without a bound of its own.
    if (i + length > text.size()) {
      return false;
    }
    for (size_t k = 1; k < length; ++k) {
      const auto next = static_cast<uint8_t>(text[i + k]);
      if ((next & 0xC0) != 0x80) {
        return false;
      }
      code = (code << 6) | (next & 0x3F);
    }
    // E0 80 AF decodes to 0x2F in three bytes and is overlong; ED A0 80 gives the surrogate
    // 0xD800; C2 85 gives the control 0x85.
    const bool overlong = (length == 3 && code < 0x800) || (length == 4 && code < 0x10000);
    const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
    const bool control = code < 0x20 || (code >= 0x7F && code < 0xA0);
    if (overlong || surrogate || control || code > 0x10FFFF) {
      return false;
    }
    i += length;
  }
  return true;
}

namespace {

// One part of an address: not empty, at most 1023 bytes, showable, without blanks and without
// the characters that separate the parts.
bool PlausibleJidPart(std::string_view part, std::string_view forbidden) {
  if (part.empty() || part.size() > 1023 || !ShowableUtf8(part)) {
    return false;
  }
  // Going byte by byte is enough: in valid UTF-8 an ASCII byte is never part of a longer
  // character.
  for (char c : part) {
    if (c == ' ' || forbidden.find(c) != std::string_view::npos) {
      return false;
    }
  }
  return true;
}

}  // namespace

// Splits at the first '@', so a second one lands in the domain and is refused there: "a@b@c"
// leaves "b@c". The local part also refuses ':', which the domain may hold before a port.
bool PlausibleBareJid(std::string_view jid) {
  if (jid.size() > kXmppMaxJidBytes) {
    return false;
  }
  const size_t at = jid.find('@');
  if (at == std::string_view::npos) {
    return PlausibleJidPart(jid, "@/\"&'<>");
  }
  return PlausibleJidPart(jid.substr(0, at), "@/\"&'<>:") &&
         PlausibleJidPart(jid.substr(at + 1), "@/\"&'<>");
}

// Splits at the first '/', and the resource may hold more of them: "a@b/c/d" has the resource
// "c/d". The '@' is asked for here because PlausibleBareJid also takes a domain alone.
bool PlausibleFullJid(std::string_view jid) {
  const size_t slash = jid.find('/');
  if (slash == std::string_view::npos || jid.size() > kXmppMaxJidBytes) {
    return false;
  }
  const std::string_view bare = jid.substr(0, slash);
  return bare.find('@') != std::string_view::npos && PlausibleBareJid(bare) &&
         PlausibleJidPart(jid.substr(slash + 1), "");
}

std::optional<CXmppGameAd> DecodeXmppGameAd(const char* jid, const char* instance, const char* name,
                                            const char* detail, const char* state) {
  // Must come before the assignments: a std::string cannot be made from a null pointer.
  if (jid == nullptr || instance == nullptr || name == nullptr || detail == nullptr ||
      state == nullptr) {
    return std::nullopt;
  }
  CXmppGameAd ad;
  ad.jid = jid;
  ad.name = name;
  ad.detail = detail;
  const std::string_view stateText = state;
  const std::optional<CGuid> guid = CGuid::Parse(instance);
  // The order matters: guid is tested before it is dereferenced. An empty detail passes, an empty
  // name does not.
  if (!PlausibleFullJid(ad.jid) || !guid || guid->IsNull() || ad.name.empty() ||
      ad.name.size() > kNetMaxNameBytes || !ShowableUtf8(ad.name) ||
      ad.detail.size() > kXmppMaxDetailBytes || !ShowableUtf8(ad.detail) ||
      (stateText != "open" && stateText != "full")) {
    return std::nullopt;
  }
  ad.instance = *guid;
  ad.open = stateText == "open";
  return ad;
}

std::optional<CXmppLobbySettings> ParseXmppLobbySettings(std::string_view text) {
  if (text.size() > kXmppLobbySettingsMaxBytes) {
    return std::nullopt;
  }
  // Keys that do not appear keep these defaults, so an empty text is a valid file.
  CXmppLobbySettings settings;
  std::vector<std::string_view> seen;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    // Without a newline `end` is npos and substr takes the rest, so the last line needs no line
    // end.
    const std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (line.empty()) {
      continue;
    }
    // The first '=' splits, so a value may contain more of them.
    const size_t equals = line.find('=');
    if (equals == std::string_view::npos) {
      return std::nullopt;
    }
    const std::string_view key = line.substr(0, equals);
    const std::string_view value = line.substr(equals + 1);
    // A carriage return is a control character, so a file with CRLF line ends is refused.
    if (value.size() > kXmppMaxJidBytes || !ShowableUtf8(value) ||
        std::find(seen.begin(), seen.end(), key) != seen.end()) {
      return std::nullopt;
    }
    seen.push_back(key);
    if (key == "address") {
      settings.address = value;
    } else if (key == "room") {
      settings.room = value;
    } else if (key == "peer") {
      settings.peer = value;
    } else if (key == "server") {
      settings.server = value;
    } else if (key == "anonymous" || key == "remember") {
      if (value != "0" && value != "1") {
        return std::nullopt;
      }
      (key == "anonymous" ? settings.anonymous : settings.remember) = value == "1";
    } else {
      return std::nullopt;
    }
  }
  return settings;
}

std::string FormatXmppLobbySettings(const CXmppLobbySettings& settings) {
  // Only what the parser takes back: a value it would refuse is left out.
  std::string text;
  // A newline inside a value fails ShowableUtf8, so no value can add a line of its own. Four
  // values of 3071 bytes with their keys and both flags come to 12336 bytes, within the parser's
  // limit of 16384; a new key must keep that true.
  const auto line = [&text](const char* key, const std::string& value) {
    if (value.size() <= kXmppMaxJidBytes && ShowableUtf8(value)) {
      text += std::string(key) + "=" + value + "\n";
    }
  };
  line("address", settings.address);
  line("room", settings.room);
  line("peer", settings.peer);
  line("server", settings.server);
  line("anonymous", settings.anonymous ? "1" : "0");
  line("remember", settings.remember ? "1" : "0");
  return text;
}
