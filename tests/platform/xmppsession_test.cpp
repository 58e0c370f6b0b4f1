// SPDX-License-Identifier: MIT
// The online lobby against a real XMPP server: Debian's prosody, run by the test as a normal
// process on 127.0.0.1 at a free port, with a certificate authority and a certificate that the
// test makes with openssl, its configuration and data in a temporary folder. Each service is
// told the server's address, so that nothing is looked up in the real DNS; every connection
// stays on loopback. A raw client of the test's own (libstrophe, without the game's checks)
// plays the third account and the hostile peer.
#include <gtest/gtest.h>
#include <strophe.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/net/hostingstate.h"
#include "platform/net/xmppsession.h"

namespace {

const CGuid kApplication = *CGuid::Parse("{6B509481-CFCE-11D0-BC50-1C6901C10000}");
constexpr size_t kSize = CNetSessionConfig::kDefaultMessageSize;
constexpr char kDomain[] = "vantorel.test";
constexpr char kRoom[] = "lobby@rooms.vantorel.test";

void Pump(int ms) {
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < ms) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
}

bool WaitUntil(const std::function<bool()>& done, int ms = 8000) {
  QElapsedTimer clock;
  clock.start();
  while (!done() && clock.elapsed() < ms) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return done();
}

std::string BareOf(const std::string& jid) {
  return jid.substr(0, jid.find('/'));
}

uint16_t FreeTcpPort() {
  QTcpServer server;
  EXPECT_TRUE(server.listen(QHostAddress::LocalHost, 0));
  return server.serverPort();
}

bool Run(const QString& program, const QStringList& arguments) {
  QProcess process;
  process.setProcessChannelMode(QProcess::MergedChannels);
  process.start(program, arguments);
  const bool ok = process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit &&
                  process.exitCode() == 0;
  if (!ok) {
    std::fprintf(stderr, "%s failed: %s\n", program.toLocal8Bit().constData(),
                 process.readAll().constData());
  }
  return ok;
}

std::vector<uint8_t> Message(int seed) {
  std::vector<uint8_t> bytes(kSize);
  for (size_t i = 0; i < bytes.size(); ++i) {
    bytes[i] = static_cast<uint8_t>(seed * 31 + i * 7);
  }
  return bytes;
}

std::vector<std::vector<uint8_t>> Drain(CSessionService& service) {
  std::vector<std::vector<uint8_t>> got;
  std::vector<uint8_t> buffer(kSize);
  PlayerId from = 0;
  size_t size = kSize;
  while (service.Receive(from, buffer.data(), size)) {
    got.emplace_back(buffer.begin(), buffer.begin() + static_cast<long>(size));
    size = kSize;
  }
  return got;
}

// One prosody with its own certificate authority, accounts and lobby room.
class CProsody {
 public:
  CProsody(const std::string& folder, const std::string& certs, bool tls)
      : dir(folder), port(FreeTcpPort()) {
    std::string config =
        "run_as_root = true\n"
        "pidfile = \"" +
        dir +
        "/prosody.pid\"\n"
        "data_path = \"" +
        dir +
        "/data\"\n"
        "certificates = \"" +
        dir +
        "\"\n"
        "log = { { levels = { min = \"info\" }, to = \"file\", filename = \"" +
        dir +
        "/prosody.log\" } }\n"
        "modules_enabled = { \"roster\"; \"saslauth\"; \"disco\"; \"ping\"; " +
        std::string(tls ? "\"tls\";" : "") +
        " }\n"
        "modules_disabled = { \"s2s\"; \"offline\"; \"register\" }\n"
        "c2s_ports = { " +
        std::to_string(port) +
        " }\n"
        "c2s_interfaces = { \"127.0.0.1\" }\n"
        "c2s_direct_tls_ports = {}\nlegacy_ssl_ports = {}\n"
        "s2s_ports = {}\nhttp_ports = {}\nhttps_ports = {}\n"
        "c2s_require_encryption = " +
        std::string(tls ? "true" : "false") +
        "\n"
        "allow_unencrypted_plain_auth = " +
        std::string(tls ? "false" : "true") +
        "\n"
        "authentication = \"internal_hashed\"\n"
        "admins = { \"admin@vantorel.test\" }\n";
    if (tls) {
      config += "ssl = { certificate = \"" + certs + "/server.pem\"; key = \"" + certs +
                "/server.key\" }\n";
    }
    config +=
        "VirtualHost \"vantorel.test\"\n"
        "VirtualHost \"guest.vantorel.test\"\n"
        "  authentication = \"anonymous\"\n"
        "Component \"rooms.vantorel.test\" \"muc\"\n"
        "  restrict_room_creation = \"admin\"\n"
        "  muc_room_locking = false\n"
        "  muc_room_default_persistent = true\n";
    std::ofstream(dir + "/prosody.cfg.lua") << config;
    std::filesystem::create_directories(dir + "/data");
  }

