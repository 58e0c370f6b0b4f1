// SPDX-License-Identifier: MIT
// The router client's checks of what a router answers, its settings from the environment, the
// hosting states a session service announces, and the mapper's threads with a gateway of the
// test's own. Nothing here asks a real router: that one is tested by tests/router/router-test in
// network namespaces of its own.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QNetworkDatagram>
#include <QNetworkInterface>
#include <QTest>
#include <QThread>
#include <QUdpSocket>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

#include "platform/net/hosting.h"
#include "platform/net/netsession.h"
#include "platform/net/portmap.h"

namespace {

// Table-driven checks pin down the pure parsing functions first, then how the environment becomes
// a CPortMapConfig, and last what a live CNetSessionService announces through the hosting
// listener. The first tests need only text in and a value out. The later ones touch process-wide
// state, the environment variables and the one listener, so each sets what it needs and clears it
// again. The hosting test also needs a running Qt event loop, since its first announcement arrives
// from there.
TEST(RouterAnswers, OutsideAddressesAreSortedByWhetherAFriendCanReachThem) {
  struct Case {
    const char* text;
    EOutsideAddress kind;
  };
  const Case cases[] = {
      {"203.0.113.5", EOutsideAddress::PUBLIC},
      {"192.0.2.1", EOutsideAddress::PUBLIC},
      {"100.63.255.255", EOutsideAddress::PUBLIC},
      {"100.128.0.1", EOutsideAddress::PUBLIC},
      {"172.15.255.255", EOutsideAddress::PUBLIC},
      {"172.32.0.1", EOutsideAddress::PUBLIC},
      {"10.0.0.1", EOutsideAddress::HIDDEN},
      {"172.16.0.1", EOutsideAddress::HIDDEN},
      {"172.31.255.254", EOutsideAddress::HIDDEN},
      {"192.168.1.1", EOutsideAddress::HIDDEN},
      {"100.64.0.1", EOutsideAddress::HIDDEN},
      {"100.127.255.254", EOutsideAddress::HIDDEN},
      {"0.0.0.0", EOutsideAddress::INVALID},
      {"127.0.0.1", EOutsideAddress::INVALID},
      {"169.254.1.1", EOutsideAddress::INVALID},
      {"224.0.0.1", EOutsideAddress::INVALID},
      {"255.255.255.255", EOutsideAddress::INVALID},
      {"", EOutsideAddress::INVALID},
      {"1.2.3", EOutsideAddress::INVALID},
      {"1.2.3.4.5", EOutsideAddress::INVALID},
      {"256.1.1.1", EOutsideAddress::INVALID},
      {"1.2.3.4 ", EOutsideAddress::INVALID},
      {"2001:db8::1", EOutsideAddress::INVALID},
      {"../../etc/passwd", EOutsideAddress::INVALID},
      {"203.0.113.5;reboot", EOutsideAddress::INVALID},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ClassifyOutsideAddress(c.text), c.kind) << "'" << c.text << "'";
  }
}

TEST(RouterAnswers, OnlyPlainDecimalPortsCount) {
  EXPECT_EQ(ParsePortNumber("28470"), std::optional<uint16_t>(28470));
  EXPECT_EQ(ParsePortNumber("1"), std::optional<uint16_t>(1));
  EXPECT_EQ(ParsePortNumber("65535"), std::optional<uint16_t>(65535));
  // Cut down to 16 bits, 65536 would become 0 and 99999 would become 34463, a believable port, so
  // the range has to be checked before narrowing. The last entry ends in the letter O, not a zero.
  for (const char* bad :
       {"", "0", "65536", "99999", "123456", "-1", "+80", " 80", "80 ", "0x50", "8O"}) {
    EXPECT_EQ(ParsePortNumber(bad), std::nullopt) << "'" << bad << "'";
  }
}

