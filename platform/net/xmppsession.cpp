// SPDX-License-Identifier: MIT
#include "platform/net/xmppsession.h"

#include <strophe.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QEventLoop>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/net/xmpplogin.h"

namespace {

// libstrophe's handlers of certificates and sockets carry no user data: the connection finds
// its service here. Everything runs on the one thread of the event loop.
std::map<xmpp_conn_t*, CXmppSessionService*>& Services() {
  // EnsureOnline enters a connection here before it connects, and Disconnect erases it before it
  // releases the connection. The destructor goes through Close and Disconnect too, so a service
  // found here is still alive.
  static std::map<xmpp_conn_t*, CXmppSessionService*> services;
  return services;
}

CXmppSessionService* ServiceOf(xmpp_conn_t* conn) {
  const auto it = Services().find(conn);
  return it == Services().end() ? nullptr : it->second;
}

// The userdata is the service that EnsureOnline put into the log structure. Null texts become
// empty ones because OnLog builds a string_view from the text, which a null pointer would break.
void LogHandler(void* userdata, xmpp_log_level_t level, const char* area, const char* text) {
  static_cast<CXmppSessionService*>(userdata)->OnLog(level, area ? area : "", text ? text : "");
}

void ConnectionHandler(xmpp_conn_t*, xmpp_conn_event_t event, int error, xmpp_stream_error_t*,
                       void* userdata) {
  static_cast<CXmppSessionService*>(userdata)->OnConnection(event, error);
}

// The reason is recorded before the refusal goes back to libstrophe. OnConnection, told later that
// the connection failed, then finds a failure already set and does not replace it with
// UNREACHABLE.
int CertificateHandler(const xmpp_tlscert_t* cert, const char* const why) {
  if (CXmppSessionService* service = ServiceOf(xmpp_tlscert_get_conn(cert))) {
    service->OnCertificateFailure(why ? why : "");
  }
  return 0;  // never connect to a server whose certificate does not verify
}

// Called by libstrophe for the socket it has made, with a pointer to the descriptor. It lets the
// event loop wake on incoming data instead of waiting for the step timer.
int SocketHandler(xmpp_conn_t* conn, void* sock) {
  if (CXmppSessionService* service = ServiceOf(conn)) {
    service->OnSocket(*static_cast<int*>(sock));
  }
  return 0;
}

// The return value tells libstrophe whether to keep the handler: 0 would remove it after this
// stanza. OnMessage and OnPresence therefore return 1 on every path, also for stanzas they ignore.
int MessageHandler(xmpp_conn_t*, xmpp_stanza_t* stanza, void* userdata) {
  return static_cast<CXmppSessionService*>(userdata)->OnMessage(stanza);
}

int PresenceHandler(xmpp_conn_t*, xmpp_stanza_t* stanza, void* userdata) {
  return static_cast<CXmppSessionService*>(userdata)->OnPresence(stanza);
}

// libstrophe gives null for an attribute that is absent; here it becomes an empty string, so the
// callers can compare without a check of their own.
std::string Text(const char* text) {
  return text ? std::string(text) : std::string();
}

// Cuts the resource off: "ann@host/pc" gives "ann@host". Without a slash, find returns npos and
// the whole text comes back.
std::string BareOf(const std::string& jid) {
  return jid.substr(0, jid.find('/'));
}

std::string EnvText(const char* name) {
  const QByteArray value = qgetenv(name).trimmed();
  return std::string(value.constData(), static_cast<size_t>(value.size()));
}

// A short random suffix that keeps two players of one name apart in the room.
std::string NickSuffix() {
  const CGuid guid = CGuid::Create();
  return guid.ToString().substr(1, 6);
}

// The stanzas this service builds: a child element of the game's namespace.
xmpp_stanza_t* NewElement(xmpp_ctx_t* ctx, const char* name, const char* ns) {
  // The caller owns the one reference returned. It must release it, or pass the element to
  // AddChild or SendStanza, which do so.
  xmpp_stanza_t* element = xmpp_stanza_new(ctx);
  xmpp_stanza_set_name(element, name);
  if (ns != nullptr) {
    xmpp_stanza_set_ns(element, ns);
  }
  return element;
}

// The parent takes a reference of its own, so releasing the caller's leaves the child owned by the
// parent alone. A child passed here must not be released again.
void AddChild(xmpp_stanza_t* parent, xmpp_stanza_t* child) {
  xmpp_stanza_add_child(parent, child);
  xmpp_stanza_release(child);
}

}  // namespace

// Variables that are not set give empty fields. An empty server makes EnsureOnline pass no host,
// and libstrophe then finds the server from the domain of the login address.
CXmppConfig CXmppConfig::FromEnvironment() {
  CXmppConfig config;
  config.server = EnvText("VANTOREL_XMPP_SERVER");
  config.caFile = EnvText("VANTOREL_XMPP_CA_FILE");
  config.caPath = EnvText("VANTOREL_XMPP_CA_PATH");
  return config;
}

std::string CXmppSessionService::FailureText(EXmppFailure failure) {
  switch (failure) {
    case EXmppFailure::NONE:
      return "";
    case EXmppFailure::NO_TLS:
      return "The XMPP server offers no encryption (TLS): the game does not log in without it.";
    case EXmppFailure::BAD_CERTIFICATE:
      return "The XMPP server's certificate could not be verified: it may not be the server it "
             "claims to be. The game did not log in.";
    case EXmppFailure::NOT_AUTHORIZED:
      return "The XMPP server refused the login: check the address and the password (or whether "
             "it allows anonymous logins).";
    case EXmppFailure::UNREACHABLE:
      return "No XMPP server answered at that address, or the connection broke.";
    case EXmppFailure::NO_ROOM:
      return "The lobby room does not exist on that server, or it cannot be entered.";
    case EXmppFailure::TIMED_OUT:
      return "The XMPP server did not finish the login in time.";
  }
  return "";
}