  ~CProsody() { Stop(); }

  const std::string dir;
  const uint16_t port;
  std::string Address() const { return "127.0.0.1:" + std::to_string(port); }
  std::string Config() const { return dir + "/prosody.cfg.lua"; }

  bool Register(const std::string& user, const std::string& password) {
    return Run("prosodyctl",
               {"--config", QString::fromStdString(Config()), "register",
                QString::fromStdString(user), kDomain, QString::fromStdString(password)});
  }

  bool Start() {
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start("prosody", {"-F", "--config", QString::fromStdString(Config())});
    if (!process.waitForStarted(10000)) {
      return false;
    }
    // Ready once it takes connections.
    return WaitUntil(
        [this] {
          QTcpSocket probe;
          probe.connectToHost(QHostAddress::LocalHost, port);
          return probe.waitForConnected(200);
        },
        15000);
  }

  void Stop() {
    if (process.state() != QProcess::NotRunning) {
      process.terminate();
      if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(2000);
      }
    }
  }

 private:
  QProcess process;
};

// A client of the test's own, without any of the game's checks: it logs in, sends whatever
// it is given and keeps what comes.
class CRawClient {
 public:
  CRawClient(const std::string& jid, const std::string& password, const std::string& caFile,
             const CNetAddress& server) {
    ctx = xmpp_ctx_new(nullptr, nullptr);
    conn = xmpp_conn_new(ctx);
    xmpp_conn_set_flags(conn, XMPP_CONN_FLAG_MANDATORY_TLS);
    xmpp_conn_set_cafile(conn, caFile.c_str());
    xmpp_conn_set_jid(conn, jid.c_str());
    xmpp_conn_set_pass(conn, password.c_str());
    xmpp_handler_add(conn, Stanza, nullptr, nullptr, nullptr, this);
    xmpp_connect_client(conn, server.host.c_str(), server.port, Connected, this);
    timer.setInterval(5);
    QObject::connect(&timer, &QTimer::timeout, [this] { xmpp_run_once(ctx, 0); });
    timer.start();
  }
  ~CRawClient() {
    timer.stop();
    xmpp_disconnect(conn);
    for (int i = 0; i < 5; ++i) {
      xmpp_run_once(ctx, 10);
    }
    xmpp_conn_release(conn);
    xmpp_ctx_free(ctx);
  }

  bool WaitOnline() {
    return WaitUntil([this] { return online; });
  }
  std::string Jid() const { return xmpp_conn_get_bound_jid(conn); }
  void Send(const std::string& xml) { xmpp_send_raw(conn, xml.data(), xml.size()); }
  // A message to `to` carrying one frame of the game.
  void SendFrame(const std::string& to, ENetFrameKind kind, const CNetBytes& payload) {
    SendText(to, EncodeXmppFrame(kind, payload));
  }
  void SendText(const std::string& to, const std::string& text) {
    Send("<message to='" + to + "' type='normal'><frame xmlns='" + kXmppGameNamespace + "'>" +
         text + "</frame></message>");
  }
  // The frames that came from `from`.
  std::vector<CXmppFrame> FramesFrom(const std::string& from) const {
    std::vector<CXmppFrame> frames;
    for (const auto& [sender, text] : received) {
      if (sender == from) {
        if (auto frame = DecodeXmppFrame(text, 1 << 16)) {
          frames.push_back(*frame);
        }
      }
    }
    return frames;
  }