TEST(RouterAnswers, ASearchAnswerGivesItsLocationOnlyWhenItIsOne) {
  struct Case {
    const char* datagram;
    std::optional<std::string> location;
  };
  const Case cases[] = {
      {"HTTP/1.1 200 OK\r\nCACHE-CONTROL: max-age=120\r\nLOCATION: "
       "http://192.168.47.1:5000/rootDesc.xml\r\nST: x\r\n\r\n",
       "http://192.168.47.1:5000/rootDesc.xml"},
      {"HTTP/1.1 200 OK\r\nlocation:http://[2001:db8:47::1]:5000/d.xml\r\n\r\n",
       "http://[2001:db8:47::1]:5000/d.xml"},
      {"HTTP/1.0 200 OK\nLocation:   http://10.0.0.1/d.xml  \n", "http://10.0.0.1/d.xml"},
      // Not an answer to a search, no location, or one that is no address.
      {"NOTIFY * HTTP/1.1\r\nLOCATION: http://192.168.47.1/d.xml\r\n\r\n", std::nullopt},
      {"HTTP/1.1 404 Not Found\r\nLOCATION: http://192.168.47.1/d.xml\r\n", std::nullopt},
      {"HTTP/1.1 200 OK\r\nST: x\r\n\r\n", std::nullopt},
      {"HTTP/1.1 200 OK\r\nLOCATION:\r\n", std::nullopt},
      {"HTTP/1.1 200 OK\r\nLOCATION: http://192.168.47.1/a b.xml\r\n", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SearchAnswerLocation(c.datagram), c.location) << c.datagram;
  }
  const std::string long_(300, 'a');
  EXPECT_EQ(SearchAnswerLocation("HTTP/1.1 200 OK\r\nLOCATION: http://1.2.3.4/" + long_),
            std::nullopt);
}

// A device is asked only at the address that answered the search or at the default gateway;
// every other form of address (a name, another host, credentials that hide one) is refused
// before anything is sent there.
TEST(RouterAnswers, DeviceAddressesMustBeTheAnsweringDeviceOrTheGateway) {
  struct Case {
    const char* url;
    const char* answered;
    bool allowed;
  };
  const char* gateway = "192.168.47.1";
  const Case cases[] = {
      {"http://192.168.47.1:5000/rootDesc.xml", "192.168.47.1", true},
      {"http://192.168.47.1/ctl/IPConn", "192.168.47.1", true},
      {"http://192.168.47.1", "192.168.47.1", true},
      {"http://192.168.47.5:49152/desc.xml", "192.168.47.5", true},
      {"http://192.168.47.1:5000/ctl", "192.168.47.5", true},  // the gateway's own
      {"http://[2001:db8:47::1]:5000/d.xml", "2001:db8:47::1", true},
      {"http://[2001:0db8:0047:0000::1]:5000/d.xml", "2001:db8:47::1", true},
      {"http://198.51.100.7:80/desc.xml", "192.168.47.5", false},
      {"http://127.0.0.1:5000/ctl", "192.168.47.1", false},
      {"http://192.168.47.6/desc.xml", "192.168.47.5", false},
      {"http://router.home/desc.xml", "192.168.47.1", false},
      {"http://192.168.47.1@198.51.100.7/desc.xml", "192.168.47.1", false},
      {"http://192.168.47.1:80@198.51.100.7/desc.xml", "192.168.47.1", false},
      {"http://192.168.47.1:99999/desc.xml", "192.168.47.1", false},
      {"http://192.168.47.1:/desc.xml", "192.168.47.1", false},
      {"http://192.168.47.1?x=/desc.xml", "192.168.47.1", false},
      {"https://192.168.47.1/desc.xml", "192.168.47.1", false},
      {"ftp://192.168.47.1/desc.xml", "192.168.47.1", false},
      {"HTTP://192.168.47.1/desc.xml", "192.168.47.1", false},
      {"http://[fe80::1%eth0]:5000/d.xml", "fe80::1", false},
      {"http://[2001:db8:47::1/d.xml", "2001:db8:47::1", false},
      {"", "192.168.47.1", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DeviceUrlAllowed(c.url, c.answered, gateway), c.allowed) << c.url;
  }
  // Without a known gateway only the answering address counts.
  EXPECT_FALSE(DeviceUrlAllowed("http://192.168.47.1/ctl", "192.168.47.5", ""));
  EXPECT_EQ(UrlHost("http://[2001:0db8::0001]:80/x"), std::optional<std::string>("2001:db8::1"));
}

