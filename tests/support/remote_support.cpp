// SPDX-License-Identifier: MIT
#include "support/remote_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "records/history.h"
#include "records/settings.h"
#include "rules/board.h"
#include "rules/random.h"
#include "session/play.h"

// Lets two copies of the game play each other inside one test process. A message sent through one
// CFakeService goes straight into the peer endpoint's queue and waits there until that side
// receives it. The game's code knows just one set of process-wide pointers, so CMachine puts its
// own set in place before work runs and stores it again afterwards. The free functions at the end
// compare two such machines, or play, forfeit and restart their games.
const CGuid CFakeProviders::kProvider = *CGuid::Parse("{11111111-2222-3333-4444-555555555555}");

bool CFakeService::CreateSession(const CGuid& /*application*/, const std::string& name,
                                 int maxPlayers) {
  self.hosting = true;
  self.maxPlayers = maxPlayers;
  // The host is the first player, so a maximum of 2 leaves room for one guest.
  self.players = 1;
  self.desc = CSessionDesc{CGuid::Create(), name, "fake", sessionDetail};
  // The network holds a plain pointer to this endpoint. Close(), which the destructor also calls,
  // takes it out again.
  network.hosts.push_back(&self);
  return true;
}

bool CFakeService::EnumSessions(const CGuid& /*application*/,
                                std::function<void(const CSessionDesc&)> found,
                                std::function<void()> done) {
  for (const CFakeNetwork::Endpoint* host : network.hosts) {
    if (host->players < host->maxPlayers) {
      found(host->desc);
    }
  }
  // The error is set before done() runs, so the callback can already read it. Both callbacks have
  // run by the time this returns.
  error = network.enumError;
  done();
  return true;
}

bool CFakeService::JoinSession(const CSessionDesc& session) {
  if (network.joinError != ESessionError::NONE) {
    error = network.joinError;
    return false;
  }
  for (CFakeNetwork::Endpoint* host : network.hosts) {
    if (host->desc.instance == session.instance) {
      if (host->players >= host->maxPlayers) {
        error = ESessionError::REFUSED;
        return false;
      }
      ++host->players;
      // The counts belong to one connection: a guest who joins after a refused one starts from
      // zero. Clearing admitted lets RefusePlayer() turn the new guest away too.
      host->sent = host->taken = 0;
      host->admitted = false;
      host->peer = &self;
      self.peer = host;
      return true;
    }
  }
  error = ESessionError::UNREACHABLE;
  return false;
}

bool CFakeService::CreatePlayer(const std::string& /*name*/, PlayerId& id) {
  id = self.player = network.nextPlayer++;
  return true;
}

bool CFakeService::Send(PlayerId from, const void* data, size_t size) {
  if (!self.peer || self.lost) {
    return false;
  }
  const auto* bytes = static_cast<const uint8_t*>(data);
  // Each message carries how many of the peer's messages this side had taken when it was sent. If
  // that was 3, the peer's TakenByPeer() gives 3 once it receives this message.
  self.peer->queue.push_back({from, self.taken, std::vector<uint8_t>(bytes, bytes + size)});
  ++self.sent;
  return true;
}

void CFakeService::AdmitPlayer(PlayerId /*player*/) {
  self.admitted = true;
}

void CFakeService::RefusePlayer(PlayerId player) {
  // Once the game has admitted its guest, a refusal does nothing.
  if (self.admitted || !self.peer) {
    return;
  }
  // What the refused player already sent is dropped, so the game can't receive it later.
  std::erase_if(self.queue, [&](const CFakeNetwork::Message& m) { return m.from == player; });
  refusedPeer = true;
  self.peer->lost = true;
  self.peer->peer = nullptr;
  self.peer = nullptr;
  // Frees the place, so the session is listed and can be joined again.
  --self.players;
}

int CFakeService::MessageCount(PlayerId /*player*/) {
  return static_cast<int>(self.queue.size());
}