 private:
  static void Connected(xmpp_conn_t*, xmpp_conn_event_t event, int, xmpp_stream_error_t*,
                        void* userdata) {
    auto* self = static_cast<CRawClient*>(userdata);
    self->online = event == XMPP_CONN_CONNECT;
    if (self->online) {
      self->Send("<presence/>");
    }
  }
  static int Stanza(xmpp_conn_t*, xmpp_stanza_t* stanza, void* userdata) {
    auto* self = static_cast<CRawClient*>(userdata);
    xmpp_stanza_t* frame =
        xmpp_stanza_get_child_by_name_and_ns(stanza, kXmppFrameElement, kXmppGameNamespace);
    if (frame != nullptr) {
      char* text = xmpp_stanza_get_text(frame);
      const char* from = xmpp_stanza_get_from(stanza);
      self->received.emplace_back(from ? from : "", text ? text : "");
      xmpp_free(self->ctx, text);
    }
    return 1;
  }

  xmpp_ctx_t* ctx = nullptr;
  xmpp_conn_t* conn = nullptr;
  QTimer timer;
  bool online = false;
  std::vector<std::pair<std::string, std::string>> received;
};

// Makes the certificates once: the test's authority, the server's certificate for the domain
// and its room service, and a second authority that signed nothing the server shows.
bool MakeCertificates(const std::string& dir) {
  const QString d = QString::fromStdString(dir);
  std::ofstream(dir + "/ext.cnf")
      << "subjectAltName=DNS:vantorel.test,DNS:rooms.vantorel.test,DNS:guest.vantorel.test\n";
  return Run("openssl", {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", d + "/ca.key",
                         "-out", d + "/ca.pem", "-days", "2", "-subj", "/CN=Vantorel Test CA"}) &&
         Run("openssl",
             {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", d + "/other.key", "-out",
              d + "/other.pem", "-days", "2", "-subj", "/CN=Another CA"}) &&
         Run("openssl", {"req", "-newkey", "rsa:2048", "-nodes", "-keyout", d + "/server.key",
                         "-out", d + "/server.csr", "-subj", "/CN=vantorel.test"}) &&
         Run("openssl", {"x509", "-req", "-in", d + "/server.csr", "-CA", d + "/ca.pem", "-CAkey",
                         d + "/ca.key", "-CAcreateserial", "-out", d + "/server.pem", "-days", "2",
                         "-extfile", d + "/ext.cnf"});
}

class XmppLobby : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    root = new QTemporaryDir();
    const std::string dir = root->path().toStdString();
    std::filesystem::create_directories(dir + "/tls");
    ready = MakeCertificates(dir);
    server = new CProsody(dir + "/tls", dir, true);
    for (const char* user : {"alice", "bob", "carol", "admin"}) {
      ready = ready && server->Register(user, std::string("pw-") + user);
    }
    ready = ready && server->Start();
    if (ready) {
      // The lobby room, made by the server's admin (guests and hosts cannot make rooms there).
      CRawClient admin("admin@vantorel.test", "pw-admin", dir + "/ca.pem",
                       *ParseNetAddress(server->Address(), 5222));
      ready = admin.WaitOnline();
      admin.Send(std::string("<presence to='") + kRoom +
                 "/admin'><x xmlns='http://jabber.org/protocol/muc'/></presence>");
      Pump(500);
      admin.Send(std::string("<presence type='unavailable' to='") + kRoom + "/admin'/>");
      Pump(200);
    }
  }
  static void TearDownTestSuite() {
    delete server;
    server = nullptr;
    delete root;
    root = nullptr;
  }

  void SetUp() override { ASSERT_TRUE(ready) << "prosody could not be started"; }

  static std::string Certs() { return root->path().toStdString(); }

  static CXmppConfig Config(const std::string& ca = Certs() + "/ca.pem") {
    CXmppConfig config;
    config.caFile = ca;
    config.loginTimeoutMs = 8000;
    config.listWaitMs = 700;
    config.joinTimeoutMs = 4000;
    return config;
  }

  static XmppLoginPrompt As(const std::string& user, const std::string& room = kRoom,
                            const std::string& password = "", const std::string& peer = "") {
    CXmppLogin login;
    login.jid = user + "@" + kDomain;
    login.password = password.empty() ? "pw-" + user : password;
    login.room = room;
    login.peer = peer;
    login.server = server->Address();
    return [login](bool) { return std::optional<CXmppLogin>(login); };
  }

  static std::unique_ptr<CXmppSessionService> Service(XmppLoginPrompt prompt,
                                                      CXmppConfig config = Config()) {
    auto service = std::make_unique<CXmppSessionService>(config, std::move(prompt));
    service->SetReporter([](const std::string&) {});
    return service;
  }

  // The open games a fresh listing gives.
  static std::vector<CSessionDesc> List(CXmppSessionService& service) {
    std::vector<CSessionDesc> found;
    bool done = false;
    if (!service.EnumSessions(
            kApplication, [&](const CSessionDesc& desc) { found.push_back(desc); },
            [&] { done = true; })) {
      return {};
    }
    EXPECT_TRUE(WaitUntil([&] { return done; }));
    return found;
  }

  // A host with its game open in the room and a guest that joined it, both players.
  struct CPair {
    std::unique_ptr<CXmppSessionService> host;
    std::unique_ptr<CXmppSessionService> guest;
    PlayerId hostPlayer = 0;
    PlayerId guestPlayer = 0;
  };
  static CPair Meet(const std::string& hostUser = "alice", const std::string& guestUser = "bob") {
    CPair pair;
    pair.host = Service(As(hostUser));
    pair.host->DescribeSession("8 x 8, Best Of 3");
    EXPECT_TRUE(pair.host->CreateSession(kApplication, "Alice", 2));
    EXPECT_TRUE(pair.host->CreatePlayer("Alice", pair.hostPlayer));
    pair.guest = Service(As(guestUser));
    std::vector<CSessionDesc> found = List(*pair.guest);
    const auto mine = std::find_if(found.begin(), found.end(), [&](const CSessionDesc& d) {
      return d.address == pair.host->BoundJid();
    });
    EXPECT_NE(mine, found.end());
    if (mine == found.end()) {
      return pair;
    }
    EXPECT_TRUE(pair.guest->JoinSession(*mine));
    EXPECT_TRUE(pair.guest->CreatePlayer("Bob", pair.guestPlayer));
    pair.host->AdmitPlayer(CXmppSessionService::kGuestPlayer);
    return pair;
  }

  static QTemporaryDir* root;
  static CProsody* server;
  static bool ready;
};

