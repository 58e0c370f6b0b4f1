// SPDX-License-Identifier: MIT
// The host's side of the session service: listening, greeting or refusing who connects,
// passing a guest's messages on, and answering discovery.
#include "platform/netsession.h"

#include <QNetworkDatagram>
#include <QTcpServer>
#include <QUdpSocket>
#include <algorithm>

#include "platform/netsessionparts.h"

bool CNetSessionService::HandleHostFrame(CConnection& connection, ENetFrameKind kind,
                                         const QByteArray& payload) {
  if (!connection.greeted) {
    const std::optional<CNetHello> hello = kind == ENetFrameKind::HELLO
                                               ? DecodeNetHello(BytesOf(payload), SizeOf(payload))
                                               : std::nullopt;
    const std::optional<CNetQuery> query = kind == ENetFrameKind::QUERY
                                               ? DecodeNetQuery(BytesOf(payload), SizeOf(payload))
                                               : std::nullopt;
    if (hello) {
      if (hello->version != kProtocolVersion) {
        Refuse(connection, ERefusal::VERSION);
      } else if (hello->application != sessionApplication || hello->instance != sessionInstance) {
        Refuse(connection, ERefusal::OTHER_SESSION);
      } else if (!HasRoom()) {
        Refuse(connection, ERefusal::FULL);
      } else {
        // Greeted, but a player only once the game has its own greeting (AdmitPlayer): until
        // then it has a greeting's deadline again, which nothing it sends extends.
        connection.greeted = true;
        connection.player = nextGuest++;
        connection.timer->start(sessionConfig.greetingTimeoutMs);
        return SendFrame(connection, ENetFrameKind::WELCOME,
                         EncodeNetWelcome({kProtocolVersion, playerId, connection.player}));
      }
      return false;
    }
    if (query) {
      if (query->version == kProtocolVersion && query->application == sessionApplication &&
          HasRoom()) {
        if (SendFrame(connection, ENetFrameKind::INFO,
                      EncodeNetInfo({kProtocolVersion, sessionInstance, sessionName}))) {
          DropConnection(&connection, true, false);
        }
      } else {
        Refuse(connection, ERefusal::FULL);
      }
      return false;
    }
    DropConnection(&connection, false, false);
    return false;
  }
  if (kind == ENetFrameKind::DATA) {
    // Only whole messages of the session's size, sent by the player of this connection.
    const std::optional<CNetDataHead> head =
        DecodeNetData(BytesOf(payload), SizeOf(payload), sessionConfig.messageSize);
    if (!head || head->from != connection.player) {
      return true;
    }
    if (!QueueData(connection, *head, payload)) {
      return false;
    }
    // The other guests get a player's message too: a message goes to every other player. One
    // that does not take it is dropped and counted as lost, which the game hears from
    // ConnectionLost.
    if (connection.admitted) {
      static_cast<void>(SendToPeers(ENetFrameKind::DATA,
                                    CNetBytes(BytesOf(payload), BytesOf(payload) + payload.size()),
                                    &connection));
    }
    return true;
  }
  if (kind == ENetFrameKind::KEEPALIVE && payload.isEmpty()) {
    return true;
  }
  DropConnection(&connection, false, true);
  return false;
}

void CNetSessionService::Refuse(CConnection& connection, ERefusal reason) {
  if (SendFrame(connection, ENetFrameKind::REFUSE, EncodeNetRefuse(static_cast<uint8_t>(reason)))) {
    DropConnection(&connection, true, false);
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
