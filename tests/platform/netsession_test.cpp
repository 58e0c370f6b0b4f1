// SPDX-License-Identifier: MIT
// The session service over loopback: hosts and guests in one process, then raw sockets that
// misbehave against a listening host. Every port is taken at run time and every packet stays
// on 127.0.0.0/8 (discovery goes to 127.255.255.255).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QNetworkDatagram>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <QUdpSocket>
#include <algorithm>
#include <cstring>

#include "platform/netsession.h"

namespace {

// Drives the session service from both ends and waits by running the Qt event loop. A host creates
// a session and its player; a guest discovers the session, joins it and creates a player, which
// the host then admits. From then on the loss of that guest counts as a lost connection for the
// host. CGame packages this path, Message and Drain make and collect the traffic, and the hostile
// tests replace one end with a raw socket whose frames are put together by hand, without the
// service's encoders.
const CGuid kApplication = *CGuid::Parse("{6B509481-CFCE-11D0-BC50-1C6901C10000}");
const CGuid kOtherApplication = *CGuid::Parse("{11111111-2222-3333-4444-555555555555}");
// Send takes exactly this many bytes; one byte less is refused.
constexpr size_t kSize = CNetSessionConfig::kDefaultMessageSize;
const QHostAddress kLoopbackBroadcast("127.255.255.255");

// A discovery port of this process's own. The probe stays bound to 127.0.0.1 on it, so that no
// test program running beside this one is given the same port; datagrams to 127.255.255.255
// do not reach it.
uint16_t FreeUdpPort() {
  // The list is static, so the probes of earlier calls stay bound as well and two calls in this
  // process get different ports.
  static std::vector<std::unique_ptr<QUdpSocket>> held;
  held.push_back(std::make_unique<QUdpSocket>());
  EXPECT_TRUE(held.back()->bind(QHostAddress::LocalHost, 0));
  return held.back()->localPort();
}

// The server closes on return, so unlike FreeUdpPort this does not hold the port. Callers use it
// as an address where nobody listens or listen on it themselves soon after.
uint16_t FreeTcpPort() {
  QTcpServer server;
  EXPECT_TRUE(server.listen(QHostAddress::LocalHost, 0));
  return server.serverPort();
}

// Loopback only: the host listens on 127.0.0.1 on any free port, discovery is sent to and
// heard on 127.255.255.255 on a port of this test's own.
CNetSessionConfig LoopbackConfig() {
  CNetSessionConfig config;
  config.listenAddresses = {QHostAddress::LocalHost};
  config.sessionPort = 0;
  config.discoveryPort = FreeUdpPort();
  config.discoveryAddress = kLoopbackBroadcast;
  config.discoveryListenAddress = kLoopbackBroadcast;
  // Discover waits at most five seconds for a discovery to end, so this has to stay well below
  // that. StoppedDiscoveryCallsNothing derives its own wait from it.
  config.discoveryMs = 400;
  config.addressQueryMs = 2000;
  config.joinTimeoutMs = 3000;
  return config;
}

// Fills a whole message with a pattern that depends on the seed, so that swapped, shifted or cut
// messages compare unequal. Message(1) begins 31, 38, 45. As i * 7 repeats every 256 bytes, i >> 8
// shifts the pattern by one from block to block. Seeds that differ by 256 give the same bytes, so
// messages to be told apart need closer seeds.
std::vector<uint8_t> Message(int seed) {
  std::vector<uint8_t> bytes(kSize);
  for (size_t i = 0; i < bytes.size(); ++i) {
    bytes[i] = static_cast<uint8_t>(seed * 31 + i * 7 + (i >> 8));
  }
  return bytes;
}

struct CReceived {
  PlayerId from;
  std::vector<uint8_t> bytes;
};

// Everything waiting, oldest first.
std::vector<CReceived> Drain(CSessionService& service) {
  std::vector<CReceived> all;
  PlayerId from = 0;
  // Larger than a message, so that one delivered too long would show its extra bytes instead of
  // being cut to the expected size.
  std::vector<uint8_t> buffer(kSize + 16);
  // Receive uses size both ways: the room in the buffer going in, the bytes copied coming out. It
  // is therefore set back before the next call, or a short message would shrink the room for the
  // one after it.
  size_t size = buffer.size();
  while (service.Receive(from, buffer.data(), size)) {
    all.push_back({from, std::vector<uint8_t>(buffer.begin(), buffer.begin() + size)});
    size = buffer.size();
  }
  return all;
}

// What one discovery reported. started is the return value of EnumSessions; doneCalls must end at
// 1 for a discovery that started, and foundAfterDone must stay 0.
struct CDiscovery {
  bool started = false;
  int doneCalls = 0;
  int foundAfterDone = 0;
  std::vector<CSessionDesc> sessions;
};

CDiscovery Discover(CSessionService& service, const CGuid& application = kApplication) {
  CDiscovery result;
  auto* out = &result;
  result.started = service.EnumSessions(
      application,
      [out](const CSessionDesc& desc) {
        // Adds 0 while the discovery runs and at least 1 once it has ended, so a session reported
        // too late leaves a trace.
        out->foundAfterDone += out->doneCalls;
        out->sessions.push_back(desc);
      },
      [out] { ++out->doneCalls; });
  // A discovery that did not start promises no callback, so there is nothing to wait for; the
  // caller then looks at LastError.
  if (result.started) {
    EXPECT_TRUE(QTest::qWaitFor([&] { return result.doneCalls > 0; }, 5000));
    QTest::qWait(50);  // nothing may follow the end
  }
  return result;
}

// Sorted, because the answers of several hosts arrive in no fixed order.
std::vector<std::string> Names(const CDiscovery& discovery) {
  std::vector<std::string> names;
  for (const CSessionDesc& desc : discovery.sessions) {
    names.push_back(desc.name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

using Service = CNetSessionService;
// By default a service for the local network without a prompt. Only the tests of the internet
// provider pass a prompt, which returns the typed address or nullopt for a cancelled one.
std::unique_ptr<Service> NewService(const CNetSessionConfig& config,
                                    Service::EProvider provider = Service::EProvider::LOCAL_NETWORK,
                                    NetAddressPrompt prompt = {}) {
  return std::make_unique<Service>(provider, config, std::move(prompt));
}

// The frames as the other end writes them.
QByteArray Frame(uint8_t kind, const QByteArray& payload) {
  QByteArray frame;
  const uint32_t length = static_cast<uint32_t>(payload.size());
  // Lowest byte first, and the length counts the payload alone, without itself or the kind: 300
  // bytes of payload (0x12C) begin 2C 01 00 00, followed by the kind.
  for (int shift = 0; shift < 32; shift += 8) {
    frame.append(static_cast<char>((length >> shift) & 0xFF));
  }
  frame.append(static_cast<char>(kind));
  return frame + payload;
}

// Little-endian whatever the machine's own order: 28470 (0x6F36) becomes 36 6F.
QByteArray U16(uint16_t v) {
  QByteArray b;
  b.append(static_cast<char>(v & 0xFF));
  b.append(static_cast<char>(v >> 8));
  return b;
}

QByteArray U32(uint32_t v) {
  QByteArray b;
  for (int shift = 0; shift < 32; shift += 8) {
    b.append(static_cast<char>((v >> shift) & 0xFF));
  }
  return b;
}

// The sixteen bytes go out in the order in which CGuid holds them, with no swapping of its fields.
// The raw tests copy them back the same way with memcpy.
QByteArray Bytes(const CGuid& guid) {
  return QByteArray(reinterpret_cast<const char*>(guid.bytes), 16);
}

// A greeting of 39 bytes: a five-byte head, two of version and two GUIDs of sixteen. The version
// is a parameter so that a test can greet with one the host does not speak.
QByteArray Hello(const CGuid& application, const CGuid& instance,
                 uint16_t version = kNetProtocolVersion) {
  return Frame(1, U16(version) + Bytes(application) + Bytes(instance));
}

// The most messages the receive queue holds.
size_t QueuedBound(const CNetSessionConfig& config) {
  // Rounds down, as part of a message does not count. With the hostile fixture's 64 * messageSize
  // this gives 64.
  return config.maxQueuedBytes / config.messageSize;
}

// The payload is the sender's id, a second number left at 0, and the message. The id is only what
// the frame claims, so tests can pass one that does not belong to the connection.
QByteArray DataFrame(PlayerId from, const std::vector<uint8_t>& bytes) {
  return Frame(4, U32(from) + U32(0) +
                      QByteArray(reinterpret_cast<const char*>(bytes.data()),
                                 static_cast<qsizetype>(bytes.size())));
}

// Runs the event loop until the socket is unconnected. Where the test itself does not disconnect,
// success means that the other end closed the connection.
bool WaitClosed(QTcpSocket& socket, int ms = 5000) {
  return QTest::qWaitFor([&] { return socket.state() == QAbstractSocket::UnconnectedState; }, ms);
}

// A host with a session named `name` and, when asked, a guest joined to it; both players made.
struct CGame {
  // Each game has a discovery port of its own, so it finds no session of another test. Changes to
  // the config belong before Host() and Join(), which build the services from it.
  CNetSessionConfig config = LoopbackConfig();
  std::unique_ptr<Service> host;
  std::unique_ptr<Service> guest;
  PlayerId hostPlayer = 0;
  PlayerId guestPlayer = 0;
  CSessionDesc desc;

  // The ASSERT macros leave only this helper, which has to return void for them; after a failure
  // the calling test still goes on. maxPlayers counts the host too, so the default of 2 leaves
  // room for one guest.
  void Host(const std::string& name = "Zed", int maxPlayers = 2) {
    host = NewService(config);
    ASSERT_TRUE(host->CreateSession(kApplication, name, maxPlayers));
    ASSERT_TRUE(host->CreatePlayer(name, hostPlayer));
  }
  // Takes the guest through the whole path: discover, join, create its player, be admitted. It
  // needs a Host() before it and a free place, and it insists on exactly one session on the game's
  // discovery port. desc is kept so that a test can try the same session again later.
  void Join() {
    guest = NewService(config);
    const CDiscovery found = Discover(*guest);
    ASSERT_EQ(found.sessions.size(), 1u);
    desc = found.sessions[0];
    ASSERT_TRUE(guest->JoinSession(desc));
    ASSERT_TRUE(guest->CreatePlayer("Amy", guestPlayer));
    // The host may count the guest a little later than the join returns on the guest's side, so
    // the event loop runs until it does; only then is there somebody to admit.
    ASSERT_TRUE(QTest::qWaitFor([&] { return host->GuestCount() == 1; }, 2000));
    host->AdmitPlayer(guestPlayer);  // as the game does once its greeting came
  }
};

// ---------------------------------------------------------------------------------------------
// Configuration and addresses

TEST(NetSessionConfig, DefaultsAreTheFixedPortsAndTheLocalNetwork) {
  const CNetSessionConfig config;
  EXPECT_EQ(config.sessionPort, 28470);
  EXPECT_EQ(config.discoveryPort, 28471);
  EXPECT_EQ(config.discoveryAddress, QHostAddress(QHostAddress::Broadcast));
  // Spelled out, because the other tests take the size through kSize and would follow a changed
  // constant without failing.
  EXPECT_EQ(config.messageSize, 4548u);
}

TEST(NetSessionConfig, EnvironmentOverridesOnlyValidValues) {
  struct Case {
    const char* sessionPort;
    const char* discoveryPort;
    const char* discoveryAddress;
    const char* listenAddress;
    uint16_t wantSession;
    uint16_t wantDiscovery;
    QHostAddress wantDiscoveryAddress;
    QHostAddress wantListenOn;
    std::vector<QHostAddress> wantListen;
  };
  const QHostAddress broadcast(QHostAddress::Broadcast);
  const QHostAddress any(QHostAddress::Any);
  const QHostAddress anyV4(QHostAddress::AnyIPv4);
  const QHostAddress v4("127.0.0.1");
  const QHostAddress v6("::1");
  // Each variable is judged alone, and a bad one falls back to its own default. Ports run from 1
  // to 65535, so 0, 65536, -5 and 12ab all leave the default, while spaces around 2000 are
  // ignored. Discovery takes IPv4 only, so ::1 is no discovery address although it is fine to
  // listen on. An empty value counts as not set.
  const Case cases[] = {
      {"30000",
       "30001",
       "127.255.255.255",
       "127.0.0.1",
       30000,
       30001,
       kLoopbackBroadcast,
       kLoopbackBroadcast,
       {v4}},
      {"65535", "1", "192.168.1.255", "::1", 65535, 1, QHostAddress("192.168.1.255"), anyV4, {v6}},
      {"1", "2", "", "127.0.0.1, ::1", 1, 2, broadcast, anyV4, {v4, v6}},
      {"0", "65536", "::1", "not an address", 28470, 28471, broadcast, anyV4, {any}},
      {"12ab", "-5", "300.1.1.1", "", 28470, 28471, broadcast, anyV4, {any}},
      {" 2000 ", "", "", "", 2000, 28471, broadcast, anyV4, {any}},
      // A list is taken whole or not at all.
      {"", "", "", "127.0.0.1,nowhere", 28470, 28471, broadcast, anyV4, {any}},
      {"", "", "", "127.0.0.1,", 28470, 28471, broadcast, anyV4, {any}},
      {"", "", "", "::1,::1", 28470, 28471, broadcast, anyV4, {any}},
  };
  for (const Case& c : cases) {
    qputenv("VANTOREL_SESSION_PORT", c.sessionPort);
    qputenv("VANTOREL_DISCOVERY_PORT", c.discoveryPort);
    qputenv("VANTOREL_DISCOVERY_ADDRESS", c.discoveryAddress);
    qputenv("VANTOREL_LISTEN_ADDRESS", c.listenAddress);
    const CNetSessionConfig config = CNetSessionConfig::FromEnvironment();
    SCOPED_TRACE(c.sessionPort);
    EXPECT_EQ(config.sessionPort, c.wantSession);
    EXPECT_EQ(config.discoveryPort, c.wantDiscovery);
    EXPECT_EQ(config.discoveryAddress, c.wantDiscoveryAddress);
    EXPECT_EQ(config.discoveryListenAddress, c.wantListenOn);
    EXPECT_EQ(config.listenAddresses, c.wantListen);
  }
  // The values belong to the whole process and would otherwise outlive this test.
  for (const char* name : {"VANTOREL_SESSION_PORT", "VANTOREL_DISCOVERY_PORT",
                           "VANTOREL_DISCOVERY_ADDRESS", "VANTOREL_LISTEN_ADDRESS"}) {
    qunsetenv(name);
  }
}

TEST(NetAddress, ParsesHostsPortsAndBracketedIPv6) {
  struct Case {
    const char* text;
    bool ok;
    const char* host;
    uint16_t port;
  };
  const Case cases[] = {
      {"127.0.0.1", true, "127.0.0.1", 28470},
      {"127.0.0.1:5000", true, "127.0.0.1", 5000},
      {"  example.org:80 ", true, "example.org", 80},
      {"localhost", true, "localhost", 28470},
      {"[::1]:6000", true, "::1", 6000},
      {"[::1]", true, "::1", 28470},
      {"::1", true, "::1", 28470},
      {"fe80::1:2", true, "fe80::1:2", 28470},
      {"", false, "", 0},
      {"host:", false, "", 0},
      {"host:0", false, "", 0},
      {"host:65536", false, "", 0},
      {"host:12x", false, "", 0},
      {"[::1]:", false, "", 0},
      {"[::1", false, "", 0},
      {"[127.0.0.1]:5", false, "", 0},
      {"[zz]:5", false, "", 0},
      {"no such host", false, "", 0},
      {":5000", false, "", 0},
      {"a:b:c", false, "", 0},
      {"-bad.example", false, "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::optional<CNetAddress> address = ParseNetAddress(c.text, 28470);
    ASSERT_EQ(address.has_value(), c.ok);
    if (c.ok) {
      EXPECT_EQ(address->host, c.host);
      EXPECT_EQ(address->port, c.port);
      // What we print, we read back.
      const std::optional<CNetAddress> again =
          ParseNetAddress(FormatNetAddress(address->host, address->port), 1);
      // The second parse has 1 as its default port, so an expected 28470 can only have come from
      // the printed text. A port left out in printing would show up here as 1.
      ASSERT_TRUE(again.has_value());
      EXPECT_EQ(again->host, address->host);
      EXPECT_EQ(again->port, address->port);
    }
  }
}

TEST(NetSessionProviders, ThreeProvidersSortedWithServices) {
  CNetSessionProviders providers(LoopbackConfig());
  const std::vector<CServiceProvider> list = providers.Enumerate();
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].name, "Internet TCP/IP Connection");
  EXPECT_EQ(list[1].name, "Local Network Connection");
  EXPECT_EQ(list[2].name, "Online lobby (XMPP)");
  EXPECT_LT(list[0].name, list[1].name);
  EXPECT_LT(list[1].name, list[2].name);
  EXPECT_FALSE(list[0].guid == list[1].guid);
  EXPECT_FALSE(list[1].guid == list[2].guid);
  EXPECT_FALSE(list[0].guid == list[2].guid);
  for (const CServiceProvider& provider : list) {
    EXPECT_FALSE(provider.guid.IsNull());
    EXPECT_NE(providers.CreateService(provider.guid), nullptr);
  }
  // A GUID that belongs to no provider and the null GUID both give no service, rather than falling
  // back to one of the three.
  EXPECT_EQ(providers.CreateService(kApplication), nullptr);
  EXPECT_EQ(providers.CreateService(CGuid{}), nullptr);
}

// ---------------------------------------------------------------------------------------------
// Host and guest in one process

TEST(NetSession, DiscoveryFindsEveryHostOfTheGame) {
  const CNetSessionConfig config = LoopbackConfig();
  auto zed = NewService(config);
  auto amy = NewService(config);
  auto other = NewService(config);
  ASSERT_TRUE(zed->CreateSession(kApplication, "Zed", 2));
  ASSERT_TRUE(amy->CreateSession(kApplication, "Amy", 2));
  ASSERT_TRUE(other->CreateSession(kOtherApplication, "Other", 2));
  // The hosts share one discovery port but need session ports of their own; the addresses checked
  // below tell the two games apart by that port alone.
  ASSERT_NE(zed->SessionPort(), amy->SessionPort());

  auto guest = NewService(config);
  const CDiscovery found = Discover(*guest);
  ASSERT_TRUE(found.started);
  // The end is reported once however many hosts answered, and no session is reported after it.
  EXPECT_EQ(found.doneCalls, 1);
  EXPECT_EQ(found.foundAfterDone, 0);
  EXPECT_THAT(Names(found), testing::ElementsAre("Amy", "Zed"));
  ASSERT_EQ(found.sessions.size(), 2u);
  EXPECT_FALSE(found.sessions[0].instance == found.sessions[1].instance);
  for (const CSessionDesc& desc : found.sessions) {
    const uint16_t port = desc.name == "Zed" ? zed->SessionPort() : amy->SessionPort();
    EXPECT_EQ(desc.address, "127.0.0.1:" + std::to_string(port));
  }

  // The other application's session is found by its own discovery only.
  EXPECT_THAT(Names(Discover(*guest, kOtherApplication)), testing::ElementsAre("Other"));

  // A full session is no longer offered; a closed one neither.
  Discover(*guest);
  // The discovery just before this makes the guest greet as kApplication again, since a service
  // greets as the game it last looked for and that was the other one. The descriptions in found
  // are older but still fit, as the session has not changed since.
  ASSERT_TRUE(
      guest->JoinSession(found.sessions[0].name == "Zed" ? found.sessions[0] : found.sessions[1]));
  ASSERT_TRUE(QTest::qWaitFor([&] { return zed->GuestCount() == 1; }, 2000));
  auto second = NewService(config);
  // Zed allows two players, itself and one guest, so it is full now and only Amy still answers.
  EXPECT_THAT(Names(Discover(*second)), testing::ElementsAre("Amy"));
  amy->Close();
  // Finding nothing is no failure to start: the discovery runs its time, reports its end once and
  // leaves NOT_FOUND behind.
  const CDiscovery none = Discover(*second);
  EXPECT_TRUE(none.sessions.empty());
  EXPECT_EQ(none.doneCalls, 1);
  EXPECT_EQ(second->LastError(), ESessionError::NOT_FOUND);
}

TEST(NetSession, StoppedDiscoveryCallsNothing) {
  CGame game;
  game.Host();
  auto guest = NewService(game.config);
  int calls = 0;
  // Both callbacks raise the same counter, so a found session and a reported end would each be
  // noticed.
  ASSERT_TRUE(guest->EnumSessions(
      kApplication, [&](const CSessionDesc&) { ++calls; }, [&] { ++calls; }));
  EXPECT_EQ(calls, 0);  // never from inside the call
  guest->StopEnumSessions();
  // Waits 200 ms past the moment when the discovery would have ended by itself, so a stop that
  // only silenced the sessions but not the end would fail.
  QTest::qWait(game.config.discoveryMs + 200);
  EXPECT_EQ(calls, 0);
}

TEST(NetSession, MessagesBothWaysWholeAndInOrder) {
  CGame game;
  game.config.keepAliveMs = 20;  // many keep-alives while the test runs
  game.Host();
  game.Join();
  EXPECT_NE(game.hostPlayer, PLAYER_SYSTEM);
  EXPECT_NE(game.guestPlayer, PLAYER_SYSTEM);
  EXPECT_NE(game.hostPlayer, game.guestPlayer);
  PlayerId again = 0;
  EXPECT_FALSE(game.host->CreatePlayer("Zed", again));  // one player per machine
  EXPECT_FALSE(game.guest->CreatePlayer("Amy", again));

  constexpr int kCount = 40;
  // Both directions are filled at once without running the event loop in between. The seeds are
  // 1000 apart, so Message(i) and Message(1000 + i) differ and a message that came back to its
  // sender would not match.
  for (int i = 0; i < kCount; ++i) {
    ASSERT_TRUE(game.host->Send(game.hostPlayer, Message(i).data(), kSize));
    ASSERT_TRUE(game.guest->Send(game.guestPlayer, Message(1000 + i).data(), kSize));
  }
  // The wait asks for the exact count on both sides, so a duplicate would let it run into its
  // time-out.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        return game.guest->MessageCount(game.guestPlayer) == kCount &&
               game.host->MessageCount(game.hostPlayer) == kCount;
      },
      5000));
  QTest::qWait(150);  // keep-alives go on; none of them may show up as a message
  EXPECT_EQ(game.guest->MessageCount(game.guestPlayer), kCount);
  EXPECT_EQ(game.host->MessageCount(game.hostPlayer), kCount);
  EXPECT_EQ(game.host->MessageCount(game.guestPlayer), 0);  // not this machine's player