bool CFakeService::Receive(PlayerId& from, void* buffer, size_t& size) {
  if (self.queue.empty()) {
    return false;
  }
  CFakeNetwork::Message message = std::move(self.queue.front());
  self.queue.pop_front();
  from = message.from;
  lastTaken = message.taken;
  ++self.taken;
  // On entry size is the room in the buffer, on return the bytes copied. A longer message is cut,
  // and its rest is gone because it has already left the queue.
  size = std::min(size, message.bytes.size());
  std::memcpy(buffer, message.bytes.data(), size);
  return true;
}

void CFakeService::Close() {
  // Guests were never in the list, so this does nothing for them. A second Close() finds no peer
  // and changes nothing.
  std::erase(network.hosts, &self);
  if (self.peer) {
    self.peer->lost = true;
    self.peer->peer = nullptr;
    self.peer = nullptr;
  }
}

void CFakeService::Inject(PlayerId from, const std::vector<uint8_t>& bytes) {
  self.queue.push_back({from, self.sent, bytes});
}

std::unique_ptr<CSessionService> CFakeProviders::CreateService(const CGuid& provider) {
  if (!(provider == kProvider)) {
    return nullptr;
  }
  auto service = std::make_unique<CFakeService>(network);
  // The caller owns the service; this pointer is good only while the caller keeps it.
  last = service.get();
  return service;
}

void CRemoteShell::Send(const CPosition& record) {
  if (g_session) {
    // A failure drops the connection, which the next poll reports, as in the program.
    static_cast<void>(g_session->Send(record));
  }
}

void CRemoteShell::CloseSession() {
  if (g_session) {
    g_session->Close();
  }
}

void CRemoteShell::PlayWave(const char* name, bool /*wait*/) {
  events.push_back(std::string("wave ") + name);
}

void CRemoteShell::ShowScoreCard(const char* text) {
  events.push_back(std::string("scorecard ") + text);
}

bool CRemoteShell::RunRemotePlayDialog(CRemotePlayChoice& choice) {
  if (!acceptRemotePlay) {
    return false;
  }
  choice.mode = mode;
  const std::vector<CServiceProvider> providers =
      g_session ? g_session->Providers() : std::vector<CServiceProvider>{};
  // An index past the end of the list gives a choice without a provider, while the dialog still
  // counts as accepted.
  choice.haveProvider = chooseProvider && providerIndex < providers.size();
  if (choice.haveProvider) {
    choice.provider = providers[providerIndex].guid;
  }
  return true;
}

EChooseResult CRemoteShell::RunChooseSessionDialog(CSessionService& service, CSessionDesc& chosen) {
  if (chooseResult != EChooseResult::CHOSEN) {
    return chooseResult;
  }
  std::vector<CSessionDesc> sessions;
  bool finished = false;
  const bool started = service.EnumSessions(
      APPLICATION_GUID, [&](const CSessionDesc& desc) { sessions.push_back(desc); },
      [&] { finished = true; });
  if (started && wait) {
    wait([&] { return finished; });
  }
  // A search that has not ended counts as no choice, even if sessions were already found.
  if (!finished || sessions.empty()) {
    return EChooseResult::NONE_CHOSEN;
  }
  chosen = sessions.front();
  return EChooseResult::CHOSEN;
}

void CRemoteShell::OpenChatBar() {
  // Only a real change is recorded, so opening an open chat bar adds no second event.
  if (!chatOpen) {
    chatOpen = true;
    events.push_back("chat open");
  }
}

void CRemoteShell::CloseChatBar() {
  if (chatOpen) {
    chatOpen = false;
    events.push_back("chat close");
  }
}

void CRemoteShell::AppendChatLine(const char* text, bool playSound) {
  // With the chat bar closed, both the line and its sound are dropped.
  if (!chatOpen) {
    return;
  }
  if (playSound) {
    PlayWave("SendText.Wav", false);
  }
  chat.emplace_back(text);
}

CMachine::CMachine(const std::filesystem::path& dir, const char* name,
                   CSessionProviders& providers) {
  std::filesystem::create_directories(dir);
  core = std::make_unique<CCoreObjects>((dir / CSettings::FILE_NAME).c_str());
  session = std::make_unique<CRemoteSession>(&providers);
  g_session = session.get();
  CopyTextField(g_settings->playerName, name);
  g_settings->opponentMode = OPP_REMOTE;
  g_settings->soundOn = 1;
  // Stores the pointers now in place as this machine's own; until then globals is all null, and
  // Activate() would install that.
  Save();
}

