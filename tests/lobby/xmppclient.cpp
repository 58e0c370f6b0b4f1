// SPDX-License-Identifier: MIT
// A small XMPP client for the lobby's tests, on libstrophe: it logs in over TLS verified against
// a certificate authority file (and the server's name), then runs its steps in order, printing
// one line for each thing it sees or does, and exits 0 when every step is done.
//
// Usage: xmppclient --jid JID --password PASSWORD --host ADDRESS --port PORT --cafile FILE
//                   [--timeout SECONDS] [--] STEP...
// Each step is one argument, its words separated by spaces:
//   join ROOM/NICK             enter a room; "join-refused ROOM CONDITION" and exit 3 if refused
//   leave ROOM/NICK            leave it
//   groupchat ROOM TEXT        a message to the room
//   chat JID TEXT              a chat message to one address
//   raw XML                    the bytes as they are (a stanza the test forges)
//   await-presence S JID       an available presence from JID within S seconds
//   await-absence S JID        an unavailable presence from JID within S seconds
//   await-body S TEXT          a message whose body is TEXT within S seconds
//   await-game S               a room presence that shows a game (an element <game> of the
//                              game's namespace) within S seconds, or one seen before
//   frame-to-game TEXT         a message with a <frame> element of the game's namespace holding
//                              TEXT, to the address the last game shown names (its host)
//   sleep S                    S seconds of listening
// Lines printed: "connected JID", "joined ROOM/NICK", "presence FROM available|unavailable",
// "message FROM TYPE BODY", "game FROM JID STATE INSTANCE", "done". A failure prints "failed:
// REASON" on standard error and exits 1 (a login refused: 2, with the library's reason, for
// instance the certificate's).
#include <strophe.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct CState {
  xmpp_ctx_t* ctx = nullptr;
  xmpp_conn_t* conn = nullptr;
  bool connected = false;
  bool ended = false;
  std::string endReason;
  std::string certificateError;
  std::vector<std::string> warnings;  // what the library said at warning level and above
  // What has been seen, for the waiting steps.
  std::vector<std::string> available;
  std::vector<std::string> unavailable;
  std::vector<std::string> bodies;
  std::string gameJid;  // the address in the last open game shown in a room
  std::string joinedRoom;
  std::string refusedRoom;
  std::string refusal;
};

CState g_state;
constexpr char kGameNamespace[] = "urn:x-vantorel:game:1";

void Log(void*, xmpp_log_level_t level, const char* area, const char* message) {
  if (level >= XMPP_LEVEL_WARN) {
    g_state.warnings.push_back(std::string(area) + ": " + message);
  }
}

int CertificateFailed(const xmpp_tlscert_t*, const char* const why) {
  g_state.certificateError = why != nullptr ? why : "unknown";
  return 0;  // never accepted
}

std::string Bare(const std::string& jid) {
  return jid.substr(0, jid.find('/'));
}

std::string Text(const char* s) {
  return s != nullptr ? s : "";
}

