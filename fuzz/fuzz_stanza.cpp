// SPDX-License-Identifier: MIT
// What the online lobby takes out of another player's stanzas and its own settings file: the
// text of a <frame> element (base64 of one frame), the attributes of an open game's presence,
// and the lobby's settings lines. The first input byte picks the reader and the message size;
// the rest is the text as it came. A frame that decodes encodes back to the same text; a game
// or settings that decode keep within their bounds.
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "platform/xmppcodec.h"

namespace {

// Splits the text at NUL bytes into at most `count` attribute values; a missing one is null.
void Attributes(std::string_view text, std::string* values, const char** pointers, int count) {
  for (int i = 0; i < count; ++i) {
    const size_t end = text.find('\0');
    if (text.empty() && end == std::string_view::npos) {
      pointers[i] = nullptr;
      continue;
    }
    values[i] = std::string(text.substr(0, end));
    pointers[i] = values[i].c_str();
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) {
    return 0;
  }
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  switch (data[0] % 3) {
    case 0: {
      const size_t maxPayload = kNetMaxControlPayload + (data[0] >> 2);
      if (const auto frame = DecodeXmppFrame(text, maxPayload)) {
        Check(frame->payload.size() <= maxPayload);
        Check(EncodeXmppFrame(frame->kind, frame->payload) == text);
      }
      break;
    }
    case 1: {
      std::string values[5];
      const char* pointers[5];
      Attributes(text, values, pointers, 5);
      if (const auto ad =
              DecodeXmppGameAd(pointers[0], pointers[1], pointers[2], pointers[3], pointers[4])) {
        Check(PlausibleFullJid(ad->jid) && ad->jid.size() <= kXmppMaxJidBytes);
        Check(!ad->name.empty() && ad->name.size() <= kNetMaxNameBytes && ShowableUtf8(ad->name));
        Check(ad->detail.size() <= kXmppMaxDetailBytes && ShowableUtf8(ad->detail));
        Check(!ad->instance.IsNull());
      }
      break;
    }
    default:
      if (const auto settings = ParseXmppLobbySettings(text)) {
        // What is written back reads back the same.
        const auto again = ParseXmppLobbySettings(FormatXmppLobbySettings(*settings));
        Check(again.has_value() && again->address == settings->address &&
              again->room == settings->room && again->peer == settings->peer &&
              again->server == settings->server && again->anonymous == settings->anonymous &&
              again->remember == settings->remember);
      }
      break;
  }
  return 0;
}