// The timers are only made here, not started: stepTimer runs from the login on, keepAlive and
// peerTimer with a session or a peer.
CXmppSessionService::CXmppSessionService(CXmppConfig config, XmppLoginPrompt prompt)
    : config(std::move(config)), loginPrompt(std::move(prompt)), reporter(ReportXmppFailure) {
  stepTimer = new QTimer(this);
  connect(stepTimer, &QTimer::timeout, this, [this] { Step(); });
  peerTimer = new QTimer(this);
  peerTimer->setSingleShot(true);
  connect(peerTimer, &QTimer::timeout, this, [this] {
    // The one timer serves two limits. Before admission it is the host's limit for the game's own
    // greeting: when it runs out, the guest is marked as lapsed and dropped, and the game is open
    // again. After admission it is the limit of silence, and running out means the connection is
    // lost. The mark comes first because DropPeer clears the address.
    if (role == ERole::HOST && peer.greeted && !peer.admitted) {
      MarkLapsed(peer.jid);
    }
    DropPeer(peer.admitted);
  });
  keepAlive = new QTimer(this);
  // The constructor's parameter has the same name and has been moved from, so the member must be
  // named through this.
  keepAlive->setInterval(this->config.keepAliveMs);
  connect(keepAlive, &QTimer::timeout, this, [this] {
    // A keepalive restarts the silence timer at the other end, so a game in which nobody moves for
    // a while is not taken for a broken connection.
    if (peer.greeted) {
      SendFrame(peer.jid, ENetFrameKind::KEEPALIVE, {});
    }
  });
}

CXmppSessionService::~CXmppSessionService() {
  Close();
}

size_t CXmppSessionService::MaxPayload() const {
  return std::max(kNetMaxControlPayload, kNetDataHead + config.messageSize);
}

// The byte budget expressed in messages: 65536 bytes with messages of 1024 gives 64. A message
// size of 0 divides by 1 instead, and a budget smaller than one message still allows one. It
// bounds both the received queue and libstrophe's send queue.
size_t CXmppSessionService::MaxQueuedMessages() const {
  return std::max<size_t>(1, config.maxQueuedBytes / std::max<size_t>(1, config.messageSize));
}

// ---------------------------------------------------------------------------------------------
// libstrophe's loop and the login

void CXmppSessionService::OnLog(int level, const char* area, const char* text) {
  // The reason for a failed login is read from the wording of libstrophe's log, at whatever level
  // the line comes, so the search stands before the level test. If the library words these lines
  // differently, the failure is reported as UNREACHABLE or TIMED_OUT instead.
  const std::string_view message = text;
  if (message.find("TLS is not supported") != std::string_view::npos) {
    failure = EXmppFailure::NO_TLS;
  } else if (message.find("Certificate verification FAILED") != std::string_view::npos) {
    failure = EXmppFailure::BAD_CERTIFICATE;
  } else if (message.find("auth failed") != std::string_view::npos ||
             message.find("ANONYMOUS unsupported") != std::string_view::npos) {
    failure = EXmppFailure::NOT_AUTHORIZED;
  }
  static const bool debug = !qEnvironmentVariableIsEmpty("VANTOREL_XMPP_DEBUG");
  if (level >= XMPP_LEVEL_ERROR || debug) {
    std::fprintf(stderr, "vantorel: xmpp %s: %s\n", area, text);
  }
}

void CXmppSessionService::OnCertificateFailure(const char* why) {
  failure = EXmppFailure::BAD_CERTIFICATE;
  std::fprintf(stderr, "vantorel: the XMPP server's certificate does not verify: %s\n", why);
}

void CXmppSessionService::DropNotifier() {
  // The socket is closed or replaced: its notifier must not watch whatever takes the number
  // next. It may be the one whose signal is being handled, so it goes later.
  if (readNotifier != nullptr) {
    // Disabled at once, since deleteLater leaves the object alive until control is back in the
    // event loop.
    readNotifier->setEnabled(false);
    readNotifier->deleteLater();
    readNotifier = nullptr;
  }
}

void CXmppSessionService::OnSocket(int fd) {
  DropNotifier();
  readNotifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
  connect(readNotifier, &QSocketNotifier::activated, this, [this] {
    // TLS may hold more of what came than one step takes.
    for (int i = 0; i < 4 && ctx != nullptr; ++i) {
      Step();
    }
  });
}

void CXmppSessionService::OnConnection(int event, int error) {
  if (event == XMPP_CONN_CONNECT) {
    online = true;
    // A log line may have set a reason on the way to a login that then succeeded, for example when
    // one way of authenticating failed and the next was accepted.
    failure = EXmppFailure::NONE;
    // The full address, with the resource the server assigned. The host advertises it in the room,
    // and JoinSession compares against it so that nobody joins their own game.
    boundJid = Text(xmpp_conn_get_bound_jid(conn));
    // Available, so that a player who is named by address can be asked directly.
    xmpp_stanza_t* presence = xmpp_presence_new(ctx);
    SendStanza(presence);
    QuitWait();
    return;
  }
  if (event == XMPP_CONN_DISCONNECT || event == XMPP_CONN_FAIL) {
    // The socket is finished. The connection itself is not released here, because this runs inside
    // libstrophe's callback; Disconnect does that later.
    DropNotifier();
    // A more exact reason from OnLog or the certificate handler stays; only a failure without one
    // becomes UNREACHABLE.
    if (!online && failure == EXmppFailure::NONE) {
      failure = EXmppFailure::UNREACHABLE;
    }
    if (online && !closing) {
      std::fprintf(stderr, "vantorel: the XMPP connection to the server ended (error %d)\n", error);
    }
    // Cleared before DropPeer, which then tries no farewell to the peer, and SendStanza only
    // releases what it is given.
    online = false;
    inRoom = false;
    connectionEnded = true;
    if (peer.greeted) {
      DropPeer(peer.admitted);
    }
    QuitWait();
  }
}

// The one entry to libstrophe's loop while connected. The stepping flag keeps a handler that
// sends, or that runs an event loop, from entering xmpp_run_once a second time. The other side of
// this is that nothing can be waited for from inside a handler: WaitFor would spin without any
// progress.
void CXmppSessionService::Step() {
  if (ctx == nullptr || stepping) {
    return;
  }
  stepping = true;
  xmpp_run_once(ctx, 0);
  stepping = false;
}

