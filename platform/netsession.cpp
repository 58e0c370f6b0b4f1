// SPDX-License-Identifier: MIT
#include "platform/netsession.h"

#include <QApplication>
#include <QEventLoop>
#include <QInputDialog>
#include <QNetworkDatagram>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUdpSocket>
#include <algorithm>
#include <cstring>

#include "platform/portmap.h"

namespace {

// A socket closed gracefully gets this long to hand its last bytes to the peer.
constexpr int kLingerMs = 2000;

const uint8_t* BytesOf(const QByteArray& bytes) {
  return reinterpret_cast<const uint8_t*>(bytes.constData());
}

size_t SizeOf(const QByteArray& bytes) {
  return static_cast<size_t>(bytes.size());
}

QByteArray ToQt(const CNetBytes& bytes) {
  return QByteArray(reinterpret_cast<const char*>(bytes.data()),
                    static_cast<qsizetype>(bytes.size()));
}

// Writes one whole frame; false when the socket does not take all of it (it is not open).
bool WriteFrame(QTcpSocket& socket, uint8_t kind, const CNetBytes& payload) {
  const QByteArray frame = ToQt(EncodeNetFrame(kind, payload));
  return socket.write(frame) == frame.size();
}

// Takes the next frame off the socket when it has come whole; `maxPayload` is the longest
// payload allowed at this point of the conversation.
ENetScan TakeFrame(QTcpSocket& socket, size_t maxPayload, uint8_t& kind, QByteArray& payload) {
  const QByteArray header = socket.peek(kNetFrameHeader);
  CNetFrameHead head;
  const ENetScan scan =
      ScanNetFrame(BytesOf(header), static_cast<size_t>(socket.bytesAvailable()), maxPayload, head);
  if (scan == ENetScan::FRAME) {
    socket.skip(kNetFrameHeader);
    kind = head.kind;
    payload = socket.read(head.length);
  }
  return scan;
}

// A peer's name as text we can show: valid UTF-8 without control characters.
std::string ShowableName(const std::string& bytes) {
  QString text = QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
  text.removeIf([](QChar c) { return c.category() == QChar::Other_Control; });
  return text.toStdString();
}

QHostAddress PlainAddress(const QHostAddress& address) {
  bool isV4 = false;
  const quint32 v4 = address.toIPv4Address(&isV4);
  return isV4 ? QHostAddress(v4) : address;
}

bool PlausibleHostName(std::string_view host) {
  if (host.empty() || host.size() > 253 || host.front() == '-' || host.front() == '.') {
    return false;
  }
  return std::all_of(host.begin(), host.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_';
  });
}

bool IsIPv6(std::string_view host) {
  QHostAddress address;
  return address.setAddress(QString::fromUtf8(host.data(), static_cast<qsizetype>(host.size()))) &&
         address.protocol() == QAbstractSocket::IPv6Protocol;
}

std::optional<uint16_t> PortFromEnvironment(const char* name) {
  const QByteArray value = qgetenv(name).trimmed();
  return ParsePortNumber(std::string_view(value.constData(), static_cast<size_t>(value.size())));
}

std::optional<QHostAddress> AddressFromEnvironment(const char* name, bool ipv4Only) {
  QHostAddress address;
  if (!address.setAddress(QString::fromLocal8Bit(qgetenv(name).trimmed())) ||
      (ipv4Only && address.protocol() != QAbstractSocket::IPv4Protocol)) {
    return std::nullopt;
  }
  return address;
}

// A comma-separated list of IPv4 and IPv6 addresses, each different; nothing when any of them
// is not an address.
std::optional<std::vector<QHostAddress>> AddressesFromEnvironment(const char* name) {
  std::vector<QHostAddress> addresses;
  for (const QByteArray& part : qgetenv(name).split(',')) {
    QHostAddress address;
    if (!address.setAddress(QString::fromLocal8Bit(part.trimmed())) ||
        std::find(addresses.begin(), addresses.end(), address) != addresses.end()) {
      return std::nullopt;
    }
    addresses.push_back(address);
  }
  return addresses;
}

// The internet provider's own prompt; the address typed last is offered again.
std::optional<std::string> AskForAddress(uint16_t defaultPort) {
  if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) {
    return std::nullopt;
  }
  static QString last;
  bool ok = false;
  const QString text =
      QInputDialog::getText(QApplication::activeWindow(), CNetSessionProviders::kInternetName,
                            QString("Host name or address of the other player's machine\n"
                                    "(host, host:port or [IPv6]:port; without a port, %1):")
                                .arg(defaultPort),
                            QLineEdit::Normal, last, &ok);
  if (!ok) {
    return std::nullopt;
  }
  last = text;
  return text.toStdString();
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Configuration and addresses

