// SPDX-License-Identifier: MIT
// Remote play between two machines in one process over real sockets on loopback: the network
// session service carries the same protocol as the in-memory one, with records arriving from
// Qt's event loop.
#include <gtest/gtest.h>

#include <unistd.h>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUdpSocket>
#include <atomic>

#include "platform/netcodec.h"
#include "platform/netsession.h"
#include "records/history.h"
#include "records/settings.h"
#include "remote/protocol.h"
#include "rules/board.h"
#include "rules/random.h"
#include "support/core_fixture.h"
#include "support/remote_support.h"

namespace {

std::filesystem::path TempDir() {
  static std::atomic<int> counter{0};
  return std::filesystem::temp_directory_path() /
         ("vantorel-remote-net-" + std::to_string(getpid()) + "-" + std::to_string(counter++));
}

// Runs the event loop until the condition holds, for at most a few seconds.
bool WaitUntil(const std::function<bool()>& condition) {
  QElapsedTimer clock;
  clock.start();
  while (!condition()) {
    if (clock.elapsed() > 5000) {
      return false;
    }
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

uint16_t FreeUdpPort() {
  QUdpSocket socket;
  EXPECT_TRUE(socket.bind(QHostAddress::LocalHost, 0));
  return socket.localPort();
}

// Loopback only: the host listens on 127.0.0.1 at a free port, discovery goes to
// 127.255.255.255 on a free port.
CNetSessionConfig LoopbackConfig() {
  CNetSessionConfig config;
  config.listenAddresses = {QHostAddress::LocalHost};
  config.sessionPort = 0;
  config.discoveryPort = FreeUdpPort();
  config.discoveryAddress = QHostAddress(QStringLiteral("127.255.255.255"));
  config.discoveryListenAddress = config.discoveryAddress;
  config.discoveryMs = 300;
  config.silenceTimeoutMs = 1500;
  config.keepAliveMs = 300;
  return config;
}

class RemoteNetTest : public ::testing::Test {
 protected:
  RemoteNetTest()
      : dir(TempDir()),
        providers(LoopbackConfig()),
        host(dir / "host", "Hanna", providers),
        guest(dir / "guest", "Gus", providers) {
    for (CMachine* m : {&host, &guest}) {
      m->shell.wait = [](const std::function<bool()>& c) { WaitUntil(c); };
    }
    host.NewBoard(8, 11);
    guest.NewBoard(8, 22);
    // The local network provider: the guest finds the host by discovery.
    const auto list = providers.Enumerate();
    EXPECT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].name, "Internet TCP/IP Connection");
    EXPECT_EQ(list[1].name, "Local Network Connection");
  }
  ~RemoteNetTest() override {
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
  }

  // The Remote Play dialog's answer: the local network provider.
  void UseLocalNetwork(CMachine& m) { m.shell.providerIndex = 1; }
  // One tick: waits until a record is there (or the connection went), then polls once.
  static void Tick(CMachine& machine) {
    machine.Activate();
    CSessionService* service = g_session->Interface();
    ASSERT_NE(service, nullptr);
    const PlayerId me = g_session->Player();
    WaitUntil([&] { return service->MessageCount(me) > 0 || service->ConnectionLost(); });
    PollRemoteMessage();
    machine.Save();
  }
  void Handshake() {
    host.shell.mode = 0;
    guest.shell.mode = 1;
    UseLocalNetwork(host);
    UseLocalNetwork(guest);
    host.Run([] { ASSERT_TRUE(ConnectRemotePlay()); });
    guest.Run([] { ASSERT_TRUE(ConnectRemotePlay()); });
    Tick(host);
    Tick(guest);
  }
  void PlayMove(CMachine& mover, CMachine& other) {
    int from = 0;
    int to = 0;
    ASSERT_TRUE(mover.FindMove(from, to));
    mover.Click(from);
    mover.Click(to);
    Tick(other);
    Tick(other);
  }

  // The host hosts; `peer` connects and greets the session (not the game): the player it is
  // given.
  void HostAndGreetSession(QTcpSocket& peer, PlayerId& player) {
    host.shell.mode = 0;
    UseLocalNetwork(host);
    host.Run([] { ASSERT_TRUE(ConnectRemotePlay()); });
    uint16_t port = 0;
    host.Run(
        [&] { port = static_cast<CNetSessionService*>(g_session->Interface())->SessionPort(); });
    std::unique_ptr<CSessionService> scout =
        providers.CreateService(CNetSessionProviders::LocalNetworkGuid());
    std::vector<CSessionDesc> found;
    bool done = false;
    ASSERT_TRUE(scout->EnumSessions(
        APPLICATION_GUID, [&](const CSessionDesc& d) { found.push_back(d); },
        [&] { done = true; }));
    ASSERT_TRUE(WaitUntil([&] { return done; }));
    ASSERT_EQ(found.size(), 1u);
    peer.connectToHost(QHostAddress::LocalHost, port);
    ASSERT_TRUE(WaitUntil([&] { return peer.state() == QAbstractSocket::ConnectedState; }));
    const CNetBytes hello =
        EncodeNetFrame(ENetFrameKind::HELLO,
                       EncodeNetHello({kNetProtocolVersion, APPLICATION_GUID, found[0].instance}));
    peer.write(reinterpret_cast<const char*>(hello.data()), static_cast<qint64>(hello.size()));
    ASSERT_TRUE(WaitUntil([&] { return peer.bytesAvailable() >= 15; }));
    const QByteArray welcome = peer.read(15);
    const auto granted =
        DecodeNetWelcome(reinterpret_cast<const uint8_t*>(welcome.constData()) + 5, 10);
    ASSERT_TRUE(granted);
    player = granted->guest;
  }
  // A record as the peer's DATA frame.
  static QByteArray DataFrame(PlayerId player, const CPosition& record) {
    const CNetBytes frame = EncodeNetFrame(
        ENetFrameKind::DATA, EncodeNetData({player, 0}, record.Image(), CPosition::IMAGE_SIZE));
    return QByteArray(reinterpret_cast<const char*>(frame.data()),
                      static_cast<qsizetype>(frame.size()));
  }

  std::filesystem::path dir;
  CNetSessionProviders providers;
  CMachine host;
  CMachine guest;
};

TEST_F(RemoteNetTest, AGameOverTheNetworkKeepsBothHistoriesInStepToItsEnd) {
  Handshake();
  host.Activate();
  EXPECT_STREQ(g_settings->opponentName, "Gus");
  EXPECT_EQ(g_board->sideToMove, SIDE_OPPONENT);
  host.Save();
  guest.Activate();
  EXPECT_STREQ(g_settings->opponentName, "Hanna");
  guest.Save();
  EXPECT_EQ(host.shell.chat, std::vector<std::string>{"Connected To : Gus"});
  EXPECT_EQ(guest.shell.chat, std::vector<std::string>{"Connected To : Hanna"});

  CMachine* mover = &guest;
  CMachine* other = &host;
  bool over = false;
  for (int move = 0; move < 400 && !over; ++move) {
    PlayMove(*mover, *other);
    mover->Activate();
    over = g_board->gameOver;
    mover->Save();
    std::swap(mover, other);
  }
  ASSERT_TRUE(over);
  ExpectHistoriesInStep(host, guest);

  // A step back on one machine shows the same entry on the other.
  host.Run([] { MoveBackward(); });
  Tick(guest);
  guest.Activate();
  host.Activate();
  const int hostIndex = g_replayIndex;
  host.Save();
  guest.Activate();
  EXPECT_EQ(g_replayIndex, hostIndex);
  guest.Save();

  // Chat both ways.
  guest.Run([] { SendChatLine("gg"); });
  Tick(host);
  EXPECT_EQ(host.shell.chat.back(), "Gus, gg");
  host.Run([] { SendChatLine("again?"); });
  Tick(guest);
  EXPECT_EQ(guest.shell.chat.back(), "Hanna, again?");
}

TEST_F(RemoteNetTest, ANewGameAndADisconnectEachWay) {
  Handshake();
  host.NewBoard(10, 5);
  host.Run([] { g_session->Send(CPosition(MSG_NEW_GAME, g_board, "")); });
  Tick(guest);
  guest.Activate();
  EXPECT_EQ(g_board->size, 10);
  EXPECT_EQ(g_board->sideToMove, SIDE_OPPONENT);
  guest.Save();
  ExpectHistoriesInStep(host, guest);

  // The guest says farewell: the host leaves too and asks for an opponent.
  guest.Run([] {
    g_session->Send(CPosition(MSG_DISCONNECT, nullptr, ""));
    g_session->Close();
  });
  Tick(host);
  host.Activate();
  EXPECT_FALSE(g_session->IsConnected());
  EXPECT_EQ(host.shell.chat.back(), "Gus has left the game");
  ASSERT_GE(host.shell.events.size(), 2u);
  EXPECT_EQ(std::vector<std::string>(host.shell.events.end() - 2, host.shell.events.end()),
            (std::vector<std::string>{"matchplay", "chat close"}));
  host.Save();

  // Again, and this time the host simply goes away: the guest notices the closed connection.
  host.NewBoard(8, 11);
  guest.NewBoard(8, 22);
  Handshake();
  host.Run([] { g_session->Close(); });
  Tick(guest);
  guest.Activate();
  EXPECT_FALSE(g_session->IsConnected());
  EXPECT_EQ(guest.shell.chat.back(), "The connection to Hanna was lost");
  ASSERT_GE(guest.shell.events.size(), 2u);
  EXPECT_EQ(std::vector<std::string>(guest.shell.events.end() - 2, guest.shell.events.end()),
            (std::vector<std::string>{"matchplay", "chat close"}));
  EXPECT_FALSE(guest.shell.chatOpen);
  guest.Save();
}

// Each failed join says its own reason: an address that cannot be one, a port where nothing
// listens, the IPv6 address of a host that listens on IPv4 only, and a host whose session has
// no room.
TEST_F(RemoteNetTest, AFailedJoinSaysItsOwnReason) {
  const CNetSessionConfig config = LoopbackConfig();
  CNetSessionService full(CNetSessionService::EProvider::INTERNET, config);
  ASSERT_TRUE(full.CreateSession(APPLICATION_GUID, "Zed", 1));  // room for nobody else
  const std::string fullPort = std::to_string(full.SessionPort());
  uint16_t unused = 0;
  {
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    unused = probe.serverPort();
  }
  struct Case {
    std::string typed;
    EConnectFailure failure;
    const char* says;
  };
  std::vector<Case> cases = {
      {"two words", EConnectFailure::BAD_ADDRESS, "The host's address could not be found."},
      {"127.0.0.1:" + std::to_string(unused), EConnectFailure::UNREACHABLE,
       "The host could not be reached."},
      {"127.0.0.1:" + fullPort, EConnectFailure::REFUSED,
       "The host refused the connection: its game may already have two players."},
  };
  QTcpServer v6;
  if (v6.listen(QHostAddress::LocalHostIPv6, 0)) {  // the machine has an IPv6 loopback
    v6.close();
    cases.push_back(
        {"[::1]:" + fullPort, EConnectFailure::UNREACHABLE, "The host could not be reached."});
  }
  std::string typed;
  CNetSessionProviders typing(config, [&] { return std::optional<std::string>(typed); });
  CMachine joiner(dir / "joiner", "Tess", typing);
  joiner.NewBoard(8, 44);
  joiner.shell.mode = 1;
  joiner.shell.providerIndex = 0;  // the internet provider: the address is typed
  joiner.shell.wait = [](const std::function<bool()>& c) { WaitUntil(c); };
  for (const Case& c : cases) {
    typed = c.typed;
    joiner.Run([&] {
      EXPECT_FALSE(ConnectRemotePlay()) << c.typed;
      EXPECT_EQ(g_session->LastFailure(), c.failure) << c.typed;
      EXPECT_EQ(CRemoteSession::FailureText(g_session->LastFailure()), c.says) << c.typed;
      EXPECT_FALSE(g_session->IsConnected());
    });
  }
}

// A peer that greets the session, then sends far more records than a game can (1650 chat
// lines at once) and goes away. Once it is a player (its hello record came), the host drops it
// with everything it sent and asks for an opponent at once, instead of playing the lines out
// one a second; before that it was never a player, and the host goes on hosting, saying nothing.
TEST_F(RemoteNetTest, AFloodingPeerIsDroppedWithItsRecords) {
  for (const bool player : {true, false}) {
    SCOPED_TRACE(player ? "after its hello record" : "without a hello record");
    host.shell.events.clear();
    host.shell.chat.clear();
    QTcpSocket peer;
    PlayerId assigned = 0;
    HostAndGreetSession(peer, assigned);
    const auto dataFrame = [&](const CPosition& record) { return DataFrame(assigned, record); };
    if (player) {
      auto board = std::make_unique<CBoard>(8);
      peer.write(dataFrame(CPosition(MSG_HELLO, board.get(), "Spam")));
      Tick(host);
      host.Run([] { ASSERT_TRUE(g_session->Exchange().peerGreeted); });
      host.shell.events.clear();
      host.shell.chat.clear();
    }
    const QByteArray line = dataFrame(CPosition(MSG_CHAT, nullptr, "Spam, spam"));
    QByteArray flood;
    for (int i = 0; i < 1650; ++i) {
      flood.append(line);
    }
    peer.write(flood);
    WaitUntil([&] {
      return peer.bytesToWrite() == 0 || peer.state() != QAbstractSocket::ConnectedState;
    });
    peer.abort();

    if (player) {
      for (int tick = 1; tick <= 2 && host.shell.events.empty(); ++tick) {
        Tick(host);
      }
    } else {
      host.Run([] {
        auto* service = static_cast<CNetSessionService*>(g_session->Interface());
        ASSERT_TRUE(WaitUntil([&] { return service->GuestCount() == 0; }));
        PollRemoteMessage();
      });
    }
    host.Activate();
    if (player) {
      EXPECT_EQ(host.shell.events, (std::vector<std::string>{"matchplay", "chat close"}));
      EXPECT_FALSE(g_session->IsConnected());
    } else {
      EXPECT_TRUE(host.shell.events.empty());
      EXPECT_TRUE(host.shell.chat.empty());
      EXPECT_TRUE(g_session->IsConnected());
      EXPECT_EQ(g_session->Role(), ROLE_HOST);
      g_session->Close();
    }
    host.Save();
  }
}

// Runs the event loop for `ms` milliseconds.
void Pump(int ms) {
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < ms) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
}

