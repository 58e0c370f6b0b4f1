// SPDX-License-Identifier: MIT
// The session service over loopback: the time from Send on the host to the message being ready
// for Receive on the guest, next to a raw TCP round trip of the same 4548 bytes between two
// plain sockets on the same event loop; and the time discovery takes to find a host and to end.
// Everything stays on 127.0.0.0/8. Printed at the end: both times, the ratio, and the targets
// (under 2 ms, under 3 x the raw round trip).
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUdpSocket>
#include <cstdio>
#include <map>
#include <memory>

#include "bench/medianreporter.h"
#include "bench/netpair.h"
#include "platform/net/netsession.h"

namespace {

const CGuid kApplication = kBenchApplication;
constexpr size_t kSize = CNetSessionConfig::kDefaultMessageSize;
using CPair = CLoopbackPair;

void BM_SessionDelivery(benchmark::State& state) {
  CPair pair;
  if (!pair.ok) {
    state.SkipWithError("no session on loopback");
    return;
  }
  std::vector<uint8_t> message(kSize, 0x5A);
  std::vector<uint8_t> buffer(kSize);
  for (auto _ : state) {
    message[0]++;
    if (!pair.host->Send(pair.hostPlayer, message.data(), kSize)) {
      state.SkipWithError("the message did not go out on loopback");
      return;
    }
    WaitUntil([&] { return pair.guest->MessageCount(pair.guestPlayer) > 0; });
    PlayerId from = 0;
    size_t size = buffer.size();
    if (!pair.guest->Receive(from, buffer.data(), size)) {
      state.SkipWithError("the message did not arrive on loopback");
      return;
    }
    benchmark::DoNotOptimize(buffer.data());
  }
}

// Two plain sockets: the client writes 4548 bytes, the server writes them back.
void BM_RawTcpRoundTrip(benchmark::State& state) {
  QTcpServer server;
  server.listen(QHostAddress::LocalHost, 0);
  QTcpSocket client;
  client.connectToHost(QHostAddress::LocalHost, server.serverPort());
  WaitUntil([&] { return server.hasPendingConnections(); });
  std::unique_ptr<QTcpSocket> echo(server.nextPendingConnection());
  WaitUntil([&] { return client.state() == QAbstractSocket::ConnectedState; });
  client.setSocketOption(QAbstractSocket::LowDelayOption, 1);
  echo->setSocketOption(QAbstractSocket::LowDelayOption, 1);
  QObject::connect(echo.get(), &QIODevice::readyRead, [&] {
    echo->write(echo->readAll());
    echo->flush();
  });
  const QByteArray message(static_cast<qsizetype>(kSize), 'x');
  for (auto _ : state) {
    client.write(message);
    client.flush();
    WaitUntil([&] { return client.bytesAvailable() >= static_cast<qint64>(kSize); });
    benchmark::DoNotOptimize(client.read(kSize).size());
  }
}

// Discovery with one host: until its answer is in, and until discovery ends.
void BM_Discovery(benchmark::State& state, bool toTheEnd) {
  const CNetSessionConfig config = LoopbackConfig();
  using EProvider = CNetSessionService::EProvider;
  CNetSessionService host(EProvider::LOCAL_NETWORK, config);
  CNetSessionService guest(EProvider::LOCAL_NETWORK, config);
  if (!host.CreateSession(kApplication, "Zed", 2)) {
    state.SkipWithError("no session on loopback");
    return;
  }
  int foundCount = 0;
  for (auto _ : state) {
    bool found = false;
    bool done = false;
    if (!guest.EnumSessions(
            kApplication, [&](const CSessionDesc&) { found = true; }, [&] { done = true; })) {
      state.SkipWithError("no search on loopback");
      return;
    }
    WaitUntil([&] { return toTheEnd ? done : found || done; });
    foundCount += found;
    guest.StopEnumSessions();
  }
  state.counters["found"] = benchmark::Counter(foundCount, benchmark::Counter::kAvgIterations);
}

void BM_DiscoveryFirstAnswer(benchmark::State& state) {
  BM_Discovery(state, false);
}
void BM_DiscoveryWhole(benchmark::State& state) {
  BM_Discovery(state, true);
}

BENCHMARK(BM_SessionDelivery)->Unit(benchmark::kMicrosecond)->UseRealTime()->Repetitions(5);
BENCHMARK(BM_RawTcpRoundTrip)->Unit(benchmark::kMicrosecond)->UseRealTime()->Repetitions(5);
BENCHMARK(BM_DiscoveryFirstAnswer)->Unit(benchmark::kMicrosecond)->UseRealTime()->Iterations(50);
BENCHMARK(BM_DiscoveryWhole)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  benchmark::Initialize(&argc, argv);
  CMedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  double delivery = 0;
  double raw = 0;
  if (reporter.Find("BM_SessionDelivery", delivery) && reporter.Find("BM_RawTcpRoundTrip", raw) &&
      raw > 0) {
    std::printf("delivery %.1f us (target: under 2000 us), raw round trip %.1f us\n",
                delivery * 1e6, raw * 1e6);
    std::printf("ratio BM_SessionDelivery / BM_RawTcpRoundTrip = %.3f   (target: under 3)\n",
                delivery / raw);
  }
  double first = 0;
  double whole = 0;
  if (reporter.Find("BM_DiscoveryFirstAnswer", first) &&
      reporter.Find("BM_DiscoveryWhole", whole)) {
    std::printf("discovery: first answer after %.1f us, done after %.1f ms (target: about 1 s)\n",
                first * 1e6, whole * 1e3);
  }
  benchmark::Shutdown();
  return 0;
}