QTemporaryDir* XmppLobby::root = nullptr;
CProsody* XmppLobby::server = nullptr;
bool XmppLobby::ready = false;

TEST_F(XmppLobby, OpenGameIsListedAndRecordsGoWholeAndInOrderBothWays) {
  CPair pair = Meet();
  ASSERT_TRUE(pair.guest->PeerJid() == pair.host->BoundJid());
  EXPECT_EQ(pair.hostPlayer, CXmppSessionService::kHostPlayer);
  EXPECT_EQ(pair.guestPlayer, CXmppSessionService::kGuestPlayer);
  constexpr int kRecords = 30;
  for (int i = 0; i < kRecords; ++i) {
    ASSERT_TRUE(pair.host->Send(pair.hostPlayer, Message(i).data(), kSize));
    ASSERT_TRUE(pair.guest->Send(pair.guestPlayer, Message(1000 + i).data(), kSize));
  }
  std::vector<std::vector<uint8_t>> atGuest;
  std::vector<std::vector<uint8_t>> atHost;
  ASSERT_TRUE(WaitUntil([&] {
    for (auto& m : Drain(*pair.guest))
      atGuest.push_back(m);
    for (auto& m : Drain(*pair.host))
      atHost.push_back(m);
    return atGuest.size() >= kRecords && atHost.size() >= kRecords;
  }));
  ASSERT_EQ(atGuest.size(), static_cast<size_t>(kRecords));
  ASSERT_EQ(atHost.size(), static_cast<size_t>(kRecords));
  for (int i = 0; i < kRecords; ++i) {
    EXPECT_EQ(atGuest[i], Message(i)) << i;
    EXPECT_EQ(atHost[i], Message(1000 + i)) << i;
  }
  EXPECT_EQ(pair.host->SentCount(), static_cast<uint32_t>(kRecords));
  EXPECT_FALSE(pair.host->ConnectionLost());
  EXPECT_FALSE(pair.guest->ConnectionLost());
}

