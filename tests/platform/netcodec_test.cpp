// SPDX-License-Identifier: MIT
// The session service's wire format without a network: frames found in a byte stream, each
// payload decoded only when it has exactly its layout, and what is encoded decoded back.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "platform/net/netcodec.h"

namespace {

// Pins the byte layout and the limits of the session service's messages by passing fixed buffers
// to its encoders and decoders. A frame is a four-byte little-endian payload length, a kind byte
// and the payload; ScanNetFrame finds it, and a decoder then reads the payload alone. The tests go
// through the frame bounds, payloads encoded and decoded back, the sizes and marks that are
// refused, and the cutting of long names.
const CGuid kApplication = *CGuid::Parse("{6B509481-CFCE-11D0-BC50-1C6901C10000}");
const CGuid kInstance = *CGuid::Parse("{01020304-0506-0708-090A-0B0C0D0E0F10}");

TEST(NetCodec, AFrameIsFoundOnlyWhenWholeAndNeverPastItsBound) {
  const CNetBytes frame = EncodeNetFrame(ENetFrameKind::INFO, CNetBytes(20, 7));
  ASSERT_EQ(frame.size(), 25u);
  EXPECT_EQ(CNetBytes(frame.begin(), frame.begin() + 5),
            (CNetBytes{20, 0, 0, 0, static_cast<uint8_t>(ENetFrameKind::INFO)}));
  struct Case {
    size_t available;
    size_t maxPayload;
    ENetScan scan;
  };
  // The frame is 5 + 20 bytes, so 24 available bytes ask for more and 25 are whole. A limit of 20
  // admits the payload and 19 refuses it; the refusal comes at five bytes, as soon as the header
  // shows the length, and stays the same when the whole frame is there.
  const Case cases[] = {
      {0, 128, ENetScan::NEED_MORE},  {4, 128, ENetScan::NEED_MORE}, {5, 128, ENetScan::NEED_MORE},
      {24, 128, ENetScan::NEED_MORE}, {25, 128, ENetScan::FRAME},    {25, 20, ENetScan::FRAME},
      {5, 19, ENetScan::TOO_LONG},    {25, 19, ENetScan::TOO_LONG},
  };
  for (const Case& c : cases) {
    CNetFrameHead head;
    EXPECT_EQ(ScanNetFrame(frame.data(), c.available, c.maxPayload, head), c.scan)
        << c.available << " bytes, at most " << c.maxPayload;
    if (c.scan == ENetScan::FRAME) {
      EXPECT_EQ(head.kind, ENetFrameKind::INFO);
      EXPECT_EQ(head.length, 20u);
    }
  }
  // The largest length a header can say is refused before anything waits for it.
  const uint8_t huge[5] = {0xFF, 0xFF, 0xFF, 0xFF, static_cast<uint8_t>(ENetFrameKind::DATA)};
  CNetFrameHead head;
  EXPECT_EQ(ScanNetFrame(huge, 5, 4 + 4548, head), ENetScan::TOO_LONG);
  // An empty payload (a keep-alive) is a whole frame at five bytes.
  const CNetBytes keepAlive = EncodeNetFrame(ENetFrameKind::KEEPALIVE, {});
  EXPECT_EQ(ScanNetFrame(keepAlive.data(), keepAlive.size(), 0, head), ENetScan::FRAME);
}

TEST(NetCodec, EachPayloadComesBackAsItWasSent) {
  const CNetBytes hello = EncodeNetHello({1, kApplication, kInstance});
  // Two version bytes and two 16-byte GUIDs: 2 + 16 + 16.
  ASSERT_EQ(hello.size(), 34u);
  const auto h = DecodeNetHello(hello.data(), hello.size());
  ASSERT_TRUE(h);
  EXPECT_EQ(h->version, 1);
  EXPECT_EQ(h->application, kApplication);
  EXPECT_EQ(h->instance, kInstance);

  const CNetBytes welcome = EncodeNetWelcome({1, 1, 0x01020304});
  // Numbers go lowest byte first: the version takes two bytes and each id four, so 0x01020304 ends
  // the ten bytes as 4, 3, 2, 1.
  EXPECT_EQ(welcome, (CNetBytes{1, 0, 1, 0, 0, 0, 4, 3, 2, 1}));
  const auto w = DecodeNetWelcome(welcome.data(), welcome.size());
  ASSERT_TRUE(w);
  EXPECT_EQ(w->guest, 0x01020304u);

  const CNetBytes refuse = EncodeNetRefuse(3);
  EXPECT_EQ(DecodeNetRefuse(refuse.data(), refuse.size()), 3);

  const CNetBytes info = EncodeNetInfo({1, kInstance, "Zed"});
  const auto i = DecodeNetInfo(info.data(), info.size());
  ASSERT_TRUE(i);
  EXPECT_EQ(i->instance, kInstance);
  EXPECT_EQ(i->name, "Zed");

  const std::vector<uint8_t> message(4548, 0x5A);
  const CNetBytes data = EncodeNetData({7, 0x01020304}, message.data(), message.size());
  const auto head = DecodeNetData(data.data(), data.size(), 4548);
  ASSERT_TRUE(head);
  EXPECT_EQ(head->from, 7u);
  EXPECT_EQ(head->taken, 0x01020304u);
  EXPECT_EQ(std::memcmp(data.data() + kNetDataHead, message.data(), message.size()), 0);

  const CNetBytes query = EncodeDiscoveryQuery({1, kApplication});
  ASSERT_EQ(query.size(), kNetDiscoveryQuerySize);
  EXPECT_EQ(std::memcmp(query.data(), "VNTQ", 4), 0);
  EXPECT_EQ(DecodeDiscoveryQuery(query.data(), query.size())->application, kApplication);

  const CNetBytes answer = EncodeDiscoveryAnswer({1, kApplication, kInstance, 28471, "Amy"});
  // The minimum is an answer with an empty name, so Amy adds exactly three bytes.
  ASSERT_EQ(answer.size(), kNetDiscoveryAnswerMinSize + 3);
  const auto a = DecodeDiscoveryAnswer(answer.data(), answer.size());
  ASSERT_TRUE(a);
  EXPECT_EQ(a->instance, kInstance);
  EXPECT_EQ(a->port, 28471);
  EXPECT_EQ(a->name, "Amy");
}

// Each decoder takes exactly its sizes: one byte less or more is nothing.
TEST(NetCodec, PayloadsOfAnyOtherSizeOrMarkAreRefused) {
  const CNetBytes big(256, 'V');
  struct Case {
    const char* what;
    size_t low, high;  // the sizes it takes
    std::function<bool(const uint8_t*, size_t)> decodes;
  };
  // The buffer holds nothing but the letter V, so only the size decides. These decoders accept
  // whatever version such bytes spell; judging it is left to their caller. Info takes a range
  // because the name fills what is left after 2 + 16 bytes.
  const Case cases[] = {
      {"hello", 34, 34,
       [](const uint8_t* d, size_t n) { return DecodeNetHello(d, n).has_value(); }},
      {"welcome", 10, 10,
       [](const uint8_t* d, size_t n) { return DecodeNetWelcome(d, n).has_value(); }},
      {"refuse", 1, 1,
       [](const uint8_t* d, size_t n) { return DecodeNetRefuse(d, n).has_value(); }},
      {"query", 18, 18,
       [](const uint8_t* d, size_t n) { return DecodeNetQuery(d, n).has_value(); }},
      {"info", 18, 18 + kNetMaxNameBytes,
       [](const uint8_t* d, size_t n) { return DecodeNetInfo(d, n).has_value(); }},
      {"data", kNetDataHead + 100, kNetDataHead + 100,
       [](const uint8_t* d, size_t n) { return DecodeNetData(d, n, 100).has_value(); }},
  };
  for (const Case& c : cases) {
    for (size_t size = 0; size < big.size(); ++size) {
      EXPECT_EQ(c.decodes(big.data(), size), size >= c.low && size <= c.high)
          << c.what << ", " << size << " bytes";
    }
  }
  // Datagrams also need their mark.
  CNetBytes query = EncodeDiscoveryQuery({1, kApplication});
  CNetBytes answer = EncodeDiscoveryAnswer({1, kApplication, kInstance, 1, ""});
  for (size_t cut = 0; cut < query.size(); ++cut) {
    EXPECT_FALSE(DecodeDiscoveryQuery(query.data(), cut)) << cut;
  }
  // The right size with a wrong mark is refused too.
  EXPECT_FALSE(DecodeDiscoveryQuery(big.data(), kNetDiscoveryQuerySize));
  for (size_t cut = 0; cut < answer.size(); ++cut) {
    EXPECT_FALSE(DecodeDiscoveryAnswer(answer.data(), cut)) << cut;
  }
  // The resize keeps the valid head and lengthens the name with x, so one byte past the maximum is
  // refused and the maximum itself is taken. Changing the fourth byte then turns the answer's mark
  // into the query's.
  answer.resize(kNetDiscoveryAnswerMaxSize + 1, 'x');
  EXPECT_FALSE(DecodeDiscoveryAnswer(answer.data(), answer.size()));
  EXPECT_TRUE(DecodeDiscoveryAnswer(answer.data(), kNetDiscoveryAnswerMaxSize));
  answer[3] = 'Q';
  EXPECT_FALSE(DecodeDiscoveryAnswer(answer.data(), kNetDiscoveryAnswerMaxSize));
}

TEST(NetCodec, NamesAreCutAtAWholeCharacter) {
  EXPECT_EQ(NetNameBytes("Zed"), "Zed");
  EXPECT_EQ(NetNameBytes(std::string(70, 'a')), std::string(64, 'a'));
  // A two-byte character across the 64th byte is left out whole.
  EXPECT_EQ(NetNameBytes(std::string(63, 'a') + "\xC3\xBC" + "b"), std::string(63, 'a'));
  // 62 + 2 bytes fill the 64 exactly, so the character stays and only the b is cut. The literal is
  // split because b is a hex digit and would be read as part of the escape before it.
  EXPECT_EQ(NetNameBytes(std::string(62, 'a') + "\xC3\xBC" + "b"),
            std::string(62, 'a') + "\xC3\xBC");
  // The three-byte character would end at byte 66, so the encoder itself drops it and 63 name
  // bytes remain.
  const CNetBytes info = EncodeNetInfo({1, kInstance, std::string(63, 'a') + "\xE2\x82\xAC"});
  EXPECT_EQ(info.size(), 18u + 63u);
}

}  // namespace