CNetSessionConfig CNetSessionConfig::FromEnvironment() {
  CNetSessionConfig config;
  if (auto port = PortFromEnvironment("VANTOREL_SESSION_PORT")) {
    config.sessionPort = *port;
  }
  if (auto port = PortFromEnvironment("VANTOREL_DISCOVERY_PORT")) {
    config.discoveryPort = *port;
  }
  if (auto address = AddressFromEnvironment("VANTOREL_DISCOVERY_ADDRESS", true)) {
    config.discoveryAddress = *address;
    if (address->isLoopback()) {
      config.discoveryListenAddress = *address;
    }
  }
  if (auto addresses = AddressesFromEnvironment("VANTOREL_LISTEN_ADDRESS")) {
    config.listenAddresses = *addresses;
  }
  config.portMapping = CPortMapConfig::FromEnvironment();
  return config;
}

std::optional<CNetAddress> ParseNetAddress(std::string_view text, uint16_t defaultPort) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
    text.remove_prefix(1);
  }
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
    text.remove_suffix(1);
  }
  CNetAddress address;
  address.port = defaultPort;
  if (!text.empty() && text.front() == '[') {
    const size_t close = text.find(']');
    if (close == std::string_view::npos) {
      return std::nullopt;
    }
    address.host = std::string(text.substr(1, close - 1));
    const std::string_view rest = text.substr(close + 1);
    if (!rest.empty()) {
      auto port = rest.front() == ':' ? ParsePortNumber(rest.substr(1)) : std::nullopt;
      if (!port) {
        return std::nullopt;
      }
      address.port = *port;
    }
    return IsIPv6(address.host) ? std::optional(address) : std::nullopt;
  }
  const size_t colons = static_cast<size_t>(std::count(text.begin(), text.end(), ':'));
  if (colons > 1) {  // a bare IPv6 address, without a port
    address.host = std::string(text);
    return IsIPv6(address.host) ? std::optional(address) : std::nullopt;
  }
  if (colons == 1) {
    const size_t colon = text.find(':');
    auto port = ParsePortNumber(text.substr(colon + 1));
    if (!port) {
      return std::nullopt;
    }
    address.port = *port;
    text = text.substr(0, colon);
  }
  address.host = std::string(text);
  if (!PlausibleHostName(address.host) || address.port == 0) {
    return std::nullopt;
  }
  return address;
}

std::string FormatNetAddress(const std::string& host, uint16_t port) {
  const std::string portText = std::to_string(port);
  if (host.find(':') != std::string::npos) {
    return "[" + host + "]:" + portText;
  }
  return host + ":" + portText;
}

// ---------------------------------------------------------------------------------------------
// The service

struct CNetSessionService::CConnection {
  QTcpSocket* socket = nullptr;
  QTimer* timer = nullptr;  // the greeting's deadline, then the silence time-out
  bool greeted = false;     // host: its HELLO was accepted; guest: the WELCOME came
  PlayerId player = 0;      // the player at the other end
};

CNetSessionService::CNetSessionService(EProvider provider, CNetSessionConfig config,
                                       NetAddressPrompt prompt)
    : transportKind(provider), sessionConfig(std::move(config)), addressPrompt(std::move(prompt)) {
  sessionConfig.maxQueuedMessages = std::max<size_t>(sessionConfig.maxQueuedMessages, 1);
  keepAlive = new QTimer(this);
  keepAlive->setInterval(sessionConfig.keepAliveMs);
  connect(keepAlive, &QTimer::timeout, this, [this] { SendKeepAlives(); });
}

CNetSessionService::~CNetSessionService() {
  Close();
}

size_t CNetSessionService::MaxPayload() const {
  return std::max(kNetMaxControlPayload, 4 + sessionConfig.messageSize);
}

qint64 CNetSessionService::ReadBufferBound() const {
  // Room for two whole frames: a frame always fits, and the next one can already arrive.
  return 2 * static_cast<qint64>(kNetFrameHeader + MaxPayload());
}

uint16_t CNetSessionService::SessionPort() const {
  return servers.empty() ? 0 : servers.front()->serverPort();
}

int CNetSessionService::GreetedCount() const {
  return static_cast<int>(std::count_if(connections.begin(), connections.end(),
                                        [](const auto& c) { return c->greeted; }));
}

int CNetSessionService::GuestCount() const {
  return role == ERole::HOST ? GreetedCount() : 0;
}

int CNetSessionService::UngreetedCount() const {
  return role == ERole::HOST ? static_cast<int>(connections.size()) - GreetedCount() : 0;
}

bool CNetSessionService::HasRoom() const {
  return role == ERole::HOST && !connectionLost && GuestCount() < maxGuests;
}