int OnPresence(xmpp_conn_t*, xmpp_stanza_t* stanza, void*) {
  const std::string from = Text(xmpp_stanza_get_from(stanza));
  const std::string type = Text(xmpp_stanza_get_type(stanza));
  if (type == "error") {
    xmpp_stanza_t* error = xmpp_stanza_get_child_by_name(stanza, "error");
    xmpp_stanza_t* condition = error != nullptr ? xmpp_stanza_get_children(error) : nullptr;
    g_state.refusedRoom = Bare(from);
    g_state.refusal = condition != nullptr ? Text(xmpp_stanza_get_name(condition)) : "unknown";
    std::printf("presence %s error %s\n", from.c_str(), g_state.refusal.c_str());
  } else if (type == "unavailable") {
    g_state.unavailable.push_back(from);
    std::printf("presence %s unavailable\n", from.c_str());
  } else if (type.empty()) {
    g_state.available.push_back(from);
    std::printf("presence %s available\n", from.c_str());
    xmpp_stanza_t* game = xmpp_stanza_get_child_by_name_and_ns(stanza, "game", kGameNamespace);
    if (game != nullptr) {
      g_state.gameJid = Text(xmpp_stanza_get_attribute(game, "jid"));
      std::printf("game %s %s %s %s\n", from.c_str(), g_state.gameJid.c_str(),
                  Text(xmpp_stanza_get_attribute(game, "state")).c_str(),
                  Text(xmpp_stanza_get_attribute(game, "instance")).c_str());
    }
    // The room's word that this presence is the joiner's own.
    xmpp_stanza_t* x =
        xmpp_stanza_get_child_by_name_and_ns(stanza, "x", "http://jabber.org/protocol/muc#user");
    for (xmpp_stanza_t* c = x != nullptr ? xmpp_stanza_get_children(x) : nullptr; c != nullptr;
         c = xmpp_stanza_get_next(c)) {
      if (Text(xmpp_stanza_get_name(c)) == "status" &&
          Text(xmpp_stanza_get_attribute(c, "code")) == "110") {
        g_state.joinedRoom = from;
      }
    }
  }
  std::fflush(stdout);
  return 1;
}

int OnMessage(xmpp_conn_t*, xmpp_stanza_t* stanza, void*) {
  char* body = xmpp_message_get_body(stanza);
  if (body != nullptr) {
    const std::string text = body;
    xmpp_free(g_state.ctx, body);
    g_state.bodies.push_back(text);
    std::printf("message %s %s %s\n", Text(xmpp_stanza_get_from(stanza)).c_str(),
                Text(xmpp_stanza_get_type(stanza)).c_str(), text.c_str());
    std::fflush(stdout);
  }
  return 1;
}

void OnConnection(xmpp_conn_t* conn, xmpp_conn_event_t event, int error,
                  xmpp_stream_error_t* streamError, void*) {
  if (event == XMPP_CONN_CONNECT) {
    g_state.connected = true;
    xmpp_handler_add(conn, OnPresence, nullptr, "presence", nullptr, nullptr);
    xmpp_handler_add(conn, OnMessage, nullptr, "message", nullptr, nullptr);
    xmpp_stanza_t* presence = xmpp_presence_new(g_state.ctx);
    xmpp_send(conn, presence);
    xmpp_stanza_release(presence);
    return;
  }
  g_state.ended = true;
  if (streamError != nullptr && streamError->text != nullptr) {
    g_state.endReason = streamError->text;
  } else if (streamError != nullptr) {
    g_state.endReason = "stream error " + std::to_string(streamError->type);
  } else if (error != 0) {
    g_state.endReason = std::strerror(error);
  } else {
    g_state.endReason = "the server closed the stream";
  }
}

[[noreturn]] void Fail(int status, const std::string& why) {
  std::fprintf(stderr, "failed: %s\n", why.c_str());
  for (const std::string& w : g_state.warnings) {
    std::fprintf(stderr, "  %s\n", w.c_str());
  }
  std::exit(status);
}

// Runs the event loop until `done` holds or `seconds` pass; false on the deadline.
template <typename Done>
bool RunUntil(double seconds, Done done) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!done()) {
    if (g_state.ended) {
      Fail(1, "the connection ended: " + g_state.endReason);
    }
    if (std::chrono::steady_clock::now() >= end) {
      return false;
    }
    xmpp_run_once(g_state.ctx, 50);
  }
  return true;
}

bool Contains(const std::vector<std::string>& seen, const std::string& what) {
  for (const std::string& s : seen) {
    if (s == what) {
      return true;
    }
  }
  return false;
}

// The seconds of a waiting step: a number from 0 to 600.
double Seconds(const std::string& word) {
  char* end = nullptr;
  const double s = std::strtod(word.c_str(), &end);
  if (word.empty() || end == nullptr || *end != '\0' || !(s >= 0 && s <= 600)) {
    Fail(1, "not a number of seconds from 0 to 600: " + word);
  }
  return s;
}