TEST_F(XmppLobby, ListShowsTheGameWithItsDetailsAndLosesItWhenFull) {
  auto host = Service(As("alice"));
  host->DescribeSession("12 x 12, Up To 7");
  ASSERT_TRUE(host->CreateSession(kApplication, "Alice", 2));
  auto watcher = Service(As("carol"));
  std::vector<CSessionDesc> found = List(*watcher);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].name, "Alice");
  EXPECT_EQ(found[0].detail, "12 x 12, Up To 7");
  EXPECT_EQ(found[0].address, host->BoundJid());
  // The list follows the room: a guest joins, and the game leaves the watcher's list.
  int changes = 0;
  watcher->WatchSessions([&] { ++changes; });
  auto guest = Service(As("bob"));
  std::vector<CSessionDesc> seen = List(*guest);
  ASSERT_EQ(seen.size(), 1u);
  ASSERT_TRUE(guest->JoinSession(seen[0]));
  ASSERT_TRUE(WaitUntil([&] { return changes > 0; }));
  EXPECT_TRUE(List(*watcher).empty());
  EXPECT_EQ(watcher->LastError(), ESessionError::NOT_FOUND);
  // A second guest that still knew the game is refused: it is full.
  auto late = Service(As("carol"));
  ASSERT_TRUE(List(*late).empty());
  EXPECT_FALSE(late->JoinSession(found[0]));
  EXPECT_EQ(late->LastError(), ESessionError::REFUSED);
  EXPECT_FALSE(host->ConnectionLost());
}

struct CLoginCase {
  const char* label;
  const char* user;
  const char* password;
  const char* room;
  bool otherAuthority;
  EXmppFailure failure;
};

TEST_F(XmppLobby, LoginFailuresSayWhich) {
  const CLoginCase cases[] = {
      {"wrong password", "alice", "not-it", kRoom, false, EXmppFailure::NOT_AUTHORIZED},
      {"unknown account", "nobody", "pw", kRoom, false, EXmppFailure::NOT_AUTHORIZED},
      {"certificate of another authority", "alice", "", kRoom, true, EXmppFailure::BAD_CERTIFICATE},
      {"room that does not exist", "alice", "", "nosuch@rooms.vantorel.test", false,
       EXmppFailure::NO_ROOM},
  };
  for (const CLoginCase& c : cases) {
    SCOPED_TRACE(c.label);
    std::vector<std::string> told;
    auto service = Service(As(c.user, c.room, c.password),
                           c.otherAuthority ? Config(Certs() + "/other.pem") : Config());
    service->SetReporter([&](const std::string& text) { told.push_back(text); });
    EXPECT_FALSE(service->CreateSession(kApplication, "Alice", 2));
    EXPECT_EQ(service->LastFailure(), c.failure);
    // Told once, in its own words; the game adds nothing.
    EXPECT_EQ(service->LastError(), ESessionError::CANCELLED);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0], CXmppSessionService::FailureText(c.failure));
    EXPECT_FALSE(service->Online());
    // The second time (a listing, as Rescan does) logs in again and fails the same way.
    EXPECT_TRUE(List(*service).empty());
    EXPECT_EQ(service->LastFailure(), c.failure);
    EXPECT_EQ(told.size(), 2u);
  }
}

TEST_F(XmppLobby, ServerWithoutTlsIsRefused) {
  const std::string dir = Certs() + "/plain";
  std::filesystem::create_directories(dir);
  CProsody plain(dir, Certs(), false);
  ASSERT_TRUE(plain.Register("alice", "pw-alice"));
  ASSERT_TRUE(plain.Start());
  CXmppLogin login;
  login.jid = "alice@vantorel.test";
  login.password = "pw-alice";
  login.server = plain.Address();
  auto service = Service([login](bool) { return std::optional<CXmppLogin>(login); });
  EXPECT_FALSE(service->CreateSession(kApplication, "Alice", 2));
  EXPECT_EQ(service->LastFailure(), EXmppFailure::NO_TLS);
  EXPECT_FALSE(service->Online());
}

