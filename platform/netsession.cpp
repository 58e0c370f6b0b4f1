// SPDX-License-Identifier: MIT
#include "platform/netsession.h"

#include <QEventLoop>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUdpSocket>
#include <algorithm>
#include <cstring>

#include "platform/netsessionparts.h"
#include "platform/portmap.h"
#include "platform/xmppsession.h"

namespace {

// A socket closed gracefully gets this long to hand its last bytes to the peer.
constexpr int kLingerMs = 2000;

// Checks only length and characters; no lookup is made. 253 is the longest host name DNS allows in
// text form. Dotted IPv4 addresses pass as well, being digits and dots, while an empty host fails,
// so a typed ":5" is refused by ParseNetAddress.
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

// An unset variable reads as empty text, which setAddress refuses, so unset and malformed both
// give nothing and the caller keeps its default.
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

}  // namespace

// ---------------------------------------------------------------------------------------------
// Configuration and addresses

CNetSessionConfig CNetSessionConfig::FromEnvironment() {
  // Starts from the defaults; each variable replaces its field only when it parses, so a bad value
  // leaves the default in place without an error.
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

// Brackets are tried first, then the number of colons decides: none is a host, one is host:port,
// more is a bare IPv6 address.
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
    // For "[::1]:5", close is 4, so the host is the three characters "::1" and the rest is ":5".
    address.host = std::string(text.substr(1, close - 1));
    const std::string_view rest = text.substr(close + 1);
    if (!rest.empty()) {
      // Text after the bracket must be a colon and a valid port; "[::1]x" gives nothing.
      auto port = rest.front() == ':' ? ParsePortNumber(rest.substr(1)) : std::nullopt;
      if (!port) {
        return std::nullopt;
      }
      address.port = *port;
    }
    return IsIPv6(address.host) ? std::optional(address) : std::nullopt;
  }
  const size_t colons = static_cast<size_t>(std::count(text.begin(), text.end(), ':'));
  // A port cannot be told apart here: "::1:5" is itself a valid IPv6 address, so the whole text is
  // the host and the default port stays.
  if (colons > 1) {  // a bare IPv6 address, without a port
    address.host = std::string(text);
    return IsIPv6(address.host) ? std::optional(address) : std::nullopt;
  }
  // For "name:5", colon is 4: the port is read from "5" and the text is cut to "name" before the
  // host check, which does not accept colons.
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

// A colon in the host marks it as IPv6. Pass the host without brackets, as ParseNetAddress stores
// it, or they are doubled.
std::string FormatNetAddress(const std::string& host, uint16_t port) {
  const std::string portText = std::to_string(port);
  if (host.find(':') != std::string::npos) {
    return "[" + host + "]:" + portText;
  }
  return host + ":" + portText;
}

// ---------------------------------------------------------------------------------------------
// The service: its connections, frames, messages and end (the host, guest and discovery parts
// are in nethost.cpp, netguest.cpp and netdiscovery.cpp)

CNetSessionService::CNetSessionService(EProvider provider, CNetSessionConfig config,
                                       NetAddressPrompt prompt)
    : transportKind(provider), sessionConfig(std::move(config)), addressPrompt(std::move(prompt)) {
  // Only prepared here, not started. The service is the timer's parent and so deletes it.
  keepAlive = new QTimer(this);
  keepAlive->setInterval(sessionConfig.keepAliveMs);
  connect(keepAlive, &QTimer::timeout, this, [this] { SendKeepAlives(); });
}

// Close has to run while the members still exist. It also detaches the sockets that linger for
// their last bytes, which would otherwise die with their parent.
CNetSessionService::~CNetSessionService() {
  Close();
}

// The larger of a control payload and a whole DATA payload, so either kind fits. The read buffer,
// the send backlog and the frame limit after the greeting all derive from it.
size_t CNetSessionService::MaxPayload() const {
  return std::max(kNetMaxControlPayload, kNetDataHead + sessionConfig.messageSize);
}

