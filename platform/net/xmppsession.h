// SPDX-License-Identifier: MIT
// The session service over XMPP: the online lobby. Both players log in to an XMPP server (any
// one: servers talk to each other), a host enters the lobby room (a multi-user chat room) and
// shows its open game there by its room presence, a guest enters the room to list the open
// games, or asks a player it names by address directly. The two then exchange the service's
// frames (netcodec.h, as xmppcodec.h wraps them) as messages between their full addresses,
// which the servers carry, so that no router or NAT stands between them.
//
// Safe by default: TLS always, the server's certificate checked against the system's
// certificate authorities (or the ones VANTOREL_XMPP_CA_FILE names), SASL SCRAM when the server
// offers it and never a password without TLS. A stanza from anyone but the session's peer is
// dropped; a peer whose frames are longer than the session's, or that sends more stanzas a
// second than a game can, or whose messages fill the receive queue, is dropped as a flooding
// TCP peer is. libstrophe runs on the window thread's event loop, one step at a time, woken by
// its socket and a short timer: nothing waits on the network but the login and JoinSession,
// each in a local event loop with a time-out, as the TCP service's JoinSession does.
#pragma once

#include <QObject>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/net/hostingstate.h"
#include "platform/net/netsession.h"
#include "platform/net/sessionservice.h"
#include "platform/net/xmppcodec.h"

class QEventLoop;
class QSocketNotifier;
class QTimer;
struct _xmpp_ctx_t;
struct _xmpp_conn_t;
struct _xmpp_stanza_t;
struct _xmpp_log_t;

// What the login asks for.
struct CXmppLogin {
  std::string jid;       // "name@server"; for an anonymous login only the server's domain
  std::string password;  // empty for an anonymous login
  bool anonymous = false;
  std::string room;  // the lobby room, "room@conference.server"; may be empty to join a
                     // player named by address
  std::string peer;  // a player's address to join directly instead of the room's list
  // Where to connect instead of looking the server up by its DNS SRV records ("host:port");
  // empty: the lookup.
  std::string server;
};

// The login prompt, for a host or for a guest (only a guest names a player to join): the
// values, or nothing when the user cancelled.
using XmppLoginPrompt = std::function<std::optional<CXmppLogin>(bool hosting)>;

struct CXmppConfig {
  // VANTOREL_XMPP_SERVER ("host:port", an address to connect to instead of the server's SRV
  // records, also what a login without one of its own uses), VANTOREL_XMPP_CA_FILE and
  // VANTOREL_XMPP_CA_PATH (certificate authorities to trust instead of the system's).
  static CXmppConfig FromEnvironment();

  std::string server;
  std::string caFile;
  std::string caPath;
  int loginTimeoutMs = 15000;  // the whole login: connection, TLS, SASL, resource, room
  int listWaitMs = 1000;       // how long the first list of the room's games is gathered
  int joinTimeoutMs = 5000;
  int greetingTimeoutMs = 3000;
  int silenceTimeoutMs = 10000;
  int keepAliveMs = 2000;
  int stepMs = 20;  // how often libstrophe's loop is stepped besides its socket's wake-ups
  size_t messageSize = CNetSessionConfig::kDefaultMessageSize;
  size_t maxQueuedBytes = size_t{1} << 20;
  // A game sends a few stanzas a second; a person types a few lines a second. More than this
  // many stanzas from the peer within one second is a flood.
  int maxStanzasPerSecond = 200;
};

// Why the last login failed, for the message that says which.
enum class EXmppFailure {
  NONE,
  NO_TLS,           // the server offers no TLS
  BAD_CERTIFICATE,  // its certificate does not verify
  NOT_AUTHORIZED,   // wrong address or password, or no anonymous login there
  UNREACHABLE,      // no server answered, or the connection broke
  NO_ROOM,          // the lobby room does not exist or cannot be entered
  TIMED_OUT,
};

class CXmppSessionService : public QObject, public CSessionService {
 public:
  static constexpr PlayerId kHostPlayer = 1;
  static constexpr PlayerId kGuestPlayer = 2;

  // `prompt` asks for the login; empty: the lobby's own dialog.
  CXmppSessionService(CXmppConfig config, XmppLoginPrompt prompt = {});
  ~CXmppSessionService() override;

  bool CreateSession(const CGuid& application, const std::string& name, int maxPlayers) override;
  void DescribeSession(const std::string& detail) override { sessionDetail = detail; }
  bool EnumSessions(const CGuid& application, std::function<void(const CSessionDesc&)> found,
                    std::function<void()> done) override;
  void StopEnumSessions() override;
  void WatchSessions(std::function<void()> changed) override { sessionsChanged = changed; }
  bool JoinSession(const CSessionDesc& session) override;
  bool CreatePlayer(const std::string& name, PlayerId& id) override;
  bool Send(PlayerId from, const void* data, size_t size) override;
  int MessageCount(PlayerId player) override;
  bool Receive(PlayerId& from, void* buffer, size_t& size) override;
  uint32_t TakenByPeer() const override { return lastTakenByPeer; }
  uint32_t SentCount() const override { return peer.admitted ? peer.sent : 0; }
  void AdmitPlayer(PlayerId player) override;
  void RefusePlayer(PlayerId player) override;
  bool ConnectionLost() const override { return connectionLost; }
  void Close() override;
  ESessionError LastError() const override { return lastError; }