TEST_F(XmppLobby, ForgedRecordFromAThirdAccountIsDropped) {
  CPair pair = Meet();
  ASSERT_TRUE(pair.guest);
  CRawClient carol("carol@vantorel.test", "pw-carol", Certs() + "/ca.pem",
                   *ParseNetAddress(server->Address(), 5222));
  ASSERT_TRUE(carol.WaitOnline());
  // Carol sends records in the name of each player, to each of them.
  const std::vector<uint8_t> forged = Message(666);
  for (uint32_t as : {CXmppSessionService::kHostPlayer, CXmppSessionService::kGuestPlayer}) {
    carol.SendFrame(pair.host->BoundJid(), ENetFrameKind::DATA,
                    EncodeNetData({as, 0}, forged.data(), kSize));
    carol.SendFrame(pair.guest->BoundJid(), ENetFrameKind::DATA,
                    EncodeNetData({as, 0}, forged.data(), kSize));
  }
  ASSERT_TRUE(WaitUntil(
      [&] { return pair.host->DroppedStanzas() >= 2 && pair.guest->DroppedStanzas() >= 2; }));
  // The real record after them is the only one that comes out.
  ASSERT_TRUE(pair.host->Send(pair.hostPlayer, Message(1).data(), kSize));
  std::vector<std::vector<uint8_t>> got;
  ASSERT_TRUE(WaitUntil([&] {
    for (auto& m : Drain(*pair.guest))
      got.push_back(m);
    return !got.empty();
  }));
  Pump(200);
  for (auto& m : Drain(*pair.guest))
    got.push_back(m);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0], Message(1));
  EXPECT_TRUE(Drain(*pair.host).empty());
  EXPECT_FALSE(pair.host->ConnectionLost());
  EXPECT_FALSE(pair.guest->ConnectionLost());
}

// A hostile guest that greets properly, is admitted, then floods or sends what no game does.
enum class EHostile { RATE, TOO_LONG, NOT_BASE64, SILENT };

TEST_F(XmppLobby, HostilePeerPastTheGreetingIsDropped) {
  for (EHostile hostile :
       {EHostile::RATE, EHostile::TOO_LONG, EHostile::NOT_BASE64, EHostile::SILENT}) {
    SCOPED_TRACE(static_cast<int>(hostile));
    CXmppConfig config = Config();
    config.silenceTimeoutMs = 1500;  // a peer that sends nothing at all is lost after it
    auto host = Service(As("alice"), config);
    ASSERT_TRUE(host->CreateSession(kApplication, "Alice", 2));
    PlayerId hostPlayer = 0;
    ASSERT_TRUE(host->CreatePlayer("Alice", hostPlayer));
    auto lister = Service(As("carol"));
    const std::vector<CSessionDesc> found = List(*lister);
    ASSERT_EQ(found.size(), 1u);
    lister->Close();
    CRawClient bob("bob@vantorel.test", "pw-bob", Certs() + "/ca.pem",
                   *ParseNetAddress(server->Address(), 5222));
    ASSERT_TRUE(bob.WaitOnline());
    bob.SendFrame(host->BoundJid(), ENetFrameKind::HELLO,
                  EncodeNetHello({kNetProtocolVersion, kApplication, found[0].instance}));
    ASSERT_TRUE(WaitUntil([&] {
      const auto frames = bob.FramesFrom(host->BoundJid());
      return !frames.empty() && frames.back().kind == ENetFrameKind::WELCOME;
    }));
    host->AdmitPlayer(CXmppSessionService::kGuestPlayer);
    const std::vector<uint8_t> record = Message(5);
    const std::string data = EncodeXmppFrame(
        ENetFrameKind::DATA,
        EncodeNetData({CXmppSessionService::kGuestPlayer, 0}, record.data(), kSize));
    bob.SendText(host->BoundJid(), data);
    ASSERT_TRUE(WaitUntil([&] { return host->QueuedMessages() == 1; }));
    switch (hostile) {
      case EHostile::RATE:
        for (int i = 0; i < 400; ++i) {
          bob.SendFrame(host->BoundJid(), ENetFrameKind::KEEPALIVE, {});
        }
        break;
      case EHostile::TOO_LONG:
        bob.SendText(host->BoundJid(), data + data);
        break;
      case EHostile::NOT_BASE64:
        bob.SendText(host->BoundJid(), "not a frame");
        break;
      case EHostile::SILENT:
        break;
    }
    ASSERT_TRUE(WaitUntil([&] { return host->ConnectionLost(); }));
    // Nothing a flooder sent is played out; what a peer that went silent sent before stays.
    EXPECT_EQ(host->QueuedMessages(), hostile == EHostile::SILENT ? 1u : 0u);
    EXPECT_TRUE(host->PeerJid().empty());
  }
}

