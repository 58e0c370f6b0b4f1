// SPDX-License-Identifier: MIT
// Two machines of a remote game in one test process. Each machine has its own core objects,
// session and shell; Activate() makes one machine's objects the process-wide ones, so that the
// game's code runs as it would on that machine. The machines talk through a session service
// (the in-memory fake here, or the real network service in the window tests).
#pragma once

#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/net/sessionservice.h"
#include "records/position.h"
#include "remote/remotesession.h"
#include "rules/shell.h"
#include "session/globals.h"

// An in-memory network: hosts register their sessions, guests join them, messages wait in the
// receiver's queue. Every message also carries its sender, as the real service's do.
class CFakeNetwork {
 public:
  struct Message {
    PlayerId from = 0;
    uint32_t taken = 0;  // of the receiver's messages, when it was sent
    std::vector<uint8_t> bytes;
  };
  struct Endpoint {
    std::deque<Message> queue;
    uint32_t sent = 0;      // messages sent to the peer
    uint32_t taken = 0;     // the peer's messages taken
    bool admitted = false;  // host: the game admitted its guest
    Endpoint* peer = nullptr;
    bool lost = false;
    PlayerId player = 0;
    int players = 0;  // host: players in its session
    int maxPlayers = 0;
    CSessionDesc desc;
    bool hosting = false;
  };
  std::vector<Endpoint*> hosts;
  PlayerId nextPlayer = 100;
  // Set to make the next join fail with this error.
  ESessionError joinError = ESessionError::NONE;
  // The error a search for sessions ends with (a typed host not found, not answering, full).
  ESessionError enumError = ESessionError::NONE;
};

class CFakeService : public CSessionService {
 public:
  explicit CFakeService(CFakeNetwork& network) : network(network) {}
  ~CFakeService() override { Close(); }

  bool CreateSession(const CGuid& application, const std::string& name, int maxPlayers) override;
  bool EnumSessions(const CGuid& application, std::function<void(const CSessionDesc&)> found,
                    std::function<void()> done) override;
  void StopEnumSessions() override {}
  void DescribeSession(const std::string& detail) override { sessionDetail = detail; }
  bool JoinSession(const CSessionDesc& session) override;
  bool CreatePlayer(const std::string& name, PlayerId& id) override;
  bool Send(PlayerId from, const void* data, size_t size) override;
  int MessageCount(PlayerId player) override;
  bool Receive(PlayerId& from, void* buffer, size_t& size) override;
  uint32_t TakenByPeer() const override { return lastTaken; }
  uint32_t SentCount() const override { return self.sent; }
  void AdmitPlayer(PlayerId player) override;
  void RefusePlayer(PlayerId player) override;
  bool ConnectionLost() const override { return self.lost; }
  void Close() override;
  ESessionError LastError() const override { return error; }

  // Puts a message into this machine's queue as if the other machine (or the service itself,
  // with PLAYER_SYSTEM) had sent it, having taken every message this machine sent.
  void Inject(PlayerId from, const std::vector<uint8_t>& bytes);
  // Whether a peer was refused.
  bool refusedPeer = false;
  // What the host said of its game before creating it.
  std::string sessionDetail;
  void LoseConnection() { self.lost = true; }
  CFakeNetwork::Endpoint& Self() { return self; }

 private:
  CFakeNetwork& network;
  CFakeNetwork::Endpoint self;
  ESessionError error = ESessionError::NONE;
  uint32_t lastTaken = 0;
};

// One provider, "Fake Connection", whose services meet on one CFakeNetwork.
class CFakeProviders : public CSessionProviders {
 public:
  static const CGuid kProvider;
  explicit CFakeProviders(CFakeNetwork& network) : network(network) {}
  std::vector<CServiceProvider> Enumerate() override { return {{kProvider, "Fake Connection"}}; }
  std::unique_ptr<CSessionService> CreateService(const CGuid& provider) override;
  CFakeService* last = nullptr;  // the service made last

 private:
  CFakeNetwork& network;
};