// Ticks both machines until neither has a record waiting, the network given time to deliver.
void Settle(CMachine& a, CMachine& b) {
  for (int round = 0; round < 100; ++round) {
    Pump(30);
    bool waiting = false;
    for (CMachine* m : {&a, &b}) {
      m->Run([&] {
        if (CSessionService* service = g_session->Interface()) {
          waiting = waiting || service->MessageCount(g_session->Player()) > 0;
          PollRemoteMessage();
        }
      });
    }
    if (!waiting) {
      return;
    }
  }
  ADD_FAILURE() << "records kept coming";
}

// Both players press New (or Again) in the same millisecond, 20 times, over the network: each
// time both machines end in the host's game.
TEST_F(RemoteNetTest, NewGamesPressedAtOnceOnBothEndInTheHostsGame) {
  Handshake();
  for (int round = 0; round < 20; ++round) {
    const std::string when = "round " + std::to_string(round);
    SCOPED_TRACE(when);
    const bool again = round % 2 == 1;
    // Both at the start of a game (one entry), where either may start another.
    ASSERT_TRUE(PressNew(host, 900 + round, again));
    ASSERT_TRUE(PressNew(guest, 950 + round, again));
    std::vector<int32_t> hosts;
    host.Run([&] { hosts.assign(g_board->cells, g_board->cells + g_board->CellCount()); });
    Settle(host, guest);
    host.Run([&] {
      EXPECT_EQ(std::vector<int32_t>(g_board->cells, g_board->cells + g_board->CellCount()), hosts);
    });
    ExpectMachinesInStep(host, guest, when);
  }
}