// The host's window hears what it waits for, as when hosting over TCP: open in the room and at
// the player's own address, then a guest joined, then the end.
TEST_F(XmppLobby, TheHostTellsTheWindowWhatItWaitsFor) {
  std::vector<CHostingState> states;
  SetHostingListener([&](const CHostingState& state) { states.push_back(state); });
  CPair pair = Meet();
  ASSERT_TRUE(pair.guest);
  Pump(100);
  pair.host->Close();
  SetHostingListener({});
  using EPhase = CHostingState::EPhase;
  std::vector<EPhase> phases;
  for (const CHostingState& state : states) {
    EXPECT_TRUE(state.lobby);
    EXPECT_EQ(state.lobbyRoom, kRoom);
    EXPECT_EQ(state.lobbyAddress, std::string("alice@") + kDomain);
    phases.push_back(state.phase);
  }
  EXPECT_EQ(phases, (std::vector<EPhase>{EPhase::WAITING, EPhase::GUEST_JOINED, EPhase::ENDED}));
}

// A squatter: an account that greets the host and never plays, again and again, so as to keep
// the only place taken. Once its greeting's deadline has passed it is refused, and a real guest
// takes the place.
TEST_F(XmppLobby, AGuestThatLetsTheGreetingLapseCannotHoldThePlace) {
  CXmppConfig config = Config();
  config.greetingTimeoutMs = 600;
  auto host = Service(As("alice"), config);
  ASSERT_TRUE(host->CreateSession(kApplication, "Alice", 2));
  PlayerId hostPlayer = 0;
  ASSERT_TRUE(host->CreatePlayer("Alice", hostPlayer));
  auto lister = Service(As("bob"));
  const std::vector<CSessionDesc> found = List(*lister);
  ASSERT_EQ(found.size(), 1u);
  lister->Close();
  CRawClient carol("carol@vantorel.test", "pw-carol", Certs() + "/ca.pem",
                   *ParseNetAddress(server->Address(), 5222));
  ASSERT_TRUE(carol.WaitOnline());
  const auto greet = [&] {
    carol.SendFrame(host->BoundJid(), ENetFrameKind::HELLO,
                    EncodeNetHello({kNetProtocolVersion, kApplication, found[0].instance}));
  };
  const auto answers = [&] { return carol.FramesFrom(host->BoundJid()); };
  greet();
  ASSERT_TRUE(WaitUntil([&] {
    const auto frames = answers();
    return !frames.empty() && frames.back().kind == ENetFrameKind::WELCOME;
  }));
  // It never sends the game's greeting: the place is free again after the deadline...
  ASSERT_TRUE(WaitUntil([&] { return host->PeerJid().empty(); }));
  EXPECT_FALSE(host->ConnectionLost());
  // ...and its second greeting, the moment it may, is refused as full.
  const size_t before = answers().size();
  greet();
  ASSERT_TRUE(WaitUntil([&] { return answers().size() > before; }));
  EXPECT_EQ(answers().back().kind, ENetFrameKind::REFUSE);
  EXPECT_TRUE(host->PeerJid().empty());
  // A real guest still finds the game and joins it.
  auto guest = Service(As("bob"));
  const std::vector<CSessionDesc> open = List(*guest);
  ASSERT_EQ(open.size(), 1u);
  ASSERT_TRUE(guest->JoinSession(open[0]));
  PlayerId guestPlayer = 0;
  ASSERT_TRUE(guest->CreatePlayer("Bob", guestPlayer));
  host->AdmitPlayer(CXmppSessionService::kGuestPlayer);
  EXPECT_EQ(host->PeerJid(), guest->BoundJid());
  // The same account greeting while the guest plays changes nothing.
  greet();
  Pump(300);
  EXPECT_EQ(host->PeerJid(), guest->BoundJid());
  EXPECT_FALSE(host->ConnectionLost());
}

// Either side leaving is told to the other by its server, well before the silence time-out.
TEST_F(XmppLobby, PeerThatLeavesIsNoticedBeforeTheSilenceTimeout) {
  for (bool hostLeaves : {false, true}) {
    SCOPED_TRACE(hostLeaves ? "the host leaves" : "the guest leaves");
    CPair pair = Meet();
    ASSERT_TRUE(pair.guest);
    CXmppSessionService& leaving = hostLeaves ? *pair.host : *pair.guest;
    CXmppSessionService& staying = hostLeaves ? *pair.guest : *pair.host;
    QElapsedTimer clock;
    clock.start();
    leaving.Close();
    ASSERT_TRUE(WaitUntil([&] { return staying.ConnectionLost(); }));
    EXPECT_LT(clock.elapsed(), staying.Config().silenceTimeoutMs);
    EXPECT_FALSE(
        staying.Send(hostLeaves ? pair.guestPlayer : pair.hostPlayer, Message(1).data(), kSize));
  }
}

