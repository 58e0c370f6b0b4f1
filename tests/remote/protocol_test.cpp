// SPDX-License-Identifier: MIT
// Remote play between two machines in one process, over the in-memory session service: the
// connection flow, the handshake, mirrored moves with both histories in step, cursor messages,
// new games, chat, disconnects, and records that must be refused.
#include <gtest/gtest.h>

#include <unistd.h>
#include <atomic>
#include <cstring>

#include "records/history.h"
#include "records/settings.h"
#include "remote/protocol.h"
#include "rules/board.h"
#include "session/scoring.h"
#include "support/core_fixture.h"
#include "support/remote_support.h"

namespace {

std::vector<std::string> PictureOfCells() {
  return PictureOf(*g_board);
}

std::filesystem::path TempDir() {
  static std::atomic<int> counter{0};
  return std::filesystem::temp_directory_path() /
         ("vantorel-remote-" + std::to_string(getpid()) + "-" + std::to_string(counter++));
}

// A machine's match tallies and match type.
struct CTallies {
  int playerMatches = 0, opponentMatches = 0, playerGames = 0, opponentGames = 0;
  int playerPoints = 0, opponentPoints = 0, matchType = 0;
  static CTallies Now() {
    const CSettings& s = *g_settings;
    return {s.playerMatches, s.opponentMatches, s.playerGames, s.opponentGames,
            s.playerPoints,  s.opponentPoints,  s.matchType};
  }
};

class RemoteTest : public ::testing::Test {
 protected:
  RemoteTest()
      : dir(TempDir()),
        providers(network),
        host(dir / "host", "Hanna", providers),
        guest(dir / "guest", "Gus", providers) {
    host.NewBoard(8, 11);
    guest.NewBoard(8, 22);
  }
  ~RemoteTest() override {
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
  }

  // Both machines connect: the host creates its session, the guest joins and greets.
  void Connect() {
    host.shell.mode = 0;
    guest.shell.mode = 1;
    host.Run([] { ASSERT_TRUE(ConnectRemotePlay()); });
    guest.Run([] { ASSERT_TRUE(ConnectRemotePlay()); });
  }
  // One tick of a machine's timer while connected.
  static void Tick(CMachine& machine) {
    machine.Run([] { PollRemoteMessage(); });
  }
  // Connect and let both greetings arrive.
  void Handshake() {
    Connect();
    Tick(host);
    Tick(guest);
  }
  // The machine to move selects a piece and moves it; the other takes both records.
  void PlayMove(CMachine& mover, CMachine& other) { ::PlayMove(mover, other, Tick); }
  // A record that the guest's session delivers to the host as if the guest had sent it.
  void FromGuest(const CPosition& record) {
    const PlayerId from = guestPlayer();
    static_cast<CFakeService*>(host.session->Interface())->Inject(from, ImageOf(record));
  }
  PlayerId guestPlayer() {
    guest.Activate();
    const PlayerId id = static_cast<CFakeService*>(guest.session->Interface())->Self().player;
    guest.Save();
    return id;
  }

  // Plays moves, whoever is to move, until the game is over; false when it does not end.
  bool PlayToTheEnd() {
    for (int move = 0; move < 400; ++move) {
      bool over = false;
      bool guestToMove = false;
      guest.Run([&] {
        over = g_board->gameOver;
        guestToMove = g_board->sideToMove == SIDE_PLAYER;
      });
      if (over) {
        return true;
      }
      if (guestToMove) {
        PlayMove(guest, host);
      } else {
        PlayMove(host, guest);
      }
    }
    return false;
  }
  // The two machines' tallies are each other's mirror, and their match set-up the same.
  void ExpectTalliesMirrored(const std::string& when) {
    CTallies h;
    CTallies g;
    host.Run([&] { h = CTallies::Now(); });
    guest.Run([&] { g = CTallies::Now(); });
    EXPECT_EQ(h.playerMatches, g.opponentMatches) << when;
    EXPECT_EQ(h.opponentMatches, g.playerMatches) << when;
    EXPECT_EQ(h.playerGames, g.opponentGames) << when;
    EXPECT_EQ(h.opponentGames, g.playerGames) << when;
    EXPECT_EQ(h.playerPoints, g.opponentPoints) << when;
    EXPECT_EQ(h.opponentPoints, g.playerPoints) << when;
    EXPECT_EQ(h.matchType, g.matchType) << when;
  }
  // Both machines' tallies, as the guest sees them.
  void SetTallies(int matches, int opponentMatches, int games, int opponentGames, int points,
                  int opponentPoints) {
    guest.Run([&] {
      CSettings& s = *g_settings;
      s.playerMatches = matches;
      s.opponentMatches = opponentMatches;
      s.playerGames = games;
      s.opponentGames = opponentGames;
      s.playerPoints = points;
      s.opponentPoints = opponentPoints;
    });
    host.Run([&] {
      CSettings& s = *g_settings;
      s.playerMatches = opponentMatches;
      s.opponentMatches = matches;
      s.playerGames = opponentGames;
      s.opponentGames = games;
      s.playerPoints = opponentPoints;
      s.opponentPoints = points;
    });
  }

