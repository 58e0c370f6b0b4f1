// SPDX-License-Identifier: MIT
// The router client's checks of what a router answers, its settings from the environment, and
// the hosting states a session service announces. Nothing here asks a router: the real one is
// tested by tests/router/router-test in network namespaces of its own.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>
#include <cstdlib>
#include <optional>
#include <vector>

#include "platform/hosting.h"
#include "platform/netsession.h"
#include "platform/portmap.h"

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

}  // namespace
