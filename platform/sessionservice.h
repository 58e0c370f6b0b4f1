// SPDX-License-Identifier: MIT
// The session service: what a two-player network game needs of the network. A service provider
// (local network, internet) makes a service; through it a host opens a session that others can
// find and join, a guest finds sessions and joins one, each machine creates its one player, and
// the two exchange whole fixed-size messages, delivered in order. Received messages wait in a
// queue until the caller polls for them. The header is plain C++ so that the game's core can
// drive a fake service in its tests; the real one (netsession.h) runs on Qt's event loop.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

// A 128-bit identifier, written "{6B509481-CFCE-11D0-BC50-1C6901C10000}": the first three
// groups are stored little-endian, as the usual binary layout of such identifiers has it.
struct CGuid {
  uint8_t bytes[16] = {};

  bool IsNull() const {
    for (uint8_t b : bytes) {
      if (b != 0) {
        return false;
      }
    }
    return true;
  }

  std::string ToString() const {
    static const char kHex[] = "0123456789ABCDEF";
    std::string text = "{";
    for (int i = 0; i < 16; ++i) {
      const uint8_t b = bytes[kTextOrder[i]];
      text += kHex[b >> 4];
      text += kHex[b & 15];
      if (i == 3 || i == 5 || i == 7 || i == 9) {
        text += '-';
      }
    }
    return text + "}";
  }

  // Nothing when the text is not of the form above (the braces may be left out).
  static std::optional<CGuid> Parse(std::string_view text) {
    if (text.size() == 38 && text.front() == '{' && text.back() == '}') {
      text = text.substr(1, 36);
    }
    if (text.size() != 36) {
      return std::nullopt;
    }
    CGuid guid;
    int digit = 0;
    for (size_t i = 0; i < text.size(); ++i) {
      const char c = text[i];
      if (i == 8 || i == 13 || i == 18 || i == 23) {
        if (c != '-') {
          return std::nullopt;
        }
        continue;
      }
      int value = -1;
      if (c >= '0' && c <= '9') {
        value = c - '0';
      } else if (c >= 'a' && c <= 'f') {
        value = c - 'a' + 10;
      } else if (c >= 'A' && c <= 'F') {
        value = c - 'A' + 10;
      } else {
        return std::nullopt;
      }
      uint8_t& b = guid.bytes[kTextOrder[digit / 2]];
      b = static_cast<uint8_t>(digit % 2 == 0 ? value << 4 : b | value);
      ++digit;
    }
    return guid;
  }

  // A fresh random identifier.
  static CGuid Create() {
    std::random_device source;
    CGuid guid;
    for (uint8_t& b : guid.bytes) {
      b = static_cast<uint8_t>(source());
    }
    return guid;
  }

  friend bool operator==(const CGuid&, const CGuid&) = default;

 private:
  // The byte that each pair of hex digits of the text stands for.
  static constexpr int kTextOrder[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
};

// A service provider as the user picks it, by name.
struct CServiceProvider {
  CGuid guid;
  std::string name;
};

// A session open for joining, as discovery found it.
struct CSessionDesc {
  CGuid instance;       // the session's own identity, made by its host
  std::string name;     // the session's name: its host player's name
  std::string address;  // where the host listens, in the provider's own notation
  std::string detail;   // what the provider shows beside the name (board, match), or empty
};

using PlayerId = uint32_t;
// The sender of the service's own notices; never handed to the caller.
constexpr PlayerId PLAYER_SYSTEM = 0;

// Why an operation failed, for a short message to the user.
enum class ESessionError {
  NONE,
  CANCELLED,    // the user cancelled one of the provider's own prompts: say nothing
  BAD_ADDRESS,  // the typed address cannot be understood or looked up
  UNREACHABLE,  // nobody answers at that address
  REFUSED,      // the host refused: its session is full, closed or of another game
  NOT_FOUND,    // no session of the game was found
  PORT_IN_USE,  // no port to listen on
  LOST,         // the connection went away
};

class CSessionService {
 public:
  virtual ~CSessionService() = default;

  // Host: opens a session of `application` named `name`, with at most `maxPlayers` players
  // (this machine's included), and starts answering discovery. False (see LastError) when no
  // port could be opened.
  virtual bool CreateSession(const CGuid& application, const std::string& name, int maxPlayers) = 0;

  // Discovery of the open sessions of `application`. `found` is called once for each session
  // as it answers, then `done` once, at most about a second after the start. Both are called
  // from the event loop, never from inside this call. False (and no call) when discovery
  // cannot start, for instance when the user cancels the provider's address prompt.
  virtual bool EnumSessions(const CGuid& application,
                            std::function<void(const CSessionDesc&)> found,
                            std::function<void()> done) = 0;
  // Ends a discovery under way; neither callback is called afterwards.
  virtual void StopEnumSessions() = 0;

  // Host, before CreateSession: a short line about the game (board, match) for providers that
  // show it beside the host's name; the others ignore it.
  virtual void DescribeSession(const std::string& detail) { (void)detail; }
  // A provider that keeps its list up to date calls `changed` (from the event loop) whenever
  // the open sessions change after a discovery; listing again then gives the new list. The
  // others never call it.
  virtual void WatchSessions(std::function<void()> changed) { (void)changed; }

  // Guest: joins a session that discovery found. Returns once the host has accepted or
  // refused, or nobody answered within a few seconds.
  virtual bool JoinSession(const CSessionDesc& session) = 0;

  // Creates this machine's one player in the open session.
  virtual bool CreatePlayer(const std::string& name, PlayerId& id) = 0;

  // Sends one message from `from` to every other player, guaranteed and in order. False when
  // it is not one message of this player, or when it could not go to every other player: a
  // connection that does not take it is dropped, and ConnectionLost tells so.
  virtual bool Send(PlayerId from, const void* data, size_t size) = 0;
  // Messages waiting for `player`.
  virtual int MessageCount(PlayerId player) = 0;
  // Takes the oldest waiting message: its sender, its bytes into `buffer` (at most `size`
  // bytes; `size` becomes the number copied). False when none waits.
  virtual bool Receive(PlayerId& from, void* buffer, size_t& size) = 0;
  // How many of this machine's messages the sender of the message last received had taken
  // when it sent it, and how many this machine has sent so far: a message whose sender had
  // taken fewer than SentCount() crossed the ones after those on the way.
  virtual uint32_t TakenByPeer() const = 0;
  virtual uint32_t SentCount() const = 0;

  // Host: a guest that joined is not yet a player. Until the game admits it (once the game's own
  // greeting came from it), it has the short deadline of a connection that has not greeted,
  // which its keep-alives do not extend; it receives none of the game's messages, and when it
  // goes, is refused or floods, the session goes on as if it had never come.
  virtual void AdmitPlayer(PlayerId player) = 0;
  virtual void RefusePlayer(PlayerId player) = 0;

  // True once the other machine is gone: its connection closed, broke, or brought nothing (not
  // even a keep-alive) for about ten seconds. Messages received before stay in the queue.
  virtual bool ConnectionLost() const = 0;

  // Leaves the session (the other machine sees its connection close) and stops answering
  // discovery. Safe to call more than once.
  virtual void Close() = 0;

  // Why the last CreateSession, EnumSessions or JoinSession failed.
  virtual ESessionError LastError() const = 0;
};

// The installed service providers.
class CSessionProviders {
 public:
  virtual ~CSessionProviders() = default;
  virtual std::vector<CServiceProvider> Enumerate() = 0;
  // A new service of that provider; null for an unknown provider.
  virtual std::unique_ptr<CSessionService> CreateService(const CGuid& provider) = 0;
};
