// SPDX-License-Identifier: MIT
// The session service over Qt Network. A host listens on one TCP port; a guest finds it either
// by a UDP query to the discovery address, answered by every host of the application (local
// network), or by asking one typed host over TCP on its session port (internet), so that only
// the session port needs to be open in a firewall. Everything runs on the thread of Qt's event
// loop; only JoinSession waits, in a local event loop with a time-out.
//
// The frames on the TCP connection and the discovery datagrams are netcodec.h's. A length
// beyond the largest valid payload (before the greeting: the largest control frame), an
// unknown kind or a control frame of the wrong size drops the connection; a DATA frame of
// another size, or in the name of a player that did not send it, is skipped and never
// delivered. A host answers discovery only while its session has room for another guest.
#pragma once

#include <QHostAddress>
#include <QObject>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/hosting.h"
#include "platform/netcodec.h"
#include "platform/sessionservice.h"

class QEventLoop;
class QTcpServer;
class QTcpSocket;
class QTimer;
class QUdpSocket;

struct CNetSessionConfig {
  // The two ports a firewall has to let through, named on the help page: TCP 28470 for the
  // session (hosting, and joining over the internet) and UDP 28471 for finding sessions on the
  // local network. When the session port is taken, the host tries the next kSessionPortTries - 1
  // ports; discovery answers carry the port actually used.
  static constexpr uint16_t kDefaultSessionPort = 28470;
  static constexpr uint16_t kDefaultDiscoveryPort = 28471;
  static constexpr int kSessionPortTries = 10;
  static constexpr size_t kDefaultMessageSize = 4548;

  // Where the host takes connections, all on the one session port: by default every address
  // of both families (dual stack).
  std::vector<QHostAddress> listenAddresses = {QHostAddress::Any};
  uint16_t sessionPort = kDefaultSessionPort;  // 0: any free port
  uint16_t discoveryPort = kDefaultDiscoveryPort;
  // Where discovery queries go: the whole local network by default. A host binds its
  // discovery listener to discoveryListenAddress, shared, so that several hosts on one machine
  // all answer; on loopback both are 127.255.255.255.
  QHostAddress discoveryAddress = QHostAddress::Broadcast;
  QHostAddress discoveryListenAddress = QHostAddress::AnyIPv4;
  int discoveryMs = 1000;     // how long the local network is asked
  int addressQueryMs = 3000;  // how long a typed host may take to answer
  int joinTimeoutMs = 5000;   // how long JoinSession waits for the host's answer
  // A connection that has not greeted by then is closed; one that greeted has as long again to
  // become a player (AdmitPlayer), whatever it sends meanwhile.
  int greetingTimeoutMs = 3000;
  int silenceTimeoutMs = 10000;              // nothing for that long: the connection is lost
  int keepAliveMs = 2000;                    // how often a keep-alive goes out
  size_t messageSize = kDefaultMessageSize;  // the one size of the session's messages
  // The receive queue's bound in bytes: about 230 records, minutes of what the game takes at
  // one a second. A game sends a few records a move, a person types a few lines a second, and a
  // held history key sends records of which the game takes only the last; a peer whose records
  // fill the queue anyway is hostile. Its connection is dropped and its queued records are
  // discarded.
  size_t maxQueuedBytes = size_t{1} << 20;
  // Connections waiting for their greeting; a new one takes the place of the oldest.
  int maxUngreeted = 8;
  // Whether and how a host over the internet asks the router to forward its port: off unless
  // taken from the environment.
  CPortMapConfig portMapping;

  // The defaults, with VANTOREL_SESSION_PORT, VANTOREL_DISCOVERY_PORT (1 to 65535),
  // VANTOREL_DISCOVERY_ADDRESS (an IPv4 address) and VANTOREL_LISTEN_ADDRESS (IPv4 or IPv6
  // addresses, separated by commas) taken from the environment when they are valid, and the port
  // mapping of CPortMapConfig::FromEnvironment. A loopback discovery address is also where the
  // discovery listener binds, so that instances on one machine keep to loopback.
  static CNetSessionConfig FromEnvironment();
};