// Sets a variable for the length of a scope, or removes it when value is null, which lets a table
// row stand for "not set". The destructor leaves the variable unset rather than putting back an
// earlier value.
class ScopedEnvironment {
 public:
  ScopedEnvironment(const char* name, const char* value) : name(name) {
    if (value) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  ~ScopedEnvironment() { unsetenv(name); }

 private:
  // Only the pointer is kept and the destructor reads it, so the name must outlive the object; the
  // string literals used here do.
  const char* name;
};

TEST(PortMapConfig, TheEnvironmentTurnsItOffOrPicksAProtocolAndALease) {
  using EProtocols = CPortMapConfig::EProtocols;
  struct Case {
    const char* mode;
    const char* lease;
    EProtocols protocols;
    int seconds;
  };
  // The accepted leases reach from 10 to 86400 seconds at least, and 86401 falls back to 3600.
  // Mode names match in either case and "0" may have spaces around it, but "off" is not a way to
  // turn mapping off: it is refused and leaves ANY.
  const Case cases[] = {
      {nullptr, nullptr, EProtocols::ANY, 3600},
      {"1", nullptr, EProtocols::ANY, 3600},
      {"0", nullptr, EProtocols::NONE, 3600},
      {" 0 ", nullptr, EProtocols::NONE, 3600},
      {"upnp", "10", EProtocols::UPNP, 10},
      {"NATPMP", "86400", EProtocols::NATPMP, 86400},
      // Refused values keep the defaults (and say so).
      {"off", "9", EProtocols::ANY, 3600},
      {"1", "86401", EProtocols::ANY, 3600},
      {"1", "ten", EProtocols::ANY, 3600},
      {"1", "-60", EProtocols::ANY, 3600},
  };
  for (const Case& c : cases) {
    // A std::string can't be built from a null pointer, so unset values are swapped for a label
    // first.
    SCOPED_TRACE(std::string(c.mode ? c.mode : "(unset)") + " / " +
                 (c.lease ? c.lease : "(unset)"));
    ScopedEnvironment mode("VANTOREL_PORT_MAPPING", c.mode);
    ScopedEnvironment lease("VANTOREL_PORT_MAPPING_LEASE", c.lease);
    const CPortMapConfig config = CPortMapConfig::FromEnvironment();
    EXPECT_EQ(config.protocols, c.protocols);
    EXPECT_EQ(config.leaseSeconds, c.seconds);
  }
  // A session service made by hand never asks a router; one from the environment does.
  EXPECT_EQ(CNetSessionConfig().portMapping.protocols, EProtocols::NONE);
  ScopedEnvironment unset("VANTOREL_PORT_MAPPING", nullptr);
  EXPECT_EQ(CNetSessionConfig::FromEnvironment().portMapping.protocols, EProtocols::ANY);
}

// The states a host announces, with no router ever asked: a session on the local network, one
// on loopback and one with the mapping off.
TEST(Hosting, StatesWithoutARouterFromTheStartToTheEnd) {
  std::vector<CHostingState> states;
  // The lambda holds a reference to states, so the vector has to outlive the listener's
  // registration.
  SetHostingListener([&](const CHostingState& state) { states.push_back(state); });
  const CGuid application = *CGuid::Parse("{6B509481-CFCE-11D0-BC50-1C6901C10000}");
  struct Case {
    CNetSessionService::EProvider provider;
    CPortMapConfig::EProtocols protocols;
    QHostAddress listen;
    bool internet;
  };
  // The last two rows differ only in protocols yet both expect internet to be true: the flag
  // follows the provider, not whether mapping is enabled.
  const Case cases[] = {
      {CNetSessionService::EProvider::LOCAL_NETWORK, CPortMapConfig::EProtocols::ANY,
       QHostAddress::LocalHost, false},
      {CNetSessionService::EProvider::INTERNET, CPortMapConfig::EProtocols::ANY,
       QHostAddress::LocalHost, true},
      {CNetSessionService::EProvider::INTERNET, CPortMapConfig::EProtocols::NONE,
       QHostAddress::LocalHost, true},
  };
  for (const Case& c : cases) {
    // The vector is shared by all rows, and the counts below are exact, so what the previous host
    // announced must go first.
    states.clear();
    CNetSessionConfig config;
    config.listenAddresses = {c.listen};
    // Port 0 leaves the choice to the system, which avoids clashes with ports in use; the
    // announced port is therefore compared with SessionPort() and not with a constant.
    config.sessionPort = 0;
    config.discoveryPort = 0;
    config.discoveryAddress = QHostAddress("127.255.255.255");
    config.discoveryListenAddress = QHostAddress("127.255.255.255");
    config.portMapping.protocols = c.protocols;
    CNetSessionService host(c.provider, config);
    ASSERT_TRUE(host.CreateSession(application, "Hanna", 2));
    // Announced from the event loop, not from inside CreateSession.
    EXPECT_TRUE(states.empty());
    // Runs the event loop for 50 ms so that the queued announcement can be delivered.
    QTest::qWait(50);
    // ASSERT rather than EXPECT, because states[0] is read next and a failure must leave the test
    // before that.
    ASSERT_EQ(states.size(), 1u);
    EXPECT_EQ(states[0].phase, CHostingState::EPhase::WAITING);
    EXPECT_EQ(states[0].internet, c.internet);
    EXPECT_EQ(states[0].port, host.SessionPort());
    EXPECT_EQ(states[0].localAddress, "127.0.0.1");
    // Holds for the second row too, where the provider is INTERNET and protocols is ANY: listening
    // on loopback alone is enough to go without a mapper.
    EXPECT_EQ(host.Hosting()->Mapper(), nullptr);
    host.Close();
    // No wait comes before this check: unlike the first state, ENDED is announced before Close
    // returns.
    ASSERT_EQ(states.size(), 2u);
    EXPECT_EQ(states[1].phase, CHostingState::EPhase::ENDED);
    EXPECT_EQ(host.Hosting(), nullptr);
    // Closing twice is allowed and must not announce ENDED again, so the count stays at 2.
    host.Close();
    EXPECT_EQ(states.size(), 2u);
  }
  // Drops the lambda before the vector it refers to goes out of scope.
  SetHostingListener({});
}

// The router of the network that scripts/run-tests gives the mapper's tests (unshare --net):
// loopback, and a pair of virtual interfaces whose "vantorel-gw" holds this address, the
// default gateway. Nothing sent there leaves the namespace; a fake gateway may answer on it.
constexpr const char* kTestGateway = "10.47.0.1";

// True on that network alone, where asking for a router reaches no one but this test.
bool OnTheTestNetwork() {
  bool gateway = false;
  for (const QNetworkInterface& i : QNetworkInterface::allInterfaces()) {
    if (i.name() == "vantorel-gw") {
      for (const QNetworkAddressEntry& entry : i.addressEntries()) {
        gateway = gateway || entry.ip() == QHostAddress(kTestGateway);
      }
    } else if (!i.flags().testFlag(QNetworkInterface::IsLoopBack) && i.name() != "vantorel-home") {
      return false;
    }
  }
  return gateway;
}

#define REQUIRE_THE_TEST_NETWORK()                                                    \
  if (!OnTheTestNetwork()) {                                                          \
    GTEST_SKIP() << "runs only on a network of its own whose gateway is the test's, " \
                    "where no real router is asked (scripts/run-tests runs it so)";   \
  }

// A NAT-PMP gateway on the event loop: it gives 192.0.2.1 as its outside address and grants
// every TCP mapping as asked for two seconds, and keeps the leases asked for (0: removed).
class CFakeGateway {
 public:
  CFakeGateway() {
    EXPECT_TRUE(socket.bind(QHostAddress(kTestGateway), 5351)) << "the gateway's port is taken";
    QObject::connect(&socket, &QUdpSocket::readyRead, [this] { Answer(); });
  }
  std::vector<uint32_t> leases;