QTcpSocket* CNetSessionService::NewSocket() {
  auto* socket = new QTcpSocket(this);
  socket->setReadBufferSize(ReadBufferBound());
  return socket;
}

bool CNetSessionService::Holds(const CConnection* connection) const {
  return std::any_of(connections.begin(), connections.end(),
                     [&](const auto& each) { return each.get() == connection; });
}

CNetSessionService::CConnection* CNetSessionService::AddConnection(QTcpSocket* socket) {
  socket->setParent(this);
  socket->setReadBufferSize(ReadBufferBound());
  auto connection = std::make_unique<CConnection>();
  CConnection* c = connection.get();
  c->socket = socket;
  c->timer = new QTimer(this);
  c->timer->setSingleShot(true);
  connect(c->timer, &QTimer::timeout, this, [this, c] { DropConnection(c, false, c->greeted); });
  connect(socket, &QIODevice::readyRead, this, [this, c] { ReadFrames(*c); });
  connect(socket, &QAbstractSocket::disconnected, this, [this, c] { ConnectionEnded(c); });
  connect(
      socket, &QAbstractSocket::errorOccurred, this, [this, c](QAbstractSocket::SocketError error) {
        if (role == ERole::GUEST && !c->greeted && error == QAbstractSocket::HostNotFoundError) {
          lastError = ESessionError::BAD_ADDRESS;
        }
        ConnectionEnded(c);
      });
  connections.push_back(std::move(connection));
  return c;
}

bool CNetSessionService::SendFrame(CConnection& connection, uint8_t kind,
                                   const CNetBytes& payload) {
  const bool written = WriteFrame(*connection.socket, kind, payload);
  connection.socket->flush();
  // A peer that does not read its messages must not make us hold them without end.
  const qint64 backlog = static_cast<qint64>(sessionConfig.maxQueuedMessages) *
                         static_cast<qint64>(kNetFrameHeader + MaxPayload());
  if (!written || connection.socket->bytesToWrite() > backlog) {
    DropConnection(&connection, false, connection.greeted);
    return false;
  }
  return true;
}

bool CNetSessionService::SendToPeers(uint8_t kind, const CNetBytes& payload,
                                     const CConnection* except) {
  // Sending may drop a connection, so the peers are listed first and each is checked again.
  std::vector<CConnection*> peers;
  for (const auto& c : connections) {
    if (c.get() != except && c->greeted) {
      peers.push_back(c.get());
    }
  }
  bool all = true;
  for (CConnection* peer : peers) {
    all = Holds(peer) && SendFrame(*peer, kind, payload) && all;
  }
  return all;
}

void CNetSessionService::ReadFrames(CConnection& connection) {
  QTcpSocket* socket = connection.socket;
  for (;;) {
    readHighWater = std::max(readHighWater, socket->bytesAvailable());
    uint8_t kind = 0;
    QByteArray payload;
    // Before the greeting only control frames are due: an unknown peer gets little room.
    const ENetScan scan = TakeFrame(
        *socket, connection.greeted ? MaxPayload() : kNetMaxControlPayload, kind, payload);
    if (scan == ENetScan::TOO_LONG) {
      DropConnection(&connection, false, connection.greeted);
      return;
    }
    if (scan == ENetScan::NEED_MORE) {
      return;
    }
    if (connection.greeted) {
      connection.timer->start();  // a whole frame came: the peer is alive
    }
    const bool keep = role == ERole::HOST ? HandleHostFrame(connection, kind, payload)
                                          : HandleGuestFrame(connection, kind, payload);
    if (!keep) {
      return;
    }
  }
}

