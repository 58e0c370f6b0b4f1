// SPDX-License-Identifier: MIT
// A record's round trip through an XMPP server, the online lobby's way (host to guest and back,
// each leg a message through the server), against the same round trip over the session
// service's TCP connection on loopback: 4548 bytes each way, from Send on the host to the
// guest's answer being ready for Receive on the host. It needs a server of its own, which
// tests/lobby/with-prosody starts on a free port of 127.0.0.1:
//
//   tests/lobby/with-prosody build/tests/xmppclient build/bench/lobby_bench
//
// Printed at the end: both medians and their ratio. Everything stays on 127.0.0.0/8.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <cstdio>
#include <memory>
#include <string>

#include "bench/medianreporter.h"
#include "bench/netpair.h"
#include "platform/net/xmppsession.h"

namespace {

constexpr size_t kSize = CNetSessionConfig::kDefaultMessageSize;

std::string g_domain;
std::string g_room;

XmppLoginPrompt As(const std::string& user, const std::string& server) {
  CXmppLogin login;
  login.jid = user + "@" + g_domain;
  login.password = "pw-" + user;
  login.room = g_room;
  login.server = server;
  return [login](bool) { return std::optional<CXmppLogin>(login); };
}

// A host in the lobby room and a guest that joined its game from the room's list.
struct CLobbyPair {
  std::unique_ptr<CXmppSessionService> host;
  std::unique_ptr<CXmppSessionService> guest;
  PlayerId hostPlayer = 0;
  PlayerId guestPlayer = 0;
  std::string failure;

  CLobbyPair() {
    CXmppConfig config = CXmppConfig::FromEnvironment();
    // The benchmark sends as fast as the server carries its stanzas, far above a game's few a
    // second: the flood bound would take it for a flood.
    config.maxStanzasPerSecond = 1000000;
    const auto told = [this](const std::string& text) { failure = text; };
    host = std::make_unique<CXmppSessionService>(config, As("host", config.server));
    host->SetReporter(told);
    guest = std::make_unique<CXmppSessionService>(config, As("guest", config.server));
    guest->SetReporter(told);
    if (!host->CreateSession(kBenchApplication, "Zed", 2) ||
        !host->CreatePlayer("Zed", hostPlayer)) {
      failure = "the host could not open its game: " + failure;
      return;
    }
    std::optional<CSessionDesc> found;
    bool done = false;
    if (!guest->EnumSessions(
            kBenchApplication,
            [&](const CSessionDesc& desc) {
              if (desc.address == host->BoundJid()) {
                found = desc;
              }
            },
            [&] { done = true; })) {
      failure = "the guest could not list the room: " + failure;
      return;
    }
    WaitUntil([&] { return done; });
    if (!found || !guest->JoinSession(*found) || !guest->CreatePlayer("Amy", guestPlayer)) {
      failure = "the guest could not join the host's game: " + failure;
      return;
    }
    host->AdmitPlayer(guestPlayer);
  }
};

// Host to guest and back: each side takes the other's record before it answers.
template <typename Service>
void RoundTrips(benchmark::State& state, Service& host, PlayerId hostPlayer, Service& guest,
                PlayerId guestPlayer) {
  std::vector<uint8_t> message(kSize, 0x5A);
  std::vector<uint8_t> buffer(kSize);
  const auto take = [&](Service& at, PlayerId player) {
    WaitUntil([&] { return at.MessageCount(player) > 0; });
    PlayerId from = 0;
    size_t size = buffer.size();
    at.Receive(from, buffer.data(), size);
    benchmark::DoNotOptimize(buffer.data());
  };
  for (auto _ : state) {
    message[0]++;
    host.Send(hostPlayer, message.data(), kSize);
    take(guest, guestPlayer);
    guest.Send(guestPlayer, buffer.data(), kSize);
    take(host, hostPlayer);
  }
}

void BM_LobbyRoundTrip(benchmark::State& state) {
  CLobbyPair pair;
  if (!pair.failure.empty()) {
    state.SkipWithError(pair.failure.c_str());
    return;
  }
  RoundTrips(state, *pair.host, pair.hostPlayer, *pair.guest, pair.guestPlayer);
}

void BM_TcpRoundTrip(benchmark::State& state) {
  CLoopbackPair pair;
  if (!pair.ok) {
    state.SkipWithError("no session on loopback");
    return;
  }
  RoundTrips(state, *pair.host, pair.hostPlayer, *pair.guest, pair.guestPlayer);
}

BENCHMARK(BM_LobbyRoundTrip)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime()
    ->Iterations(500)
    ->Repetitions(5);
BENCHMARK(BM_TcpRoundTrip)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime()
    ->Iterations(2000)
    ->Repetitions(5);

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  g_domain = qEnvironmentVariable("VANTOREL_LOBBY_DOMAIN").toStdString();
  g_room = qEnvironmentVariable("VANTOREL_LOBBY_ROOM").toStdString();
  if (g_domain.empty() || g_room.empty() || qEnvironmentVariableIsEmpty("VANTOREL_XMPP_SERVER")) {
    std::fprintf(stderr,
                 "lobby_bench: no lobby server: run it as tests/lobby/with-prosody "
                 "build/tests/xmppclient build/bench/lobby_bench\n");
    return 2;
  }
  benchmark::Initialize(&argc, argv);
  CMedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const auto lobby = reporter.milliseconds.find("BM_LobbyRoundTrip");
  const auto tcp = reporter.milliseconds.find("BM_TcpRoundTrip");
  if (lobby != reporter.milliseconds.end() && tcp != reporter.milliseconds.end() &&
      tcp->second > 0) {
    std::printf("round trip through the XMPP server %.1f us, over TCP on loopback %.1f us\n",
                lobby->second, tcp->second);
    std::printf("ratio BM_LobbyRoundTrip / BM_TcpRoundTrip = %.2f\n", lobby->second / tcp->second);
  }
  benchmark::Shutdown();
  return 0;
}