// A shell that records what remote play asks of the window layer and answers the connection
// dialogs from a script.
class CRemoteShell : public CShell {
 public:
  bool IsConnected() override { return g_session && g_session->IsConnected(); }
  void Send(const CPosition& record) override;
  void CloseSession() override;
  void PlayWave(const char* name, bool wait) override;
  void RefreshStatusPanes() override {}
  void ShowScoreCard(const char* text) override;
  bool RunRemotePlayDialog(CRemotePlayChoice& choice) override;
  EChooseResult RunChooseSessionDialog(CSessionService& service, CSessionDesc& chosen) override;
  void OpenChatBar() override;
  void CloseChatBar() override;
  void AppendChatLine(const char* text, bool playSound) override;
  void RunMatchPlay() override {
    events.push_back("matchplay");
    if (matchPlay) {
      matchPlay();
    }
  }
  void RecreateRenderer() override { events.push_back("renderer"); }

  // The script of the connection dialogs: the answer to the Remote Play dialog (or a cancel)
  // and to the Choose A Session dialog (the first session the service lists, or a cancel).
  bool acceptRemotePlay = true;
  int mode = 0;
  bool chooseProvider = true;
  size_t providerIndex = 0;  // which of the providers, in their listed order
  EChooseResult chooseResult = EChooseResult::CHOSEN;

  // Runs the event loop until the condition holds (real services answer from the event loop);
  // empty for the in-memory service, which answers at once.
  std::function<void(const std::function<bool()>&)> wait;

  bool chatOpen = false;
  std::function<void()> matchPlay;  // what happens while Match Play is open
  std::vector<std::string> chat;    // lines shown in the chat window
  std::vector<std::string> events;  // "wave X", "scorecard X", "chat open", "matchplay", ...
};

// One machine: core objects (with a settings file of its own), its session, its shell, and a
// live board of the Match Play kind: remote opponent, a fresh board and one history entry.
class CMachine {
 public:
  CMachine(const std::filesystem::path& dir, const char* name, CSessionProviders& providers);
  ~CMachine();

  // Makes this machine's objects the process-wide ones and installs its shell.
  void Activate();
  // Remembers the process-wide objects as this machine's (after code ran on it).
  void Save();
  // Runs `work` on this machine.
  void Run(const std::function<void()>& work);

  // A fresh game as the Match Play command starts it, from a seeded board.
  void NewBoard(int size, uint32_t seed);
  // The first of this machine's pieces that has a target, and its first target; false when
  // there is none.
  bool FindMove(int& from, int& to);
  // Clicks a square of the live board.
  void Click(int index);

  std::unique_ptr<CCoreObjects> core;
  std::unique_ptr<CRemoteSession> session;
  CRemoteShell shell;

 private:
  struct Globals {
    CSettings* settings;
    CBoardStyle* style;
    CMoveHistory* history;
    CBoard* board;
    int replayIndex;
    SIZE clientSize;
    RECT dirtyRect;
  } globals{};
};

// Entry k of one machine's history is the mirror of entry k of the other's: cells, counts,
// points and the end of the game (a test expectation).
void ExpectHistoriesInStep(CMachine& a, CMachine& b);

// Both machines connected, with histories in step, the same entry shown, boards that are each
// other's mirror and, while the game goes on, exactly one of them to move (a test expectation).
void ExpectMachinesInStep(CMachine& a, CMachine& b, const std::string& when);
// New on the machine with a game in progress on its turn: scored as it stands, its final
// position sent (the record of a forfeit). The result line.
std::string Forfeit(CMachine& machine);
// The mover selects its first piece that has a target and moves it there; the other machine
// takes both records, one `tick` each.
void PlayMove(CMachine& mover, CMachine& other, const std::function<void(CMachine&)>& tick);
// Start New Game (or Play Same Game Again) as the command does on a connected machine: ignored
// on the other side's turn of a game in progress (false), a forfeit on this machine's turn,
// then the new start (a seeded board, or the game's first position) sent.
bool PressNew(CMachine& machine, uint32_t seed, bool again);

// The cells of a record seen from the other side.
std::vector<int32_t> MirroredCells(const CPosition& record);