bool CNetSessionService::HandleHostFrame(CConnection& connection, uint8_t kind,
                                         const QByteArray& payload) {
  if (!connection.greeted) {
    const std::optional<CNetHello> hello =
        kind == FRAME_HELLO ? DecodeNetHello(BytesOf(payload), SizeOf(payload)) : std::nullopt;
    const std::optional<CNetQuery> query =
        kind == FRAME_QUERY ? DecodeNetQuery(BytesOf(payload), SizeOf(payload)) : std::nullopt;
    if (hello) {
      if (hello->version != kProtocolVersion) {
        Refuse(connection, REFUSE_VERSION);
      } else if (hello->application != sessionApplication || hello->instance != sessionInstance) {
        Refuse(connection, REFUSE_OTHER_SESSION);
      } else if (!HasRoom()) {
        Refuse(connection, REFUSE_FULL);
      } else {
        connection.greeted = true;
        connection.player = nextGuest++;
        connection.timer->setInterval(sessionConfig.silenceTimeoutMs);
        connection.timer->start();
        if (hosting) {
          hosting->GuestJoined();
        }
        return SendFrame(connection, FRAME_WELCOME,
                         EncodeNetWelcome({kProtocolVersion, playerId, connection.player}));
      }
      return false;
    }
    if (query) {
      if (query->version == kProtocolVersion && query->application == sessionApplication &&
          HasRoom()) {
        if (SendFrame(connection, FRAME_INFO,
                      EncodeNetInfo({kProtocolVersion, sessionInstance, sessionName}))) {
          DropConnection(&connection, true, false);
        }
      } else {
        Refuse(connection, REFUSE_FULL);
      }
      return false;
    }
    DropConnection(&connection, false, false);
    return false;
  }
  if (kind == FRAME_DATA) {
    // Only whole messages of the session's size, sent by the player of this connection.
    const std::optional<uint32_t> from =
        DecodeNetData(BytesOf(payload), SizeOf(payload), sessionConfig.messageSize);
    if (!from || *from != connection.player) {
      return true;
    }
    if (queue.size() >= sessionConfig.maxQueuedMessages) {
      DropFlooder(connection);
      return false;
    }
    const auto* bytes = reinterpret_cast<const uint8_t*>(payload.constData()) + 4;
    queue.push_back(
        {connection.player, std::vector<uint8_t>(bytes, bytes + sessionConfig.messageSize)});
    // The other guests get it too: a message goes to every other player. One that does not
    // take it is dropped and counted as lost, which the game hears from ConnectionLost.
    SendToPeers(FRAME_DATA, CNetBytes(BytesOf(payload), BytesOf(payload) + payload.size()),
                &connection);
    return true;
  }
  if (kind == FRAME_KEEPALIVE && payload.isEmpty()) {
    return true;
  }
  DropConnection(&connection, false, true);
  return false;
}

bool CNetSessionService::HandleGuestFrame(CConnection& connection, uint8_t kind,
                                          const QByteArray& payload) {
  if (!connection.greeted) {
    const std::optional<CNetWelcome> welcome =
        kind == FRAME_WELCOME ? DecodeNetWelcome(BytesOf(payload), SizeOf(payload)) : std::nullopt;
    if (welcome && welcome->version == kProtocolVersion) {
      const PlayerId host = welcome->host;
      const PlayerId guest = welcome->guest;
      if (host != PLAYER_SYSTEM && guest != PLAYER_SYSTEM && host != guest) {
        connection.greeted = true;
        connection.player = host;
        playerId = guest;
        joinAnswered = true;
        connection.timer->setInterval(sessionConfig.silenceTimeoutMs);
        connection.timer->start();
        QuitJoinLoop();
        return true;
      }
    }
    lastError = kind == FRAME_REFUSE ? ESessionError::REFUSED : ESessionError::UNREACHABLE;
    DropConnection(&connection, false, false);
    return false;
  }
  if (kind == FRAME_DATA) {
    const PlayerId from =
        DecodeNetData(BytesOf(payload), SizeOf(payload), sessionConfig.messageSize)
            .value_or(PLAYER_SYSTEM);
    if (from == PLAYER_SYSTEM || from == playerId) {
      return true;
    }
    if (queue.size() >= sessionConfig.maxQueuedMessages) {
      DropFlooder(connection);
      return false;
    }
    const auto* bytes = reinterpret_cast<const uint8_t*>(payload.constData()) + 4;
    queue.push_back({from, std::vector<uint8_t>(bytes, bytes + sessionConfig.messageSize)});
    return true;
  }
  if (kind == FRAME_KEEPALIVE && payload.isEmpty()) {
    return true;
  }
  DropConnection(&connection, false, true);
  return false;
}

void CNetSessionService::DropFlooder(CConnection& connection) {
  // More than a real game ever sends before it is polled: the peer is hostile, and nothing it
  // sent is played out.
  const PlayerId flooder = connection.player;
  std::erase_if(queue, [&](const CMessage& message) { return message.from == flooder; });
  if (role == ERole::GUEST) {
    queue.clear();  // every message a guest receives comes through its host
  }
  DropConnection(&connection, false, true);
}

void CNetSessionService::Refuse(CConnection& connection, ERefusal reason) {
  if (SendFrame(connection, FRAME_REFUSE, EncodeNetRefuse(reason))) {
    DropConnection(&connection, true, false);
  }
}