// Blocks the caller but keeps an event loop running until done() holds, the time is up or the
// context is gone. The test comes first because the send before it may already have brought the
// answer. Each QuitWait only wakes the loop, and the condition is tested again, so a wake for
// another reason does no harm. User input stays queued, so a click cannot start a second action
// meanwhile.
bool CXmppSessionService::WaitFor(const std::function<bool()>& done, int ms) {
  if (done()) {
    return true;
  }
  QEventLoop loop;
  waitLoop = &loop;
  QTimer deadline;
  deadline.setSingleShot(true);
  connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
  deadline.start(ms);
  // Stepped often while waited for; between waits the socket wakes it, and the timer only
  // catches what TLS held back.
  stepTimer->setInterval(config.stepMs);
  while (!done() && deadline.isActive() && ctx != nullptr) {
    loop.exec(QEventLoop::ExcludeUserInputEvents);
  }
  // Between waits the timer is five times slower: with a stepMs of 10 it fires every 50 ms.
  stepTimer->setInterval(config.stepMs * 5);
  waitLoop = nullptr;
  return done();
}

void CXmppSessionService::QuitWait() {
  if (waitLoop != nullptr) {
    waitLoop->quit();
  }
}

// Asks for a login only when offline; while online, the earlier login with its room and peer is
// used again. On false, lastError is set: CANCELLED when the prompt was closed or FailLogin has
// already told the user, BAD_ADDRESS when a field does not parse.
bool CXmppSessionService::EnsureOnline(bool hosting) {
  if (!online) {
    // Clears what a connection that ended by itself left behind, since OnConnection only marks it
    // as ended.
    Disconnect();
    std::optional<CXmppLogin> asked =
        loginPrompt ? loginPrompt(hosting) : AskForXmppLogin(reporter, hosting);
    if (!asked) {
      lastError = ESessionError::CANCELLED;
      return false;
    }
    login = *asked;
    if (hosting) {
      login.peer.clear();  // a host joins nobody
    }
    if (login.server.empty()) {
      login.server = config.server;
    }
    std::optional<CNetAddress> server;
    if (!login.server.empty()) {
      // 5222 is the standard XMPP client port, used when the address names none.
      server = ParseNetAddress(login.server, 5222);
    }
    // Everything typed is checked before a connection is made. The peer may be given with a
    // resource, so only its bare part is tested; an empty server, room or peer is allowed.
    if ((!login.server.empty() && !server) || !PlausibleBareJid(login.jid) ||
        (!login.room.empty() && !PlausibleBareJid(login.room)) ||
        (!login.peer.empty() && !PlausibleBareJid(BareOf(login.peer)))) {
      lastError = ESessionError::BAD_ADDRESS;
      return false;
    }
    // A function-local static runs the library's initialization once in the process, however many
    // services log in.
    static const bool initialized = [] {
      xmpp_initialize();
      return true;
    }();
    (void)initialized;
    // Each service has its own logger, so that libstrophe's reasons come to it.
    ownLogger = std::make_unique<xmpp_log_t>(xmpp_log_t{LogHandler, this});
    ctx = xmpp_ctx_new(nullptr, ownLogger.get());
    conn = xmpp_conn_new(ctx);
    // Must stand before the connect call, because the socket and certificate handlers look the
    // service up during the connection.
    Services()[conn] = this;
    // Without TLS the connection fails instead of going on in the clear, so no password is sent
    // unencrypted.
    xmpp_conn_set_flags(conn, XMPP_CONN_FLAG_MANDATORY_TLS);
    if (!config.caFile.empty()) {
      xmpp_conn_set_cafile(conn, config.caFile.c_str());
    }
    if (!config.caPath.empty()) {
      xmpp_conn_set_capath(conn, config.caPath.c_str());
    }
    xmpp_conn_set_certfail_handler(conn, CertificateHandler);
    xmpp_conn_set_sockopt_callback(conn, SocketHandler);
    xmpp_conn_set_jid(conn, login.jid.c_str());
    if (!login.anonymous) {
      xmpp_conn_set_pass(conn, login.password.c_str());
    }
    // No filter by namespace or type, so errors and room chat arrive as well and OnMessage sorts
    // them out.
    xmpp_handler_add(conn, MessageHandler, nullptr, "message", nullptr, this);
    xmpp_handler_add(conn, PresenceHandler, nullptr, "presence", nullptr, this);
    failure = EXmppFailure::NONE;
    connectionEnded = false;
    if (xmpp_connect_client(conn, server ? server->host.c_str() : nullptr,
                            server ? server->port : 0, ConnectionHandler, this) != XMPP_EOK) {
      failure = EXmppFailure::UNREACHABLE;
    } else {
      stepTimer->start(config.stepMs);
      // Ends at success, at a failure event or at the deadline. TIMED_OUT is set only if no other
      // reason was found by then.
      if (!WaitFor([this] { return online || connectionEnded; }, config.loginTimeoutMs) &&
          failure == EXmppFailure::NONE) {
        failure = EXmppFailure::TIMED_OUT;
      }
    }
    if (!online) {
      return FailLogin(failure == EXmppFailure::NONE ? EXmppFailure::UNREACHABLE : failure);
    }
  }
  // A guest that names a player asks it directly; the room is for listing.
  if (!hosting && login.peer.empty() && !login.room.empty() && !inRoom && !EnterRoom()) {
    return FailLogin(EXmppFailure::NO_ROOM);
  }
  return true;
}

// The nick, the refusal flag and the emptied list are set before the presence goes out, because
// SendStanza may step at once and bring the room's first answers. "ann@host" enters as "ann-" and
// the suffix. OnPresence decides the outcome: inRoom or roomRefused.
bool CXmppSessionService::EnterRoom() {
  roomNick = login.jid.substr(0, login.jid.find('@')) + "-" + NickSuffix();
  roomRefused = false;
  ads.clear();
  SendRoomPresence();
  WaitFor([this] { return inRoom || roomRefused || !online; }, config.loginTimeoutMs);
  if (!inRoom && online) {
    // Leave what may still come of it.
    xmpp_stanza_t* presence = xmpp_presence_new(ctx);
    xmpp_stanza_set_type(presence, "unavailable");
    xmpp_stanza_set_to(presence, (login.room + "/" + roomNick).c_str());
    SendStanza(presence);
  }
  return inRoom;
}