  // The messages must come out in the order of sending, each with the id of the player on the
  // other side, and draining leaves the queue empty.
  const std::vector<CReceived> atGuest = Drain(*game.guest);
  const std::vector<CReceived> atHost = Drain(*game.host);
  ASSERT_EQ(atGuest.size(), size_t{kCount});
  ASSERT_EQ(atHost.size(), size_t{kCount});
  for (int i = 0; i < kCount; ++i) {
    EXPECT_EQ(atGuest[i].from, game.hostPlayer);
    EXPECT_EQ(atGuest[i].bytes, Message(i)) << i;
    EXPECT_EQ(atHost[i].from, game.guestPlayer);
    EXPECT_EQ(atHost[i].bytes, Message(1000 + i)) << i;
  }
  EXPECT_EQ(game.guest->MessageCount(game.guestPlayer), 0);
  // With nothing waiting, Receive returns false instead of handing out an empty message.
  PlayerId from = 0;
  uint8_t byte = 0;
  size_t size = 1;
  EXPECT_FALSE(game.guest->Receive(from, &byte, size));
  EXPECT_FALSE(game.host->ConnectionLost());
  EXPECT_FALSE(game.guest->ConnectionLost());
}

TEST(NetSession, SendRefusesWhatIsNotOneMessageOfThisPlayer) {
  CGame game;
  game.Host();
  game.Join();
  const std::vector<uint8_t> message = Message(1);
  // Three ways to be refused: one byte short of a message, the other machine's player as sender,
  // and the system as sender. None of them may reach the wire, which the count of 1 further down
  // confirms.
  EXPECT_FALSE(game.host->Send(game.hostPlayer, message.data(), kSize - 1));
  EXPECT_FALSE(game.host->Send(game.guestPlayer, message.data(), kSize));
  EXPECT_FALSE(game.guest->Send(PLAYER_SYSTEM, message.data(), kSize));
  ASSERT_TRUE(game.guest->Send(game.guestPlayer, message.data(), kSize));
  ASSERT_TRUE(QTest::qWaitFor([&] { return game.host->MessageCount(game.hostPlayer) == 1; }, 3000));
  // Gives a message that should have been refused the time to arrive; without this pause the count
  // of 1 would prove little.
  QTest::qWait(100);
  EXPECT_EQ(game.host->MessageCount(game.hostPlayer), 1);
  EXPECT_EQ(game.guest->MessageCount(game.guestPlayer), 0);  // its own message never comes back
}