  std::filesystem::path dir;
  CFakeNetwork network;
  CFakeProviders providers;
  CMachine host;
  CMachine guest;
};

TEST_F(RemoteTest, HandshakeNamesBothSidesAndTheGuestMovesFirst) {
  std::vector<std::string> guestCells;
  guest.Run([&] { guestCells = PictureOfCells(); });
  Handshake();

  host.Activate();
  EXPECT_EQ(g_session->Role(), ROLE_HOST);
  EXPECT_STREQ(g_settings->opponentName, "Gus");
  ASSERT_EQ(g_history->Count(), 1);
  EXPECT_EQ(g_history->At(1)->type, MSG_HELLO);
  EXPECT_EQ(g_board->sideToMove, SIDE_OPPONENT);
  EXPECT_EQ(host.shell.chat, std::vector<std::string>{"Connected To : Gus"});
  host.Save();

  guest.Activate();
  EXPECT_EQ(g_session->Role(), ROLE_GUEST);
  EXPECT_STREQ(g_settings->opponentName, "Hanna");
  ASSERT_EQ(g_history->Count(), 1);
  EXPECT_EQ(g_history->At(1)->type, MSG_MOVE);
  EXPECT_EQ(g_board->sideToMove, SIDE_PLAYER);
  EXPECT_EQ(guest.shell.chat, std::vector<std::string>{"Connected To : Hanna"});
  EXPECT_EQ(PictureOfCells(), guestCells);
  guest.Save();

  // The host's board is the guest's, mirrored.
  ExpectHistoriesInStep(host, guest);
}

TEST(RemoteSessionDetail, NamesTheBoardAndTheMatch) {
  struct CCase {
    int size;
    int matchType;
    int bestOf;
    int upTo;
    const char* detail;
  };
  const CCase cases[] = {
      {8, MATCH_BEST_OF, 3, 10, "8 x 8, Best Of 3"},
      {32, MATCH_BEST_OF, 11, 10, "32 x 32, Best Of 11"},
      {12, MATCH_UP_TO, 3, 7, "12 x 12, Up To 7"},
  };
  for (const CCase& c : cases) {
    CSettings settings("");
    settings.boardSize = c.size;
    settings.matchType = c.matchType;
    settings.bestOf = c.bestOf;
    settings.upTo = c.upTo;
    EXPECT_EQ(SessionDetail(settings), c.detail);
  }
}

TEST_F(RemoteTest, TheHostDescribesItsGameToTheProviderBeforeCreatingIt) {
  std::string expected;
  host.Run([&] {
    g_settings->matchType = MATCH_UP_TO;
    g_settings->upTo = 5;
    expected = SessionDetail(*g_settings);
  });
  Connect();
  auto* hostService = static_cast<CFakeService*>(host.session->Interface());
  auto* guestService = static_cast<CFakeService*>(guest.session->Interface());
  EXPECT_EQ(hostService->sessionDetail, expected);
  EXPECT_NE(expected.find("Up To 5"), std::string::npos);
  EXPECT_EQ(guestService->sessionDetail, "");  // a guest describes nothing
}

TEST_F(RemoteTest, AWholeGameKeepsBothHistoriesInStepAndEndsWithTheScoreCardOnBoth) {
  Handshake();
  CMachine* mover = &guest;
  CMachine* other = &host;
  bool over = false;
  for (int move = 0; move < 400 && !over; ++move) {
    PlayMove(*mover, *other);
    ExpectHistoriesInStep(host, guest);
    mover->Activate();
    over = g_board->gameOver;
    const bool moverStillToMove = g_board->sideToMove == SIDE_PLAYER;
    mover->Save();
    other->Activate();
    EXPECT_EQ(g_board->gameOver, over);
    const bool otherToMove = g_board->sideToMove == SIDE_PLAYER;
    other->Save();
    if (!over) {
      // The turn passes exactly when the mover's turn ended; a side without a move keeps
      // waiting only at the end.
      EXPECT_NE(moverStillToMove, otherToMove);
      if (otherToMove) {
        std::swap(mover, other);
      }
    }
  }
  ASSERT_TRUE(over);
  auto scoreCards = [](const CMachine& m) {
    int n = 0;
    for (const std::string& e : m.shell.events) {
      n += e.rfind("scorecard ", 0) == 0;
    }
    return n;
  };
  EXPECT_EQ(scoreCards(host), 1);
  EXPECT_EQ(scoreCards(guest), 1);
  // Both score cards show the result line of the machine that made the last move; the
  // tallies are mirrored.
  auto scoreCard = [](const CMachine& m) {
    for (const std::string& e : m.shell.events) {
      if (e.rfind("scorecard ", 0) == 0) {
        return e;
      }
    }
    return std::string();
  };
  EXPECT_EQ(scoreCard(host), scoreCard(guest));
  EXPECT_NE(scoreCard(host), "scorecard ");
  host.Activate();
  const CSettings hs = *g_settings;
  host.Save();
  guest.Activate();
  EXPECT_EQ(hs.playerGames, g_settings->opponentGames);
  EXPECT_EQ(hs.opponentGames, g_settings->playerGames);
  EXPECT_EQ(hs.playerPoints, g_settings->opponentPoints);
  EXPECT_EQ(hs.opponentPoints, g_settings->playerPoints);
  EXPECT_GT(hs.playerPoints + hs.opponentPoints, 0);
  guest.Save();
}

TEST_F(RemoteTest, ASelectionShowsTheOpponentsPieceAndKeepsTheTurn) {
  Handshake();
  int from = 0;
  int to = 0;
  ASSERT_TRUE(guest.FindMove(from, to));
  guest.Click(from);
  int marks = 0;
  guest.Run([&] {
    for (int i = 0; i < g_board->CellCount(); ++i) {
      marks += g_board->cells[i] == CELL_AVAILABLE;
    }
  });
  host.shell.events.clear();
  Tick(host);
  host.Activate();
  EXPECT_EQ(g_board->cells[from], CELL_OPPONENT_SELECTED);
  EXPECT_EQ(g_board->sideToMove, SIDE_OPPONENT);
  EXPECT_EQ(g_history->Count(), 2);
  int hostMarks = 0;
  for (int i = 0; i < g_board->CellCount(); ++i) {
    hostMarks += g_board->cells[i] == CELL_AVAILABLE;
  }
  EXPECT_EQ(hostMarks, marks);
  EXPECT_EQ(host.shell.events.front(), marks > 1 ? "wave Selected.Wav" : "wave Blocked.Wav");
  host.Save();
  ExpectHistoriesInStep(host, guest);
}

TEST_F(RemoteTest, AFinishedMoveGivesTheTurnAndMirrorsCountsAndTallies) {
  // The guest's tallies come over with its greeting; a move keeps them.
  guest.Run([] {
    g_settings->playerMatches = 1;
    g_settings->playerPoints = 40;
  });
  Handshake();
  PlayMove(guest, host);
  host.Activate();
  EXPECT_EQ(g_board->sideToMove, SIDE_PLAYER);
  EXPECT_EQ(host.shell.events.back(), "wave Move.Wav");
  EXPECT_EQ(g_settings->opponentMatches, 1);
  EXPECT_EQ(g_settings->playerMatches, 0);
  EXPECT_EQ(g_settings->opponentPoints, 40);
  const int hostPlayers = g_board->playerCount;
  const int hostOpponents = g_board->opponentCount;
  host.Save();
  guest.Activate();
  EXPECT_EQ(g_board->playerCount, hostOpponents);
  EXPECT_EQ(g_board->opponentCount, hostPlayers);
  guest.Save();
}

TEST_F(RemoteTest, CursorMessagesShowTheSameEntryOnTheOtherMachine) {
  Handshake();
  PlayMove(guest, host);
  PlayMove(host, guest);  // five entries on both
  guest.Activate();
  ASSERT_EQ(g_history->Count(), 5);
  guest.Save();

  struct Case {
    const char* text;
    int replayIndex;
    int shownEntry;  // 0: the board is left as it was
  };
  // The host shows an entry of its history and names it; the guest shows its own of that
  // number (a cursor text is read as a decimal number with blanks and a sign).
  const Case cases[] = {{"3", 3, 3}, {"1", 1, 1}, {" +2", 2, 2}, {"5", 5, 5}};
  for (const Case& c : cases) {
    host.Run([&] {
      g_replayIndex = c.shownEntry;
      RestoreEntry(*g_history->At(c.shownEntry));
      EXPECT_TRUE(g_session->Send(CPosition(MSG_GOTO_MOVE, g_board, c.text)));
    });
    Tick(guest);
    guest.Activate();
    EXPECT_TRUE(g_session->IsConnected()) << c.text;
    EXPECT_EQ(g_replayIndex, c.replayIndex) << c.text;
    const CPosition& entry = *g_history->At(c.shownEntry);
    EXPECT_EQ(std::vector<int32_t>(g_board->cells, g_board->cells + g_board->CellCount()),
              std::vector<int32_t>(entry.cells, entry.cells + entry.CellCount()))
        << c.text;
    guest.Save();
  }
}

// A cursor that names no entry of the history, or an entry whose board the record does not
// show, is no step a real game sends: it is refused, and the session ends with the reason said.
TEST_F(RemoteTest, CursorsThatNameNoShownEntryEndTheSession) {
  const char* texts[] = {"0", "-1", "abc", "9", "-2", "99999999999", "-99999999999", "4"};
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    Handshake();
    PlayMove(guest, host);
    PlayMove(host, guest);                  // five entries on both
    guest.Run([] { g_replayIndex = -7; });  // a marker: "changed nothing" keeps it
    std::vector<std::string> before;
    guest.Run([&] { before = PictureOfCells(); });
    // "4" names an entry, but the record shows the board of entry 2.
    host.Run([&] {
      RestoreEntry(*g_history->At(2));
      EXPECT_TRUE(g_session->Send(CPosition(MSG_GOTO_MOVE, g_board, text)));
    });
    guest.shell.chat.clear();
    Tick(guest);
    guest.Activate();
    EXPECT_EQ(g_replayIndex, -7);
    EXPECT_EQ(PictureOfCells(), before);
    EXPECT_FALSE(g_session->IsConnected());
    ASSERT_FALSE(guest.shell.chat.empty());
    EXPECT_EQ(guest.shell.chat.back(),
              "The other machine sent a position the rules do not allow, so the session has "
              "ended");
    guest.Save();
    Tick(host);  // the host sees the guest go
    host.Run([] { EXPECT_FALSE(g_session->IsConnected()); });
    host.NewBoard(8, 11);
    guest.NewBoard(8, 22);
  }
}