// Takes over the caller's reference and releases it also when offline and nothing is sent. Called
// outside a step, it runs the handlers before it returns, so peer, queue and online may have
// changed afterwards.
void CXmppSessionService::SendStanza(xmpp_stanza_t* stanza) {
  if (conn != nullptr && online) {
    xmpp_send(conn, stanza);
  }
  xmpp_stanza_release(stanza);
  if (!stepping) {
    Step();  // out at once, not at the next step of the timer
  }
}

// Used both to enter the room and to update the entry: a presence sent again under the same nick
// replaces the earlier one for the other occupants. Asking for no history keeps old room messages
// from being sent. The role must be HOST already for the game to be advertised.
void CXmppSessionService::SendRoomPresence() {
  if (login.room.empty() || roomNick.empty()) {
    return;
  }
  xmpp_stanza_t* presence = xmpp_presence_new(ctx);
  xmpp_stanza_set_to(presence, (login.room + "/" + roomNick).c_str());
  xmpp_stanza_t* muc = NewElement(ctx, "x", "http://jabber.org/protocol/muc");
  xmpp_stanza_t* history = NewElement(ctx, "history", nullptr);
  xmpp_stanza_set_attribute(history, "maxstanzas", "0");
  AddChild(muc, history);
  AddChild(presence, muc);
  if (role == ERole::HOST) {
    xmpp_stanza_t* game = NewElement(ctx, kXmppGameElement, kXmppGameNamespace);
    // The host's real address is part of the advertisement because a presence in the room comes
    // from the occupant's room address, and JoinSession needs the one to write to.
    xmpp_stanza_set_attribute(game, "jid", boundJid.c_str());
    xmpp_stanza_set_attribute(game, "instance", sessionInstance.ToString().c_str());
    xmpp_stanza_set_attribute(game, "name", NetNameBytes(sessionName).c_str());
    xmpp_stanza_set_attribute(game, "detail", sessionDetail.substr(0, kXmppMaxDetailBytes).c_str());
    // After a loss the entry stays full although no peer is left, matching HandleHostFrame, which
    // then refuses newcomers.
    xmpp_stanza_set_attribute(game, "state", peer.greeted || connectionLost ? "full" : "open");
    AddChild(presence, game);
  }
  SendStanza(presence);
}

void CXmppSessionService::SendDirectedPresence(const std::string& to, bool available) {
  xmpp_stanza_t* presence = xmpp_presence_new(ctx);
  xmpp_stanza_set_to(presence, to.c_str());
  if (!available) {
    xmpp_stanza_set_type(presence, "unavailable");
  }
  SendStanza(presence);
}

// Packs the frame as text into an element of a normal message. True means only that it was handed
// to libstrophe while online, not that it arrived. A send queue that has grown past the limit
// drops the peer and gives false.
bool CXmppSessionService::SendFrame(const std::string& to, ENetFrameKind kind,
                                    const CNetBytes& payload) {
  if (!online || to.empty()) {
    return false;
  }
  xmpp_stanza_t* message = xmpp_message_new(ctx, "normal", to.c_str(), nullptr);
  xmpp_stanza_t* frame = NewElement(ctx, kXmppFrameElement, kXmppGameNamespace);
  xmpp_stanza_t* text = xmpp_stanza_new(ctx);
  const std::string encoded = EncodeXmppFrame(kind, payload);
  xmpp_stanza_set_text_with_size(text, encoded.data(), encoded.size());
  AddChild(frame, text);
  AddChild(message, frame);
  SendStanza(message);
  // A server that does not take what we send must not make us hold it without end.
  if (conn != nullptr &&
      static_cast<size_t>(xmpp_conn_send_queue_len(conn)) > MaxQueuedMessages()) {
    DropPeer(peer.admitted);
    return false;
  }
  return online;
}

// Disconnects first and sets the reason afterwards, because ending the connection can run
// OnConnection. Returns false so that callers can return its result directly.
bool CXmppSessionService::FailLogin(EXmppFailure why) {
  Disconnect();
  failure = why;
  // The sentence that says which is told here; the game has nothing to add to it.
  lastError = ESessionError::CANCELLED;
  std::fprintf(stderr, "vantorel: online lobby: %s\n", FailureText(failure).c_str());
  if (reporter) {
    reporter(FailureText(failure));
  }
  return false;
}

// Can be called in any state, also when nothing was ever connected. The order matters: the
// farewell needs the live connection, the connection goes before its context, and the logger goes
// last because the context writes through it.
void CXmppSessionService::Disconnect() {
  stepTimer->stop();
  DropNotifier();
  if (conn != nullptr) {
    if (online) {
      // Keeps OnConnection from printing the expected end as a broken connection.
      closing = true;
      xmpp_disconnect(conn);
      // Hand the farewell to the server; what does not go out now the server sees as a
      // broken connection.
      for (int i = 0; i < 5 && !connectionEnded; ++i) {
        // At most five steps of about 10 ms each, so a server that does not answer holds up the
        // closing for roughly 50 ms.
        xmpp_run_once(ctx, 10);
      }
    }
    Services().erase(conn);
    xmpp_conn_release(conn);
    conn = nullptr;
  }
  if (ctx != nullptr) {
    xmpp_ctx_free(ctx);
    ctx = nullptr;
  }
  ownLogger.reset();
  closing = false;
  online = false;
  inRoom = false;
  ads.clear();
}

// ---------------------------------------------------------------------------------------------
// What comes in

