// SPDX-License-Identifier: MIT
// The connection to the one other machine of a remote game: it picks a service provider,
// creates a session as host or joins one as guest, creates this machine's player, sends
// position records and polls for one received record at a time. What the records mean is
// protocol.h's business.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "platform/sessionservice.h"
#include "remote/exchange.h"

class CPosition;
class CSettings;

enum : int {
  ROLE_NONE = 0,   // no session
  ROLE_HOST = 1,   // this machine created the session
  ROLE_GUEST = 2,  // this machine joined one
};

// The identity of the game's sessions: hosts create theirs under it, guests look for it.
extern const CGuid APPLICATION_GUID;
// Every message is the whole image of one position record.
constexpr size_t SESSION_MESSAGE_SIZE = 4548;

// What the Remote Play dialog hands back to Connect.
struct CRemotePlayChoice {
  std::string name;           // the player's name
  int mode = 0;               // 0 create a session, 1 connect to one
  bool haveProvider = false;  // false when the user chose no service provider
  CGuid provider;
};

// Why the last Connect failed.
enum class EConnectFailure {
  NONE,
  CANCELLED,    // the user cancelled a dialog or prompt: nothing to say
  NO_PROVIDER,  // no service provider was chosen or could be started
  NOT_FOUND,    // no session was chosen (none found)
  BAD_ADDRESS,  // the host's address could not be understood or looked up
  UNREACHABLE,  // nobody answered at the host's address
  REFUSED,      // the host refused to let this machine join
  NO_PORT,      // no port could be opened to host a session
  FAILED,       // anything else
};

class CRemoteSession {
 public:
  // `providers` (owned by the caller, may be null when the machine has none) makes the
  // service of the provider that the user picks.
  explicit CRemoteSession(CSessionProviders* providers);
  // Leaves an open session without telling the other machine.
  ~CRemoteSession();
  CRemoteSession(const CRemoteSession&) = delete;
  CRemoteSession& operator=(const CRemoteSession&) = delete;

  // The connection flow: the Remote Play dialog, the provider's service, the session (created,
  // or chosen and joined), this machine's player. True when this machine is in a session with
  // its player created; false otherwise (see LastFailure), with nothing left open.
  bool Connect();
  bool CreateInterface(const CGuid& provider);
  // Mode 0 creates a session named `name` (this machine hosts); mode 1 joins the session that
  // the user chooses.
  bool OpenSession(int mode, const char* name);
  bool AddLocalPlayer(const char* name);
  // Sends the record's image to the other player. Callers need not look at the result: a record
  // that does not go out drops the connection, and Receive then reports the loss.
  bool Send(const CPosition& position);
  // `buffer`, filled with the next record from the other player, or null when none waits. A
  // lost connection comes out once as a MSG_DISCONNECT record, after the records that arrived
  // before it. Messages of the wrong size and the service's own notices are dropped. Of history
  // steps waiting one after the other only the last comes out: each names the whole cursor.
  CPosition* Receive(CPosition& buffer);
  // How many of this machine's records the sender of the record last received had taken.
  uint32_t TakenByPeer() const { return lastTaken; }
  // The sender of the record last received becomes a player (its greeting came), or is sent
  // away before it was one, the session going on without it.
  void AdmitSender();
  void RefuseSender();
  // The crossings of this session's records (Close forgets them).
  CExchange& Exchange() { return exchange; }
  // Leaves the session and forgets the service.
  void Close();

  bool IsConnected() const { return connected != 0; }
  int Role() const { return role; }
  // This machine's player in the session (0 before it is created).
  PlayerId Player() const { return playerId; }
  // The open service (the Choose A Session dialog finds sessions through it), or null.
  CSessionService* Interface() const { return service.get(); }
  // The installed providers, for the Remote Play dialog.
  std::vector<CServiceProvider> Providers() const;

  // True once a lost connection came out of Receive as its MSG_DISCONNECT record (the other
  // machine sent no farewell), until Close.
  bool ConnectionWasLost() const { return lossReported; }

  EConnectFailure LastFailure() const { return failure; }
  // A short sentence for the user about the last failure; empty when there is nothing to say.
  static std::string FailureText(EConnectFailure failure);

 private:
  void Fail(EConnectFailure why);
  // The next message of a record's size from the other player, with its sender's count.
  bool TakeImage(uint8_t* image, PlayerId& from, uint32_t& taken);

  PlayerId playerId = 0;
  std::string playerDpName;  // the name this machine's player was created with
  int connected = 0;
  int role = ROLE_NONE;
  std::unique_ptr<CSessionService> service;
  CSessionProviders* providers;
  EConnectFailure failure = EConnectFailure::NONE;
  bool lossReported = false;
  CExchange exchange;
  PlayerId lastFrom = 0;
  uint32_t lastTaken = 0;
  // A message taken while looking past a run of history steps, given out next.
  bool haveAhead = false;
  uint8_t ahead[SESSION_MESSAGE_SIZE] = {};
  PlayerId aheadFrom = 0;
  uint32_t aheadTaken = 0;
};

// The line a host's session shows beside its name where the provider shows one: the board and
// the match ("8 x 8, Best Of 3").
std::string SessionDetail(const CSettings& settings);

// The one session of the process, owned by the document; null before it exists.
extern CRemoteSession* g_session;