TEST(NetSession, AShortReceiveBufferTakesThePrefix) {
  CGame game;
  game.Host();
  game.Join();
  ASSERT_TRUE(game.host->Send(game.hostPlayer, Message(5).data(), kSize));
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return game.guest->MessageCount(game.guestPlayer) == 1; }, 3000));
  std::vector<uint8_t> small(100);
  size_t size = small.size();
  PlayerId from = 0;
  ASSERT_TRUE(game.guest->Receive(from, small.data(), size));
  // The size comes back as the number of bytes copied, 100, and not as the length of the message.
  EXPECT_EQ(size, 100u);
  EXPECT_TRUE(std::equal(small.begin(), small.end(), Message(5).begin()));
}

TEST(NetSession, ThirdMachineIsRefusedAndTheGameGoesOn) {
  CGame game;
  game.Host();
  game.Join();
  auto third = NewService(game.config);
  EXPECT_TRUE(Discover(*third).sessions.empty());  // a full session is not offered
  // desc comes from the first guest's discovery, made while there was still a place, so the third
  // machine knows where to connect although the full session is no longer offered. Its own
  // discovery just before makes it greet as the right game, which leaves the missing place as the
  // reason for the refusal. A join that failed is not a lost connection.
  EXPECT_FALSE(third->JoinSession(game.desc));
  EXPECT_EQ(third->LastError(), ESessionError::REFUSED);
  EXPECT_FALSE(third->ConnectionLost());

  EXPECT_EQ(game.host->GuestCount(), 1);
  EXPECT_FALSE(game.host->ConnectionLost());
  EXPECT_FALSE(game.guest->ConnectionLost());
  // The refusal must not touch the running game: one message each way still arrives, and the guest
  // count is still 1.
  ASSERT_TRUE(game.host->Send(game.hostPlayer, Message(7).data(), kSize));
  ASSERT_TRUE(game.guest->Send(game.guestPlayer, Message(8).data(), kSize));
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        return game.guest->MessageCount(game.guestPlayer) == 1 &&
               game.host->MessageCount(game.hostPlayer) == 1;
      },
      3000));
  EXPECT_EQ(Drain(*game.guest)[0].bytes, Message(7));
  EXPECT_EQ(Drain(*game.host)[0].bytes, Message(8));
}

TEST(NetSession, ThreePlayersEachMessageReachesBothOthers) {
  CGame game;
  // Three players leave room for two guests, so the session is still offered after the first has
  // joined.
  game.Host("Zed", 3);
  game.Join();
  auto second = NewService(game.config);
  const CDiscovery found = Discover(*second);
  ASSERT_EQ(found.sessions.size(), 1u);
  ASSERT_TRUE(second->JoinSession(found.sessions[0]));
  PlayerId secondPlayer = 0;
  ASSERT_TRUE(second->CreatePlayer("Bob", secondPlayer));
  EXPECT_NE(secondPlayer, game.guestPlayer);
  ASSERT_TRUE(QTest::qWaitFor([&] { return game.host->GuestCount() == 2; }, 2000));
  game.host->AdmitPlayer(secondPlayer);
  // The second guest joined the host only, so this message reaches it through the host, and it
  // must still carry the first guest's id rather than the host's.
  ASSERT_TRUE(game.guest->Send(game.guestPlayer, Message(3).data(), kSize));
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        return second->MessageCount(secondPlayer) == 1 &&
               game.host->MessageCount(game.hostPlayer) == 1;
      },
      3000));
  EXPECT_EQ(Drain(*second)[0].from, game.guestPlayer);
  EXPECT_EQ(Drain(*game.host)[0].from, game.guestPlayer);
  // Leaves time for an echo: a message that is passed on must not return to the player who sent
  // it.
  QTest::qWait(50);
  EXPECT_EQ(game.guest->MessageCount(game.guestPlayer), 0);
}

TEST(NetSession, WrongSessionOrGameIsRefused) {
  CGame game;
  game.Host();
  auto guest = NewService(game.config);
  const CDiscovery found = Discover(*guest);
  ASSERT_EQ(found.sessions.size(), 1u);

  // The address is right and only the instance is not, as when a host has closed one session and
  // opened another on the same port. The host compares the GUID of the greeting and refuses.
  CSessionDesc wrongInstance = found.sessions[0];
  wrongInstance.instance = CGuid::Create();
  EXPECT_FALSE(guest->JoinSession(wrongInstance));
  EXPECT_EQ(guest->LastError(), ESessionError::REFUSED);

  // A discovery of another game leaves the guest greeting as that game.
  Discover(*guest, kOtherApplication);
  EXPECT_FALSE(guest->JoinSession(found.sessions[0]));
  EXPECT_EQ(guest->LastError(), ESessionError::REFUSED);

  EXPECT_EQ(game.host->GuestCount(), 0);
  // Back to the right game: the same guest with the same description is now let in, so the two
  // refusals left nothing behind on either side.
  Discover(*guest);
  EXPECT_TRUE(guest->JoinSession(found.sessions[0]));
}

TEST(NetSession, JoinFailures) {
  const CNetSessionConfig config = LoopbackConfig();
  auto guest = NewService(config);
  CSessionDesc desc;
  desc.instance = CGuid::Create();
  desc.name = "Nobody";
  // The port was free a moment ago and nobody listens on it, so the connection itself fails. An
  // address that cannot be parsed gives BAD_ADDRESS instead.
  desc.address = "127.0.0.1:" + std::to_string(FreeTcpPort());
  EXPECT_FALSE(guest->JoinSession(desc));
  EXPECT_EQ(guest->LastError(), ESessionError::UNREACHABLE);
  desc.address = "not an address";
  EXPECT_FALSE(guest->JoinSession(desc));
  EXPECT_EQ(guest->LastError(), ESessionError::BAD_ADDRESS);
  PlayerId id = 0;
  // Without a joined session there is neither a player nor anybody to send to.
  EXPECT_FALSE(guest->CreatePlayer("Amy", id));
  EXPECT_FALSE(guest->Send(0, Message(0).data(), kSize));

  // A listener that never answers: JoinSession gives up after its time-out.
  QTcpServer silent;
  ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
  CNetSessionConfig quick = config;
  // The other end takes the connection but never writes, so only the time-out ends the join. It is
  // cut from 3000 to 300 ms to keep the test short.
  quick.joinTimeoutMs = 300;
  auto patient = NewService(quick);
  desc.address = "127.0.0.1:" + std::to_string(silent.serverPort());
  EXPECT_FALSE(patient->JoinSession(desc));
  EXPECT_EQ(patient->LastError(), ESessionError::UNREACHABLE);
}