void CNetSessionService::DropConnection(CConnection* connection, bool graceful, bool lost) {
  auto it = std::find_if(connections.begin(), connections.end(),
                         [&](const auto& c) { return c.get() == connection; });
  if (it == connections.end()) {
    return;
  }
  std::unique_ptr<CConnection> owned = std::move(*it);
  connections.erase(it);
  QTcpSocket* socket = owned->socket;
  disconnect(socket, nullptr, this, nullptr);
  owned->timer->stop();
  owned->timer->deleteLater();
  if (graceful && socket->state() == QAbstractSocket::ConnectedState) {
    // Let the last frames (a refusal, the game's farewell) reach the peer, then close. The
    // socket outlives this service if need be, for a moment.
    socket->setParent(nullptr);
    connect(socket, &QAbstractSocket::disconnected, socket, &QObject::deleteLater);
    QTimer::singleShot(kLingerMs, socket, [socket] {
      socket->abort();
      socket->deleteLater();
    });
    socket->flush();
    socket->disconnectFromHost();
    if (socket->state() == QAbstractSocket::UnconnectedState) {
      socket->deleteLater();
    }
  } else {
    socket->abort();
    socket->deleteLater();
  }
  if (lost) {
    connectionLost = true;
  }
  if (role == ERole::GUEST && !owned->greeted) {
    QuitJoinLoop();  // JoinSession has its answer: none
  }
}

void CNetSessionService::ConnectionEnded(CConnection* connection) {
  if (!Holds(connection)) {
    return;
  }
  // Frames that came just before the close still count.
  ReadFrames(*connection);
  if (Holds(connection)) {
    DropConnection(connection, false, connection->greeted);
  }
}

void CNetSessionService::AcceptConnections(QTcpServer* listener) {
  while (QTcpSocket* socket = listener->nextPendingConnection()) {
    if (UngreetedCount() >= sessionConfig.maxUngreeted) {
      // The places for connections that have not greeted are full: the newcomer takes the
      // place of the oldest, so that connections which never greet cannot keep a real guest
      // (which greets at once) out.
      const auto oldest = std::find_if(connections.begin(), connections.end(),
                                       [](const auto& c) { return !c->greeted; });
      if (oldest != connections.end()) {
        DropConnection(oldest->get(), false, false);
      }
    }
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    CConnection* c = AddConnection(socket);
    c->timer->start(sessionConfig.greetingTimeoutMs);
    if (socket->bytesAvailable() > 0) {
      ReadFrames(*c);
    }
  }
}

bool CNetSessionService::Listen(quint16 port) {
  StopListening();
  for (const QHostAddress& address : sessionConfig.listenAddresses) {
    auto* listener = new QTcpServer(this);
    listener->setMaxPendingConnections(sessionConfig.maxUngreeted);
    servers.push_back(listener);
    // The first address picks a free port when asked to; the others take the same one.
    if (!listener->listen(address, servers.size() == 1 ? port : servers.front()->serverPort())) {
      StopListening();
      return false;
    }
  }
  return !servers.empty();
}

void CNetSessionService::StopListening() {
  for (QTcpServer* listener : servers) {
    disconnect(listener, nullptr, this, nullptr);
    listener->close();
    listener->deleteLater();
  }
  servers.clear();
}

bool CNetSessionService::CreateSession(const CGuid& application, const std::string& name,
                                       int maxPlayers) {
  if (role != ERole::NONE) {
    lastError = ESessionError::REFUSED;
    return false;
  }
  bool listening = false;
  for (int i = 0; i < CNetSessionConfig::kSessionPortTries && !listening; ++i) {
    // Any free port (the same on every address), or the configured one and the next ones.
    const int port = sessionConfig.sessionPort == 0 ? 0 : sessionConfig.sessionPort + i;
    listening = port <= 65535 && Listen(static_cast<quint16>(port));
  }
  if (listening) {
    discoveryListener = new QUdpSocket(this);
    const bool bound =
        discoveryListener->bind(sessionConfig.discoveryListenAddress, sessionConfig.discoveryPort,
                                QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint);
    // Over the internet, guests ask the host itself; on the local network discovery is the only
    // way to find a session.
    if (!bound && transportKind == EProvider::LOCAL_NETWORK) {
      listening = false;
    }
  }
  if (!listening) {
    StopListening();
    delete discoveryListener;
    discoveryListener = nullptr;
    lastError = ESessionError::PORT_IN_USE;
    return false;
  }
  for (QTcpServer* listener : servers) {
    connect(listener, &QTcpServer::newConnection, this,
            [this, listener] { AcceptConnections(listener); });
  }
  discoveryReplies = new QUdpSocket(this);
  connect(discoveryListener, &QUdpSocket::readyRead, this, [this] { AnswerDiscovery(); });

  role = ERole::HOST;
  sessionApplication = application;
  sessionInstance = CGuid::Create();
  sessionName = name;
  maxGuests = std::max(0, maxPlayers - 1);
  playerId = kHostPlayer;
  nextGuest = kHostPlayer + 1;
  connectionLost = false;
  keepAlive->start();
  lastError = ESessionError::NONE;
  hosting =
      std::make_unique<CHostingAnnouncer>(transportKind == EProvider::INTERNET, SessionPort(),
                                          sessionConfig.listenAddresses, sessionConfig.portMapping);
  return true;
}