int CXmppSessionService::OnMessage(xmpp_stanza_t* stanza) {
  // Filters from cheap to costly: the type, the game's element, the peer's rate, the length, then
  // decoding. What passes goes to the host's or the guest's handler by role. With no role, only
  // the answer to a query still open is looked at.
  const std::string type = Text(xmpp_stanza_get_type(stanza));
  const std::string from = Text(xmpp_stanza_get_from(stanza));
  if (type == "groupchat") {
    return 1;  // the room's own chat is not the game's
  }
  if (type == "error") {
    // The server could not deliver to the peer: it is gone.
    if (!peer.jid.empty() && from == peer.jid) {
      if (role == ERole::GUEST && !peer.greeted) {
        lastError = ESessionError::UNREACHABLE;
        joinAnswered = true;
        QuitWait();
      } else if (peer.greeted) {
        DropPeer(peer.admitted);
      }
    }
    return 1;
  }
  xmpp_stanza_t* element =
      xmpp_stanza_get_child_by_name_and_ns(stanza, kXmppFrameElement, kXmppGameNamespace);
  if (element == nullptr) {
    return 1;
  }
  // Only the peer counts towards the rate; anyone else's frames are looked at only while the
  // session takes guests or answers a query.
  const bool fromPeer = !peer.jid.empty() && from == peer.jid;
  // Counted before decoding, so malformed frames use up the peer's allowance too.
  if (fromPeer && peer.greeted && !CountPeerStanza()) {
    return 1;
  }
  char* text = xmpp_stanza_get_text(element);
  const std::string_view view = text ? std::string_view(text) : std::string_view();
  const std::optional<CXmppFrame> frame =
      view.size() <= Base64Length(kNetFrameHeader + MaxPayload())
          ? DecodeXmppFrame(view, MaxPayload())
          : std::nullopt;
  if (text != nullptr) {
    // The view points into this text, so it is freed only after decoding.
    xmpp_free(ctx, text);
  }
  if (!frame) {
    if (fromPeer && peer.greeted) {
      DropFlooder();  // longer than any frame of the session, or not one: hostile
    } else {
      ++droppedStanzas;
    }
    return 1;
  }
  if (role == ERole::HOST) {
    HandleHostFrame(from, *frame);
  } else if (role == ERole::GUEST || askedPeer) {
    HandleGuestFrame(from, *frame);
  } else {
    ++droppedStanzas;
  }
  return 1;
}

// Counts in windows of at least a second: the first stanza that comes 1000 ms or more after the
// start opens a new one. With a limit of 100, the 101st stanza in a window drops the peer and
// gives false, and the caller must then not use the stanza.
bool CXmppSessionService::CountPeerStanza() {
  const int64_t now = QDateTime::currentMSecsSinceEpoch();
  if (now - peer.windowStart >= 1000) {
    peer.windowStart = now;
    peer.windowStanzas = 0;
  }
  if (++peer.windowStanzas > config.maxStanzasPerSecond) {
    DropFlooder();
    return false;
  }
  return true;
}

// A stranger may send only a QUERY, answered without changing any state, or a HELLO, which can
// make it the peer. Once there is a peer, frames from its exact address go on to TakeGreetedFrame.
void CXmppSessionService::HandleHostFrame(const std::string& from, const CXmppFrame& frame) {
  const uint8_t* bytes = frame.payload.data();
  const size_t size = frame.payload.size();
  const bool fromPeer = !peer.jid.empty() && from == peer.jid;
  if (!fromPeer) {
    if (!PlausibleFullJid(from)) {
      ++droppedStanzas;
      return;
    }
    if (frame.kind == ENetFrameKind::QUERY) {
      const std::optional<CNetQuery> query = DecodeNetQuery(bytes, size);
      // INFO goes only to a query of the same version and application while the game is open. Any
      // other query that decodes is answered as full.
      if (query && query->version == kNetProtocolVersion &&
          query->application == sessionApplication && peer.jid.empty() && !connectionLost) {
        SendFrame(from, ENetFrameKind::INFO,
                  EncodeNetInfo({kNetProtocolVersion, sessionInstance, sessionName}));
      } else if (query) {
        SendFrame(from, ENetFrameKind::REFUSE,
                  EncodeNetRefuse(static_cast<uint8_t>(CNetSessionService::ERefusal::FULL)));
      } else {
        ++droppedStanzas;
      }
      return;
    }
    const std::optional<CNetHello> hello =
        frame.kind == ENetFrameKind::HELLO ? DecodeNetHello(bytes, size) : std::nullopt;
    if (!hello) {
      ++droppedStanzas;  // not the peer, and no greeting: a forged record or noise
      return;
    }
    using ERefusal = CNetSessionService::ERefusal;
    std::optional<ERefusal> refusal;
    if (hello->version != kNetProtocolVersion) {
      refusal = ERefusal::VERSION;
    } else if (hello->application != sessionApplication || hello->instance != sessionInstance) {
      refusal = ERefusal::OTHER_SESSION;
    } else if (!peer.jid.empty() || connectionLost || lapsedGuests.count(BareOf(from)) > 0) {
      refusal = ERefusal::FULL;
    }
    if (refusal) {
      SendFrame(from, ENetFrameKind::REFUSE, EncodeNetRefuse(static_cast<uint8_t>(*refusal)));
      return;
    }
    // The first guest: greeted, a player once the game has its own greeting (AdmitPlayer).
    peer = CPeer{};
    peer.jid = from;
    peer.greeted = true;
    peerTimer->start(config.greetingTimeoutMs);
    SendDirectedPresence(from, true);  // so that its server tells it when this one goes
    SendFrame(from, ENetFrameKind::WELCOME,
              EncodeNetWelcome({kNetProtocolVersion, kHostPlayer, kGuestPlayer}));
    SendRoomPresence();  // the game is full now
    return;
  }
  // Before admission, frames do not restart the timer, so a guest cannot hold the place by sending
  // without completing the game's greeting.
  if (peer.admitted) {
    peerTimer->start(config.silenceTimeoutMs);
  }
  TakeGreetedFrame(frame, kGuestPlayer, peer.admitted);
}

// Common to both ends once greeted. DATA is queued before admission as well, because the game's
// own greeting arrives that way. The sender named in the frame must be the id of the other side.
// The lost argument is passed to DropPeer when a frame does not belong.
void CXmppSessionService::TakeGreetedFrame(const CXmppFrame& frame, PlayerId sender, bool lost) {
  const uint8_t* bytes = frame.payload.data();
  const size_t size = frame.payload.size();
  if (frame.kind == ENetFrameKind::DATA) {
    const std::optional<CNetDataHead> head = DecodeNetData(bytes, size, config.messageSize);
    if (!head || head->from != sender) {
      ++droppedStanzas;
      return;
    }
    if (queue.size() >= MaxQueuedMessages()) {
      DropFlooder();
      return;
    }
    queue.push_back(
        {head->from, head->taken, std::vector<uint8_t>(bytes + kNetDataHead, bytes + size)});
    return;
  }
  // Nothing to do: the caller has already restarted the silence timer if the peer is admitted.
  if (frame.kind == ENetFrameKind::KEEPALIVE && size == 0) {
    return;
  }
  // Anything else is what no game sends.
  DropPeer(lost);
}

