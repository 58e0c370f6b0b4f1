// SPDX-License-Identifier: MIT
#include "remote/remotesession.h"

#include <cstring>

#include "records/position.h"
#include "records/settings.h"
#include "session/globals.h"
#include "session/shell.h"

// Carries one remote game over a service object made by the provider the user picks. Connect()
// runs the dialog, CreateInterface(), OpenSession() and AddLocalPlayer() in that order; the last
// two need the service that the second makes, and when one of them fails Connect() ends in
// Close(). Afterwards Send() and Receive() move whole record images under `playerId`, until
// Close() clears the state for another Connect(). The assertion ties the size, a plain number in
// the header because CPosition is only declared there, to the real image size.
static_assert(SESSION_MESSAGE_SIZE == CPosition::IMAGE_SIZE);

// Host and guest must hold the same value: a guest built with another one would look for sessions
// that this host does not create.
const CGuid APPLICATION_GUID = *CGuid::Parse("{6B509481-CFCE-11D0-BC50-1C6901C10000}");

CRemoteSession* g_session = nullptr;

CRemoteSession::CRemoteSession(CSessionProviders* providers) : providers(providers) {}

// Only the service needs closing here; the other fields end with the object, so the full reset in
// Close() is not repeated.
CRemoteSession::~CRemoteSession() {
  if (service) {
    service->Close();
  }
}

std::vector<CServiceProvider> CRemoteSession::Providers() const {
  return providers ? providers->Enumerate() : std::vector<CServiceProvider>{};
}

void CRemoteSession::Fail(EConnectFailure why) {
  failure = why;
}

bool CRemoteSession::Connect() {
  failure = EConnectFailure::NONE;
  // Step 1. The Remote Play dialog, with the player's name and "Create A Session".
  CRemotePlayChoice choice;
  choice.name = g_settings ? g_settings->playerName : "";
  choice.mode = 0;
  if (!RunRemotePlayDialog(choice)) {
    Fail(EConnectFailure::CANCELLED);
    return false;
  }
  // The name is kept before any connection is tried, so a failed attempt still remembers it.
  // Session and player below then use the settings' copy.
  if (g_settings) {
    CopyTextField(g_settings->playerName, choice.name.c_str());
  }
  const char* name = g_settings ? g_settings->playerName : choice.name.c_str();
  // Step 2. The provider's service; without one there is nothing to undo.
  if (!choice.haveProvider || !CreateInterface(choice.provider)) {
    Fail(EConnectFailure::NO_PROVIDER);
    return false;
  }
  // Step 3. The session, created or joined.
  if (!OpenSession(choice.mode, name)) {
    // OpenSession() has already turned the service's last error into `failure`; it has to, because
    // this call destroys the service that holds the error.
    Close();
    return false;
  }
  connected = 1;
  // Step 4. This machine's player.
  if (!AddLocalPlayer(name)) {
    Close();
    Fail(EConnectFailure::FAILED);
    return false;
  }
  return true;
}

bool CRemoteSession::CreateInterface(const CGuid& provider) {
  if (provider.IsNull() || !providers) {
    return false;
  }
  service = providers->CreateService(provider);
  return service != nullptr;
}

namespace {

// Folds the service's errors into the reasons that have a sentence for the user. LOST counts as
// UNREACHABLE, and NONE, a failure without a stated error, leaves the switch and becomes FAILED.
EConnectFailure FailureOf(ESessionError error) {
  switch (error) {
    case ESessionError::CANCELLED:
      return EConnectFailure::CANCELLED;
    case ESessionError::BAD_ADDRESS:
      return EConnectFailure::BAD_ADDRESS;
    case ESessionError::UNREACHABLE:
    case ESessionError::LOST:
      return EConnectFailure::UNREACHABLE;
    case ESessionError::REFUSED:
      return EConnectFailure::REFUSED;
    case ESessionError::NOT_FOUND:
      return EConnectFailure::NOT_FOUND;
    case ESessionError::PORT_IN_USE:
      return EConnectFailure::NO_PORT;
    case ESessionError::NONE:
      break;
  }
  return EConnectFailure::FAILED;
}

}  // namespace

std::string SessionDetail(const CSettings& settings) {
  std::string detail =
      std::to_string(settings.boardSize) + " x " + std::to_string(settings.boardSize) + ", ";
  if (settings.matchType == MATCH_UP_TO) {
    return detail + "Up To " + std::to_string(settings.upTo);
  }
  return detail + "Best Of " + std::to_string(settings.bestOf);
}