// A held Backward and then Forward, 30 presses a second through the whole history of a long
// game, while the other machine takes one record a second: nobody is taken for a flooder,
// and one tick after the key is let go both show the same entry.
TEST_F(RemoteNetTest, AHeldHistoryKeyKeepsBothInStep) {
  host.NewBoard(14, 3);
  guest.NewBoard(14, 4);
  Handshake();
  int moves = 0;
  for (; moves < 100; ++moves) {
    bool over = false;
    bool guestToMove = false;
    guest.Run([&] {
      over = g_board->gameOver;
      guestToMove = g_board->sideToMove == SIDE_PLAYER;
    });
    if (over) {
      break;
    }
    guestToMove ? PlayMove(guest, host) : PlayMove(host, guest);
  }
  ASSERT_GE(moves, 60);
  int entries = 0;
  host.Run([&] { entries = g_history->Count(); });
  for (const bool back : {true, false}) {
    QElapsedTimer second;
    second.start();
    for (int press = 1; press <= entries; ++press) {
      host.Run([&] { back ? MoveBackward() : MoveForward(); });
      Pump(33);
      if (second.elapsed() >= 1000) {
        guest.Run([] { PollRemoteMessage(); });
        second.restart();
      }
    }
    Pump(100);
    guest.Run([] { PollRemoteMessage(); });
    ExpectMachinesInStep(host, guest, back ? "held back to the start" : "held forward to the end");
    guest.Run([&] { EXPECT_EQ(g_replayIndex, back ? 1 : entries); });
  }
}