// "word rest of the line": the first word, and what follows the space after it.
std::pair<std::string, std::string> Split(const std::string& s) {
  const size_t space = s.find(' ');
  if (space == std::string::npos) {
    return {s, std::string()};
  }
  return {s.substr(0, space), s.substr(space + 1)};
}

void SendMessage(const std::string& to, const char* type, const std::string& text) {
  xmpp_stanza_t* message = xmpp_message_new(g_state.ctx, type, to.c_str(), nullptr);
  xmpp_message_set_body(message, text.c_str());
  xmpp_send(g_state.conn, message);
  xmpp_stanza_release(message);
}

void Step(const std::string& step) {
  const auto [verb, rest] = Split(step);
  if (verb == "join" || verb == "leave") {
    if (rest.find('/') == std::string::npos) {
      Fail(1, verb + " needs ROOM/NICK: " + rest);
    }
    xmpp_stanza_t* presence = xmpp_presence_new(g_state.ctx);
    xmpp_stanza_set_to(presence, rest.c_str());
    if (verb == "leave") {
      xmpp_stanza_set_type(presence, "unavailable");
    } else {
      xmpp_stanza_t* x = xmpp_stanza_new(g_state.ctx);
      xmpp_stanza_set_name(x, "x");
      xmpp_stanza_set_ns(x, "http://jabber.org/protocol/muc");
      xmpp_stanza_add_child(presence, x);
      xmpp_stanza_release(x);
    }
    g_state.joinedRoom.clear();
    g_state.refusedRoom.clear();
    xmpp_send(g_state.conn, presence);
    xmpp_stanza_release(presence);
    if (verb == "leave") {
      return;
    }
    const std::string room = Bare(rest);
    if (!RunUntil(20, [&] { return !g_state.joinedRoom.empty() || g_state.refusedRoom == room; })) {
      Fail(1, "no answer to joining " + rest);
    }
    if (g_state.joinedRoom.empty()) {
      std::printf("join-refused %s %s\n", room.c_str(), g_state.refusal.c_str());
      std::fflush(stdout);
      std::exit(3);
    }
    std::printf("joined %s\n", g_state.joinedRoom.c_str());
  } else if (verb == "groupchat" || verb == "chat") {
    const auto [to, text] = Split(rest);
    SendMessage(to, verb.c_str(), text);
  } else if (verb == "raw") {
    xmpp_send_raw_string(g_state.conn, "%s", rest.c_str());
  } else if (verb == "await-presence" || verb == "await-absence" || verb == "await-body") {
    const auto parts = Split(rest);
    const std::string& seconds = parts.first;
    const std::string& what = parts.second;  // named, not bound: lambdas capture it
    const std::vector<std::string>& seen = verb == "await-presence"  ? g_state.available
                                           : verb == "await-absence" ? g_state.unavailable
                                                                     : g_state.bodies;
    if (!RunUntil(Seconds(seconds), [&] { return Contains(seen, what); })) {
      Fail(1, verb + ": nothing of \"" + what + "\" within " + seconds + " s");
    }
  } else if (verb == "await-game") {
    if (!RunUntil(Seconds(rest), [] { return !g_state.gameJid.empty(); })) {
      Fail(1, "no open game shown within " + rest + " s");
    }
  } else if (verb == "frame-to-game") {
    if (g_state.gameJid.empty()) {
      Fail(1, "frame-to-game before a game was shown");
    }
    xmpp_stanza_t* message =
        xmpp_message_new(g_state.ctx, "normal", g_state.gameJid.c_str(), nullptr);
    xmpp_stanza_t* frame = xmpp_stanza_new(g_state.ctx);
    xmpp_stanza_set_name(frame, "frame");
    xmpp_stanza_set_ns(frame, kGameNamespace);
    xmpp_stanza_t* text = xmpp_stanza_new(g_state.ctx);
    xmpp_stanza_set_text(text, rest.c_str());
    xmpp_stanza_add_child(frame, text);
    xmpp_stanza_release(text);
    xmpp_stanza_add_child(message, frame);
    xmpp_stanza_release(frame);
    xmpp_send(g_state.conn, message);
    xmpp_stanza_release(message);
    std::printf("framed to %s\n", g_state.gameJid.c_str());
  } else if (verb == "sleep") {
    RunUntil(Seconds(rest), [] { return false; });
  } else {
    Fail(1, "unknown step: " + step);
  }
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  std::string jid, password, host, cafile;
  long port = 0;
  double timeout = 20;
  int i = 1;
  for (; i < argc; ++i) {
    const std::string option = argv[i];
    if (option == "--") {
      ++i;
      break;
    }
    if (option.rfind("--", 0) != 0) {
      break;
    }
    if (i + 1 >= argc) {
      Fail(1, option + " needs a value");
    }
    const std::string value = argv[++i];
    if (option == "--jid") {
      jid = value;
    } else if (option == "--password") {
      password = value;
    } else if (option == "--host") {
      host = value;
    } else if (option == "--cafile") {
      cafile = value;
    } else if (option == "--port") {
      char* end = nullptr;
      port = std::strtol(value.c_str(), &end, 10);
      if (*end != '\0' || port < 1 || port > 65535) {
        Fail(1, "not a port: " + value);
      }
    } else if (option == "--timeout") {
      timeout = Seconds(value);
    } else {
      Fail(1, "unknown option " + option);
    }
  }
  if (jid.empty() || host.empty() || cafile.empty() || port == 0) {
    Fail(1,
         "usage: xmppclient --jid JID --password PASSWORD --host ADDRESS --port PORT --cafile "
         "FILE [--timeout SECONDS] [--] STEP...");
  }

  xmpp_initialize();
  xmpp_log_t log{Log, nullptr};
  g_state.ctx = xmpp_ctx_new(nullptr, &log);
  g_state.conn = xmpp_conn_new(g_state.ctx);
  // TLS is required, and the server's certificate must chain to the authority in the file and
  // name the address's domain.
  xmpp_conn_set_flags(g_state.conn, XMPP_CONN_FLAG_MANDATORY_TLS);
  xmpp_conn_set_cafile(g_state.conn, cafile.c_str());
  xmpp_conn_set_certfail_handler(g_state.conn, CertificateFailed);
  xmpp_conn_set_jid(g_state.conn, jid.c_str());
  xmpp_conn_set_pass(g_state.conn, password.c_str());
  if (xmpp_connect_client(g_state.conn, host.c_str(), static_cast<unsigned short>(port),
                          OnConnection, nullptr) != XMPP_EOK) {
    Fail(2, "the connection to " + host + " could not be started");
  }
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout);
  while (!g_state.connected && !g_state.ended && std::chrono::steady_clock::now() < end) {
    xmpp_run_once(g_state.ctx, 50);
  }
  if (!g_state.connected) {
    if (!g_state.certificateError.empty()) {
      Fail(2, "certificate refused: " + g_state.certificateError);
    }
    Fail(2, g_state.ended ? "login refused: " + g_state.endReason : "no login within the time");
  }
  if (xmpp_conn_is_secured(g_state.conn) == 0) {
    Fail(1, "the connection is not encrypted");
  }
  std::printf("connected %s\n", Text(xmpp_conn_get_bound_jid(g_state.conn)).c_str());
  std::fflush(stdout);
  for (; i < argc; ++i) {
    Step(argv[i]);
  }
  std::printf("done\n");
  std::fflush(stdout);
  xmpp_disconnect(g_state.conn);
  RunUntil(2, [] { return g_state.ended; });
  xmpp_conn_release(g_state.conn);
  xmpp_ctx_free(g_state.ctx);
  xmpp_shutdown();
  return 0;
}