// Three states in turn: without a role it takes the answer to a query, while joining it takes the
// host's reply to HELLO, and once greeted it passes frames on.
void CXmppSessionService::HandleGuestFrame(const std::string& from, const CXmppFrame& frame) {
  const uint8_t* bytes = frame.payload.data();
  const size_t size = frame.payload.size();
  if (role == ERole::NONE) {
    // The answer of the player named by address.
    const bool asked = askedPeer && (from == login.peer || BareOf(from) == login.peer);
    if (!asked || !PlausibleFullJid(from)) {
      ++droppedStanzas;
      return;
    }
    askedPeer = false;
    const std::optional<CNetInfo> info =
        frame.kind == ENetFrameKind::INFO ? DecodeNetInfo(bytes, size) : std::nullopt;
    if (info && info->version == kNetProtocolVersion && ShowableUtf8(info->name) &&
        !info->name.empty()) {
      CSessionDesc desc;
      desc.instance = info->instance;
      desc.name = info->name;
      // The sender's full address, since JoinSession does not accept a bare one.
      desc.address = from;
      foundDirect = desc;
      enumResult = ESessionError::NONE;
    } else {
      enumResult =
          frame.kind == ENetFrameKind::REFUSE ? ESessionError::REFUSED : ESessionError::NOT_FOUND;
    }
    // Finished from the event loop, not from inside the stanza handler: the game may join from its
    // callback, and that wait needs Step, which does nothing while a step is under way.
    QTimer::singleShot(0, this, [this] { FinishEnum(); });
    return;
  }
  if (peer.jid.empty() || from != peer.jid) {
    ++droppedStanzas;  // anyone but the host of this session
    return;
  }
  if (!peer.greeted) {
    const std::optional<CNetWelcome> welcome =
        frame.kind == ENetFrameKind::WELCOME ? DecodeNetWelcome(bytes, size) : std::nullopt;
    if (welcome && welcome->version == kNetProtocolVersion && welcome->host == kHostPlayer &&
        welcome->guest == kGuestPlayer) {
      // For a guest the WELCOME both greets and admits, so a later loss always counts as a lost
      // connection.
      peer.greeted = true;
      peer.admitted = true;
      playerId = kGuestPlayer;
      lastError = ESessionError::NONE;
    } else {
      // A refusal is told as such; any other first answer, also a WELCOME with unexpected ids,
      // counts as no usable host.
      lastError =
          frame.kind == ENetFrameKind::REFUSE ? ESessionError::REFUSED : ESessionError::UNREACHABLE;
    }
    joinAnswered = true;
    QuitWait();
    return;
  }
  peerTimer->start(config.silenceTimeoutMs);
  TakeGreetedFrame(frame, kHostPlayer, true);
}

// Handles the peer's departure first, then the room's presences: this player's own entry decides
// whether the room was entered, and those of others keep the list of games.
int CXmppSessionService::OnPresence(xmpp_stanza_t* stanza) {
  const std::string from = Text(xmpp_stanza_get_from(stanza));
  const std::string type = Text(xmpp_stanza_get_type(stanza));
  if (!peer.jid.empty() && from == peer.jid && type == "unavailable") {
    if (role == ERole::GUEST && !peer.greeted) {
      lastError = ESessionError::UNREACHABLE;
      joinAnswered = true;
      QuitWait();
    } else if (peer.greeted) {
      DropPeer(peer.admitted);  // its server says it has gone
    }
    return 1;
  }
  if (login.room.empty() || BareOf(from) != login.room) {
    return 1;
  }
  const bool self = from == login.room + "/" + roomNick;
  if (type == "error") {
    if (self || !inRoom) {
      roomRefused = true;
      QuitWait();
    }
    return 1;
  }
  if (self) {
    if (type == "unavailable") {
      inRoom = false;
      return 1;
    }
    // Status 201: the room was made just now, so it did not exist. Nobody else is there.
    xmpp_stanza_t* x =
        xmpp_stanza_get_child_by_name_and_ns(stanza, "x", "http://jabber.org/protocol/muc#user");
    for (xmpp_stanza_t* child = x ? xmpp_stanza_get_children(x) : nullptr; child != nullptr;
         child = xmpp_stanza_get_next(child)) {
      if (Text(xmpp_stanza_get_name(child)) == "status" &&
          Text(xmpp_stanza_get_attribute(child, "code")) == "201") {
        // A room made by this very entry does not count as entered. EnterRoom sees the refusal and
        // leaves again.
        roomRefused = true;
        QuitWait();
        return 1;
      }
    }
    inRoom = true;
    QuitWait();
    return 1;
  }
  xmpp_stanza_t* game =
      xmpp_stanza_get_child_by_name_and_ns(stanza, kXmppGameElement, kXmppGameNamespace);
  std::optional<CXmppGameAd> ad;
  if (game != nullptr && type != "unavailable") {
    ad = DecodeXmppGameAd(
        xmpp_stanza_get_attribute(game, "jid"), xmpp_stanza_get_attribute(game, "instance"),
        xmpp_stanza_get_attribute(game, "name"), xmpp_stanza_get_attribute(game, "detail"),
        xmpp_stanza_get_attribute(game, "state"));
  }
  const bool had = ads.count(from) != 0;
  // Only open games are listed. An entry that turns full, cannot be decoded or leaves the room is
  // erased.
  if (ad && ad->open) {
    ads[from] = *ad;
  } else {
    ads.erase(from);
  }
  if (had || (ad && ad->open)) {
    ListChanged();
  }
  return 1;
}

// ---------------------------------------------------------------------------------------------
// The session

void CXmppSessionService::ListChanged() {
  if (enumDone || !sessionsChanged) {
    return;  // a listing under way reports at its end
  }
  // Deferred so that the callback does not run inside a stanza handler, and tested again because a
  // listing may have begun or the callback may have been removed by then.
  QTimer::singleShot(0, this, [this] {
    if (sessionsChanged && !enumDone) {
      sessionsChanged();
    }
  });
}