// True lets the host close and false the guest; the test runs once for each.
class NetSessionClose : public testing::TestWithParam<bool> {};

TEST_P(NetSessionClose, CloseIsSeenAsLostAndEarlierMessagesStay) {
  const bool hostCloses = GetParam();
  CGame game;
  game.Host();
  game.Join();
  Service& closing = hostCloses ? *game.host : *game.guest;
  Service& staying = hostCloses ? *game.guest : *game.host;
  const PlayerId closer = hostCloses ? game.hostPlayer : game.guestPlayer;
  const PlayerId stayer = hostCloses ? game.guestPlayer : game.hostPlayer;
  // The farewell goes out right before Close: it must still arrive.
  ASSERT_TRUE(closing.Send(closer, Message(9).data(), kSize));
  closing.Close();
  closing.Close();  // twice is harmless
  // Closing a session oneself is not a loss; only the side that stays sees one.
  EXPECT_FALSE(closing.ConnectionLost());
  // The loss shows while the last message is still unread, so a game must go on receiving after
  // ConnectionLost() turns true, or it misses what was sent before the end.
  ASSERT_TRUE(QTest::qWaitFor([&] { return staying.ConnectionLost(); }, 3000));
  ASSERT_EQ(staying.MessageCount(stayer), 1);
  const std::vector<CReceived> received = Drain(staying);
  EXPECT_EQ(received[0].bytes, Message(9));
  // Checked for the guest only. A host whose guests have gone may still send with success, as
  // AGuestThatNeverReadsFailsTheSendThatDropsIt shows.
  if (hostCloses) {
    EXPECT_FALSE(staying.Send(stayer, Message(1).data(), kSize));  // nobody to send to
  }
}

INSTANTIATE_TEST_SUITE_P(EitherSide, NetSessionClose, testing::Bool(),
                         [](const auto& info) { return info.param ? "Host" : "Guest"; });

TEST(NetSession, DestroyingTheServiceClosesTheConnection) {
  CGame game;
  game.Host();
  game.Join();
  ASSERT_TRUE(game.guest->Send(game.guestPlayer, Message(4).data(), kSize));
  // Destroying the service without Close() must still bring the queued message out and end the
  // connection, so the host sees both the message and the loss.
  game.guest.reset();
  ASSERT_TRUE(QTest::qWaitFor([&] { return game.host->ConnectionLost(); }, 3000));
  EXPECT_EQ(game.host->MessageCount(game.hostPlayer), 1);
}

TEST(NetSession, SilenceIsALostConnectionAndKeepAlivesPreventIt) {
  // Both ends send keep-alives often: a quiet game stays connected well past the time-out.
  {
    CGame game;
    game.config.silenceTimeoutMs = 300;
    game.config.keepAliveMs = 50;
    game.Host();
    game.Join();
    // More than three silence time-outs with no message sent. Keep-alives every 50 ms leave
    // several of them within each 300 ms.
    QTest::qWait(1000);
    EXPECT_FALSE(game.host->ConnectionLost());
    EXPECT_FALSE(game.guest->ConnectionLost());
  }
  // The host sends nothing (its keep-alives are far apart): the guest gives up on it.
  {
    CGame game;
    game.config.keepAliveMs = 60000;
    game.Host();
    // The guest gets a config of its own, which shares the discovery port but gives up after 300
    // ms. The host's next keep-alive would be a minute away, so the guest is bound to run out of
    // patience.
    CNetSessionConfig impatient = game.config;
    impatient.silenceTimeoutMs = 300;
    impatient.keepAliveMs = 50;
    game.guest = NewService(impatient);
    const CDiscovery found = Discover(*game.guest);
    ASSERT_EQ(found.sessions.size(), 1u);
    ASSERT_TRUE(game.guest->JoinSession(found.sessions[0]));
    EXPECT_TRUE(QTest::qWaitFor([&] { return game.guest->ConnectionLost(); }, 5000));
    // The guest keeps sending, so the host has no silence to complain of; and as it was never
    // admitted, even its leaving is no loss for the host.
    EXPECT_FALSE(game.host->ConnectionLost());
  }
}

TEST(NetSession, SessionPortFallsBackWhenTaken) {
  QTcpServer taken;
  ASSERT_TRUE(taken.listen(QHostAddress::LocalHost, 0));
  CGame game;
  game.config.sessionPort = taken.serverPort();
  game.Host();
  const uint16_t port = game.host->SessionPort();
  // The configured port is taken, so the host moves upwards from it. With ten tries and 40000
  // taken, the port has to be one of 40001 to 40009.
  EXPECT_GT(port, taken.serverPort());
  EXPECT_LT(port, taken.serverPort() + CNetSessionConfig::kSessionPortTries);
  game.Join();
  // Discovery gives the port the host really got, not the configured one; otherwise the join would
  // have gone to the other server.
  EXPECT_EQ(game.desc.address, "127.0.0.1:" + std::to_string(port));
}

TEST(NetSession, CreateSessionFailsWhenEveryPortIsTaken) {
  // Ten consecutive ports held by this test; when the range happens to be busy, another one.
  std::vector<std::unique_ptr<QTcpServer>> held;
  // Every attempt starts afresh: clear() closes the servers of the last one, and a port that is
  // busy halfway leaves fewer than the ten, which sends the loop on to another base.
  for (int attempt = 0; attempt < 20 && held.size() < CNetSessionConfig::kSessionPortTries;
       ++attempt) {
    held.clear();
    const uint16_t base = FreeTcpPort();
    // Keeps base + 9 below the end of the port range at 65535.
    if (base > 65000) {
      continue;
    }
    for (int i = 0; i < CNetSessionConfig::kSessionPortTries; ++i) {
      auto server = std::make_unique<QTcpServer>();
      if (!server->listen(QHostAddress::LocalHost, static_cast<quint16>(base + i))) {
        break;
      }
      held.push_back(std::move(server));
    }
  }
  ASSERT_EQ(held.size(), size_t{CNetSessionConfig::kSessionPortTries});
  CNetSessionConfig config = LoopbackConfig();
  // The first of the held ports, so every port the host may try is occupied. Starting one higher
  // would leave it a free one at the end.
  config.sessionPort = held[0]->serverPort();
  auto host = NewService(config);
  EXPECT_FALSE(host->CreateSession(kApplication, "Zed", 2));
  EXPECT_EQ(host->LastError(), ESessionError::PORT_IN_USE);
  PlayerId id = 0;
  EXPECT_FALSE(host->CreatePlayer("Zed", id));
}

// ---------------------------------------------------------------------------------------------
// The internet provider: one typed host is asked over TCP

struct CTyped {
  // nullopt stands for a prompt that was cancelled and ends in CANCELLED; an empty text was
  // confirmed and is a BAD_ADDRESS.
  std::optional<std::string> text;
  bool startsDiscovery;
  ESessionError error;  // LastError once discovery ended (or failed to start)
  bool finds;
};

TEST(NetSessionInternet, TypedAddresses) {
  CNetSessionConfig config = LoopbackConfig();
  config.listenAddresses = {QHostAddress::LocalHost};
  config.sessionPort = FreeTcpPort();  // the same port again for each new session
  auto host = NewService(config, Service::EProvider::INTERNET);
  ASSERT_TRUE(host->CreateSession(kApplication, "Zed", 2));
  const std::string port = std::to_string(host->SessionPort());
  // A second host on the IPv6 loopback, where the machine has one.
  CNetSessionConfig config6 = config;
  config6.listenAddresses = {QHostAddress::LocalHostIPv6};
  config6.sessionPort = FreeTcpPort();
  auto host6 = NewService(config6, Service::EProvider::INTERNET);
  // Tells whether the machine has a working IPv6 loopback. If not, the [::1] row is left out and
  // the other rows still count.
  const bool ipv6 = host6->CreateSession(kApplication, "Zed", 2);
  const std::string port6 = std::to_string(host6->SessionPort());

  // An unreachable host is a valid address, so discovery starts, reports its end once and only
  // then leaves the error. Text that is no address, or no text at all, keeps discovery from
  // starting, and no callback comes.
  std::vector<CTyped> cases = {
      {"127.0.0.1:" + port, true, ESessionError::NONE, true},
      {" localhost:" + port + " ", true, ESessionError::NONE, true},
      {"127.0.0.1:" + std::to_string(FreeTcpPort()), true, ESessionError::UNREACHABLE, false},
      {"127.0.0.1:99999", false, ESessionError::BAD_ADDRESS, false},
      {"two words", false, ESessionError::BAD_ADDRESS, false},
      {"", false, ESessionError::BAD_ADDRESS, false},
      {std::nullopt, false, ESessionError::CANCELLED, false},
  };
  if (ipv6) {
    cases.push_back({"[::1]:" + port6, true, ESessionError::NONE, true});
  } else {
    std::printf("IPv6 loopback does not work here: [::1] not tried\n");
  }
  for (const CTyped& c : cases) {
    SCOPED_TRACE(c.text.value_or("(cancelled)"));
    int prompts = 0;
    // The prompt counts its calls: each discovery asks exactly once, and the join that follows
    // uses the address found without asking again.
    auto guest = NewService(config, Service::EProvider::INTERNET, [&] {
      ++prompts;
      return c.text;
    });
    const CDiscovery found = Discover(*guest);
    EXPECT_EQ(prompts, 1);
    EXPECT_EQ(found.started, c.startsDiscovery);
    EXPECT_EQ(guest->LastError(), c.error);
    EXPECT_EQ(found.doneCalls, c.startsDiscovery ? 1 : 0);
    ASSERT_EQ(found.sessions.size(), c.finds ? 1u : 0u);
    if (c.finds) {
      EXPECT_EQ(found.sessions[0].name, "Zed");
      ASSERT_TRUE(guest->JoinSession(found.sessions[0]));
      PlayerId player = 0;
      ASSERT_TRUE(guest->CreatePlayer("Amy", player));
      ASSERT_TRUE(guest->Send(player, Message(2).data(), kSize));
      // Both hosts are told, because which one has the guest is worked out only below.
      host->AdmitPlayer(player);
      host6->AdmitPlayer(player);
      // The IPv6 address reaches the host on ::1, the others the one on 127.0.0.1.
      const bool onIpv6 = c.text->front() == '[';
      auto& target = onIpv6 ? host6 : host;
      // These hosts never made a player, yet what arrives for them is counted under kHostPlayer.
      // The waiting message also shows that the guest reached the expected one of the two hosts.
      ASSERT_TRUE(
          QTest::qWaitFor([&] { return target->MessageCount(Service::kHostPlayer) == 1; }, 3000));
      EXPECT_EQ(Drain(*target)[0].bytes, Message(2));
      guest->Close();
      // The host's guest is gone: the session is over; the next case gets a new one.
      ASSERT_TRUE(QTest::qWaitFor([&] { return target->ConnectionLost(); }, 3000));
      target->Close();
      // Hosting again must give the same port, as the rows were built with port and port6 before
      // the loop; a host that had moved on would make the later rows fail for no fault of theirs.
      ASSERT_TRUE(target->CreateSession(kApplication, "Zed", 2));
      ASSERT_EQ(std::to_string(target->SessionPort()), onIpv6 ? port6 : port);
    }
  }
}