void CNetSessionService::AnswerDiscovery() {
  while (discoveryListener != nullptr && discoveryListener->hasPendingDatagrams()) {
    const QNetworkDatagram query = discoveryListener->receiveDatagram(256);
    const QByteArray data = query.data();
    const std::optional<CNetQuery> asked = DecodeDiscoveryQuery(BytesOf(data), SizeOf(data));
    if (!asked || asked->version != kProtocolVersion || asked->application != sessionApplication ||
        query.senderPort() <= 0 || !HasRoom()) {
      continue;
    }
    const CNetBytes answer = EncodeDiscoveryAnswer(
        {kProtocolVersion, sessionApplication, sessionInstance, SessionPort(), sessionName});
    // Unchecked: an answer that cannot go out is one lost on the way, which the asker allows for.
    discoveryReplies->writeDatagram(ToQt(answer), query.senderAddress(),
                                    static_cast<quint16>(query.senderPort()));
  }
}

bool CNetSessionService::EnumSessions(const CGuid& application,
                                      std::function<void(const CSessionDesc&)> found,
                                      std::function<void()> done) {
  StopEnumSessions();
  std::optional<CNetAddress> typed;
  if (transportKind == EProvider::INTERNET) {
    const uint16_t defaultPort = sessionConfig.sessionPort != 0
                                     ? sessionConfig.sessionPort
                                     : CNetSessionConfig::kDefaultSessionPort;
    const std::optional<std::string> text =
        addressPrompt ? addressPrompt() : AskForAddress(defaultPort);
    if (!text) {
      lastError = ESessionError::CANCELLED;
      return false;
    }
    typed = ParseNetAddress(*text, defaultPort);
    if (!typed) {
      lastError = ESessionError::BAD_ADDRESS;
      return false;
    }
  }
  enumApplication = application;
  QByteArray query;
  if (!typed) {
    enumSocket = new QUdpSocket(this);
    const QHostAddress local = sessionConfig.discoveryAddress.isLoopback() ? QHostAddress::LocalHost
                                                                           : QHostAddress::AnyIPv4;
    query = ToQt(EncodeDiscoveryQuery({kProtocolVersion, application}));
    if (!enumSocket->bind(local, 0) ||
        enumSocket->writeDatagram(query, sessionConfig.discoveryAddress,
                                  sessionConfig.discoveryPort) < 0) {
      delete enumSocket;
      enumSocket = nullptr;
      lastError = ESessionError::UNREACHABLE;
      return false;
    }
    connect(enumSocket, &QUdpSocket::readyRead, this, [this] { ReadDiscoveryAnswers(); });
  }
  enumFound = std::move(found);
  enumDone = std::move(done);
  enumSeen.clear();
  enumError = ESessionError::NOT_FOUND;
  enumDeadline = new QTimer(this);
  enumDeadline->setSingleShot(true);
  connect(enumDeadline, &QTimer::timeout, this, [this] { FinishEnum(enumError); });
  enumDeadline->start(typed ? sessionConfig.addressQueryMs : sessionConfig.discoveryMs);
  if (typed) {
    enumError = ESessionError::UNREACHABLE;
    StartAddressQuery(*typed);
  } else {
    // A second query a little later, in case the first datagram was lost on the way.
    QUdpSocket* socket = enumSocket;
    QTimer::singleShot(sessionConfig.discoveryMs / 3, socket, [this, socket, query] {
      // Unchecked: the first query went out (checked above); this one only makes up for loss.
      socket->writeDatagram(query, sessionConfig.discoveryAddress, sessionConfig.discoveryPort);
    });
  }
  lastError = ESessionError::NONE;
  return true;
}

void CNetSessionService::ReadDiscoveryAnswers() {
  QUdpSocket* socket = enumSocket;
  QPointer<QObject> alive(this);
  while (socket == enumSocket && socket->hasPendingDatagrams()) {
    const QNetworkDatagram answer = socket->receiveDatagram(256);
    const QByteArray data = answer.data();
    const std::optional<CNetDiscoveryAnswer> decoded =
        DecodeDiscoveryAnswer(BytesOf(data), SizeOf(data));
    if (!decoded || decoded->version != kProtocolVersion ||
        decoded->application != enumApplication) {
      continue;
    }
    const CGuid instance = decoded->instance;
    const uint16_t port = decoded->port;
    if (port == 0 || answer.senderAddress().isNull() ||
        std::find(enumSeen.begin(), enumSeen.end(), instance) != enumSeen.end()) {
      continue;
    }
    enumSeen.push_back(instance);
    enumError = ESessionError::NONE;
    CSessionDesc desc;
    desc.instance = instance;
    desc.name = ShowableName(decoded->name);
    desc.address =
        FormatNetAddress(PlainAddress(answer.senderAddress()).toString().toStdString(), port);
    auto found = enumFound;
    if (found) {
      found(desc);
    }
    if (alive.isNull()) {
      return;
    }
  }
}

