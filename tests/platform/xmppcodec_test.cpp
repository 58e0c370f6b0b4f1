// SPDX-License-Identifier: MIT
// What the online lobby reads from other players' stanzas and from its own settings file:
// base64, the frames inside it, the open game's attributes and the lobby's settings lines.
#include <gtest/gtest.h>

#include <string>

#include "platform/xmppcodec.h"

namespace {

CNetBytes Bytes(const std::string& text) {
  return CNetBytes(text.begin(), text.end());
}

TEST(XmppCodec, Base64MatchesTheStandardVectorsAndRoundTrips) {
  // RFC 4648's test vectors.
  const std::pair<const char*, const char*> vectors[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
  };
  for (const auto& [plain, encoded] : vectors) {
    const CNetBytes bytes = Bytes(plain);
    EXPECT_EQ(EncodeBase64(bytes.data(), bytes.size()), encoded);
    const auto decoded = DecodeBase64(encoded, 64);
    ASSERT_TRUE(decoded.has_value()) << encoded;
    EXPECT_EQ(*decoded, bytes);
  }
  CNetBytes all(256);
  for (size_t i = 0; i < all.size(); ++i) {
    all[i] = static_cast<uint8_t>(i);
  }
  EXPECT_EQ(DecodeBase64(EncodeBase64(all.data(), all.size()), 256), all);
}

TEST(XmppCodec, Base64RefusesWhatIsNotCanonical) {
  const char* refused[] = {
      "Zg",        // no padding
      "Zg=",       // short padding
      "Zh==",      // bits below the last byte are not zero
      "Zm9=Yg==",  // padding before the end
      "Zm9v\n",    // a line break
      "Zm 9v",     // a blank
      "Zm9v====",  // a group of padding alone
      "Zm-v",      // the URL alphabet
      "=Zm9",      // padding first
  };
  for (const char* text : refused) {
    EXPECT_FALSE(DecodeBase64(text, 64).has_value()) << text;
  }
  // Over the bound: refused before anything is decoded.
  EXPECT_FALSE(DecodeBase64("Zm9vYmFy", 5).has_value());
  EXPECT_TRUE(DecodeBase64("Zm9vYmFy", 6).has_value());
}

TEST(XmppCodec, FrameTextCarriesExactlyOneWholeFrame) {
  const CNetBytes payload = Bytes("a message");
  const std::string text = EncodeXmppFrame(ENetFrameKind::DATA, payload);
  const auto frame = DecodeXmppFrame(text, 64);
  ASSERT_TRUE(frame.has_value());
  EXPECT_EQ(frame->kind, ENetFrameKind::DATA);
  EXPECT_EQ(frame->payload, payload);
  // Bound at the payload's length: taken; one byte less: refused.
  EXPECT_TRUE(DecodeXmppFrame(text, payload.size()).has_value());
  EXPECT_FALSE(DecodeXmppFrame(text, payload.size() - 1).has_value());
  // Two frames, a cut frame, a frame with a byte after it: refused.
  CNetBytes two = EncodeNetFrame(ENetFrameKind::KEEPALIVE, {});
  const CNetBytes second = EncodeNetFrame(ENetFrameKind::KEEPALIVE, {});
  two.insert(two.end(), second.begin(), second.end());
  EXPECT_FALSE(DecodeXmppFrame(EncodeBase64(two.data(), two.size()), 64).has_value());
  CNetBytes whole = EncodeNetFrame(ENetFrameKind::DATA, payload);
  EXPECT_FALSE(DecodeXmppFrame(EncodeBase64(whole.data(), whole.size() - 1), 64).has_value());
  whole.push_back(0);
  EXPECT_FALSE(DecodeXmppFrame(EncodeBase64(whole.data(), whole.size()), 64).has_value());
  EXPECT_FALSE(DecodeXmppFrame("", 64).has_value());
}

TEST(XmppCodec, GameAdNeedsEveryAttributeWithinBounds) {
  const char* jid = "alice@example.org/vantorel";
  const char* guid = "{6B509481-CFCE-11D0-BC50-1C6901C10000}";
  const auto ad = DecodeXmppGameAd(jid, guid, "Alice", "8 x 8, Best Of 3", "open");
  ASSERT_TRUE(ad.has_value());
  EXPECT_EQ(ad->jid, jid);
  EXPECT_EQ(ad->name, "Alice");
  EXPECT_EQ(ad->detail, "8 x 8, Best Of 3");
  EXPECT_TRUE(ad->open);
  EXPECT_FALSE(DecodeXmppGameAd(jid, guid, "Alice", "", "full")->open);
  const std::string longName(kNetMaxNameBytes + 1, 'a');
  const std::string longDetail(kXmppMaxDetailBytes + 1, 'd');
  struct CCase {
    const char* label;
    const char* jid;
    const char* instance;
    const char* name;
    const char* detail;
    const char* state;
  };
  const CCase refused[] = {
      {"no address", nullptr, guid, "Alice", "", "open"},
      {"bare address", "alice@example.org", guid, "Alice", "", "open"},
      {"address without a local part", "example.org/res", guid, "Alice", "", "open"},
      {"address with a blank", "al ice@example.org/r", guid, "Alice", "", "open"},
      {"no instance", jid, nullptr, "Alice", "", "open"},
      {"instance not a GUID", jid, "{nope}", "Alice", "", "open"},
      {"null instance", jid, "{00000000-0000-0000-0000-000000000000}", "Alice", "", "open"},
      {"empty name", jid, guid, "", "", "open"},
      {"long name", jid, guid, longName.c_str(), "", "open"},
      {"name with a control character", jid, guid, "Al\x1b[2Jice", "", "open"},
      {"name not UTF-8", jid, guid, "Al\xff", "", "open"},
      {"long detail", jid, guid, "Alice", longDetail.c_str(), "open"},
      {"no detail", jid, guid, "Alice", nullptr, "open"},
      {"unknown state", jid, guid, "Alice", "", "closed"},
      {"no state", jid, guid, "Alice", "", nullptr},
  };
  for (const CCase& c : refused) {
    EXPECT_FALSE(DecodeXmppGameAd(c.jid, c.instance, c.name, c.detail, c.state).has_value())
        << c.label;
  }
}

TEST(XmppCodec, LobbySettingsRoundTripAndAFaultyFileIsRefusedWhole) {
  CXmppLobbySettings settings;
  settings.address = "alice@example.org";
  settings.room = "games@conference.example.org";
  settings.peer = "bob@example.org";
  settings.server = "127.0.0.1:5222";
  settings.anonymous = false;
  settings.remember = true;
  const std::string text = FormatXmppLobbySettings(settings);
  EXPECT_EQ(text.find("password"), std::string::npos);
  const auto back = ParseXmppLobbySettings(text);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->address, settings.address);
  EXPECT_EQ(back->room, settings.room);
  EXPECT_EQ(back->peer, settings.peer);
  EXPECT_EQ(back->server, settings.server);
  EXPECT_EQ(back->anonymous, settings.anonymous);
  EXPECT_EQ(back->remember, settings.remember);
  EXPECT_TRUE(ParseXmppLobbySettings("").has_value());
  const std::string refused[] = {
      "address=a@b\npassword=secret\n",  // no such key: the password is never kept
      "address=a@b\naddress=c@d\n",      // a key twice
      "remember=yes\n",                  // a flag other than 0 or 1
      "room\n",                          // no value
      "address=a@b\r\n",                 // a control character
      "server=" + std::string(kXmppMaxJidBytes + 1, 'x') + "\n",  // too long
      std::string(kXmppLobbySettingsMaxBytes + 1, '\n'),          // too large a file
  };
  for (const std::string& faulty : refused) {
    EXPECT_FALSE(ParseXmppLobbySettings(faulty).has_value()) << faulty.substr(0, 40);
  }
}

}  // namespace