TEST_F(RemoteTest, AShownMoveTakesOnlyACursorTheHistoryCanHave) {
  Handshake();
  PlayMove(guest, host);
  PlayMove(host, guest);  // five entries on both
  struct Case {
    const char* text;
    int replayIndex;  // -7: refused, the marker stays
    int shownEntry;   // 0: the board is left as it was
  };
  const Case cases[] = {{"3", 3, 3}, {"5", 5, 5}, {"1", 1, 1}};
  for (const Case& c : cases) {
    guest.Run([] { g_replayIndex = -7; });
    std::vector<std::string> before;
    guest.Run([&] { before = PictureOfCells(); });
    host.Run([&] { EXPECT_TRUE(g_session->Send(CPosition(MSG_SHOW_MOVE, g_board, c.text))); });
    Tick(guest);
    guest.Activate();
    EXPECT_EQ(g_replayIndex, c.replayIndex) << '"' << c.text << '"';
    if (c.shownEntry != 0) {
      const CPosition& entry = *g_history->At(c.shownEntry);
      EXPECT_EQ(std::vector<int32_t>(g_board->cells, g_board->cells + g_board->CellCount()),
                std::vector<int32_t>(entry.cells, entry.cells + entry.CellCount()))
          << c.text;
    } else {
      EXPECT_EQ(PictureOfCells(), before) << c.text;
    }
    guest.Save();
  }
}

TEST_F(RemoteTest, ReplayStepsAreMirroredAndAMoveFromAnOlderPositionCutsBothHistories) {
  Handshake();
  PlayMove(guest, host);
  PlayMove(host, guest);
  PlayMove(guest, host);  // seven entries
  // The host steps back twice; the guest's cursor follows.
  host.Run([] {
    MoveBackward();
    MoveBackward();
  });
  Tick(guest);
  Tick(guest);
  guest.Activate();
  EXPECT_EQ(g_replayIndex, 5);
  guest.Save();
  // At entry 5 the guest is to move: its move from there cuts both histories after entry 5.
  PlayMove(guest, host);
  ExpectHistoriesInStep(host, guest);
  host.Activate();
  EXPECT_EQ(g_history->Count(), 7);
  EXPECT_EQ(g_replayIndex, -1);
  host.Save();
}

TEST_F(RemoteTest, ANewGameMakesTheReceiverWaitAndAGamePlayedAgainKeepsItsFirstMover) {
  Handshake();
  PlayMove(guest, host);
  // The host plays its board again from the start, where the guest moved first.
  host.Run([] {
    const CPosition first = *g_history->First();
    PutEntryOnBoard(first);
    g_history->Clear();
    AppendPosition(MSG_MOVE, g_board, "");
    EXPECT_TRUE(g_session->Send(CPosition(MSG_NEW_GAME, g_board, "")));
    EXPECT_EQ(g_board->sideToMove, SIDE_OPPONENT);
  });
  Tick(guest);
  guest.Activate();
  EXPECT_EQ(g_board->sideToMove, SIDE_PLAYER);  // not both machines waiting
  EXPECT_EQ(g_history->Count(), 1);
  EXPECT_EQ(g_history->At(1)->type, MSG_NEW_GAME);
  EXPECT_EQ(guest.shell.events.back(), "wave Move.Wav");
  guest.Save();
  ExpectHistoriesInStep(host, guest);

  // A fresh new game from the guest: the guest moves first, the host waits.
  guest.NewBoard(10, 33);
  guest.Run([] { EXPECT_TRUE(g_session->Send(CPosition(MSG_NEW_GAME, g_board, ""))); });
  Tick(host);
  host.Activate();
  EXPECT_EQ(g_board->size, 10);
  EXPECT_EQ(g_settings->boardSize, 10);
  EXPECT_EQ(g_board->sideToMove, SIDE_OPPONENT);
  host.Save();
  ExpectHistoriesInStep(host, guest);
}

TEST_F(RemoteTest, GameOverTakesTheFinalPositionAndResultWithoutAnEntry) {
  // The guest leads the match by a game: a forfeit it wins decides the match (best of 3).
  SetTallies(0, 0, 1, 0, 10, 4);
  Handshake();
  PlayMove(guest, host);
  PlayMove(host, guest);
  const std::string result = Forfeit(guest);
  host.shell.events.clear();
  Tick(host);
  host.Activate();
  EXPECT_TRUE(g_session->IsConnected());
  EXPECT_EQ(g_history->Count(), 5);
  EXPECT_EQ(std::string(g_history->Last()->text), result);
  EXPECT_TRUE(g_board->gameOver);
  EXPECT_EQ(host.shell.events, std::vector<std::string>{"scorecard " + result});
  host.Save();
  ExpectTalliesMirrored("after the forfeit");
}