// A host that listens on both loopback addresses, as a dual-stack host listens on every
// address, is joined at the IPv4 and at the IPv6 one; one on IPv4 alone does not answer at
// the IPv6 one.
TEST(NetSessionInternet, AHostOnBothFamiliesIsJoinedAtEither) {
  CNetSessionConfig config = LoopbackConfig();
  config.listenAddresses = {QHostAddress::LocalHost, QHostAddress::LocalHostIPv6};
  auto host = NewService(config, Service::EProvider::INTERNET);
  if (!host->CreateSession(kApplication, "Zed", 2)) {
    GTEST_SKIP() << "IPv6 loopback does not work here";
  }
  // IPv6 comes first and last, so the host has to answer on both families again after it was
  // closed and reopened, and not just on the address it was first joined at.
  for (const char* address : {"[::1]", "127.0.0.1", "[::1]"}) {
    // Each session has a port of its own.
    const std::string typed = address + (":" + std::to_string(host->SessionPort()));
    SCOPED_TRACE(typed);
    auto guest = NewService(config, Service::EProvider::INTERNET, [&] { return typed; });
    const CDiscovery found = Discover(*guest);
    ASSERT_EQ(found.sessions.size(), 1u);
    ASSERT_TRUE(guest->JoinSession(found.sessions[0]));
    PlayerId player = 0;
    ASSERT_TRUE(guest->CreatePlayer("Amy", player));
    ASSERT_TRUE(guest->Send(player, Message(4).data(), kSize));
    host->AdmitPlayer(player);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return host->MessageCount(Service::kHostPlayer) == 1; }, 3000));
    EXPECT_EQ(Drain(*host)[0].bytes, Message(4));
    guest->Close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return host->ConnectionLost(); }, 3000));
    host->Close();
    ASSERT_TRUE(host->CreateSession(kApplication, "Zed", 2));
  }
  host->Close();
  // The counterpart: the same kind of host with the IPv4 address alone. Without it the loop above
  // could pass even if the IPv6 address were never really listened on.
  config.listenAddresses = {QHostAddress::LocalHost};
  host = NewService(config, Service::EProvider::INTERNET);
  ASSERT_TRUE(host->CreateSession(kApplication, "Zed", 2));
  const std::string typed = "[::1]:" + std::to_string(host->SessionPort());
  auto guest = NewService(config, Service::EProvider::INTERNET, [&] { return typed; });
  EXPECT_TRUE(Discover(*guest).sessions.empty());
  EXPECT_EQ(guest->LastError(), ESessionError::UNREACHABLE);
}

TEST(NetSessionInternet, FullHostRefuses) {
  CGame game;
  game.Host();
  game.Join();
  const std::string address = "127.0.0.1:" + std::to_string(game.host->SessionPort());
  auto guest = NewService(game.config, Service::EProvider::INTERNET, [&] { return address; });
  // The internet provider asks the host directly, and a full one says so: the discovery ends empty
  // with REFUSED. On the local network a full host just does not answer.
  const CDiscovery found = Discover(*guest);
  EXPECT_TRUE(found.sessions.empty());
  EXPECT_EQ(guest->LastError(), ESessionError::REFUSED);
  EXPECT_EQ(game.host->GuestCount(), 1);
  EXPECT_FALSE(game.guest->ConnectionLost());
}

// ---------------------------------------------------------------------------------------------
// Hostile peers against a listening host

class NetSessionHostile : public testing::Test {
 protected:
  void SetUp() override {
    // A short deadline for greetings, so the tests that wait for it finish quickly, and a queue of
    // only 64 messages, so a flood fills it soon.
    config.greetingTimeoutMs = 600;
    config.maxQueuedBytes = 64 * config.messageSize;
    host = NewService(config);
    ASSERT_TRUE(host->CreateSession(kApplication, "Zed", 2));
    ASSERT_TRUE(host->CreatePlayer("Zed", hostPlayer));
    // A raw greeting must name the session's instance, which only the host knows. A normal service
    // looks it up once here and is gone again without having joined.
    auto scout = NewService(config);
    const CDiscovery found = Discover(*scout);
    ASSERT_EQ(found.sessions.size(), 1u);
    instance = found.sessions[0].instance;
  }

  // Brings up the TCP connection and nothing more; to the host the peer is one that has not
  // greeted yet.
  void Connect(QTcpSocket& socket) {
    socket.connectToHost(QHostAddress::LocalHost, host->SessionPort());
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return socket.state() == QAbstractSocket::ConnectedState; }, 3000));
  }

  // What the host must hold whatever came: its bounds.
  void ExpectBounded() {
    // The read buffers are judged by their highest level, since the connection that filled them
    // has often been closed by the time of this check.
    EXPECT_LE(host->ReadBufferHighWater(), host->ReadBufferBound());
    EXPECT_LE(host->QueuedMessages(), QueuedBound(config));
    EXPECT_LE(host->UngreetedCount(), config.maxUngreeted);
  }

  // A good guest can still join and talk to the host.
  void ExpectGoodGuestPlays() {
    // Meant to come last: the guest is destroyed on return, and as an admitted player it then
    // counts as lost for the host. A test that goes on afterwards has to create the session anew.
    // It needs a host with a free place and with hostPlayer already made.
    auto guest = NewService(config);
    const CDiscovery found = Discover(*guest);
    ASSERT_EQ(found.sessions.size(), 1u);
    ASSERT_TRUE(guest->JoinSession(found.sessions[0]));
    PlayerId player = 0;
    ASSERT_TRUE(guest->CreatePlayer("Amy", player));
    // Throws away what an earlier peer may have left, so the count of exactly 1 below means the
    // new guest's message.
    Drain(*host);
    ASSERT_TRUE(QTest::qWaitFor([&] { return host->GuestCount() == 1; }, 2000));
    host->AdmitPlayer(player);
    ASSERT_TRUE(guest->Send(player, Message(77).data(), kSize));
    ASSERT_TRUE(host->Send(hostPlayer, Message(78).data(), kSize));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return host->MessageCount(hostPlayer) == 1 && guest->MessageCount(player) == 1; },
        3000));
    EXPECT_EQ(Drain(*host)[0].bytes, Message(77));
    EXPECT_EQ(Drain(*guest)[0].bytes, Message(78));
    EXPECT_FALSE(host->ConnectionLost());
  }

  // Tests that change the config build the host again afterwards and ask for the instance of its
  // new session, since the one found in SetUp() belongs to the old host.
  CNetSessionConfig config = LoopbackConfig();
  std::unique_ptr<Service> host;
  PlayerId hostPlayer = 0;
  CGuid instance;
};