  // The last login's failure, and a sentence for the user that says which. A failed login has
  // told the user already, so LastError is then CANCELLED: the game adds nothing to it.
  EXmppFailure LastFailure() const { return failure; }
  static std::string FailureText(EXmppFailure failure);
  // For tests and diagnostics.
  bool Online() const { return online; }
  bool InRoom() const { return inRoom; }
  const std::string& BoundJid() const { return boundJid; }
  const std::string& PeerJid() const { return peer.jid; }
  size_t QueuedMessages() const { return queue.size(); }
  int DroppedStanzas() const { return droppedStanzas; }
  const CXmppConfig& Config() const { return config; }
  // Where a failed login's sentence goes besides standard error; by default a message box
  // when there is a window system.
  void SetReporter(std::function<void(const std::string&)> report) { reporter = report; }

  // libstrophe's handlers (plain functions with this service as their user data).
  void OnConnection(int event, int error);
  void OnLog(int level, const char* area, const char* text);
  void OnCertificateFailure(const char* why);
  void OnSocket(int fd);
  int OnMessage(_xmpp_stanza_t* stanza);
  int OnPresence(_xmpp_stanza_t* stanza);

 private:
  enum class ERole { NONE, HOST, GUEST };
  struct CPeer {
    std::string jid;        // its full address; empty: none
    bool greeted = false;   // host: its HELLO was accepted; guest: the WELCOME came
    bool admitted = false;  // a player of the game
    uint32_t sent = 0;      // the game's messages sent to it
    uint32_t taken = 0;     // its messages the game has taken
    int64_t windowStart = 0;
    int windowStanzas = 0;
  };
  struct CMessage {
    PlayerId from;
    uint32_t taken;
    std::vector<uint8_t> bytes;
  };

  // Logs in (asking first) unless already online, then enters the room when one is named.
  bool EnsureOnline(bool hosting);
  bool EnterRoom();
  void Step();
  // Waits in a local event loop until `done` holds or `ms` pass; true when it held.
  bool WaitFor(const std::function<bool()>& done, int ms);
  void SendStanza(_xmpp_stanza_t* stanza);
  bool SendFrame(const std::string& to, ENetFrameKind kind, const CNetBytes& payload);
  void SendRoomPresence();
  void SendDirectedPresence(const std::string& to, bool available);
  void HandleFrame(const std::string& from, const CXmppFrame& frame);
  void HandleHostFrame(const std::string& from, const CXmppFrame& frame);
  void HandleGuestFrame(const std::string& from, const CXmppFrame& frame);
  // Counts a stanza of the peer; false (and the peer dropped) when over the rate bound.
  bool CountPeerStanza();
  void DropPeer(bool lost);
  void MarkLapsed(const std::string& jid);
  // A frame of the greeted peer: a record of `sender`, a keep-alive, or else the peer is dropped
  // (`lost`: as a loss of the game).
  void TakeGreetedFrame(const CXmppFrame& frame, PlayerId sender, bool lost);
  // Tells the window what the host waits for, as hosting over TCP does.
  void AnnounceLobbyHosting(CHostingState::EPhase phase);
  void DropFlooder();
  void ListChanged();
  void FinishEnum();
  void QuitWait();
  void Disconnect();
  void DropNotifier();
  // Ends a failed login (or room) and tells the user which failure it was; always false.
  bool FailLogin(EXmppFailure why);
  size_t MaxPayload() const;
  size_t MaxQueuedMessages() const;

  CXmppConfig config;
  XmppLoginPrompt loginPrompt;
  CXmppLogin login;
  ESessionError lastError = ESessionError::NONE;
  EXmppFailure failure = EXmppFailure::NONE;

  std::function<void(const std::string&)> reporter;
  std::unique_ptr<_xmpp_log_t> ownLogger;
  _xmpp_ctx_t* ctx = nullptr;
  _xmpp_conn_t* conn = nullptr;
  QTimer* stepTimer = nullptr;
  QSocketNotifier* readNotifier = nullptr;
  bool stepping = false;
  bool online = false;
  bool connectionEnded = false;
  bool closing = false;  // this end is leaving: its disconnection is no news
  std::string boundJid;
  QEventLoop* waitLoop = nullptr;

  // The room.
  std::string roomNick;
  bool inRoom = false;
  bool roomRefused = false;
  std::map<std::string, CXmppGameAd> ads;  // by occupant address
  std::function<void()> sessionsChanged;

  // The session.
  ERole role = ERole::NONE;
  CGuid sessionApplication;
  CGuid sessionInstance;
  std::string sessionName;
  std::string sessionDetail;
  bool playerCreated = false;
  PlayerId playerId = PLAYER_SYSTEM;
  bool connectionLost = false;
  CPeer peer;
  // Accounts (bare addresses) that were greeted as this session's guest and then let the
  // greeting's deadline pass or were refused by the game: not taken again while the session
  // lasts, so that one account cannot hold the only place by greeting again and again.
  std::set<std::string> lapsedGuests;
  std::deque<CMessage> queue;
  uint32_t lastTakenByPeer = 0;
  QTimer* peerTimer = nullptr;  // the greeting's deadline, then the silence time-out
  QTimer* keepAlive = nullptr;
  bool joinAnswered = false;
  int droppedStanzas = 0;

  // A listing under way.
  std::function<void(const CSessionDesc&)> enumFound;
  std::function<void()> enumDone;
  QTimer* enumDeadline = nullptr;
  CGuid enumApplication;
  bool askedPeer = false;
  bool listedOnce = false;
  ESessionError enumResult = ESessionError::NONE;
  std::optional<CSessionDesc> foundDirect;
};