void CNetSessionService::StartAddressQuery(const CNetAddress& address) {
  QTcpSocket* socket = NewSocket();
  querySocket = socket;
  queryBuffer.clear();
  connect(socket, &QAbstractSocket::connected, this, [this, socket] {
    if (!WriteFrame(*socket, FRAME_QUERY, EncodeNetQuery({kProtocolVersion, enumApplication}))) {
      FinishEnum(ESessionError::UNREACHABLE);
    }
  });
  connect(socket, &QIODevice::readyRead, this, [this, socket] {
    uint8_t kind = 0;
    QByteArray payload;
    const ENetScan scan = TakeFrame(*socket, kNetMaxControlPayload, kind, payload);
    if (scan == ENetScan::TOO_LONG) {
      FinishEnum(ESessionError::NOT_FOUND);
      return;
    }
    if (scan == ENetScan::FRAME) {
      QueryFrame(kind, payload);
    }
  });
  connect(
      socket, &QAbstractSocket::errorOccurred, this,
      [this, socket](QAbstractSocket::SocketError error) {
        if (socket == querySocket) {
          FinishEnum(error == QAbstractSocket::HostNotFoundError ? ESessionError::BAD_ADDRESS
                                                                 : enumError);
        }
      },
      Qt::QueuedConnection);
  socket->connectToHost(QString::fromStdString(address.host), address.port);
}

void CNetSessionService::QueryFrame(uint8_t kind, const QByteArray& payload) {
  if (kind == FRAME_REFUSE) {
    FinishEnum(ESessionError::REFUSED);  // the host is there, but its session is full
    return;
  }
  const std::optional<CNetInfo> info =
      kind == FRAME_INFO ? DecodeNetInfo(BytesOf(payload), SizeOf(payload)) : std::nullopt;
  if (!info || info->version != kProtocolVersion) {
    FinishEnum(ESessionError::NOT_FOUND);
    return;
  }
  CSessionDesc desc;
  desc.instance = info->instance;
  desc.name = ShowableName(info->name);
  desc.address = FormatNetAddress(PlainAddress(querySocket->peerAddress()).toString().toStdString(),
                                  querySocket->peerPort());
  QPointer<QObject> alive(this);
  auto found = enumFound;
  if (found) {
    found(desc);
  }
  if (!alive.isNull() && enumDone) {
    FinishEnum(ESessionError::NONE);
  }
}

void CNetSessionService::FinishEnum(ESessionError error) {
  auto done = std::move(enumDone);
  StopEnumSessions();
  lastError = error;
  if (done) {
    done();
  }
}

void CNetSessionService::StopEnumSessions() {
  enumFound = nullptr;
  enumDone = nullptr;
  if (enumDeadline != nullptr) {
    enumDeadline->stop();
    enumDeadline->deleteLater();
    enumDeadline = nullptr;
  }
  if (enumSocket != nullptr) {
    disconnect(enumSocket, nullptr, this, nullptr);
    enumSocket->close();
    enumSocket->deleteLater();
    enumSocket = nullptr;
  }
  if (querySocket != nullptr) {
    disconnect(querySocket, nullptr, this, nullptr);
    querySocket->abort();
    querySocket->deleteLater();
    querySocket = nullptr;
  }
}