TEST_F(NetSessionHostile, BadBytesAreDroppedAndTheHostGoesOn) {
  struct Case {
    const char* what;
    QByteArray bytes;
  };
  QByteArray garbage(4096, 0);
  // A fixed pattern, so a failure can be repeated. It begins 07 8A 0D 90, which read as a length
  // is more than two billion.
  for (int i = 0; i < garbage.size(); ++i) {
    garbage[i] = static_cast<char>(i * 131 + 7);
  }
  const QByteArray hello = Hello(kApplication, instance);
  // Some rows break the framing itself, with an impossible length or an unknown kind. Others are
  // well formed but come at the wrong time, such as data and keep-alives before a greeting, or
  // have a greeting of 20 bytes where 34 are needed. All of them must end with the connection
  // closed.
  const Case cases[] = {
      {"garbage", garbage},
      {"huge length", QByteArray("\xff\xff\xff\xff\x01", 5) + QByteArray(64, 'x')},
      {"length just past the largest frame",
       Frame(4, QByteArray(static_cast<qsizetype>(4 + kSize + 1), 'x'))},
      {"unknown kind", Frame(99, QByteArray())},
      {"data before the greeting", DataFrame(2, Message(1))},
      {"keep-alive before the greeting", Frame(5, QByteArray())},
      {"greeting of the wrong size", Frame(1, hello.mid(5, 20))},
      {"half a greeting", hello.left(hello.size() / 2)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QTcpSocket peer;
    Connect(peer);
    peer.write(c.bytes);
    // Half a greeting is a correct beginning, so the host would simply wait for the rest until the
    // deadline. Here the peer leaves first, but only once its bytes are out, so the host really
    // has a part of a frame to throw away.
    if (QByteArray(c.what) == "half a greeting") {
      ASSERT_TRUE(QTest::qWaitFor([&] { return peer.bytesToWrite() == 0; }, 2000));
      QTest::qWait(50);
      peer.disconnectFromHost();
    }
    EXPECT_TRUE(WaitClosed(peer));
    // The place among the ungreeted has to become free again. The host's connection does not count
    // as lost, because the peer never was a player.
    EXPECT_TRUE(QTest::qWaitFor([&] { return host->UngreetedCount() == 0; }, 3000));
    EXPECT_FALSE(host->ConnectionLost());
    ExpectBounded();
  }
  ExpectGoodGuestPlays();
}

TEST_F(NetSessionHostile, EndlessStreamIsCutOff) {
  QTcpSocket peer;
  Connect(peer);
  // A stream of bytes without end, written as fast as the host takes them.
  const QByteArray chunk(64 * 1024, '\x07');
  int written = 0;
  // At most 400 chunks of 64 KiB, or 25 MiB, so the test ends even if the host never closes. Read
  // as a header the bytes give a length of 0x07070707, over a hundred million.
  while (written < 400 && peer.state() == QAbstractSocket::ConnectedState) {
    // Adds a chunk only while little is waiting, so the peer's own buffer does not grow when the
    // host is slow to read.
    if (peer.bytesToWrite() < 256 * 1024) {
      peer.write(chunk);
      ++written;
    }
    QTest::qWait(1);
  }
  EXPECT_TRUE(WaitClosed(peer));
  ExpectBounded();
  ExpectGoodGuestPlays();
}

TEST_F(NetSessionHostile, SlowDripIsClosedAtTheGreetingDeadline) {
  QTcpSocket peer;
  Connect(peer);
  // The greeting has 39 bytes, so at 50 ms each it would take nearly two seconds against a
  // deadline of 600 ms. The host must therefore count from the connection and not from the last
  // byte, or the drip would hold its place.
  const QByteArray hello = Hello(kApplication, instance);
  int sent = 0;
  // One byte every 50 ms: the whole greeting would take longer than the deadline.
  while (sent < hello.size() && peer.state() == QAbstractSocket::ConnectedState) {
    peer.write(hello.mid(sent, 1));
    ++sent;
    QTest::qWait(50);
  }
  EXPECT_TRUE(WaitClosed(peer));
  // The connection was cut before the greeting was complete; otherwise the peer would have become
  // a guest.
  EXPECT_LT(sent, hello.size());
  EXPECT_EQ(host->GuestCount(), 0);
  ExpectBounded();
  ExpectGoodGuestPlays();
}

TEST_F(NetSessionHostile, SlowDripFromAGuestIsSilence) {
  config.silenceTimeoutMs = 400;
  // The host is built again because the silence time-out has changed, and its session has to be
  // looked up again for the greeting.
  host = NewService(config);
  ASSERT_TRUE(host->CreateSession(kApplication, "Zed", 2));
  auto scout = NewService(config);
  const CDiscovery found = Discover(*scout);
  ASSERT_EQ(found.sessions.size(), 1u);
  QTcpSocket peer;
  Connect(peer);
  peer.write(Hello(kApplication, found.sessions[0].instance));
  ASSERT_TRUE(QTest::qWaitFor([&] { return host->GuestCount() == 1; }, 3000));
  host->AdmitPlayer(2);  // a player, whose silence is a lost connection
  // Bytes keep coming, but never a whole frame.
  const QByteArray data = DataFrame(2, Message(0));
  // Up to 40 bytes, 30 ms apart, last 1200 ms, three times the silence time-out, while no single
  // gap comes near it. Only a host that counts whole frames instead of bytes notices the silence.
  // Forty bytes are also far fewer than the frame has, so no message is ever complete.
  for (int i = 0; i < 40 && !host->ConnectionLost(); ++i) {
    peer.write(data.mid(i, 1));
    QTest::qWait(30);
  }
  EXPECT_TRUE(host->ConnectionLost());
  EXPECT_EQ(host->MessageCount(Service::kHostPlayer), 0);
  EXPECT_TRUE(WaitClosed(peer));
}

TEST_F(NetSessionHostile, FloodBeyondTheQueueDropsTheConnectionAndWhatItSent) {
  QTcpSocket peer;
  Connect(peer);
  peer.write(Hello(kApplication, instance));
  // The welcome is 15 bytes: a five-byte head and ten of payload.
  ASSERT_TRUE(QTest::qWaitFor([&] { return peer.bytesAvailable() >= 15; }, 3000));
  const QByteArray welcome = peer.read(15);
  ASSERT_EQ(welcome[4], 2);
  // The payload starts at byte 5 with two bytes of version and four of the host's id, so the
  // guest's id begins at byte 11, lowest byte first. The two low bytes are enough for the small
  // ids given out here.
  const PlayerId assigned = static_cast<uint8_t>(welcome[11]) | static_cast<uint8_t>(welcome[12])
                                                                    << 8;
  ASSERT_NE(assigned, PLAYER_SYSTEM);
  host->AdmitPlayer(assigned);  // a player, mid-game
  // Messages the game never polls for: four times the queue.
  for (size_t i = 0; i < 4 * QueuedBound(config) && peer.state() == QAbstractSocket::ConnectedState;
       ++i) {
    peer.write(DataFrame(assigned, Message(static_cast<int>(i))));
    // Lets the peer's backlog shrink before more is added. Each wait is limited to 100 ms, so a
    // host that has stopped reading does not hold up the loop.
    if (peer.bytesToWrite() > 512 * 1024) {
      (void)QTest::qWaitFor([&] { return peer.bytesToWrite() < 128 * 1024; }, 100);
    }
    QCoreApplication::processEvents();
  }
  // With room for 64 messages and up to 256 sent, the queue must overflow. This loss differs from
  // an ordinary one, where messages that arrived before it can still be read.
  EXPECT_TRUE(QTest::qWaitFor([&] { return host->ConnectionLost(); }, 3000));
  EXPECT_TRUE(WaitClosed(peer));
  ExpectBounded();
  // Nothing of what the flooder sent is played out: the game sees the loss at once.
  EXPECT_EQ(host->MessageCount(hostPlayer), 0);
  EXPECT_TRUE(Drain(*host).empty());
  // The game answers as it would: leaves, and hosts again.
  host->Close();
  // The same service can host again after the overflow, and the bad peer leaves nothing behind
  // that a new guest could run into.
  ASSERT_TRUE(host->CreateSession(kApplication, "Zed", 2));
  ASSERT_TRUE(host->CreatePlayer("Zed", hostPlayer));
  ExpectGoodGuestPlays();
}

TEST_F(NetSessionHostile, GuestKilledMidGameIsLost) {
  QTcpSocket peer;
  Connect(peer);
  peer.write(Hello(kApplication, instance));
  ASSERT_TRUE(QTest::qWaitFor([&] { return peer.bytesAvailable() >= 15; }, 3000));
  const QByteArray welcome = peer.read(15);
  const PlayerId assigned = static_cast<uint8_t>(welcome[11]);
  host->AdmitPlayer(assigned);
  peer.write(DataFrame(assigned, Message(1)));
  // Part of a frame that will never be finished. It must neither be delivered nor spoil the whole
  // message in front of it.
  peer.write(DataFrame(assigned, Message(2)).left(100));  // the next one cut off by the crash
  ASSERT_TRUE(QTest::qWaitFor([&] { return host->MessageCount(hostPlayer) == 1; }, 3000));
  EXPECT_FALSE(host->ConnectionLost());
  peer.abort();  // a reset, as when the process dies or its network goes
  EXPECT_TRUE(QTest::qWaitFor([&] { return host->ConnectionLost(); }, 3000));
  // The reset takes away only the unfinished frame. The message that was complete before it stays
  // readable after the loss, and the half one adds nothing.
  const std::vector<CReceived> received = Drain(*host);
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].bytes, Message(1));
  EXPECT_EQ(host->GuestCount(), 0);
  ExpectBounded();
}

TEST_F(NetSessionHostile, AGuestThatNeverReadsFailsTheSendThatDropsIt) {
  QTcpSocket peer;
  peer.setReadBufferSize(4096);  // Qt takes no more off the system than this for it
  Connect(peer);
  peer.write(Hello(kApplication, instance));
  ASSERT_TRUE(QTest::qWaitFor([&] { return host->GuestCount() == 1; }, 3000));
  host->AdmitPlayer(2);
  // The peer reads nothing more: once the system's buffers are full, the host's own backlog
  // grows past its bound and the send that finds it so must say that it failed.
  int sent = 0;
  bool failed = false;
  // How many messages fit depends on the system's buffers, so the loop runs until a send fails,
  // with a high limit in case none does. Events are handled every 64 sends so that the host's
  // socket can write out what the system still takes.
  while (!failed && sent < 100000) {
    failed = !host->Send(hostPlayer, Message(sent).data(), kSize);
    ++sent;
    if (sent % 64 == 0) {
      QCoreApplication::processEvents();
    }
  }
  ASSERT_TRUE(failed) << "the host took " << sent << " messages for a peer that reads none";
  // The first send has to succeed; a failure right away would mean that the guest was never
  // properly there.
  EXPECT_GT(sent, 1);
  // The send that fails also drops the guest, so the loss shows without further waiting and the
  // game does not learn of it from the return value alone.
  EXPECT_TRUE(host->ConnectionLost());
  EXPECT_EQ(host->GuestCount(), 0);
  ExpectBounded();
  // The next message has nobody to go to, as before any guest came.
  EXPECT_TRUE(host->Send(hostPlayer, Message(0).data(), kSize));
}

TEST_F(NetSessionHostile, GuestMessagesThatAreNotItsOwnAreDropped) {
  QTcpSocket peer;
  Connect(peer);
  peer.write(Hello(kApplication, instance));
  ASSERT_TRUE(QTest::qWaitFor([&] { return peer.bytesAvailable() >= 15; }, 3000));
  const QByteArray welcome = peer.read(15);
  const PlayerId assigned = static_cast<uint8_t>(welcome[11]);
  host->AdmitPlayer(assigned);
  peer.write(DataFrame(hostPlayer, Message(1)));               // pretends to be the host itself
  peer.write(DataFrame(PLAYER_SYSTEM, Message(2)));            // pretends to be the system
  peer.write(Frame(4, U32(assigned) + QByteArray(100, 'x')));  // not a whole message
  // The one good message goes last on the same stream, so once it is there the three before it
  // have been dealt with.
  peer.write(DataFrame(assigned, Message(3)));
  ASSERT_TRUE(QTest::qWaitFor([&] { return host->MessageCount(hostPlayer) > 0; }, 3000));
  QTest::qWait(100);
  const std::vector<CReceived> received = Drain(*host);
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].from, assigned);
  EXPECT_EQ(received[0].bytes, Message(3));
  // Wrong frames like these cost the sender only the message, not the connection.
  EXPECT_FALSE(host->ConnectionLost());
}

TEST_F(NetSessionHostile, GreetingsThatDoNotFitAreRefused) {
  struct Case {
    const char* what;
    QByteArray hello;
    Service::ERefusal reason;
  };
  // Each greeting is complete and well formed with a single thing wrong, so the reason sent back
  // can be traced to that field. A random GUID stands for a session that does not exist here.
  const Case cases[] = {
      {"other game", Hello(kOtherApplication, instance), Service::ERefusal::OTHER_SESSION},
      {"other session", Hello(kApplication, CGuid::Create()), Service::ERefusal::OTHER_SESSION},
      {"other version", Hello(kApplication, instance, 99), Service::ERefusal::VERSION},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QTcpSocket peer;
    Connect(peer);
    peer.write(c.hello);
    // A refusal is six bytes, five of head and one with the reason. It has to arrive before the
    // host closes, so that the other side can tell a refusal from a broken connection.
    ASSERT_TRUE(QTest::qWaitFor([&] { return peer.bytesAvailable() >= 6; }, 3000));
    EXPECT_EQ(peer.readAll(), Frame(3, QByteArray(1, static_cast<char>(c.reason))));
    EXPECT_TRUE(WaitClosed(peer));
    EXPECT_EQ(host->GuestCount(), 0);
  }
  ExpectGoodGuestPlays();
}