// What the internet provider's prompt returns: the typed address, or nothing when cancelled.
using NetAddressPrompt = std::function<std::optional<std::string>()>;

// "host", "host:port", "[v6]:port", "[v6]" or a bare IPv6 address; the port defaults to
// `defaultPort`. Nothing when the text cannot be an address.
struct CNetAddress {
  std::string host;
  uint16_t port = 0;
};
std::optional<CNetAddress> ParseNetAddress(std::string_view text, uint16_t defaultPort);
// "1.2.3.4:5", "[::1]:5" or "name:5".
std::string FormatNetAddress(const std::string& host, uint16_t port);

class CNetSessionService : public QObject, public CSessionService {
 public:
  enum class EProvider { INTERNET, LOCAL_NETWORK };

  // Reasons a host gives in its refusal.
  enum class ERefusal : uint8_t { FULL = 1, OTHER_SESSION = 2, VERSION = 3 };
  static constexpr uint16_t kProtocolVersion = kNetProtocolVersion;
  static constexpr PlayerId kHostPlayer = 1;  // guests get 2, 3, ... in the order they join

  // `prompt` asks for the host's address (internet provider); empty: a small input dialog.
  CNetSessionService(EProvider provider, CNetSessionConfig config, NetAddressPrompt prompt = {});
  ~CNetSessionService() override;

  bool CreateSession(const CGuid& application, const std::string& name, int maxPlayers) override;
  bool EnumSessions(const CGuid& application, std::function<void(const CSessionDesc&)> found,
                    std::function<void()> done) override;
  void StopEnumSessions() override;
  // Greets the host as the application of the latest EnumSessions; ends a discovery under way
  // (its callbacks are not called afterwards).
  bool JoinSession(const CSessionDesc& session) override;
  bool CreatePlayer(const std::string& name, PlayerId& id) override;
  bool Send(PlayerId from, const void* data, size_t size) override;
  int MessageCount(PlayerId player) override;
  bool Receive(PlayerId& from, void* buffer, size_t& size) override;
  uint32_t TakenByPeer() const override { return lastTakenByPeer; }
  uint32_t SentCount() const override;
  void AdmitPlayer(PlayerId player) override;
  void RefusePlayer(PlayerId player) override;
  bool ConnectionLost() const override { return connectionLost; }
  void Close() override;
  ESessionError LastError() const override { return lastError; }

  // For tests and diagnostics.
  uint16_t SessionPort() const;  // the host's TCP port; 0 when not hosting
  int GuestCount() const;
  int UngreetedCount() const;
  size_t QueuedMessages() const { return queue.size(); }
  const CNetSessionConfig& Config() const { return sessionConfig; }
  // The most bytes ever waiting unread on one socket, and the bound set on each socket.
  qint64 ReadBufferHighWater() const { return readHighWater; }
  qint64 ReadBufferBound() const;
  // While hosting: the addresses and the router's answer; null otherwise.
  const CHostingAnnouncer* Hosting() const { return hosting.get(); }

 private:
  struct CConnection;
  struct CMessage {
    PlayerId from;
    uint32_t taken;  // of our messages, when the peer sent it
    std::vector<uint8_t> bytes;
  };
  enum class ERole { NONE, HOST, GUEST };