CMachine::~CMachine() {
  // The other machine's objects may be the current ones, so this machine's are put back before its
  // session is torn down.
  Activate();
  session.reset();
  g_session = nullptr;
  // The shell is a member and is destroyed right after this body, so it must not stay installed.
  InstallShell(nullptr);
}

void CMachine::Activate() {
  g_settings = globals.settings;
  g_style = globals.style;
  g_history = globals.history;
  g_board = globals.board;
  g_replayIndex = globals.replayIndex;
  g_clientSize = globals.clientSize;
  g_dirtyRect = globals.dirtyRect;
  g_session = session.get();
  InstallShell(&shell);
}

void CMachine::Save() {
  globals =
      Globals{g_settings, g_style, g_history, g_board, g_replayIndex, g_clientSize, g_dirtyRect};
}

void CMachine::Run(const std::function<void()>& work) {
  // Loads the values of the last Save(). A Run() nested in another on the same machine would
  // therefore undo changes the outer work made to the process-wide variables, such as
  // g_replayIndex.
  Activate();
  work();
  Save();
}

void CMachine::NewBoard(int size, uint32_t seed) {
  Run([&] {
    // The seed has to be set before the board is constructed for it to affect that board.
    SetRandomSeed(seed);
    g_settings->boardSize = size;
    g_clientSize = SIZE{10 * size, 10 * size};
    core->SetBoard(std::make_unique<CBoard>(size, g_settings->opponentMode));
    // Fills the square rectangles from which Click() takes its centres.
    g_board->LayoutCells(g_clientSize.cx, g_clientSize.cy);
    g_history->Clear();
    g_replayIndex = -1;
    AppendPosition(MSG_MOVE, g_board, "");
  });
}

bool CMachine::FindMove(int& from, int& to) {
  // Looked for on a board without a selection, where every empty square is plain.
  bool found = false;
  Run([&] {
    const int count = g_board->CellCount();
    for (from = 0; from < count && !found; ++from) {
      const int code = g_board->cells[from];
      if (code != CELL_PLAYER && code != CELL_PLAYER_SELECTED) {
        continue;
      }
      for (to = 0; to < count; ++to) {
        if (g_board->cells[to] == CELL_EMPTY && g_board->IsTargetPlain(from, to)) {
          found = true;
          break;
        }
      }
    }
    // The outer loop steps once more after the inner break. A piece found at 0 leaves from at 1
    // when the loop ends, and this brings it back to 0. Without a move, from and to mean nothing.
    --from;
  });
  return found;
}