bool CXmppSessionService::CreateSession(const CGuid& application, const std::string& name,
                                        int maxPlayers) {
  if (role != ERole::NONE || maxPlayers < 2) {
    lastError = ESessionError::REFUSED;
    return false;
  }
  if (!EnsureOnline(true)) {
    return false;
  }
  // Set before EnterRoom, so that the first presence in the room already carries the game. If the
  // room fails, the role is taken back.
  role = ERole::HOST;
  sessionApplication = application;
  sessionInstance = CGuid::Create();
  sessionName = name;
  playerId = kHostPlayer;
  connectionLost = false;
  peer = CPeer{};
  if (!login.room.empty() && !EnterRoom()) {
    role = ERole::NONE;
    playerId = PLAYER_SYSTEM;
    return FailLogin(EXmppFailure::NO_ROOM);
  }
  keepAlive->start();
  lastError = ESessionError::NONE;
  AnnounceLobbyHosting(CHostingState::EPhase::WAITING);
  return true;
}

void CXmppSessionService::AnnounceLobbyHosting(CHostingState::EPhase phase) {
  CHostingState state;
  state.phase = phase;
  state.lobby = true;
  state.lobbyAddress = BareOf(boundJid);
  state.lobbyRoom = login.room;
  if (phase == CHostingState::EPhase::WAITING) {
    // The first state after the session service's own call has returned, if still waiting.
    QTimer::singleShot(0, this, [this, state] {
      if (role == ERole::HOST && !peer.admitted) {
        AnnounceHosting(state);
      }
    });
  } else {
    AnnounceHosting(state);
  }
}

// Starts a listing that ends in FinishEnum: by the named player's answer, or by the deadline. A
// listing still under way is stopped without its done being called.
bool CXmppSessionService::EnumSessions(const CGuid& application,
                                       std::function<void(const CSessionDesc&)> found,
                                       std::function<void()> done) {
  StopEnumSessions();
  if (role != ERole::NONE) {
    lastError = ESessionError::REFUSED;
    return false;
  }
  if (!EnsureOnline(false)) {
    return false;
  }
  enumApplication = application;
  enumFound = std::move(found);
  enumDone = std::move(done);
  enumResult = ESessionError::NOT_FOUND;
  foundDirect.reset();
  enumDeadline = new QTimer(this);
  enumDeadline->setSingleShot(true);
  connect(enumDeadline, &QTimer::timeout, this, [this] {
    // Still set means that the named player did not answer. For a room the deadline is the normal
    // end of the listing.
    if (askedPeer) {
      askedPeer = false;
      enumResult = ESessionError::UNREACHABLE;
    }
    FinishEnum();
  });
  if (!login.peer.empty()) {
    // Set before the query goes out, because the answer may come during the send and would be
    // thrown away without it.
    askedPeer = true;
    SendFrame(login.peer, ENetFrameKind::QUERY, EncodeNetQuery({kNetProtocolVersion, application}));
    enumDeadline->start(config.joinTimeoutMs);
  } else {
    // The room's presences come right after entering it; once in, the list is at hand.
    enumDeadline->start(listedOnce ? 0 : config.listWaitMs);
    listedOnce = true;
  }
  lastError = ESessionError::NONE;
  return true;
}

// The callbacks are moved out and the listing is stopped before any of them runs, so a callback
// can start a new listing or join. The pointer check ends the loop if a callback destroys the
// service.
void CXmppSessionService::FinishEnum() {
  auto found = std::move(enumFound);
  auto done = std::move(enumDone);
  const bool direct = !login.peer.empty();
  const std::optional<CSessionDesc> directDesc = foundDirect;
  StopEnumSessions();
  std::vector<CSessionDesc> list;
  if (direct) {
    if (directDesc) {
      list.push_back(*directDesc);
    }
  } else {
    for (const auto& [occupant, ad] : ads) {
      CSessionDesc desc;
      desc.instance = ad.instance;
      desc.name = ad.name;
      desc.detail = ad.detail;
      desc.address = ad.jid;
      list.push_back(desc);
    }
    enumResult = list.empty() ? ESessionError::NOT_FOUND : ESessionError::NONE;
  }
  lastError = list.empty() ? enumResult : ESessionError::NONE;
  QPointer<QObject> alive(this);
  for (const CSessionDesc& desc : list) {
    if (found) {
      found(desc);
    }
    if (alive.isNull()) {
      return;
    }
  }
  // Set again because the calls to found may have changed it, and done reads the result from here.
  lastError = list.empty() ? enumResult : ESessionError::NONE;
  if (done) {
    done();
  }
}

void CXmppSessionService::StopEnumSessions() {
  enumFound = nullptr;
  enumDone = nullptr;
  askedPeer = false;
  if (enumDeadline != nullptr) {
    enumDeadline->stop();
    // Deleted later because this can run from the timer's own timeout.
    enumDeadline->deleteLater();
    enumDeadline = nullptr;
  }
}

// Needs an open connection, and takes the application from the last listing. It blocks until the
// host answers, the connection ends or joinTimeoutMs passes.
bool CXmppSessionService::JoinSession(const CSessionDesc& session) {
  if (role != ERole::NONE || !online) {
    lastError = ESessionError::REFUSED;
    return false;
  }
  if (!PlausibleFullJid(session.address) || session.address == boundJid) {
    lastError = ESessionError::BAD_ADDRESS;
    return false;
  }
  StopEnumSessions();
  role = ERole::GUEST;
  sessionApplication = enumApplication;
  connectionLost = false;
  queue.clear();
  peer = CPeer{};
  peer.jid = session.address;
  // Reset before HELLO is sent, since the send itself may bring the answer.
  joinAnswered = false;
  lastError = ESessionError::UNREACHABLE;
  // Makes this guest's server tell the host when the guest goes offline, which OnPresence there
  // takes as the end of the peer.
  SendDirectedPresence(peer.jid, true);
  SendFrame(peer.jid, ENetFrameKind::HELLO,
            EncodeNetHello({kNetProtocolVersion, sessionApplication, session.instance}));
  WaitFor([this] { return joinAnswered || !online; }, config.joinTimeoutMs);
  if (!peer.greeted) {
    // Kept aside while the state is put back. Without an answer the error is UNREACHABLE, whatever
    // lastError holds.
    const ESessionError error = joinAnswered ? lastError : ESessionError::UNREACHABLE;
    role = ERole::NONE;
    peer = CPeer{};
    playerId = PLAYER_SYSTEM;
    lastError = error;
    return false;
  }
  peerTimer->start(config.silenceTimeoutMs);
  keepAlive->start();
  lastError = ESessionError::NONE;
  return true;
}