size_t CNetSessionService::MaxQueuedMessages() const {
  // With the defaults 1048576 / 4548 gives 230. The inner max prevents a division by zero, and the
  // outer one keeps room for one message when a message is larger than the byte bound.
  return std::max<size_t>(
      1, sessionConfig.maxQueuedBytes / std::max<size_t>(1, sessionConfig.messageSize));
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

int CNetSessionService::AdmittedCount() const {
  return static_cast<int>(std::count_if(connections.begin(), connections.end(),
                                        [](const auto& c) { return c->admitted; }));
}

// The pointer is borrowed from connections and dies with DropConnection. A connection that has not
// greeted is not found, whatever its player field holds.
CNetSessionService::CConnection* CNetSessionService::PlayerConnection(PlayerId player) const {
  for (const auto& c : connections) {
    if (c->greeted && c->player == player) {
      return c.get();
    }
  }
  return nullptr;
}

// With several players this is the count of the admitted connection added earliest, not a sum.
uint32_t CNetSessionService::SentCount() const {
  for (const auto& c : connections) {
    if (c->admitted) {
      return c->sent;
    }
  }
  return 0;
}

int CNetSessionService::GuestCount() const {
  return role == ERole::HOST ? GreetedCount() : 0;
}

int CNetSessionService::UngreetedCount() const {
  return role == ERole::HOST ? static_cast<int>(connections.size()) - GreetedCount() : 0;
}

// Greeted guests count even before they are admitted: with maxGuests 3, two players and one guest
// awaiting AdmitPlayer fill the session. While connectionLost is set there is no room either.
bool CNetSessionService::HasRoom() const {
  return role == ERole::HOST && !connectionLost && GuestCount() < maxGuests;
}

QTcpSocket* CNetSessionService::NewSocket() {
  auto* socket = new QTcpSocket(this);
  socket->setReadBufferSize(ReadBufferBound());
  return socket;
}

// Compares addresses without dereferencing the argument, so it can be asked about a connection
// that may already have been destroyed.
bool CNetSessionService::Holds(const CConnection* connection) const {
  return std::any_of(connections.begin(), connections.end(),
                     [&](const auto& each) { return each.get() == connection; });
}

CNetSessionService::CConnection* CNetSessionService::AddConnection(QTcpSocket* socket) {
  socket->setParent(this);
  // A socket that did not come from NewSocket starts with Qt's unlimited read buffer, so the bound
  // is set here too.
  socket->setReadBufferSize(ReadBufferBound());
  auto connection = std::make_unique<CConnection>();
  CConnection* c = connection.get();
  c->socket = socket;
  c->timer = new QTimer(this);
  c->timer->setSingleShot(true);
  // The handlers hold a raw pointer, valid until DropConnection disconnects the socket and stops
  // the timer. admitted is read when the timer fires: a missed deadline before admission ends
  // quietly, while silence afterwards counts as a lost connection.
  connect(c->timer, &QTimer::timeout, this, [this, c] { DropConnection(c, false, c->admitted); });
  connect(socket, &QIODevice::readyRead, this, [this, c] { ReadFrames(*c); });
  connect(socket, &QAbstractSocket::disconnected, this, [this, c] { ConnectionEnded(c); });
  connect(
      socket, &QAbstractSocket::errorOccurred, this, [this, c](QAbstractSocket::SocketError error) {
        // Set before ConnectionEnded, which drops the connection and lets the waiting JoinSession
        // go on.
        if (role == ERole::GUEST && !c->greeted && error == QAbstractSocket::HostNotFoundError) {
          lastError = ESessionError::BAD_ADDRESS;
        }
        ConnectionEnded(c);
      });
  connections.push_back(std::move(connection));
  return c;
}

// After false the connection has been destroyed, so the caller must not touch its reference again.
bool CNetSessionService::SendFrame(CConnection& connection, ENetFrameKind kind,
                                   const CNetBytes& payload) {
  const bool written = WriteFrame(*connection.socket, kind, payload);
  connection.socket->flush();
  // A peer that does not read its messages must not make us hold them without end.
  const qint64 backlog = static_cast<qint64>(MaxQueuedMessages()) *
                         static_cast<qint64>(kNetFrameHeader + MaxPayload());
  // flush hands the system what it will take at once, so bytesToWrite is what is still held here.
  // The limit is as many largest frames as the receive queue holds messages, 230 by default.
  if (!written || connection.socket->bytesToWrite() > backlog) {
    DropConnection(&connection, false, connection.admitted);
    return false;
  }
  return true;
}

bool CNetSessionService::SendToPeers(ENetFrameKind kind, const CNetBytes& payload,
                                     const CConnection* except) {
  // Sending may drop a connection, so the peers are listed first and each is checked again.
  std::vector<CConnection*> peers;
  for (const auto& c : connections) {
    if (c.get() != except && c->greeted && (kind != ENetFrameKind::DATA || c->admitted)) {
      peers.push_back(c.get());
    }
  }
  bool all = true;
  for (CConnection* peer : peers) {
    // `all` stands last so that one failure does not short-circuit the sends to the remaining
    // peers. A peer that vanished meanwhile makes the result false.
    all = Holds(peer) && SendFrame(*peer, kind, payload) && all;
  }
  return all;
}

// Takes frames until the buffer holds no whole one, since one readyRead may stand for several
// frames.
void CNetSessionService::ReadFrames(CConnection& connection) {
  QTcpSocket* socket = connection.socket;
  for (;;) {
    readHighWater = std::max(readHighWater, socket->bytesAvailable());
    ENetFrameKind kind{};
    QByteArray payload;
    // Before the greeting only control frames are due: an unknown peer gets little room.
    const ENetScan scan = TakeFrame(
        *socket, connection.greeted ? MaxPayload() : kNetMaxControlPayload, kind, payload);
    if (scan == ENetScan::TOO_LONG) {
      DropConnection(&connection, false, connection.admitted);
      return;
    }
    if (scan == ENetScan::NEED_MORE) {
      return;
    }
    // A peer not yet admitted does not extend its deadline by sending, so it cannot keep a guest's
    // place by chatter.
    if (connection.admitted) {
      connection.timer->start();  // a whole frame came: the player is alive
    }
    const bool keep = role == ERole::HOST ? HandleHostFrame(connection, kind, payload)
                                          : HandleGuestFrame(connection, kind, payload);
    // The frame may have cost the peer its connection, so after false the reference is not used
    // again.
    if (!keep) {
      return;
    }
  }
}

// The purge comes before the drop because DropConnection destroys the connection. The session
// counts as lost only if the peer was admitted.
void CNetSessionService::DropFlooder(CConnection& connection) {
  // More than a real game ever sends before it is polled: the peer is hostile, and nothing it
  // sent is played out. One that was not yet a player leaves the session as it was.
  const PlayerId flooder = connection.player;
  std::erase_if(queue, [&](const CMessage& message) { return message.from == flooder; });
  if (role == ERole::GUEST) {
    queue.clear();  // every message a guest receives comes through its host
  }
  DropConnection(&connection, false, connection.admitted);
}

bool CNetSessionService::QueueData(CConnection& connection, const CNetDataHead& head,
                                   const QByteArray& payload) {
  // The bound covers the whole queue, not one player's share: by default, with 230 messages
  // waiting, the connection that brings the next one is dropped.
  if (queue.size() >= MaxQueuedMessages()) {
    DropFlooder(connection);
    return false;
  }
  // The caller must have checked the payload's size: exactly messageSize bytes are read after the
  // head. They are copied because the payload belongs to the frame loop in ReadFrames.
  const auto* bytes = BytesOf(payload) + kNetDataHead;
  queue.push_back(
      {head.from, head.taken, std::vector<uint8_t>(bytes, bytes + sessionConfig.messageSize)});
  return true;
}

// Does nothing for a guest, an unknown player or one already admitted, so a repeated call does not
// announce the guest twice.
void CNetSessionService::AdmitPlayer(PlayerId player) {
  CConnection* c = role == ERole::HOST ? PlayerConnection(player) : nullptr;
  if (c == nullptr || c->admitted) {
    return;
  }
  // From here on the player receives the game's DATA, and losing it sets connectionLost.
  c->admitted = true;
  // The same timer changes from the greeting deadline to the silence time-out, by default from
  // 3000 to 10000 ms, and starts afresh. ReadFrames later restarts it with this interval.
  c->timer->setInterval(sessionConfig.silenceTimeoutMs);
  c->timer->start();
  if (hosting) {
    hosting->GuestJoined();
  }
}

// The counterpart of AdmitPlayer for a guest still waiting; an admitted player cannot be refused.
// What it queued is discarded, and its place is free again without the session counting as lost.
void CNetSessionService::RefusePlayer(PlayerId player) {
  CConnection* c = role == ERole::HOST ? PlayerConnection(player) : nullptr;
  if (c == nullptr || c->admitted) {
    return;
  }
  std::erase_if(queue, [&](const CMessage& message) { return message.from == player; });
  DropConnection(c, false, false);
}

void CNetSessionService::DropConnection(CConnection* connection, bool graceful, bool lost) {
  auto it = std::find_if(connections.begin(), connections.end(),
                         [&](const auto& c) { return c.get() == connection; });
  // Already dropped: a second call for the same connection has no effect.
  if (it == connections.end()) {
    return;
  }
  // Ownership moves to a local before anything else happens. Holds is then false for this
  // connection at once, while its fields stay readable until the end of this method.
  std::unique_ptr<CConnection> owned = std::move(*it);
  connections.erase(it);
  QTcpSocket* socket = owned->socket;
  // Must precede the abort or disconnect below, whose signals would otherwise reach
  // ConnectionEnded through a pointer about to dangle.
  disconnect(socket, nullptr, this, nullptr);
  owned->timer->stop();
  // This may run inside the timer's own timeout or a signal of the socket, so both are deleted
  // later by the event loop, not here.
  owned->timer->deleteLater();
  if (graceful && socket->state() == QAbstractSocket::ConnectedState) {
    // Let the last frames (a refusal, the game's farewell) reach the peer, then close. The
    // socket outlives this service if need be, for a moment.
    socket->setParent(nullptr);
    connect(socket, &QAbstractSocket::disconnected, socket, &QObject::deleteLater);
    // disconnectFromHost waits for pending bytes, and a peer that does not read could hold the
    // socket open. The abort ends that wait; with the socket as context the timer is void once the
    // socket is gone.
    QTimer::singleShot(kLingerMs, socket, [socket] {
      socket->abort();
      socket->deleteLater();
    });
    socket->flush();
    socket->disconnectFromHost();
    // Without a connection left to close, the disconnected signal may not come, so deletion is
    // requested directly. Asking twice still deletes once.
    if (socket->state() == QAbstractSocket::UnconnectedState) {
      socket->deleteLater();
    }
  } else {
    socket->abort();
    socket->deleteLater();
  }
  // Only ever raised here: a later orderly drop does not hide an earlier loss. Close resets it.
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
  // Checked again because a frame read just above may itself have dropped the connection.
  if (Holds(connection)) {
    DropConnection(connection, false, connection->admitted);
  }
}

// The id was fixed with the session's role and is only handed out here, once per session.
// PLAYER_SYSTEM, the value Close leaves behind, means that no id has been assigned.
bool CNetSessionService::CreatePlayer(const std::string& name, PlayerId& id) {
  (void)name;  // the peer learns names from the game's own messages
  if (role == ERole::NONE || playerCreated || playerId == PLAYER_SYSTEM) {
    return false;
  }
  playerCreated = true;
  id = playerId;
  return true;
}

// By default one goes out every 2000 ms against a silence limit of 10000 ms, so several fall
// within each window even when the game sends nothing.
void CNetSessionService::SendKeepAlives() {
  // A peer that does not take its keep-alive is dropped and counted as lost.
  SendToPeers(ENetFrameKind::KEEPALIVE, {});
}

bool CNetSessionService::Send(PlayerId from, const void* data, size_t size) {
  if (role == ERole::NONE || !playerCreated || from != playerId ||
      size != sessionConfig.messageSize || data == nullptr) {
    return false;
  }
  // A guest without its host has nobody to send to; a host without players sends to nobody.
  if (role == ERole::GUEST && AdmittedCount() == 0) {
    return false;
  }
  // Each player's copy says how many of that player's messages the game had taken.
  std::vector<CConnection*> players;
  // Listed first because SendFrame can remove a connection and so invalidate an iteration over
  // connections.
  for (const auto& c : connections) {
    if (c->admitted) {
      players.push_back(c.get());
    }
  }
  bool all = true;
  for (CConnection* c : players) {
    if (!Holds(c)) {
      all = false;
      continue;
    }
    // If the game has taken 3 of this player's messages, the copy carries 3. The peer reads it
    // through TakenByPeer: against a SentCount of 5, two of its messages were still untaken when
    // this was sent.
    const uint32_t taken = c->taken;
    if (SendFrame(*c, ENetFrameKind::DATA, EncodeNetData({from, taken}, data, size))) {
      // Counted only after success; after a failure c no longer exists.
      ++c->sent;
    } else {
      all = false;
    }
  }
  return all;
}

// All waiting messages are for the one local player, so its count is the whole queue and any other
// id gets 0.
int CNetSessionService::MessageCount(PlayerId player) {
  if (role == ERole::NONE || player != playerId) {
    return 0;
  }
  return static_cast<int>(queue.size());
}

bool CNetSessionService::Receive(PlayerId& from, void* buffer, size_t& size) {
  // No connection is needed: messages from a peer that has since gone can still be taken.
  if (queue.empty()) {
    return false;
  }
  CMessage& message = queue.front();
  // On entry size is the buffer's capacity, on return the bytes copied. With a capacity of 100, a
  // message of 4548 bytes yields its first 100 and the rest is lost when the message is popped.
  size = std::min(size, message.bytes.size());
  std::memcpy(buffer, message.bytes.data(), size);
  from = message.from;
  lastTakenByPeer = message.taken;
  // This count is the stamp Send puts on the next message to that player. A sender without a
  // connection here is not counted.
  if (CConnection* c = PlayerConnection(from)) {
    ++c->taken;
  }
  queue.pop_front();
  return true;
}

// Can be called repeatedly; the destructor calls it again after an explicit close.
void CNetSessionService::Close() {
  hosting.reset();  // removes the router's mapping
  StopEnumSessions();
  // Each pass removes one connection, so the loop ends. The drops are graceful, for the game's
  // farewell, and not counted as lost. role is reset only afterwards, because DropConnection needs
  // it to release a guest still joining.
  while (!connections.empty()) {
    DropConnection(connections.back().get(), true, false);
  }
  keepAlive->stop();
  StopListening();
  // Pointers to the members, so that each member itself is nulled.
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
  // The next session numbers its guests from 2 again.
  nextGuest = kHostPlayer + 1;
  maxGuests = 0;
  connectionLost = false;
  queue.clear();
  lastTakenByPeer = 0;
  // Close may be called from inside the local event loop in which JoinSession waits, and that wait
  // must end too.
  QuitJoinLoop();
}

// ---------------------------------------------------------------------------------------------
// The providers

CGuid CNetSessionProviders::InternetGuid() {
  // The result is dereferenced unchecked, so the text must stay a valid GUID. Enumerate and
  // CreateService both use these functions, which keeps the listed ids and the accepted ones the
  // same.
  return *CGuid::Parse("{EACAFED3-473E-4128-B7D5-B36111E8BC25}");
}

CGuid CNetSessionProviders::LocalNetworkGuid() {
  return *CGuid::Parse("{3E8DA7E2-E849-4168-9C5C-57364015DBDF}");
}

CGuid CNetSessionProviders::XmppGuid() {
  return *CGuid::Parse("{0C7E5F3A-9B21-4D8E-A6F4-2E1B7C93D5A8}");
}

CNetSessionProviders::CNetSessionProviders(CNetSessionConfig config, NetAddressPrompt prompt)
    : sessionConfig(std::move(config)), addressPrompt(std::move(prompt)) {}

std::vector<CServiceProvider> CNetSessionProviders::Enumerate() {
  // A further provider needs its place in the name order here and its own branch in CreateService.
  return {{InternetGuid(), kInternetName},
          {LocalNetworkGuid(), kLocalNetworkName},
          {XmppGuid(), kXmppName}};
}

// The caller owns the new service; each call makes a separate one with its own copy of the
// settings.
std::unique_ptr<CSessionService> CNetSessionProviders::CreateService(const CGuid& provider) {
  if (provider == InternetGuid()) {
    return std::make_unique<CNetSessionService>(CNetSessionService::EProvider::INTERNET,
                                                sessionConfig, addressPrompt);
  }
  if (provider == LocalNetworkGuid()) {
    return std::make_unique<CNetSessionService>(CNetSessionService::EProvider::LOCAL_NETWORK,
                                                sessionConfig, addressPrompt);
  }
  if (provider == XmppGuid()) {
    // Read from the environment at every call, unlike sessionConfig, which is fixed at
    // construction. The message size is then taken from sessionConfig, so the game's records have
    // one size over every provider.
    CXmppConfig config = CXmppConfig::FromEnvironment();
    config.messageSize = sessionConfig.messageSize;
    return std::make_unique<CXmppSessionService>(config);
  }
  // An unknown provider gives null, which the caller has to check.
  return nullptr;
}