void CMachine::Click(int index) {
  Run([&] {
    const RECT& r = g_board->cellRects[index];
    PlayClick((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  });
}

std::vector<int32_t> MirroredCells(const CPosition& record) {
  std::vector<int32_t> cells;
  for (int i = 0; i < record.CellCount(); ++i) {
    const int32_t code = record.cells[i];
    // Swaps the two sides and keeps every other code, so mirroring twice gives the first cells
    // again.
    cells.push_back(code == CELL_PLAYER              ? CELL_OPPONENT
                    : code == CELL_OPPONENT          ? CELL_PLAYER
                    : code == CELL_PLAYER_SELECTED   ? CELL_OPPONENT_SELECTED
                    : code == CELL_OPPONENT_SELECTED ? CELL_PLAYER_SELECTED
                                                     : code);
  }
  return cells;
}

void ExpectHistoriesInStep(CMachine& a, CMachine& b) {
  a.Activate();
  // The reference still names a's history after b is activated, since only the pointer g_history
  // changes. Machine b is the active one on return.
  CMoveHistory& ha = *g_history;
  b.Activate();
  CMoveHistory& hb = *g_history;
  ASSERT_EQ(ha.Count(), hb.Count());
  // Entries are numbered from 1, so the last is Count().
  for (int k = 1; k <= ha.Count(); ++k) {
    const CPosition& ea = *ha.At(k);
    const CPosition& eb = *hb.At(k);
    EXPECT_EQ(MirroredCells(ea), std::vector<int32_t>(eb.cells, eb.cells + eb.CellCount()))
        << "entry " << k;
    EXPECT_EQ(ea.playerCount, eb.opponentCount) << "entry " << k;
    EXPECT_EQ(ea.playerPoints, eb.opponentPoints) << "entry " << k;
    EXPECT_EQ(ea.gameOver, eb.gameOver) << "entry " << k;
  }
}

void ExpectMachinesInStep(CMachine& a, CMachine& b, const std::string& when) {
  SCOPED_TRACE(when);
  ExpectHistoriesInStep(a, b);
  struct CSeen {
    bool connected = false;
    int cursor = 0;
    std::vector<int32_t> cells;
    int32_t side = 0;
    bool over = false;
  };
  const auto seen = [](CMachine& m, bool mirrored) {
    CSeen v;
    m.Run([&] {
      v.connected = g_session->IsConnected();
      // The entry shown: the newest one shows live or as the cursor's last entry alike.
      v.cursor = g_replayIndex == -1 ? g_history->Count() : g_replayIndex;
      const CPosition now(MSG_MOVE, g_board, "");
      v.cells = mirrored ? MirroredCells(now)
                         : std::vector<int32_t>(now.cells, now.cells + now.CellCount());
      v.side = g_board->sideToMove;
      v.over = g_board->gameOver;
    });
    return v;
  };
  const CSeen x = seen(a, true);
  const CSeen y = seen(b, false);
  EXPECT_TRUE(x.connected);
  EXPECT_TRUE(y.connected);
  EXPECT_EQ(x.cursor, y.cursor);
  EXPECT_EQ(x.cells, y.cells);
  EXPECT_EQ(x.over, y.over);
  if (!x.over) {
    // Each machine calls itself SIDE_PLAYER, so one turn reads as different sides on the two
    // machines.
    EXPECT_NE(x.side, y.side);
  }
}

void PlayMove(CMachine& mover, CMachine& other, const std::function<void(CMachine&)>& tick) {
  int from = 0;
  int to = 0;
  // A failed ASSERT returns from this function only; the calling test goes on.
  ASSERT_TRUE(mover.FindMove(from, to));
  mover.Click(from);
  mover.Click(to);
  tick(other);
  tick(other);
}

std::string Forfeit(CMachine& machine) {
  machine.Run([] {
    EXPECT_EQ(g_board->sideToMove, SIDE_PLAYER);
    g_board->gameOver = true;
    CloseFinishedGame(*g_board, false, MSG_GAME_OVER);
  });
  // The score card has to be the last event that closing the game records.
  const std::string card = machine.shell.events.back();
  EXPECT_EQ(card.rfind("scorecard ", 0), 0u);
  // The prefix "scorecard " is 10 characters long. The min keeps substr from throwing when the
  // line is shorter.
  return card.substr(std::min<size_t>(card.size(), 10));
}

bool PressNew(CMachine& machine, uint32_t seed, bool again) {
  bool inProgress = false;
  bool ownTurn = false;
  machine.Run([&] {
    // A new game has one entry, its start, so a second one means that something has been played.
    inProgress = !g_board->gameOver && g_history->Count() > 1;
    ownTurn = g_board->sideToMove == SIDE_PLAYER;
  });
  if (inProgress && !ownTurn) {
    return false;
  }
  if (inProgress) {
    Forfeit(machine);
  }
  if (again) {
    machine.Run([] {
      const CPosition first = *g_history->First();
      // The first position goes onto the board before Clear() empties the history, and the board
      // then supplies the new first entry.
      PutEntryOnBoard(first);
      g_history->Clear();
      g_replayIndex = -1;
      AppendPosition(MSG_MOVE, g_board, "");
    });
  } else {
    machine.NewBoard(8, seed);
  }
  // Sent last, so that the record holds the new start and follows the final position of a
  // forfeited game.
  machine.Run([] { EXPECT_TRUE(g_session->Send(CPosition(MSG_NEW_GAME, g_board, ""))); });
  return true;
}