TEST_F(RemoteTest, RepeatedGameOverRecordsOpenOneScoreCard) {
  Handshake();
  for (int game = 0; game < 2; ++game) {
    PlayMove(guest, host);
    PlayMove(host, guest);
    const std::string result = Forfeit(guest);
    guest.Run([] {
      const CPosition again(MSG_GAME_OVER, g_board, g_history->Last()->text);
      for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(g_session->Send(again));
      }
    });
    host.shell.events.clear();
    for (int i = 0; i < 5; ++i) {
      Tick(host);
    }
    EXPECT_EQ(host.shell.events, std::vector<std::string>{"scorecard " + result});
    host.Run([] { EXPECT_TRUE(g_session->IsConnected()); });
    // The next game ends once more, with its own card.
    guest.NewBoard(8, 5);
    guest.Run([] { EXPECT_TRUE(g_session->Send(CPosition(MSG_NEW_GAME, g_board, ""))); });
    Tick(host);
  }
}

class RemoteMatchTest : public RemoteTest, public ::testing::WithParamInterface<int32_t> {};

// Whole matches over the two machines, the sides having won different numbers of matches
// before: every game's result is kept on both, a match is decided only when one is won, and
// the next match starts from zero on both.
TEST_P(RemoteMatchTest, WholeMatchesKeepEveryResultMirroredOnBothMachines) {
  for (CMachine* m : {&host, &guest}) {
    m->Run([] {
      g_settings->matchType = GetParam();
      g_settings->bestOf = 3;
      g_settings->upTo = 60;
    });
  }
  guest.Run([] {
    g_settings->playerMatches = 2;
    g_settings->opponentMatches = 0;
  });
  Handshake();
  ExpectTalliesMirrored("after the handshake");
  int games = 0;    // games won since the last decided match, both sides together
  int points = 0;   // points scored since then
  int matches = 2;  // matches won, both sides together
  int decided = 0;
  CMachine* starter = &guest;
  uint32_t seed = 100;
  for (int game = 1; game <= 14 && decided < 2; ++game) {
    const std::string when = "game " + std::to_string(game);
    ASSERT_TRUE(PlayToTheEnd()) << when;
    ExpectHistoriesInStep(host, guest);
    ExpectTalliesMirrored(when);
    CTallies s;
    int finalPlayers = 0;
    int finalOpponents = 0;
    guest.Run([&] {
      finalPlayers = g_board->playerCount;
      finalOpponents = g_board->opponentCount;
      s = CTallies::Now();
    });
    if (finalPlayers != finalOpponents) {
      games += 1;
      points += finalPlayers + finalOpponents;
    }
    if (s.playerMatches + s.opponentMatches == matches + 1) {
      ++decided;
      ++matches;
      games = 0;
      points = 0;
    }
    EXPECT_EQ(s.playerMatches + s.opponentMatches, matches) << when;
    EXPECT_EQ(s.playerPoints + s.opponentPoints, points) << when;
    if (GetParam() == MATCH_BEST_OF) {
      EXPECT_EQ(s.playerGames + s.opponentGames, games) << when;
    }
    // The next game, from each side in turn.
    CMachine* other = starter == &guest ? &host : &guest;
    starter->NewBoard(8, seed++);
    starter->Run([] { EXPECT_TRUE(g_session->Send(CPosition(MSG_NEW_GAME, g_board, ""))); });
    Tick(*other);
    ExpectTalliesMirrored(when + ", the next game");
    std::swap(starter, other);
  }
  EXPECT_EQ(decided, 2);
}

INSTANTIATE_TEST_SUITE_P(BestOfAndUpTo, RemoteMatchTest,
                         ::testing::Values(MATCH_BEST_OF, MATCH_UP_TO));

// A game ended by New on one side goes over as a game-over record: a Sudden Death result keeps
// the tallies on both machines, a won match starts the next one from zero on both.
TEST_F(RemoteTest, GamesEndedByNewKeepTheirResultsMirrored) {
  for (CMachine* m : {&host, &guest}) {
    m->Run([] {
      g_settings->matchType = MATCH_UP_TO;
      g_settings->upTo = 50;
    });
  }
  guest.Run([] {
    g_settings->playerMatches = 0;
    g_settings->opponentMatches = 3;
  });
  Handshake();
  PlayMove(guest, host);
  // Points set so that this game's counts bring both sides to the same score past 50.
  int mine = 0;
  int theirs = 0;
  host.Run([&] {
    mine = g_board->playerCount;
    theirs = g_board->opponentCount;
  });
  ASSERT_NE(mine, theirs);
  SetTallies(0, 3, 0, 0, 60 - theirs, 60 - mine);
  host.Run([] {
    g_board->gameOver = true;
    CloseFinishedGame(*g_board, false, MSG_GAME_OVER);
  });
  guest.shell.events.clear();
  Tick(guest);
  EXPECT_EQ(guest.shell.events, std::vector<std::string>{"scorecard Sudden Death"});
  ExpectTalliesMirrored("after Sudden Death");
  guest.Run([] {
    EXPECT_EQ(g_settings->playerPoints, 60);
    EXPECT_EQ(g_settings->opponentPoints, 60);
    EXPECT_EQ(g_settings->opponentMatches, 3);
  });

  // The next game is ended by New again, and its result decides the match.
  host.NewBoard(8, 7);
  host.Run([] { EXPECT_TRUE(g_session->Send(CPosition(MSG_NEW_GAME, g_board, ""))); });
  Tick(guest);
  PlayMove(host, guest);
  PlayMove(guest, host);
  host.Run([&] {
    mine = g_board->playerCount;
    theirs = g_board->opponentCount;
  });
  ASSERT_NE(mine, theirs);
  host.Run([] {
    g_board->gameOver = true;
    CloseFinishedGame(*g_board, false, MSG_GAME_OVER);
  });
  Tick(guest);
  ExpectTalliesMirrored("after the match");
  guest.Run([&] {
    EXPECT_EQ(g_settings->playerMatches + g_settings->opponentMatches, 4);
    EXPECT_EQ(g_settings->playerPoints + g_settings->opponentPoints, 0);
  });
}

TEST_F(RemoteTest, ChatLinesGoBothWaysAndAreCutToWhatARecordHolds) {
  Handshake();
  guest.Run([] { SendChatLine("hello there"); });
  Tick(host);
  EXPECT_EQ(host.shell.chat.back(), "Gus, hello there");
  EXPECT_EQ(host.shell.events.back(), "wave SendText.Wav");
  EXPECT_EQ(guest.shell.chat.back(), "Gus, hello there");

  const std::string longInput(200, 'x');
  host.Run([&] { SendChatLine(longInput.c_str()); });
  Tick(guest);
  ASSERT_EQ(guest.shell.chat.back().size(), 127u);
  EXPECT_EQ(guest.shell.chat.back(), host.shell.chat.back());
  EXPECT_EQ(guest.shell.chat.back().substr(0, 7), "Hanna, ");

  // Closed on the receiver: the line is dropped without a sound.
  host.shell.chatOpen = false;
  host.shell.events.clear();
  guest.Run([] { SendChatLine("anyone?"); });
  Tick(host);
  EXPECT_TRUE(host.shell.events.empty());
}