// A peer that greets the session and then only keeps alive, or leaves, never sent the game's
// hello record: the host goes on hosting, says nothing, and a real guest joins and plays.
TEST_F(RemoteNetTest, AGreetedPeerThatIsNoPlayerLeavesTheHostHosting) {
  host.shell.mode = 0;
  UseLocalNetwork(host);
  host.Run([] { ASSERT_TRUE(ConnectRemotePlay()); });
  CNetSessionService* service = nullptr;
  host.Run([&] { service = static_cast<CNetSessionService*>(g_session->Interface()); });
  std::unique_ptr<CSessionService> scout =
      providers.CreateService(CNetSessionProviders::LocalNetworkGuid());
  std::vector<CSessionDesc> found;
  bool done = false;
  ASSERT_TRUE(scout->EnumSessions(
      APPLICATION_GUID, [&](const CSessionDesc& d) { found.push_back(d); }, [&] { done = true; }));
  ASSERT_TRUE(WaitUntil([&] { return done; }));
  ASSERT_EQ(found.size(), 1u);
  for (const bool leaves : {true, false}) {
    SCOPED_TRACE(leaves ? "leaves" : "keeps alive");
    QTcpSocket peer;
    peer.connectToHost(QHostAddress::LocalHost, service->SessionPort());
    ASSERT_TRUE(WaitUntil([&] { return peer.state() == QAbstractSocket::ConnectedState; }));
    const CNetBytes hello =
        EncodeNetFrame(ENetFrameKind::HELLO,
                       EncodeNetHello({kNetProtocolVersion, APPLICATION_GUID, found[0].instance}));
    peer.write(reinterpret_cast<const char*>(hello.data()), static_cast<qint64>(hello.size()));
    ASSERT_TRUE(WaitUntil([&] { return peer.bytesAvailable() >= 15; }));
    if (leaves) {
      peer.abort();
    } else {
      const CNetBytes keepAlive = EncodeNetFrame(ENetFrameKind::KEEPALIVE, {});
      QElapsedTimer clock;
      clock.start();
      while (peer.state() == QAbstractSocket::ConnectedState && clock.elapsed() < 8000) {
        peer.write(reinterpret_cast<const char*>(keepAlive.data()),
                   static_cast<qint64>(keepAlive.size()));
        Pump(100);
        host.Run([] { PollRemoteMessage(); });
      }
      EXPECT_NE(peer.state(), QAbstractSocket::ConnectedState);
    }
    ASSERT_TRUE(WaitUntil([&] { return service->GuestCount() == 0; }));
    host.Run([] {
      PollRemoteMessage();
      EXPECT_TRUE(g_session->IsConnected());
      EXPECT_EQ(g_session->Role(), ROLE_HOST);
    });
    EXPECT_TRUE(host.shell.chat.empty());
    EXPECT_TRUE(host.shell.events.empty());
  }
  guest.shell.mode = 1;
  UseLocalNetwork(guest);
  guest.Run([] { ASSERT_TRUE(ConnectRemotePlay()); });
  Tick(host);
  Tick(guest);
  PlayMove(guest, host);
  ExpectMachinesInStep(host, guest, "the real guest plays");
}

