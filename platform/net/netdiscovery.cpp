// SPDX-License-Identifier: MIT
// Finding sessions: a datagram to the local network that every host of the game answers, or a
// query to one typed host over its session port.
#include "platform/net/netsession.h"

#include <QApplication>
#include <QInputDialog>
#include <QNetworkDatagram>
#include <QPointer>
#include <QTimer>
#include <QUdpSocket>
#include <algorithm>

#include "platform/net/netsessionparts.h"

namespace {

// A peer's name as text we can show: valid UTF-8 without control characters.
std::string ShowableName(const std::string& bytes) {
  // Invalid UTF-8 turns into replacement characters here instead of failing, so any bytes from a
  // peer give a string.
  QString text = QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
  text.removeIf([](QChar c) { return c.category() == QChar::Other_Control; });
  return text.toStdString();
}

QHostAddress PlainAddress(const QHostAddress& address) {
  bool isV4 = false;
  const quint32 v4 = address.toIPv4Address(&isV4);
  return isV4 ? QHostAddress(v4) : address;
}

// The internet provider's own prompt; the address typed last is offered again.
std::optional<std::string> AskForAddress(uint16_t defaultPort) {
  // The dialog is a widget and needs a QApplication. Without one the result is the same as when
  // the user cancels.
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
  // Only an accepted text is kept; cancelling leaves the earlier one to be offered next time.
  last = text;
  return text.toStdString();
}

}  // namespace

// Starts a search and returns at once; results come later through the event loop. The internet
// provider asks for an address and queries that one host over TCP, any other sends a UDP query. A
// false return has its reason in lastError, and neither callback is called, as they are stored
// only after every check has passed.
bool CNetSessionService::EnumSessions(const CGuid& application,
                                      std::function<void(const CSessionDesc&)> found,
                                      std::function<void()> done) {
  // This comes before the prompt, so a cancelled or mistyped address has already ended the
  // previous search.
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
    // A loopback discovery address needs a socket on loopback too. Port 0 below lets the system
    // choose a free port, to which the answers return.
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
  // The result if the deadline passes with no answer. The timer's handler reads enumError when it
  // fires, so a value set later counts.
  enumError = ESessionError::NOT_FOUND;
  enumDeadline = new QTimer(this);
  enumDeadline->setSingleShot(true);
  connect(enumDeadline, &QTimer::timeout, this, [this] { FinishEnum(enumError); });
  enumDeadline->start(typed ? sessionConfig.addressQueryMs : sessionConfig.discoveryMs);
  if (typed) {
    // Set before the connection starts, because the socket's error handler and the deadline both
    // report this value.
    enumError = ESessionError::UNREACHABLE;
    StartAddressQuery(*typed);
  } else {
    // A second query a little later, in case the first datagram was lost on the way.
    QUdpSocket* socket = enumSocket;
    // The socket is the timer's context object, so deleting it with the search also cancels this
    // send. With a discoveryMs of 900 the second query leaves after 300 ms.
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
  // The found callback below may stop or restart the search, which changes enumSocket. The
  // comparison comes first so that the old socket is then no longer touched.
  while (socket == enumSocket && socket->hasPendingDatagrams()) {
    // The longest valid answer is 40 + 64 = 104 bytes, so 256 never cuts one short.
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
    // A host may answer both queries, so each instance is reported once, with the address of its
    // first usable answer. Answers skipped here are not recorded, and a later good one from the
    // same instance still counts.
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
    // Called through a copy, since the callback may call StopEnumSessions, which empties enumFound
    // while it would still be running.
    auto found = enumFound;
    if (found) {
      found(desc);
    }
    // The callback may even destroy the service; after that no member may be read, not even for
    // the loop's condition.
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
    if (!WriteFrame(*socket, ENetFrameKind::QUERY,
                    EncodeNetQuery({kProtocolVersion, enumApplication}))) {
      FinishEnum(ESessionError::UNREACHABLE);
    }
  });
  connect(socket, &QIODevice::readyRead, this, [this, socket] {
    ENetFrameKind kind{};
    QByteArray payload;
    // Until the frame has come whole this gives NEED_MORE and takes nothing off the socket; the
    // next readyRead tries again.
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
        // Delivery is queued, so an error can arrive after its search has ended or another has
        // begun. Only the pointer is compared; the old socket is not used.
        if (socket == querySocket) {
          FinishEnum(error == QAbstractSocket::HostNotFoundError ? ESessionError::BAD_ADDRESS
                                                                 : enumError);
        }
      },
      Qt::QueuedConnection);
  socket->connectToHost(QString::fromStdString(address.host), address.port);
}

// The first whole frame settles the query, whatever its kind: each path ends the search or follows
// a report to the caller.
void CNetSessionService::QueryFrame(ENetFrameKind kind, const QByteArray& payload) {
  if (kind == ENetFrameKind::REFUSE) {
    FinishEnum(ESessionError::REFUSED);  // the host is there, but its session is full
    return;
  }
  const std::optional<CNetInfo> info =
      kind == ENetFrameKind::INFO ? DecodeNetInfo(BytesOf(payload), SizeOf(payload)) : std::nullopt;
  if (!info || info->version != kProtocolVersion) {
    FinishEnum(ESessionError::NOT_FOUND);
    return;
  }
  CSessionDesc desc;
  desc.instance = info->instance;
  desc.name = ShowableName(info->name);
  // The address actually connected to, not the typed name, is what a later join will use. It is
  // read before the callback, which may stop the search and clear querySocket.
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
  // Taken out first because StopEnumSessions empties enumDone. The callback runs last, when
  // lastError is set and the old search is gone, so it may start a new one.
  auto done = std::move(enumDone);
  StopEnumSessions();
  lastError = error;
  if (done) {
    done();
  }
}

// Ends a search without calling its done callback; harmless when none is running. It can be
// reached from a signal of these very objects, hence deleteLater instead of delete.
void CNetSessionService::StopEnumSessions() {
  enumFound = nullptr;
  enumDone = nullptr;
  if (enumDeadline != nullptr) {
    enumDeadline->stop();
    enumDeadline->deleteLater();
    enumDeadline = nullptr;
  }
  if (enumSocket != nullptr) {
    // Disconnected before closing, so that signals raised by the closing do not come back into the
    // service.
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