TEST_F(RemoteTest, TextsAreCutAtAWholeCharacterAndBrokenOnesFromTheOtherMachineReplaced) {
  host.Run([] { CopyTextField(g_settings->playerName, "HostPlayer"); });
  // The guest's names as a settings file may hold them, not UTF-8: its greeting carries them.
  guest.Run([] {
    std::memcpy(g_settings->playerName, "G\xFFus", 5);
    std::memcpy(g_settings->opponentName, "\xC3", 2);
  });
  Handshake();
  const std::string bad = "\xEF\xBF\xBD";
  host.Run([&] {
    // The name kept, and what the history keeps and would send on, are repaired.
    EXPECT_EQ(std::string(g_settings->opponentName), "G" + bad + "us");
    EXPECT_EQ(std::string(g_history->Last()->text), "G" + bad + "us");
  });
  // "HostPlayer, " and 114 letters leave one byte for the first two-byte character: it goes.
  const std::string input =
      std::string(114, 'a') + "\xC3\xBC\xC3\xBC\xC3\xBC\xC3\xBC\xC3\xBC\xC3\xBC";
  host.Run([&] { SendChatLine(input.c_str()); });
  Tick(guest);
  const std::string expected = "HostPlayer, " + std::string(114, 'a');
  EXPECT_EQ(host.shell.chat.back(), expected);
  EXPECT_EQ(guest.shell.chat.back(), expected);

  // A peer's chat line that is not UTF-8 is repaired before it is shown.
  CPosition line(MSG_CHAT, nullptr, "Gus, caf\xE9 \xFF");
  FromGuest(line);
  Tick(host);
  EXPECT_EQ(host.shell.chat.back(), "Gus, caf" + bad + " " + bad);
}

TEST_F(RemoteTest, ADisconnectOrALostConnectionLeavesTheSessionAndAsksForAnOpponent) {
  for (bool farewell : {true, false}) {
    SCOPED_TRACE(farewell ? "MSG_DISCONNECT" : "connection lost");
    Handshake();
    // A move that is still on its way is applied before the end is seen.
    int from = 0;
    int to = 0;
    ASSERT_TRUE(guest.FindMove(from, to));
    guest.Click(from);
    guest.Click(to);
    guest.Run([&] {
      if (farewell) {
        EXPECT_TRUE(g_session->Send(CPosition(MSG_DISCONNECT, nullptr, "")));
      }
      g_session->Close();
    });
    Tick(host);
    Tick(host);
    host.shell.events.clear();
    bool chatOpenInMatchPlay = false;
    host.shell.matchPlay = [&] { chatOpenInMatchPlay = host.shell.chatOpen; };
    Tick(host);
    host.shell.matchPlay = nullptr;
    host.Activate();
    EXPECT_EQ(g_history->Count(), 3);
    EXPECT_FALSE(g_session->IsConnected());
    EXPECT_EQ(g_session->Role(), ROLE_NONE);
    // The line says how the other player went, and can be read while Match Play asks.
    EXPECT_EQ(host.shell.chat.back(),
              farewell ? "Gus has left the game" : "The connection to Gus was lost");
    EXPECT_TRUE(chatOpenInMatchPlay);
    EXPECT_FALSE(host.shell.chatOpen);
    EXPECT_EQ(host.shell.events, (std::vector<std::string>{"matchplay", "chat close"}));
    host.Save();
    // Once only.
    host.shell.events.clear();
    Tick(host);
    EXPECT_TRUE(host.shell.events.empty());
    host.NewBoard(8, 11);
    guest.NewBoard(8, 22);
  }
}

// A record of a type the game does not have is ignored; one that no game produces is refused
// whole and ends the session, the reason said in the chat.
TEST_F(RemoteTest, RecordsThatNoGameProducesAreRefusedWhole) {
  struct Case {
    const char* name;
    std::function<void(CPosition&)> spoil;
  };
  const Case cases[] = {
      {"type 0", [](CPosition& r) { r.type = 0; }},
      {"type 9", [](CPosition& r) { r.type = 9; }},
      {"odd size", [](CPosition& r) { r.size = 7; }},
      {"size 34", [](CPosition& r) { r.size = 34; }},
      {"negative size", [](CPosition& r) { r.size = -8; }},
      {"cell code 9", [](CPosition& r) { r.cells[5] = 9; }},
      {"eventual mark", [](CPosition& r) { r.cells[5] = CELL_EVENTUAL; }},
      {"two selected",
       [](CPosition& r) {
         r.cells[0] = CELL_PLAYER_SELECTED;
         r.cells[9] = CELL_PLAYER_SELECTED;
       }},
      {"marks without a selection", [](CPosition& r) { r.cells[0] = CELL_AVAILABLE; }},
      {"pending target on a post",
       [](CPosition& r) {
         r.cells[3] = CELL_POST;
         r.pendingTarget = 3;
       }},
      {"pending target off the board", [](CPosition& r) { r.pendingTarget = 64; }},
      {"side 2", [](CPosition& r) { r.sideToMove = 2; }},
      {"selection of the waiting side",
       [](CPosition& r) {
         r.sideToMove = SIDE_PLAYER;
         for (int i = 0; i < r.CellCount(); ++i) {
           if (r.cells[i] == CELL_OPPONENT) {
             r.cells[i] = CELL_OPPONENT_SELECTED;
             break;
           }
         }
       }},
      {"negative tally", [](CPosition& r) { r.opponentPoints = -1; }},
      {"negative matches", [](CPosition& r) { r.playerMatches = -2147483647 - 1; }},
      {"best of 0", [](CPosition& r) { r.bestOf = 0; }},
      {"match type 2", [](CPosition& r) { r.matchType = 2; }},
  };
  for (const Case& c : cases) {
    Handshake();
    host.Activate();
    CPosition bad(MSG_MOVE, g_board, "");
    const std::vector<std::string> before = PictureOfCells();
    const int entries = g_history->Count();
    host.Save();
    c.spoil(bad);
    FromGuest(bad);
    host.shell.chat.clear();
    Tick(host);
    host.Activate();
    EXPECT_EQ(PictureOfCells(), before) << c.name;
    EXPECT_EQ(g_history->Count(), entries) << c.name;
    EXPECT_STREQ(g_settings->opponentName, "Gus") << c.name;
    const bool ignored = bad.type == 0 || bad.type == 9;
    EXPECT_EQ(g_session->IsConnected(), ignored) << c.name;
    if (!ignored) {
      EXPECT_EQ(host.shell.chat,
                std::vector<std::string>{"The other machine sent a position the rules do not "
                                         "allow, so the session has ended"})
          << c.name;
    }
    host.Save();
    for (CMachine* m : {&host, &guest}) {
      m->Run([] { g_session->Close(); });
    }
    host.NewBoard(8, 11);
    guest.NewBoard(8, 22);
  }
  // A message of another size, a notice of the service and an echo of this machine's own
  // record never reach the game either.
  Handshake();
  host.Activate();
  const CPosition good(MSG_MOVE, g_board, "");
  const int entries = g_history->Count();
  auto* service = static_cast<CFakeService*>(g_session->Interface());
  std::vector<uint8_t> shortImage = ImageOf(good);
  shortImage.resize(100);
  service->Inject(guestPlayer(), shortImage);
  host.Activate();
  service->Inject(PLAYER_SYSTEM, ImageOf(good));
  service->Inject(service->Self().player, ImageOf(good));
  for (int i = 0; i < 3; ++i) {
    PollRemoteMessage();
  }
  EXPECT_EQ(g_history->Count(), entries);
  EXPECT_TRUE(g_session->IsConnected());
  // And the game still answers a good record.
  service->Inject(guestPlayer(), ImageOf(CPosition(MSG_CHAT, nullptr, "Gus, still here")));
  host.Activate();
  PollRemoteMessage();
  EXPECT_EQ(host.shell.chat.back(), "Gus, still here");
  host.Save();
}