// A peer that greets as a game does, then sends a move that takes a piece across the board:
// the host refuses it, says why in the chat and ends the session.
TEST_F(RemoteNetTest, AMoveTheRulesDoNotAllowEndsTheSession) {
  QTcpSocket peer;
  PlayerId assigned = 0;
  HostAndGreetSession(peer, assigned);
  SetRandomSeed(5);
  auto board = std::make_unique<CBoard>(8, OPP_REMOTE);
  peer.write(DataFrame(assigned, CPosition(MSG_HELLO, board.get(), "Mallory")));
  Tick(host);
  host.Run([] { ASSERT_TRUE(g_session->Exchange().peerGreeted); });
  std::vector<std::string> before;
  host.Run([&] { before = PictureOf(*g_board); });
  // Its first piece, put on the farthest empty square.
  int piece = 0;
  while (board->cells[piece] != CELL_PLAYER) {
    ++piece;
  }
  int far = board->CellCount() - 1;
  while (board->cells[far] != CELL_EMPTY || std::abs(far / 8 - piece / 8) <= 2) {
    --far;
  }
  board->cells[piece] = CELL_EMPTY;
  board->cells[far] = CELL_PLAYER;
  host.shell.chat.clear();
  peer.write(DataFrame(assigned, CPosition(MSG_MOVE, board.get(), "")));
  Tick(host);
  host.Run([&] {
    EXPECT_EQ(PictureOf(*g_board), before);
    EXPECT_FALSE(g_session->IsConnected());
  });
  EXPECT_EQ(host.shell.chat,
            std::vector<std::string>{
                "The other machine sent a position the rules do not allow, so the session has "
                "ended"});
  EXPECT_TRUE(WaitUntil([&] { return peer.state() != QAbstractSocket::ConnectedState; }));
}

}  // namespace