TEST_F(NetSessionHostile, ThirdConnectionIsRefusedWithoutDisturbingTheGame) {
  auto guest = NewService(config);
  const CDiscovery found = Discover(*guest);
  ASSERT_EQ(found.sessions.size(), 1u);
  ASSERT_TRUE(guest->JoinSession(found.sessions[0]));
  PlayerId player = 0;
  ASSERT_TRUE(guest->CreatePlayer("Amy", player));
  ASSERT_TRUE(QTest::qWaitFor([&] { return host->GuestCount() == 1; }, 2000));
  host->AdmitPlayer(player);
  QTcpSocket third;
  Connect(third);
  // Everything in this greeting is right, including the instance, so the missing place is the only
  // possible reason, and the answer is FULL.
  third.write(Hello(kApplication, instance));
  ASSERT_TRUE(QTest::qWaitFor([&] { return third.bytesAvailable() >= 6; }, 3000));
  EXPECT_EQ(third.readAll(), Frame(3, QByteArray(1, static_cast<char>(Service::ERefusal::FULL))));
  EXPECT_TRUE(WaitClosed(third));
  ASSERT_TRUE(guest->Send(player, Message(5).data(), kSize));
  ASSERT_TRUE(QTest::qWaitFor([&] { return host->MessageCount(hostPlayer) == 1; }, 3000));
  // The message comes from the guest who was there first; the refused peer neither took its place
  // nor broke the game.
  EXPECT_EQ(Drain(*host)[0].from, player);
  EXPECT_EQ(host->GuestCount(), 1);
  EXPECT_FALSE(host->ConnectionLost());
  EXPECT_FALSE(guest->ConnectionLost());
}

TEST_F(NetSessionHostile, ManySilentConnectionsAreBounded) {
  std::vector<std::unique_ptr<QTcpSocket>> peers;
  // Three times as many as the host lets wait for a greeting. None of them sends a byte.
  for (int i = 0; i < 3 * config.maxUngreeted; ++i) {
    peers.push_back(std::make_unique<QTcpSocket>());
    peers.back()->connectToHost(QHostAddress::LocalHost, host->SessionPort());
  }
  // Well before the 600 ms deadline, so the number is kept down by the limit itself and not by
  // time running out.
  QTest::qWait(200);
  ExpectBounded();
  const auto open = [&] {
    // Counts from the peers' side, which shows that the host really closed the surplus connections
    // instead of merely leaving them out of its own count.
    return std::count_if(peers.begin(), peers.end(), [](const auto& p) {
      return p->state() == QAbstractSocket::ConnectedState;
    });
  };
  EXPECT_LE(open(), config.maxUngreeted);
  // At the greeting deadline they are all gone.
  EXPECT_TRUE(QTest::qWaitFor([&] { return open() == 0; }, 5000));
  EXPECT_EQ(host->UngreetedCount(), 0);
  ExpectGoodGuestPlays();
}

// A burst as large as a real game's stays: the queue's bound is well above it.
// A connection that asks for the session (QUERY on one connection), greets it (HELLO on the
// next) and then only keeps alive, leaves, or floods, is never a player: the game never
// admitted it. It is closed at the greeting's deadline whatever keep-alives it sends, and in
// every case the host goes on hosting as if it had never come, and a real guest plays.
TEST_F(NetSessionHostile, AGreetedConnectionThatIsNoPlayerHoldsNothing) {
  enum class EThen { KEEP_ALIVE, LEAVE, FLOOD };
  config.silenceTimeoutMs = 60000;  // only the greeting's deadline can close it
  // Each round builds a new host, because the good guest at the end of a round leaves the old one
  // with a lost player.
  for (const EThen then : {EThen::KEEP_ALIVE, EThen::LEAVE, EThen::FLOOD}) {
    SCOPED_TRACE(static_cast<int>(then));
    host = NewService(config);
    ASSERT_TRUE(host->CreateSession(kApplication, "Zed", 2));
    ASSERT_TRUE(host->CreatePlayer("Zed", hostPlayer));
    QTcpSocket query;
    Connect(query);
    // Asks for the session as the internet provider does. The host answers with its info and
    // closes, so the greeting needs a second connection.
    query.write(Frame(6, U16(kNetProtocolVersion) + Bytes(kApplication)));
    ASSERT_TRUE(WaitClosed(query));
    const QByteArray info = query.readAll();
    ASSERT_GE(info.size(), 5 + 18);
    ASSERT_EQ(info[4], 7);
    CGuid session;
    // The info frame has a five-byte head and two bytes of version before the instance, so the
    // GUID starts at byte 7. With its sixteen bytes and a name that may be empty, that makes the
    // minimum of 5 + 18 checked above.
    std::memcpy(session.bytes, info.constData() + 7, 16);

    QTcpSocket peer;
    Connect(peer);
    peer.write(Hello(kApplication, session));
    ASSERT_TRUE(QTest::qWaitFor([&] { return peer.bytesAvailable() >= 15; }, 3000));
    const QByteArray welcome = peer.read(15);
    ASSERT_EQ(welcome[4], 2);
    const PlayerId assigned = static_cast<uint8_t>(welcome[11]);
    EXPECT_EQ(host->GuestCount(), 1);
    switch (then) {
      case EThen::KEEP_ALIVE: {
        int sent = 0;
        // Up to 200 keep-alives, 50 ms apart, would last ten seconds. The deadline is 600 ms, so a
        // host that enforces it closes the connection long before the count is reached.
        while (peer.state() == QAbstractSocket::ConnectedState && sent < 200) {
          peer.write(Frame(5, QByteArray()));
          ++sent;
          QTest::qWait(50);
        }
        EXPECT_LT(sent, 200) << "keep-alives held the place";
        break;
      }
      case EThen::LEAVE:
        peer.abort();
        break;
      case EThen::FLOOD:
        // Twice what the queue holds, from a peer that was welcomed but never admitted.
        for (size_t i = 0;
             i < 2 * QueuedBound(config) && peer.state() == QAbstractSocket::ConnectedState; ++i) {
          peer.write(DataFrame(assigned, Message(static_cast<int>(i))));
          QCoreApplication::processEvents();
        }
        break;
    }
    // Whichever way it went, the place must be free again. The host has lost no player and no
    // message of this peer is left for the game.
    ASSERT_TRUE(QTest::qWaitFor([&] { return host->GuestCount() == 0; }, 5000));
    EXPECT_FALSE(host->ConnectionLost());
    EXPECT_TRUE(Drain(*host).empty());
    ExpectGoodGuestPlays();
  }
}

TEST_F(NetSessionHostile, AGamesBurstIsKeptWhole) {
  auto guest = NewService(config);
  const CDiscovery found = Discover(*guest);
  ASSERT_EQ(found.sessions.size(), 1u);
  ASSERT_TRUE(guest->JoinSession(found.sessions[0]));
  PlayerId player = 0;
  ASSERT_TRUE(guest->CreatePlayer("Amy", player));
  ASSERT_TRUE(QTest::qWaitFor([&] { return host->GuestCount() == 1; }, 2000));
  host->AdmitPlayer(player);
  // Half of the bound, 32 of 64 messages, sent without giving the event loop a turn. None may be
  // dropped and the connection must hold; this is the other side of the flood test, which has to
  // go past the bound.
  const int burst = static_cast<int>(QueuedBound(config)) / 2;
  for (int i = 0; i < burst; ++i) {
    ASSERT_TRUE(guest->Send(player, Message(i).data(), kSize));
  }
  ASSERT_TRUE(QTest::qWaitFor([&] { return host->MessageCount(hostPlayer) == burst; }, 3000));
  EXPECT_FALSE(host->ConnectionLost());
  EXPECT_EQ(Drain(*host).back().bytes, Message(burst - 1));
}

// Connections that never greet, reopened as fast as they are closed, cannot keep the places
// for greetings full: each newcomer replaces the oldest, and a real guest joins at once.
TEST_F(NetSessionHostile, SquattersAreReplacedOldestFirstAndAGuestStillJoins) {
  config.greetingTimeoutMs = 60000;  // the squatters are never closed for their silence
  host = NewService(config);
  ASSERT_TRUE(host->CreateSession(kApplication, "Zed", 2));
  ASSERT_TRUE(host->CreatePlayer("Zed", hostPlayer));
  std::vector<std::unique_ptr<QTcpSocket>> squatters;
  // Twelve sockets compete for the maxUngreeted places; those the host throws out are opened
  // again.
  for (int i = 0; i < 12; ++i) {
    squatters.push_back(std::make_unique<QTcpSocket>());
  }
  // Only sockets that are fully closed are connected again; those still connecting or connected
  // are left alone. The timer repeats this every millisecond, and the call after its start fills
  // the places without waiting for the first tick.
  const auto squat = [&] {
    for (auto& s : squatters) {
      if (s->state() == QAbstractSocket::UnconnectedState) {
        s->connectToHost(QHostAddress::LocalHost, host->SessionPort());
      }
    }
  };
  QTimer reopen;
  QObject::connect(&reopen, &QTimer::timeout, squat);
  reopen.start(1);
  squat();
  for (int attempt = 1; attempt <= 3; ++attempt) {
    // The guest comes only when all the places are taken. A join into a free place would not show
    // that a newcomer replaces a waiting connection.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return host->UngreetedCount() == config.maxUngreeted; }, 3000));
    QTest::qWait(100);
    auto guest = NewService(config);
    const CDiscovery found = Discover(*guest);
    ASSERT_EQ(found.sessions.size(), 1u);
    ASSERT_TRUE(guest->JoinSession(found.sessions[0])) << "attempt " << attempt;
    EXPECT_EQ(host->GuestCount(), 1);
    PlayerId player = 0;
    ASSERT_TRUE(guest->CreatePlayer("Amy", player));
    host->AdmitPlayer(player);
    ExpectBounded();
    guest->Close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return host->ConnectionLost(); }, 3000));
    // The guest was admitted, so its leaving counts as a loss, and the host has to close and host
    // again before the next attempt. The squatters follow by themselves, as they ask for
    // SessionPort() each time.
    host->Close();
    ASSERT_TRUE(host->CreateSession(kApplication, "Zed", 2));
    ASSERT_TRUE(host->CreatePlayer("Zed", hostPlayer));
  }
  reopen.stop();
}