TEST_F(RemoteTest, CountsThatDifferFromTheCellsAreTakenFromTheCells) {
  Handshake();
  // The guest's selection of a piece, with counts that its cells do not have.
  int from = 0;
  int to = 0;
  ASSERT_TRUE(guest.FindMove(from, to));
  guest.Activate();
  auto selected = std::make_unique<CBoard>(*g_board);
  selected->SelectPiece(from, true);
  CPosition lying(MSG_MOVE, selected.get(), "");
  int players = 0;
  int opponents = 0;
  for (int i = 0; i < lying.CellCount(); ++i) {
    players += lying.cells[i] == CELL_PLAYER || lying.cells[i] == CELL_PLAYER_SELECTED;
    opponents += lying.cells[i] == CELL_OPPONENT;
  }
  lying.playerCount = 60;
  lying.opponentCount = 0;
  guest.Save();
  FromGuest(lying);
  Tick(host);
  host.Activate();
  EXPECT_EQ(g_board->opponentCount, players);
  EXPECT_EQ(g_board->playerCount, opponents);
  EXPECT_EQ(g_history->Count(), 2);
  host.Save();
}

TEST_F(RemoteTest, FailedConnectionsSayWhyAndLeaveNothingOpen) {
  struct Case {
    const char* name;
    std::function<void(CMachine&)> setUp;
    EConnectFailure failure;
  };
  const Case cases[] = {
      {"dialog cancelled", [](CMachine& m) { m.shell.acceptRemotePlay = false; },
       EConnectFailure::CANCELLED},
      {"no provider", [](CMachine& m) { m.shell.chooseProvider = false; },
       EConnectFailure::NO_PROVIDER},
      {"session dialog cancelled",
       [](CMachine& m) { m.shell.chooseResult = EChooseResult::CANCELLED; },
       EConnectFailure::CANCELLED},
      {"nobody found", [](CMachine& /*m*/) {}, EConnectFailure::NOT_FOUND},
      {"host refused",
       [this](CMachine& /*m*/) {
         host.shell.mode = 0;
         host.Run([] { ASSERT_TRUE(ConnectRemotePlay()); });
         network.joinError = ESessionError::REFUSED;
       },
       EConnectFailure::REFUSED},
  };
  for (const Case& c : cases) {
    guest.shell = CRemoteShell{};
    guest.shell.mode = 1;
    network.joinError = ESessionError::NONE;
    c.setUp(guest);
    guest.Run([&] {
      EXPECT_FALSE(ConnectRemotePlay()) << c.name;
      EXPECT_EQ(g_session->LastFailure(), c.failure) << c.name;
      EXPECT_FALSE(g_session->IsConnected()) << c.name;
      EXPECT_EQ(g_session->Role(), ROLE_NONE) << c.name;
      EXPECT_EQ(g_session->Interface(), nullptr) << c.name;
      EXPECT_EQ(CRemoteSession::FailureText(c.failure).empty(),
                c.failure == EConnectFailure::CANCELLED)
          << c.name;
    });
  }
}

TEST_F(RemoteTest, AThirdMachineCannotJoinAFullSession) {
  Handshake();
  CMachine third(dir / "third", "Tess", providers);
  third.NewBoard(8, 44);
  third.shell.mode = 1;
  third.Run([] {
    EXPECT_FALSE(ConnectRemotePlay());
    EXPECT_EQ(g_session->LastFailure(), EConnectFailure::NOT_FOUND);
  });
  // The game of the two goes on.
  PlayMove(guest, host);
  ExpectHistoriesInStep(host, guest);
}

// ---- Crossing records and records the rules do not allow ----

// Two machines whose records may cross on the wire: what a person does at each, and the check
// that both machines ended in one game.
class RemoteCrossingTest : public RemoteTest {
 protected:
  // Ticks both machines until neither has a record waiting.
  void Settle() {
    for (int round = 0; round < 400; ++round) {
      bool waiting = false;
      for (CMachine* m : {&host, &guest}) {
        m->Run([&] {
          if (CSessionService* service = g_session->Interface()) {
            waiting = waiting || service->MessageCount(g_session->Player()) > 0;
          }
        });
      }
      Tick(host);
      Tick(guest);
      if (!waiting) {
        return;
      }
    }
    ADD_FAILURE() << "records kept coming";
  }
  // The cells this machine shows now.
  static std::vector<int32_t> CellsOf(CMachine& m) {
    std::vector<int32_t> cells;
    m.Run([&] { cells.assign(g_board->cells, g_board->cells + g_board->CellCount()); });
    return cells;
  }
  // The machine whose turn it is (on the board both show).
  CMachine& ToMove() {
    bool guestToMove = false;
    guest.Run([&] { guestToMove = g_board->sideToMove == SIDE_PLAYER; });
    return guestToMove ? guest : host;
  }
};

// Both players press New (or Again) at the same moment, after a finished game or at the start
// of one, or one presses New while the other moves: every time both machines end in one game,
// the host's when both started one.
TEST_F(RemoteCrossingTest, CrossingNewGamesEndInOneGame) {
  Handshake();
  uint32_t seed = 500;
  for (int round = 0; round < 20; ++round) {
    const int kind = round % 4;
    const std::string when = "round " + std::to_string(round) + ", kind " + std::to_string(kind);
    SCOPED_TRACE(when);
    if (kind <= 1) {
      ASSERT_TRUE(PlayToTheEnd());  // after a finished game
    } else {
      ASSERT_TRUE(PressNew(ToMove(), seed++, false));  // at the start of a game
    }
    Settle();
    const bool again = kind == 1 || kind == 3;
    if (kind == 2) {
      // The player to move moves while the other presses New.
      CMachine& mover = ToMove();
      CMachine& other = &mover == &guest ? host : guest;
      int from = 0;
      int to = 0;
      ASSERT_TRUE(mover.FindMove(from, to));
      mover.Click(from);
      mover.Click(to);
      ASSERT_TRUE(PressNew(other, seed++, false));
      const std::vector<int32_t> started = CellsOf(other);
      Settle();
      EXPECT_EQ(CellsOf(other), started);  // the new game won over the move
    } else {
      ASSERT_TRUE(PressNew(host, seed++, again));
      const std::vector<int32_t> hosts = CellsOf(host);
      ASSERT_TRUE(PressNew(guest, seed++, again));
      Settle();
      EXPECT_EQ(CellsOf(host), hosts);  // the host's game
    }
    ExpectMachinesInStep(host, guest, when);
    ExpectTalliesMirrored(when);
    // The game goes on from there.
    PlayMove(ToMove(), &ToMove() == &guest ? host : guest);
    Settle();
    ExpectMachinesInStep(host, guest, when + ", a move later");
  }
}