// The server stopped in the middle of a game: both players are told at once; the server's
// return lets a new login in again.
TEST_F(XmppLobby, ServerStoppedMidGameIsALossOnBothSides) {
  CPair pair = Meet();
  ASSERT_TRUE(pair.guest);
  ASSERT_TRUE(pair.host->Send(pair.hostPlayer, Message(1).data(), kSize));
  ASSERT_TRUE(WaitUntil([&] { return pair.guest->QueuedMessages() == 1; }));
  server->Stop();
  EXPECT_TRUE(WaitUntil([&] { return pair.host->ConnectionLost() && pair.guest->ConnectionLost(); },
                        pair.host->Config().silenceTimeoutMs));
  EXPECT_FALSE(pair.host->Online());
  EXPECT_EQ(pair.guest->QueuedMessages(), 1u);  // what came before stays to be played out
  ASSERT_TRUE(server->Start());
  auto again = Service(As("carol"));
  EXPECT_TRUE(again->CreateSession(kApplication, "Carol", 2));
}

TEST_F(XmppLobby, PlayerNamedByAddressIsJoinedWithoutTheRoom) {
  auto host = Service(As("alice"));
  ASSERT_TRUE(host->CreateSession(kApplication, "Alice", 2));
  auto guest = Service(As("bob", "", "", "alice@vantorel.test"));
  const std::vector<CSessionDesc> found = List(*guest);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_FALSE(guest->InRoom());
  EXPECT_EQ(found[0].name, "Alice");
  EXPECT_EQ(found[0].address, host->BoundJid());
  ASSERT_TRUE(guest->JoinSession(found[0]));
  // Asked again once it is full, the host says so.
  auto late = Service(As("carol", "", "", "alice@vantorel.test"));
  EXPECT_TRUE(List(*late).empty());
  EXPECT_EQ(late->LastError(), ESessionError::REFUSED);
}

// Where the server offers it, a login with the server's name alone is anonymous; where it does
// not, it is refused as a wrong password is.
TEST_F(XmppLobby, AnonymousLoginWhereOffered) {
  for (const char* domain : {"guest.vantorel.test", "vantorel.test"}) {
    SCOPED_TRACE(domain);
    CXmppLogin login;
    login.jid = domain;
    login.anonymous = true;
    login.room = kRoom;
    login.server = server->Address();
    auto service = Service([login](bool) { return std::optional<CXmppLogin>(login); });
    const bool offered = std::string(domain) == "guest.vantorel.test";
    EXPECT_EQ(service->CreateSession(kApplication, "Anon", 2), offered);
    if (offered) {
      EXPECT_TRUE(service->InRoom());
      EXPECT_NE(BareOf(service->BoundJid()).find("@guest.vantorel.test"), std::string::npos);
      auto guest = Service(As("bob"));
      const std::vector<CSessionDesc> found = List(*guest);
      ASSERT_EQ(found.size(), 1u);
      EXPECT_EQ(found[0].name, "Anon");
    } else {
      EXPECT_EQ(service->LastFailure(), EXmppFailure::NOT_AUTHORIZED);
    }
  }
}

TEST_F(XmppLobby, CancelledLoginSaysNothingAndOpensNothing) {
  std::vector<bool> asked;  // whether each prompt was for a host
  auto service = Service([&asked](bool hosting) {
    asked.push_back(hosting);
    return std::optional<CXmppLogin>();
  });
  EXPECT_FALSE(service->CreateSession(kApplication, "Alice", 2));
  EXPECT_EQ(service->LastError(), ESessionError::CANCELLED);
  EXPECT_FALSE(service->Online());
  EXPECT_TRUE(List(*service).empty());
  EXPECT_EQ(service->LastError(), ESessionError::CANCELLED);
  EXPECT_EQ(asked, (std::vector<bool>{true, false}));
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