// One local player per session: a second call fails until Close. The id was fixed when the session
// was created or joined.
bool CXmppSessionService::CreatePlayer(const std::string& name, PlayerId& id) {
  (void)name;  // the peer learns names from the game's own messages
  if (role == ERole::NONE || playerCreated || playerId == PLAYER_SYSTEM) {
    return false;
  }
  playerCreated = true;
  id = playerId;
  return true;
}

// Messages have one fixed size, and any other is rejected. Each carries peer.taken, the number of
// the other side's messages that the game has taken here, so that the sender can tell how far its
// peer has come.
bool CXmppSessionService::Send(PlayerId from, const void* data, size_t size) {
  if (role == ERole::NONE || !playerCreated || from != playerId || size != config.messageSize ||
      data == nullptr || !peer.admitted || !online) {
    return false;
  }
  if (!SendFrame(peer.jid, ENetFrameKind::DATA, EncodeNetData({from, peer.taken}, data, size))) {
    return false;
  }
  ++peer.sent;
  return true;
}

int CXmppSessionService::MessageCount(PlayerId player) {
  if (role == ERole::NONE || player != playerId) {
    return 0;
  }
  return static_cast<int>(queue.size());
}

bool CXmppSessionService::Receive(PlayerId& from, void* buffer, size_t& size) {
  if (queue.empty()) {
    return false;
  }
  CMessage& message = queue.front();
  // On entry size is the room in the buffer, on return the bytes copied; a longer message is cut
  // and its rest is lost.
  size = std::min(size, message.bytes.size());
  std::memcpy(buffer, message.bytes.data(), size);
  from = message.from;
  lastTakenByPeer = message.taken;
  // Counts only while the peer is there. What an admitted peer sent before it was lost can still
  // be read afterwards, but there is nobody left to report it to.
  if (peer.greeted && from != playerId) {
    ++peer.taken;
  }
  queue.pop_front();
  return true;
}

// Called by the game once its own greeting is done. From here the timer measures silence instead
// of the greeting, and a departure counts as a lost connection.
void CXmppSessionService::AdmitPlayer(PlayerId player) {
  if (role != ERole::HOST || player != kGuestPlayer || !peer.greeted || peer.admitted) {
    return;
  }
  peer.admitted = true;
  peerTimer->start(config.silenceTimeoutMs);
  AnnounceLobbyHosting(CHostingState::EPhase::GUEST_JOINED);
}

// Possible only between greeting and admission. The queue is emptied so that the next guest's
// messages do not follow this one's, and the guest stays refused until Close.
void CXmppSessionService::RefusePlayer(PlayerId player) {
  if (role != ERole::HOST || player != kGuestPlayer || !peer.greeted || peer.admitted) {
    return;
  }
  queue.clear();
  SendDirectedPresence(peer.jid, false);
  MarkLapsed(peer.jid);
  peer = CPeer{};
  peerTimer->stop();
  SendRoomPresence();  // open again
}

void CXmppSessionService::MarkLapsed(const std::string& jid) {
  // At most this many are kept for a session; past them a newcomer is not remembered.
  constexpr size_t kMaxLapsed = 256;
  // A set of bare addresses, so the same guest lapsing twice takes one place.
  if (lapsedGuests.size() < kMaxLapsed) {
    lapsedGuests.insert(BareOf(jid));
  }
}

void CXmppSessionService::DropFlooder() {
  // More than a real game ever sends: nothing it sent is played out.
  queue.clear();
  DropPeer(peer.admitted);
}

// With lost set, the session takes no new guest until it is closed; without it, a host becomes
// open again. Calling it with no peer does nothing.
void CXmppSessionService::DropPeer(bool lost) {
  if (peer.jid.empty()) {
    return;
  }
  peerTimer->stop();
  if (online && (peer.greeted || role == ERole::GUEST)) {
    SendDirectedPresence(peer.jid, false);
  }
  const bool wasAdmitted = peer.admitted;
  // The messages of an admitted peer stay, so the game can still play what came before the loss.
  // Those of a guest that never played are discarded.
  if (!wasAdmitted) {
    queue.clear();
  }
  peer = CPeer{};
  // Set before the room presence is sent, which reads it to choose between full and open.
  if (lost) {
    connectionLost = true;
  }
  if (role == ERole::HOST) {
    SendRoomPresence();  // full once lost; open again when a guest left before it played
  }
}

// Returns the service to its first state and can be called repeatedly. The end of hosting is
// announced while the role is still HOST, and the farewells to the peer and the room go out before
// the connection is closed.
void CXmppSessionService::Close() {
  StopEnumSessions();
  if (role == ERole::HOST) {
    AnnounceLobbyHosting(CHostingState::EPhase::ENDED);
  }
  keepAlive->stop();
  peerTimer->stop();
  if (online && !peer.jid.empty()) {
    SendDirectedPresence(peer.jid, false);
  }
  if (online && inRoom) {
    xmpp_stanza_t* presence = xmpp_presence_new(ctx);
    xmpp_stanza_set_type(presence, "unavailable");
    xmpp_stanza_set_to(presence, (login.room + "/" + roomNick).c_str());
    SendStanza(presence);
  }
  Disconnect();
  role = ERole::NONE;
  playerId = PLAYER_SYSTEM;
  playerCreated = false;
  connectionLost = false;
  peer = CPeer{};
  lapsedGuests.clear();
  queue.clear();
  lastTakenByPeer = 0;
  listedOnce = false;
  // Wakes a wait that was under way when this was called; WaitFor then finds the context gone and
  // returns.
  QuitWait();
}