// History steps crossing a move, and each other: the move is played from where its maker
// stood and both follow it; of two steps the host's shows on both.
TEST_F(RemoteCrossingTest, HistoryStepsCrossingMovesAndEachOtherStayInStep) {
  Handshake();
  for (int i = 0; i < 4; ++i) {
    PlayMove(ToMove(), &ToMove() == &guest ? host : guest);
  }
  Settle();
  ExpectMachinesInStep(host, guest, "nine entries");
  for (int round = 0; round < 6; ++round) {
    const std::string when = "round " + std::to_string(round);
    // The waiting machine steps back while the one to move moves.
    CMachine& mover = ToMove();
    CMachine& other = &mover == &guest ? host : guest;
    other.Run([] {
      MoveBackward();
      MoveBackward();
      MoveBackward();
    });
    int from = 0;
    int to = 0;
    ASSERT_TRUE(mover.FindMove(from, to));
    mover.Click(from);
    mover.Click(to);
    Settle();
    ExpectMachinesInStep(host, guest, when + ": a move crossing history steps");
    host.Run([] { EXPECT_EQ(g_replayIndex, -1); });
    // Both step back at once, by different numbers of steps.
    host.Run([] {
      MoveBackward();
      MoveBackward();
    });
    guest.Run([] {
      MoveBackward();
      MoveBackward();
      MoveBackward();
    });
    int hostCursor = 0;
    host.Run([&] { hostCursor = g_replayIndex; });
    Settle();
    ExpectMachinesInStep(host, guest, when + ": two crossing history steps");
    guest.Run([&] { EXPECT_EQ(g_replayIndex, hostCursor); });
    // The one to move at the shown entry moves from there while the other steps once more.
    CMachine& next = ToMove();
    CMachine& stepper = &next == &guest ? host : guest;
    ASSERT_TRUE(next.FindMove(from, to));
    next.Click(from);
    stepper.Run([] { MoveBackward(); });
    next.Click(to);
    Settle();
    ExpectMachinesInStep(host, guest, when + ": a move from an older entry crossing a step");
  }
}

// A held history key: a step a press, 30 presses a second, through the whole history of a long
// game and back, while the other machine takes one record a second. It shows each second's last
// step, and is in step one tick after the key is let go.
TEST_F(RemoteCrossingTest, AHeldHistoryKeyKeepsBothInStep) {
  host.NewBoard(14, 3);
  guest.NewBoard(14, 4);
  Handshake();
  int moves = 0;
  for (; moves < 100; ++moves) {
    bool over = false;
    guest.Run([&] { over = g_board->gameOver; });
    if (over) {
      break;
    }
    PlayMove(ToMove(), &ToMove() == &guest ? host : guest);
  }
  ASSERT_GE(moves, 60);
  int entries = 0;
  host.Run([&] { entries = g_history->Count(); });
  for (const bool back : {true, false}) {
    for (int press = 1; press <= entries; ++press) {
      host.Run([&] { back ? MoveBackward() : MoveForward(); });
      if (press % 30 == 0) {
        Tick(guest);
      }
    }
    Tick(guest);
    ExpectMachinesInStep(host, guest, back ? "held back to the start" : "held forward to the end");
    guest.Run([&] { EXPECT_EQ(g_replayIndex, back ? 1 : entries); });
  }
}