bool CRemoteSession::OpenSession(int mode, const char* name) {
  if (!service) {
    return false;
  }
  if (mode == 0) {
    if (g_settings) {
      service->DescribeSession(SessionDetail(*g_settings));
    }
    if (!service->CreateSession(APPLICATION_GUID, name ? name : "", 2)) {
      Fail(FailureOf(service->LastError()));
      return false;
    }
    role = ROLE_HOST;
    return true;
  }
  if (mode == 1) {
    CSessionDesc chosen;
    switch (RunChooseSessionDialog(*service, chosen)) {
      case EChooseResult::CANCELLED:
        Fail(EConnectFailure::CANCELLED);
        return false;
      case EChooseResult::NONE_CHOSEN: {
        // Nothing to choose: the search's own error says why (the address was not found,
        // nobody answered, the host is full); without one, no game was found.
        const ESessionError why = service->LastError();
        Fail(why == ESessionError::NONE ? EConnectFailure::NOT_FOUND : FailureOf(why));
        return false;
      }
      case EChooseResult::CHOSEN:
        break;
    }
    if (!service->JoinSession(chosen)) {
      Fail(FailureOf(service->LastError()));
      return false;
    }
    role = ROLE_GUEST;
    return true;
  }
  return false;
}

bool CRemoteSession::AddLocalPlayer(const char* name) {
  if (!service) {
    return false;
  }
  playerDpName = name ? name : "";
  return service->CreatePlayer(playerDpName, playerId);
}

bool CRemoteSession::Send(const CPosition& position) {
  if (!service || !service->Send(playerId, position.Image(), CPosition::IMAGE_SIZE)) {
    return false;
  }
  exchange.NoteSent(position.type, position.text, service->SentCount());
  return true;
}

void CRemoteSession::AdmitSender() {
  if (service) {
    service->AdmitPlayer(lastFrom);
  }
}

void CRemoteSession::RefuseSender() {
  if (haveAhead && aheadFrom == lastFrom) {
    haveAhead = false;  // nothing it sent is played out
  }
  if (service) {
    service->RefusePlayer(lastFrom);
  }
}

bool CRemoteSession::TakeImage(uint8_t* image, PlayerId& from, uint32_t& taken) {
  if (haveAhead) {
    haveAhead = false;
    std::memcpy(image, ahead, SESSION_MESSAGE_SIZE);
    from = aheadFrom;
    taken = aheadTaken;
    return true;
  }
  while (service->MessageCount(playerId) > 0) {
    size_t size = SESSION_MESSAGE_SIZE;
    from = 0;
    if (!service->Receive(from, image, size)) {
      return false;
    }
    // The service's own notices and this machine's own records are not ours; nor is a message
    // of another size.
    if (size == SESSION_MESSAGE_SIZE && from != PLAYER_SYSTEM && from != playerId) {
      taken = service->TakenByPeer();
      return true;
    }
  }
  return false;
}

namespace {

int32_t TypeOfImage(const uint8_t* image) {
  int32_t type = 0;
  std::memcpy(&type, image, sizeof type);  // the record's first field, little-endian
  return type;
}

}  // namespace

CPosition* CRemoteSession::Receive(CPosition& buffer) {
  if (!service) {
    return nullptr;
  }
  // Steps 1 to 5. One message of a record's size from the other player; when nothing waits, a
  // connection that went away is reported once, as a farewell.
  uint8_t image[SESSION_MESSAGE_SIZE];
  PlayerId from = 0;
  uint32_t taken = 0;
  if (!TakeImage(image, from, taken)) {
    if (connected && !lossReported && service->ConnectionLost()) {
      lossReported = true;
      buffer = CPosition(MSG_DISCONNECT, nullptr, "");
      return &buffer;
    }
    return nullptr;
  }
  // A held history key sends a step a press: of the steps waiting in a row only the last
  // matters, and the receiver need not show each in turn a tick apart.
  while (TypeOfImage(image) == MSG_GOTO_MOVE && TakeImage(ahead, aheadFrom, aheadTaken)) {
    if (TypeOfImage(ahead) != MSG_GOTO_MOVE || aheadFrom != from) {
      haveAhead = true;
      break;
    }
    std::memcpy(image, ahead, SESSION_MESSAGE_SIZE);
    taken = aheadTaken;
  }
  lastFrom = from;
  lastTaken = taken;
  buffer.SetImage(image);
  return &buffer;
}

void CRemoteSession::Close() {
  if (service) {
    service->Close();
  }
  service.reset();
  connected = 0;
  playerId = 0;
  playerDpName.clear();
  role = ROLE_NONE;
  lossReported = false;
  exchange.Reset();
  haveAhead = false;
  lastFrom = 0;
  lastTaken = 0;
}

std::string CRemoteSession::FailureText(EConnectFailure failure) {
  switch (failure) {
    case EConnectFailure::NONE:
    case EConnectFailure::CANCELLED:
      return "";
    case EConnectFailure::NO_PROVIDER:
      return "No connection type was chosen, so no connection could be made.";
    case EConnectFailure::NOT_FOUND:
      return "No game to join was found.";
    case EConnectFailure::BAD_ADDRESS:
      return "The host's address could not be found.";
    case EConnectFailure::UNREACHABLE:
      return "The host could not be reached.";
    case EConnectFailure::REFUSED:
      return "The host refused the connection: its game may already have two players.";
    case EConnectFailure::NO_PORT:
      return "No network port could be opened to host a game.";
    case EConnectFailure::FAILED:
      break;
  }
  return "The connection could not be made.";
}
