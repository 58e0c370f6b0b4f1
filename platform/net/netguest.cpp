// SPDX-License-Identifier: MIT
// The guest's side of the session service: joining a host, and what comes from it.
#include "platform/net/netsession.h"

#include <QEventLoop>
#include <QTimer>

#include "platform/net/netsessionparts.h"

// Until the host is greeted, only a valid WELCOME of our version is accepted; anything else drops
// the connection and returns false. Afterwards frames go to the handling shared with the host's
// side.
bool CNetSessionService::HandleGuestFrame(CConnection& connection, ENetFrameKind kind,
                                          const QByteArray& payload) {
  if (!connection.greeted) {
    const std::optional<CNetWelcome> welcome =
        kind == ENetFrameKind::WELCOME ? DecodeNetWelcome(BytesOf(payload), SizeOf(payload))
                                       : std::nullopt;
    if (welcome && welcome->version == kProtocolVersion) {
      const PlayerId host = welcome->host;
      const PlayerId guest = welcome->guest;
      // Both ids must be real players and differ, or the two ends could not be told apart.
      if (host != PLAYER_SYSTEM && guest != PLAYER_SYSTEM && host != guest) {
        connection.greeted = true;
        connection.admitted = true;
        connection.player = host;
        playerId = guest;
        joinAnswered = true;
        // The same timer served as the greeting's deadline; from here it measures the host's
        // silence.
        connection.timer->setInterval(sessionConfig.silenceTimeoutMs);
        connection.timer->start();
        QuitJoinLoop();
        return true;
      }
    }
    lastError = kind == ENetFrameKind::REFUSE ? ESessionError::REFUSED : ESessionError::UNREACHABLE;
    DropConnection(&connection, false, false);
    return false;
  }
  return HandleGreetedFrame(connection, kind, payload);
}

// Blocks its caller in a local event loop until the host answers, the connection drops or
// joinTimeoutMs passes.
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
  // The HELLO carries the application of the latest EnumSessions; StopEnumSessions leaves that
  // value in place.
  sessionApplication = enumApplication;
  connectionLost = false;
  queue.clear();
  joinAnswered = false;
  // The reason reported if the wait simply times out; a REFUSE frame replaces it.
  lastError = ESessionError::UNREACHABLE;

  QTcpSocket* socket = NewSocket();
  CConnection* c = AddConnection(socket);
  const CGuid instance = session.instance;
  connect(socket, &QAbstractSocket::connected, this, [this, c, instance] {
    c->socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    // A greeting that cannot go out drops the connection, which ends the wait below.
    static_cast<void>(SendFrame(*c, ENetFrameKind::HELLO,
                                EncodeNetHello({kProtocolVersion, sessionApplication, instance})));
  });
  socket->connectToHost(QString::fromStdString(address->host), address->port);

  QEventLoop loop;
  joinLoop = &loop;
  QTimer::singleShot(sessionConfig.joinTimeoutMs, &loop, &QEventLoop::quit);
  // If the outcome is already known, quitting a loop not yet running would have had no effect, and
  // exec would wait out the whole time-out.
  if (!joinAnswered && !connections.empty()) {
    // User input is held back meanwhile, so no click or key can re-enter the program during the
    // join.
    loop.exec(QEventLoop::ExcludeUserInputEvents);
  }
  // The loop is a local object, so the pointer must not outlive this call; QuitJoinLoop does
  // nothing once it is null.
  joinLoop = nullptr;

  if (!joinAnswered) {
    // Saved so that the join's reason survives whatever Close does to lastError.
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