TEST_F(NetSessionHostile, MalformedDiscoveryDatagramsGetNoAnswer) {
  QUdpSocket peer;
  ASSERT_TRUE(peer.bind(QHostAddress::LocalHost, 0));
  const QByteArray good = QByteArray("VNTQ", 4) + U16(kNetProtocolVersion) + Bytes(kApplication);
  // Variations on the good query: empty, too short, too long, with a wrong mark, another version
  // or another game, and plain noise. The host answers none of them, not even with an error.
  const QByteArray bad[] = {
      QByteArray(),
      QByteArray(1, 'V'),
      good.left(good.size() - 1),
      good + 'x',
      QByteArray("VNTX", 4) + good.mid(4),
      QByteArray("VNTQ", 4) + U16(kNetProtocolVersion + 1) + Bytes(kApplication),
      QByteArray("VNTQ", 4) + U16(kNetProtocolVersion) + Bytes(kOtherApplication),
      QByteArray(1400, '\xff'),
  };
  for (const QByteArray& datagram : bad) {
    peer.writeDatagram(datagram, kLoopbackBroadcast, config.discoveryPort);
  }
  QTest::qWait(300);
  EXPECT_FALSE(peer.hasPendingDatagrams());
  // The good query proves that the host was listening all along; without an answer to it the
  // silence before would mean nothing.
  peer.writeDatagram(good, kLoopbackBroadcast, config.discoveryPort);
  ASSERT_TRUE(QTest::qWaitFor([&] { return peer.hasPendingDatagrams(); }, 3000));
  const QByteArray answer = peer.receiveDatagram().data();
  EXPECT_TRUE(answer.startsWith("VNTA"));
  // The answer holds 4 bytes of mark, 2 of version and two GUIDs of 16, so the port is at byte 38
  // and the name fills the rest from byte 40.
  EXPECT_EQ(answer.mid(38, 2), U16(host->SessionPort()));
  EXPECT_EQ(answer.mid(40), "Zed");
  ExpectGoodGuestPlays();
}

// ---------------------------------------------------------------------------------------------
// Hostile hosts against a guest

TEST(NetSessionHostileHost, MalformedDiscoveryAnswersAreIgnored) {
  const CNetSessionConfig config = LoopbackConfig();
  // A fake host on the discovery port that answers each query with bad and good answers.
  QUdpSocket fake;
  ASSERT_TRUE(fake.bind(kLoopbackBroadcast, config.discoveryPort,
                        QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint));
  const CGuid instance = CGuid::Create();
  const QByteArray head =
      QByteArray("VNTA", 4) + U16(kNetProtocolVersion) + Bytes(kApplication) + Bytes(instance);
  // Only one session may come of all these. The control characters are taken out of its name,
  // which makes it Okay, and the later answer with the same instance is ignored, so port 5 stays.
  // The literal is split because the a after the escape would be read as another hex digit.
  const QByteArray answers[] = {
      QByteArray("VNTA", 4),
      head,                    // no port
      head + U16(0) + "Zero",  // port 0
      QByteArray("VNTA", 4) + U16(kNetProtocolVersion) + Bytes(kOtherApplication) +
          Bytes(instance) + U16(5) + "Other",
      head + U16(5) + QByteArray(100, 'L'),  // name too long
      head + U16(5) + "Ok\x01\x1b" + "ay",   // the one answer to keep
      head + U16(6) + "Twice",               // the same session again
  };
  QObject::connect(&fake, &QUdpSocket::readyRead, [&] {
    while (fake.hasPendingDatagrams()) {
      const QNetworkDatagram query = fake.receiveDatagram();
      for (const QByteArray& answer : answers) {
        fake.writeDatagram(answer, query.senderAddress(), static_cast<quint16>(query.senderPort()));
      }
    }
  });
  auto guest = NewService(config);
  const CDiscovery found = Discover(*guest);
  ASSERT_EQ(found.sessions.size(), 1u);
  EXPECT_EQ(found.sessions[0].name, "Okay");
  EXPECT_TRUE(found.sessions[0].instance == instance);
  // An answer carries a port but no address; the address is that of the datagram's sender.
  EXPECT_EQ(found.sessions[0].address, "127.0.0.1:5");
}

// A fake host on a port of its own that answers the guest's greeting with `answer`.
struct CFakeHost {
  QTcpServer server;
  std::unique_ptr<QTcpSocket> accepted;
  QByteArray answer;

  explicit CFakeHost(QByteArray reply) : answer(std::move(reply)) {
    EXPECT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    // Replies without looking at what came in: the greeting sets it off, and any later bytes would
    // bring the same answer again. The handlers keep a pointer to this object, so it has to stay
    // where it was made while connections are open.
    QObject::connect(&server, &QTcpServer::newConnection, [this] {
      accepted.reset(server.nextPendingConnection());
      QObject::connect(accepted.get(), &QIODevice::readyRead, [this] {
        accepted->readAll();
        accepted->write(answer);
      });
    });
  }
  // The instance is random, as the fake host never checks it; only the address matters for
  // reaching it. JoinSession needs no discovery before it here.
  CSessionDesc Desc() const {
    CSessionDesc desc;
    desc.instance = CGuid::Create();
    desc.address = "127.0.0.1:" + std::to_string(server.serverPort());
    return desc;
  }
};

TEST(NetSessionHostileHost, BadAnswersToTheGreetingFailTheJoin) {
  struct Case {
    const char* what;
    QByteArray answer;
    ESessionError error;
  };
  // Only a proper refusal gives REFUSED. Every other answer is a broken one and counts as if no
  // host were there: a length that cannot be, a welcome of 6 bytes instead of 10, a guest id equal
  // to the host's, or data before any welcome.
  const Case cases[] = {
      {"refusal", Frame(3, QByteArray(1, 1)), ESessionError::REFUSED},
      {"garbage", QByteArray(64, '\x55'), ESessionError::UNREACHABLE},
      {"huge length", QByteArray("\xff\xff\xff\x7f\x02", 5), ESessionError::UNREACHABLE},
      {"welcome of the wrong size", Frame(2, U16(kNetProtocolVersion) + U32(1)),
       ESessionError::UNREACHABLE},
      {"welcome giving the guest the host's id",
       Frame(2, U16(kNetProtocolVersion) + U32(1) + U32(1)), ESessionError::UNREACHABLE},
      {"data instead of a welcome", DataFrame(1, Message(0)), ESessionError::UNREACHABLE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CFakeHost fake(c.answer);
    auto guest = NewService(LoopbackConfig());
    const CSessionDesc desc = fake.Desc();
    EXPECT_FALSE(guest->JoinSession(desc));
    EXPECT_EQ(guest->LastError(), c.error);
    // There was no connection to lose yet, so a failed join must not look to the game like the end
    // of one.
    EXPECT_FALSE(guest->ConnectionLost());
  }
}

TEST(NetSessionHostileHost, MessagesClaimingToBeTheGuestsOwnOrTheSystemsAreDropped) {
  // The ids are 7 for the host and 9 for the guest instead of 1 and 2, so the guest has to take
  // both from the welcome. Behind it come a message in the guest's own name, one in the system's,
  // one too short, and a good one from 7, all in a single write.
  CFakeHost fake(Frame(2, U16(kNetProtocolVersion) + U32(7) + U32(9)) + DataFrame(9, Message(1)) +
                 DataFrame(PLAYER_SYSTEM, Message(2)) + Frame(4, U32(7) + QByteArray(10, 'x')) +
                 DataFrame(7, Message(3)));
  auto guest = NewService(LoopbackConfig());
  ASSERT_TRUE(guest->JoinSession(fake.Desc()));
  PlayerId player = 0;
  ASSERT_TRUE(guest->CreatePlayer("Amy", player));
  EXPECT_EQ(player, 9u);
  ASSERT_TRUE(QTest::qWaitFor([&] { return guest->MessageCount(player) > 0; }, 3000));
  QTest::qWait(100);
  const std::vector<CReceived> received = Drain(*guest);
  // Only the last frame is a whole message from the host. The three before it are dropped without
  // ending the connection.
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].from, 7u);
  EXPECT_EQ(received[0].bytes, Message(3));
  EXPECT_FALSE(guest->ConnectionLost());
}

TEST(NetSessionHostileHost, HostKilledMidGameIsLost) {
  // The message travels in the same write as the welcome, so it may arrive before the guest has a
  // player. It must be kept for later and not thrown away.
  CFakeHost fake(Frame(2, U16(kNetProtocolVersion) + U32(1) + U32(2)) + DataFrame(1, Message(4)));
  auto guest = NewService(LoopbackConfig());
  ASSERT_TRUE(guest->JoinSession(fake.Desc()));
  // Asks for the whole queue, because there is no player yet whose messages could be counted.
  ASSERT_TRUE(QTest::qWaitFor([&] { return guest->QueuedMessages() == 1; }, 3000));
  EXPECT_FALSE(guest->ConnectionLost());
  fake.accepted->abort();
  EXPECT_TRUE(QTest::qWaitFor([&] { return guest->ConnectionLost(); }, 3000));
  // After the loss the message is still there and a player can still be made, but sending fails,
  // as a guest has nobody but its host to send to.
  EXPECT_EQ(Drain(*guest)[0].bytes, Message(4));
  PlayerId player = 0;
  ASSERT_TRUE(guest->CreatePlayer("Amy", player));
  EXPECT_FALSE(guest->Send(player, Message(5).data(), kSize));  // nobody to send to
}

TEST(NetSessionHostileHost, FloodingHostLosesTheGuestNotItsMemory) {
  CNetSessionConfig config = LoopbackConfig();
  // Room for 32 messages against the 100 that follow the welcome, so the guest's queue overflows
  // without its game having done anything.
  config.maxQueuedBytes = 32 * config.messageSize;
  QByteArray flood = Frame(2, U16(kNetProtocolVersion) + U32(1) + U32(2));
  for (int i = 0; i < 100; ++i) {
    flood += DataFrame(1, Message(i));
  }
  CFakeHost fake(flood);
  auto guest = NewService(config);
  const CSessionDesc desc = fake.Desc();
  // The welcome comes first and is valid, so the join itself succeeds; the flood is noticed only
  // afterwards.
  ASSERT_TRUE(guest->JoinSession(desc));
  EXPECT_TRUE(QTest::qWaitFor([&] { return guest->ConnectionLost(); }, 3000));
  // An overflow empties the queue on the guest's side as it does on the host's. The id from the
  // welcome stays valid, so the game can still make its player and then finds the connection lost.
  EXPECT_EQ(guest->QueuedMessages(), 0u);
  EXPECT_LE(guest->ReadBufferHighWater(), guest->ReadBufferBound());
  PlayerId player = 0;
  ASSERT_TRUE(guest->CreatePlayer("Amy", player));
  EXPECT_EQ(player, 2u);
  EXPECT_TRUE(Drain(*guest).empty());
}

}  // namespace

int main(int argc, char** argv) {
  // Must exist before the tests run, since sockets, timers and the waits depend on its event loop.
  QCoreApplication application(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