// Records that a real game never sends, each after a real start: refused whole, the board and
// history as they were, the reason said in the chat, and the session over.
TEST_F(RemoteCrossingTest, PositionsTheRulesDoNotAllowEndTheSession) {
  struct Case {
    const char* name;
    bool guestMovesFirst;  // a move of the guest's already played
    std::function<void(CPosition&)> make;
  };
  // A move of the guest on its own board, made silently: the record its click would send.
  const auto realMove = [](CPosition& r, int from, int to) {
    auto board = std::make_unique<CBoard>(*g_board);
    board->SelectPiece(from, true);
    board->MovePiece(to, true);
    board->sideToMove = SIDE_OPPONENT;
    board->EndTurn();
    r = CPosition(MSG_MOVE, board.get(), "");
  };
  const auto firstMove = [](int& from, int& to) {
    for (from = 0; from < g_board->CellCount(); ++from) {
      for (to = 0; g_board->cells[from] == CELL_PLAYER && to < g_board->CellCount(); ++to) {
        if (g_board->cells[to] == CELL_EMPTY && g_board->IsTargetPlain(from, to)) {
          return;
        }
      }
    }
  };
  const Case cases[] = {
      {"a piece moved across the board", false,
       [](CPosition& r) {
         r = CPosition(MSG_MOVE, g_board, "");
         int piece = -1;
         for (int i = 0; i < r.CellCount() && piece < 0; ++i) {
           piece = r.cells[i] == CELL_PLAYER ? i : -1;
         }
         const int row = piece / r.size;
         const int column = piece % r.size;
         for (int i = r.CellCount() - 1; i >= 0; --i) {
           if (r.cells[i] == CELL_EMPTY && std::abs(i / r.size - row) > 2 &&
               std::abs(i % r.size - column) > 2) {
             r.cells[piece] = CELL_EMPTY;
             r.cells[i] = CELL_PLAYER;
             return;
           }
         }
       }},
      {"every piece of the host turned", false,
       [](CPosition& r) {
         r = CPosition(MSG_MOVE, g_board, "");
         for (int i = 0; i < r.CellCount(); ++i) {
           r.cells[i] = r.cells[i] == CELL_OPPONENT ? CELL_PLAYER : r.cells[i];
         }
       }},
      {"a second move in a row", true,
       [&](CPosition& r) {
         int from = 0;
         int to = 0;
         firstMove(from, to);
         realMove(r, from, to);
       }},
      {"a 12 x 12 board in an 8 x 8 game", false,
       [](CPosition& r) {
         auto board = std::make_unique<CBoard>(12);
         r = CPosition(MSG_MOVE, board.get(), "");
       }},
      {"a game over where the rules go on, with 99 matches and 500 points", false,
       [&](CPosition& r) {
         int from = 0;
         int to = 0;
         firstMove(from, to);
         realMove(r, from, to);
         r.gameOver = 1;
         r.playerMatches = 99;
         r.playerPoints = 500;
         CopyTextField(r.text, "Gus Wins Match");
       }},
      {"a real move with 99 matches", false,
       [&](CPosition& r) {
         int from = 0;
         int to = 0;
         firstMove(from, to);
         realMove(r, from, to);
         r.playerMatches = 99;
       }},
      {"a forfeit scored with 500 points", true,
       [](CPosition& r) {
         // The guest's turn again after the host's answer (played below).
         auto board = std::make_unique<CBoard>(*g_board);
         board->gameOver = true;
         r = CPosition(MSG_GAME_OVER, board.get(), "Gus Wins Game");
         r.playerPoints = 500;
       }},
      {"a forfeit on the other side's turn", true,
       [](CPosition& r) {
         auto board = std::make_unique<CBoard>(*g_board);
         board->gameOver = true;
         r = CPosition(MSG_GAME_OVER, board.get(), "Draw!");
       }},
      {"a second hello", false, [](CPosition& r) { r = CPosition(MSG_HELLO, g_board, "Gus"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Handshake();
    if (c.guestMovesFirst) {
      PlayMove(guest, host);
      if (std::string(c.name).find("500") != std::string::npos) {
        PlayMove(host, guest);
      }
    }
    CPosition bad(MSG_NONE, nullptr, "");
    guest.Run([&] { c.make(bad); });
    std::vector<std::string> before;
    int entries = 0;
    host.Run([&] {
      before = PictureOfCells();
      entries = g_history->Count();
    });
    host.shell.chat.clear();
    FromGuest(bad);
    Tick(host);
    host.Run([&] {
      EXPECT_EQ(PictureOfCells(), before);
      EXPECT_EQ(g_history->Count(), entries);
      EXPECT_FALSE(g_session->IsConnected());
      EXPECT_EQ(host.shell.chat,
                std::vector<std::string>{"The other machine sent a position the rules do not "
                                         "allow, so the session has ended"});
    });
    for (CMachine* m : {&host, &guest}) {
      m->Run([] { g_session->Close(); });
    }
    host.NewBoard(8, 11);
    guest.NewBoard(8, 22);
  }
}

// What two people do in a long session, in a seeded order: moves, history steps, New and Again
// (alone or on both at once), a move crossing a history step, an opened match, a board size
// from the designer. No record of it is refused: after each, both show one game.
TEST_F(RemoteCrossingTest, ALongSessionOfEverythingPeopleDoStaysInStep) {
  Handshake();
  uint32_t state = 12345;
  const auto next = [&](uint32_t n) {
    state = state * 1103515245u + 12345u;
    return (state >> 16) % n;
  };
  const std::string match = (dir / "opened.Mat").string();
  for (int step = 0; step < 400; ++step) {
    CMachine& one = next(2) == 0 ? host : guest;
    CMachine& other = &one == &host ? guest : host;
    const uint32_t action = next(10);
    const std::string when = "step " + std::to_string(step) + ", action " + std::to_string(action) +
                             (&one == &host ? " on the host" : " on the guest");
    int from = 0;
    int to = 0;
    switch (action) {
      case 0:
      case 1:
      case 2: {
        CMachine& mover = ToMove();
        if (mover.FindMove(from, to)) {
          mover.Click(from);
          mover.Click(to);
        }
        break;
      }
      case 3:
        for (uint32_t n = next(4) + 1; n > 0; --n) {
          one.Run([] { MoveBackward(); });
        }
        break;
      case 4:
        for (uint32_t n = next(3) + 1; n > 0; --n) {
          one.Run([] { MoveForward(); });
        }
        break;
      case 5:
        PressNew(one, 2000 + step, next(2) == 1);
        break;
      case 6:
        PressNew(one, 3000 + step, false);
        PressNew(other, 4000 + step, true);
        break;
      case 7: {
        CMachine& mover = ToMove();
        CMachine& stepper = &mover == &host ? guest : host;
        if (mover.FindMove(from, to)) {
          mover.Click(from);
          stepper.Run([] { MoveBackward(); });
          mover.Click(to);
        }
        break;
      }
      case 8:
        one.Run([&] {
          ASSERT_TRUE(SaveMatch(match.c_str()));
          ASSERT_TRUE(OpenMatch(match.c_str()));
        });
        break;
      case 9:
        one.NewBoard(next(2) == 0 ? 10 : 8, 5000 + step);
        one.Run([] { EXPECT_TRUE(g_session->Send(CPosition(MSG_NEW_GAME, g_board, ""))); });
        break;
    }
    Settle();
    ExpectMachinesInStep(host, guest, when);
    ExpectTalliesMirrored(when);
    if (HasFailure()) {
      return;
    }
  }
}

// A connection that joined but has not sent the game's hello record is not a player: whatever
// else it sends only sends it away, and the host goes on hosting without a word; a real guest
// then plays.
TEST_F(RemoteCrossingTest, ARecordBeforeTheHelloOnlySendsItsSenderAway) {
  host.shell.mode = 0;
  host.Run([] { ASSERT_TRUE(ConnectRemotePlay()); });
  CMachine squatter(dir / "squatter", "Sam", providers);
  squatter.NewBoard(8, 9);
  squatter.shell.mode = 1;
  squatter.Run([] {
    ASSERT_TRUE(g_session->Connect());  // joined, without the game's greeting
    EXPECT_TRUE(g_session->Send(CPosition(MSG_CHAT, nullptr, "Sam, let me in")));
  });
  host.shell.events.clear();
  Tick(host);
  host.Run([] {
    EXPECT_TRUE(g_session->IsConnected());
    EXPECT_EQ(g_session->Role(), ROLE_HOST);
    EXPECT_TRUE(static_cast<CFakeService*>(g_session->Interface())->refusedPeer);
  });
  EXPECT_TRUE(host.shell.events.empty());
  EXPECT_TRUE(host.shell.chat.empty());
  guest.shell.mode = 1;
  guest.Run([] { ASSERT_TRUE(ConnectRemotePlay()); });
  Tick(host);
  Tick(guest);
  PlayMove(guest, host);
  ExpectMachinesInStep(host, guest, "the real guest plays");
}

// A connection lost before the other machine said who it is names nobody.
TEST_F(RemoteCrossingTest, ALossBeforeTheHelloSaysTheOtherPlayer) {
  host.shell.mode = 0;
  host.Run([] {
    ASSERT_TRUE(ConnectRemotePlay());
    CopyTextField(g_settings->opponentName, "Opponent");
  });
  guest.shell.mode = 1;
  guest.Run([] { ASSERT_TRUE(g_session->Connect()); });
  host.Run([] { static_cast<CFakeService*>(g_session->Interface())->LoseConnection(); });
  Tick(host);
  ASSERT_FALSE(host.shell.chat.empty());
  EXPECT_EQ(host.shell.chat.front(), "The connection to the other player was lost");
}

}  // namespace