  size_t MaxPayload() const;
  size_t MaxQueuedMessages() const;
  int GreetedCount() const;  // the connections whose greeting is done, either role
  int AdmittedCount() const;
  CConnection* PlayerConnection(PlayerId player) const;
  // Queues one DATA payload of this connection; false when it had to be dropped as a flooder.
  bool QueueData(CConnection& connection, const CNetDataHead& head, const QByteArray& payload);
  QTcpSocket* NewSocket();
  bool Holds(const CConnection* connection) const;
  // Takes the socket into the session: its reads, its end, and a stopped single-shot timer for
  // the greeting's deadline and then the silence time-out.
  CConnection* AddConnection(QTcpSocket* socket);
  // False when the connection had to be dropped: the socket did not take the frame, or its
  // peer does not read what we send.
  bool SendFrame(CConnection& connection, ENetFrameKind kind, const CNetBytes& payload);
  // Sends to every greeted peer (only the admitted ones for the game's DATA) but `except`;
  // false when any of them had to be dropped.
  bool SendToPeers(ENetFrameKind kind, const CNetBytes& payload,
                   const CConnection* except = nullptr);
  void ReadFrames(CConnection& connection);
  bool HandleHostFrame(CConnection& connection, ENetFrameKind kind, const QByteArray& payload);
  bool HandleGuestFrame(CConnection& connection, ENetFrameKind kind, const QByteArray& payload);
  void ConnectionEnded(CConnection* connection);
  void AcceptConnections(QTcpServer* listener);
  // Listens on every listen address at `port` (0: one free port for all); false, listening
  // nowhere, when any of them cannot.
  bool Listen(quint16 port);
  void StopListening();
  void Refuse(CConnection& connection, ERefusal reason);
  // Drops a connection that sent more than the receive queue holds, with what it queued.
  void DropFlooder(CConnection& connection);
  // Removes a connection; `lost` tells the game that its peer is gone.
  void DropConnection(CConnection* connection, bool graceful, bool lost);
  bool HasRoom() const;
  void AnswerDiscovery();
  void ReadDiscoveryAnswers();
  void StartAddressQuery(const CNetAddress& address);
  void QueryFrame(ENetFrameKind kind, const QByteArray& payload);
  void FinishEnum(ESessionError error);
  void SendKeepAlives();
  void QuitJoinLoop();

  EProvider transportKind;
  CNetSessionConfig sessionConfig;
  NetAddressPrompt addressPrompt;
  ESessionError lastError = ESessionError::NONE;

  // The session.
  ERole role = ERole::NONE;
  CGuid sessionApplication;
  CGuid sessionInstance;
  std::string sessionName;
  int maxGuests = 0;
  PlayerId playerId = 0;
  bool playerCreated = false;
  PlayerId nextGuest = kHostPlayer + 1;
  bool connectionLost = false;
  std::deque<CMessage> queue;
  uint32_t lastTakenByPeer = 0;  // the stamp of the message taken last
  std::vector<std::unique_ptr<CConnection>> connections;
  std::vector<QTcpServer*> servers;  // one per listen address
  QUdpSocket* discoveryListener = nullptr;
  QUdpSocket* discoveryReplies = nullptr;
  QTimer* keepAlive = nullptr;
  QEventLoop* joinLoop = nullptr;
  bool joinAnswered = false;
  qint64 readHighWater = 0;
  std::unique_ptr<CHostingAnnouncer> hosting;

  // A discovery under way.
  QTimer* enumDeadline = nullptr;
  QUdpSocket* enumSocket = nullptr;
  QTcpSocket* querySocket = nullptr;
  QByteArray queryBuffer;
  std::string queryAddress;
  CGuid enumApplication;
  std::vector<CGuid> enumSeen;
  std::function<void(const CSessionDesc&)> enumFound;
  std::function<void()> enumDone;
  ESessionError enumError = ESessionError::NONE;
};

class CNetSessionProviders : public CSessionProviders {
 public:
  // Sorted by name, as the Remote Play dialog lists them.
  static constexpr char kInternetName[] = "Internet TCP/IP Connection";
  static constexpr char kLocalNetworkName[] = "Local Network Connection";
  static constexpr char kXmppName[] = "Online lobby (XMPP)";
  static CGuid InternetGuid();
  static CGuid LocalNetworkGuid();
  static CGuid XmppGuid();

  explicit CNetSessionProviders(CNetSessionConfig config = CNetSessionConfig::FromEnvironment(),
                                NetAddressPrompt prompt = {});
  std::vector<CServiceProvider> Enumerate() override;
  std::unique_ptr<CSessionService> CreateService(const CGuid& provider) override;

 private:
  CNetSessionConfig sessionConfig;
  NetAddressPrompt addressPrompt;
};