 private:
  static void Put16(QByteArray& bytes, int at, uint16_t value) {
    bytes[at] = static_cast<char>(value >> 8);
    bytes[at + 1] = static_cast<char>(value);
  }
  static void Put32(QByteArray& bytes, int at, uint32_t value) {
    Put16(bytes, at, static_cast<uint16_t>(value >> 16));
    Put16(bytes, at + 2, static_cast<uint16_t>(value));
  }
  static uint32_t Get(const QByteArray& bytes, int at, int size) {
    uint32_t value = 0;
    for (int i = 0; i < size; ++i) {
      value = value << 8 | static_cast<uint8_t>(bytes[at + i]);
    }
    return value;
  }
  void Answer() {
    while (socket.hasPendingDatagrams()) {
      const QNetworkDatagram request = socket.receiveDatagram();
      const QByteArray in = request.data();
      QByteArray out;
      if (in.size() == 2 && in[0] == 0 && in[1] == 0) {
        out = QByteArray(12, 0);
        out[1] = static_cast<char>(128);
        Put32(out, 8, 0xC0000201);  // 192.0.2.1
      } else if (in.size() == 12 && in[0] == 0 && in[1] == 2) {
        const uint32_t lease = Get(in, 8, 4);
        leases.push_back(lease);
        out = QByteArray(16, 0);
        out[1] = static_cast<char>(130);
        Put16(out, 8, static_cast<uint16_t>(Get(in, 4, 2)));
        Put16(out, 10, lease == 0 ? 0 : static_cast<uint16_t>(Get(in, 4, 2)));
        Put32(out, 12, lease == 0 ? 0 : 2);
      } else {
        continue;
      }
      Put32(out, 4, ++epoch);
      socket.writeDatagram(request.makeReply(out));
    }
  }