bool CNetSessionService::JoinSession(const CSessionDesc& session) {
  if (role != ERole::NONE) {
    lastError = ESessionError::REFUSED;
    return false;
  }
  const std::optional<CNetAddress> address = ParseNetAddress(
      session.address, sessionConfig.sessionPort != 0 ? sessionConfig.sessionPort
                                                      : CNetSessionConfig::kDefaultSessionPort);
  if (!address) {
    lastError = ESessionError::BAD_ADDRESS;
    return false;
  }
  StopEnumSessions();
  role = ERole::GUEST;
  sessionApplication = enumApplication;
  connectionLost = false;
  queue.clear();
  joinAnswered = false;
  lastError = ESessionError::UNREACHABLE;

  QTcpSocket* socket = NewSocket();
  CConnection* c = AddConnection(socket);
  const CGuid instance = session.instance;
  connect(socket, &QAbstractSocket::connected, this, [this, c, instance] {
    c->socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    // A greeting that cannot go out drops the connection, which ends the wait below.
    SendFrame(*c, FRAME_HELLO, EncodeNetHello({kProtocolVersion, sessionApplication, instance}));
  });
  socket->connectToHost(QString::fromStdString(address->host), address->port);

  QEventLoop loop;
  joinLoop = &loop;
  QTimer::singleShot(sessionConfig.joinTimeoutMs, &loop, &QEventLoop::quit);
  if (!joinAnswered && !connections.empty()) {
    loop.exec(QEventLoop::ExcludeUserInputEvents);
  }
  joinLoop = nullptr;

  if (!joinAnswered) {
    const ESessionError error = lastError;
    Close();
    lastError = error;
    return false;
  }
  keepAlive->start();
  lastError = ESessionError::NONE;
  return true;
}

void CNetSessionService::QuitJoinLoop() {
  if (joinLoop != nullptr) {
    joinLoop->quit();
  }
}

bool CNetSessionService::CreatePlayer(const std::string& name, PlayerId& id) {
  (void)name;  // the peer learns names from the game's own messages
  if (role == ERole::NONE || playerCreated || playerId == PLAYER_SYSTEM) {
    return false;
  }
  playerCreated = true;
  id = playerId;
  return true;
}

void CNetSessionService::SendKeepAlives() {
  // A peer that does not take its keep-alive is dropped and counted as lost.
  SendToPeers(FRAME_KEEPALIVE, {});
}

bool CNetSessionService::Send(PlayerId from, const void* data, size_t size) {
  if (role == ERole::NONE || !playerCreated || from != playerId ||
      size != sessionConfig.messageSize || data == nullptr) {
    return false;
  }
  // A guest without its host has nobody to send to; a host without guests sends to nobody.
  if (role == ERole::GUEST && GreetedCount() == 0) {
    return false;
  }
  return SendToPeers(FRAME_DATA, EncodeNetData(from, data, size));
}

int CNetSessionService::MessageCount(PlayerId player) {
  if (role == ERole::NONE || player != playerId) {
    return 0;
  }
  return static_cast<int>(queue.size());
}

bool CNetSessionService::Receive(PlayerId& from, void* buffer, size_t& size) {
  if (queue.empty()) {
    return false;
  }
  CMessage& message = queue.front();
  size = std::min(size, message.bytes.size());
  std::memcpy(buffer, message.bytes.data(), size);
  from = message.from;
  queue.pop_front();
  return true;
}

void CNetSessionService::Close() {
  hosting.reset();  // removes the router's mapping
  StopEnumSessions();
  while (!connections.empty()) {
    DropConnection(connections.back().get(), true, false);
  }
  keepAlive->stop();
  StopListening();
  for (QUdpSocket** socket : {&discoveryListener, &discoveryReplies}) {
    if (*socket != nullptr) {
      disconnect(*socket, nullptr, this, nullptr);
      (*socket)->close();
      (*socket)->deleteLater();
      *socket = nullptr;
    }
  }
  role = ERole::NONE;
  playerId = PLAYER_SYSTEM;
  playerCreated = false;
  nextGuest = kHostPlayer + 1;
  maxGuests = 0;
  connectionLost = false;
  queue.clear();
  QuitJoinLoop();
}

// ---------------------------------------------------------------------------------------------
// The providers

CGuid CNetSessionProviders::InternetGuid() {
  return *CGuid::Parse("{EACAFED3-473E-4128-B7D5-B36111E8BC25}");
}

CGuid CNetSessionProviders::LocalNetworkGuid() {
  return *CGuid::Parse("{3E8DA7E2-E849-4168-9C5C-57364015DBDF}");
}

CNetSessionProviders::CNetSessionProviders(CNetSessionConfig config, NetAddressPrompt prompt)
    : sessionConfig(std::move(config)), addressPrompt(std::move(prompt)) {}

std::vector<CServiceProvider> CNetSessionProviders::Enumerate() {
  return {{InternetGuid(), kInternetName}, {LocalNetworkGuid(), kLocalNetworkName}};
}

std::unique_ptr<CSessionService> CNetSessionProviders::CreateService(const CGuid& provider) {
  if (provider == InternetGuid()) {
    return std::make_unique<CNetSessionService>(CNetSessionService::EProvider::INTERNET,
                                                sessionConfig, addressPrompt);
  }
  if (provider == LocalNetworkGuid()) {
    return std::make_unique<CNetSessionService>(CNetSessionService::EProvider::LOCAL_NETWORK,
                                                sessionConfig, addressPrompt);
  }
  return nullptr;
}