  QUdpSocket socket;
  uint32_t epoch = 0;
};

// The mapper's threads from the start to the end, twice over, with a gateway that speaks no
// NAT-PMP and no UPnP device: both protocols fail and the mapper reports it once, on its own
// thread; a mapper that goes before its answer leaves its threads behind and reports nothing
// afterwards.
TEST(PortMapperThreads, WithoutAnAnswerEachMapperReportsOnceOrNotAtAllOnceGone) {
  REQUIRE_THE_TEST_NETWORK();
  CPortMapConfig config;
  config.protocols = CPortMapConfig::EProtocols::ANY;
  config.answerMs = 300;
  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE(round);
    std::vector<CPortMapping> answers;
    bool elsewhere = false;
    const QThread* main = QThread::currentThread();
    auto mapper = std::make_unique<CPortMapper>(config);
    mapper->Start(47000, [&](const CPortMapping& mapping) {
      elsewhere = elsewhere || QThread::currentThread() != main;
      answers.push_back(mapping);
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return !answers.empty(); }, 10000));
    QTest::qWait(100);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_FALSE(elsewhere);
    EXPECT_EQ(answers[0].outcome, CPortMapping::EOutcome::NO_ROUTER);
    EXPECT_NE(answers[0].reason.find("; "), std::string::npos)
        << "not both protocols' reasons: " << answers[0].reason;
    EXPECT_EQ(mapper->Renewals(), 0);
    mapper.reset();

    // Gone at once: its threads are still asking.
    int late = 0;
    auto gone = std::make_unique<CPortMapper>(config);
    gone->Start(47001, [&](const CPortMapping&) { ++late; });
    gone.reset();
    QTest::qWait(config.answerMs * 2);
    EXPECT_EQ(late, 0);
  }
}

// A granted mapping, twice over: reported at once while UPnP still searches, renewed at half
// the lease the gateway granted, and removed in the background when the mapper goes.
TEST(PortMapperThreads, AGrantedMappingIsRenewedAndRemovedWhenTheMapperGoes) {
  REQUIRE_THE_TEST_NETWORK();
  CFakeGateway gateway;
  CPortMapConfig config;
  config.protocols = CPortMapConfig::EProtocols::ANY;
  config.answerMs = 500;
  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE(round);
    gateway.leases.clear();
    std::vector<CPortMapping> answers;
    auto mapper = std::make_unique<CPortMapper>(config);
    mapper->Start(47010, [&](const CPortMapping& mapping) { answers.push_back(mapping); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return !answers.empty(); }, 10000));
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].outcome, CPortMapping::EOutcome::MAPPED) << answers[0].reason;
    EXPECT_EQ(answers[0].protocol, "NAT-PMP");
    EXPECT_EQ(answers[0].externalAddress, "192.0.2.1");
    EXPECT_EQ(answers[0].externalPort, 47010);
    ASSERT_TRUE(QTest::qWaitFor([&] { return mapper->Renewals() >= 1; }, 5000));
    EXPECT_EQ(answers.size(), 1u);
    mapper.reset();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !gateway.leases.empty() && gateway.leases.back() == 0; }, 5000))
        << "the mapping was not removed";
    ASSERT_GE(gateway.leases.size(), 3u);  // asked, renewed, removed
    EXPECT_EQ(gateway.leases[0], uint32_t{CPortMapConfig::kDefaultLeaseSeconds});
  }
}

}  // namespace
