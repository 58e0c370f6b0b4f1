// SPDX-License-Identifier: MIT
#include "session/play.h"

#include <algorithm>
#include <cassert>
#include <ctime>
#include <memory>
#include <optional>
#include <string>

#include "records/datafile.h"
#include "records/history.h"
#include "records/matchfile.h"
#include "records/position.h"
#include "records/settings.h"
#include "rules/board.h"
#include "rules/expert.h"
#include "rules/random.h"
#include "rules/searchboard.h"
#include "rules/shell.h"
#include "session/globals.h"
#include "session/scoring.h"

int (*g_clockSum)() = [] {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return local.tm_sec + local.tm_min + local.tm_hour;
};

// ---- Steps of play ----

namespace {

// The guards that the rules do not know: the turn this machine plays and a scored replay.
bool TakesClicks(const CBoard& board) {
  if (g_replayIndex != -1 && GameWasScored()) {
    return false;
  }
  // Against the computer or a remote player only the player's turn takes clicks.
  const int mode = g_settings ? g_settings->opponentMode : OPP_BEGINNER;
  return board.sideToMove != SIDE_OPPONENT || IsTwoAtThisMachine(mode);
}

}  // namespace

void PlayClick(int x, int y) {
  if (g_board) {
    PlayClickSquare(g_board->HitTest(x, y));
  }
}

void PlayClickSquare(int index) {
  if (!g_board || !TakesClicks(*g_board)) {
    return;
  }
  if (g_board->ClickSquare(index)) {
    RecordStep(true);
  }
}

void PlayComputerMove() {
  if (!g_board || g_board->gameOver) {
    return;
  }
  // A board without a chosen square takes the choice step, which chooses one unless the game
  // is over; a board with one takes the move step.
  const bool choosing = g_board->pendingTarget == -1;
  g_board->ComputerMove(false);
  if (!choosing) {
    RecordStep(false);
  } else if (g_board->pendingTarget != -1) {
    AppendPosition(MSG_MOVE, g_board, "");
  }
}

void PlayChosenMove(int source, int target) {
  if (!g_board) {
    return;
  }
  g_board->ChooseMove(source, target, false);
  if (g_board->pendingTarget != -1) {
    AppendPosition(MSG_MOVE, g_board, "");
  }
}

bool PlayExpertStep(CExpertThinker& expert) {
  // The Expert thinks on a copy of the board on its own thread; its answer is taken on a later
  // tick, and only for the position it was thought for.
  const CSearchBoard position(*g_board);
  if (const std::optional<ExpertChoice> choice = expert.Take(position.Hash())) {
    PlayChosenMove(choice->move.from, choice->move.to);
    return true;
  }
  if (!expert.IsThinking()) {
    expert.Start(position, EXPERT_DEFAULT_MS, GamePositionHashes());
  }
  return false;
}

bool PlayComputerTick(CExpertThinker& expert) {
  if (!g_board || !g_settings) {
    return false;
  }
  const int mode = g_settings->opponentMode;
  if (g_board->sideToMove == SIDE_PLAYER || g_replayIndex != -1 || !IsComputerOpponent(mode)) {
    return false;
  }
  if (mode == OPP_EXPERT && g_board->pendingTarget == -1 && !g_board->gameOver) {
    return PlayExpertStep(expert);
  }
  PlayComputerMove();
  return true;
}

void RecordStep(bool send) {
  if (!g_board->gameOver) {
    AppendPosition(MSG_MOVE, g_board, "");
    if (send && SessionIsConnected()) {
      SessionSend(CPosition(MSG_MOVE, g_board, ""));
    }
    return;
  }
  CloseFinishedGame(*g_board, true, send ? MSG_MOVE : MSG_NONE);
}

void CloseFinishedGame(const CBoard& board, bool appendEntry, int32_t sendType) {
  std::string text;
  const bool matchOver = ScoreFinishedGame(text);
  if (appendEntry) {
    AppendPosition(MSG_MOVE, &board, text.c_str());
  }
  if (sendType != MSG_NONE && SessionIsConnected()) {
    SessionSend(CPosition(sendType, &board, text.c_str()));
  }
  ShowScoreCard(text.c_str());
  if (matchOver) {
    ResetMatchTallies();
  }
}

// ---- New games ----

namespace {

// The seed of every new board: the clock's sum, then a few draws more, a different number each
// time.
int seedCounter = 1;

void ReseedRandom() {
  SetRandomSeed(static_cast<uint32_t>(g_clockSum()));
  Random();
  Random();
  for (int i = 0; i < seedCounter; ++i) {
    Random();
  }
  seedCounter += Random() & 31;
  if (seedCounter > 128) {
    seedCounter = 1;
  }
}

// Gives up the game in progress for New or Again; false when the command must be ignored.
bool ForfeitCurrentGame() {
  // 1. A game is in progress once something was played since its start, and until its result
  // is scored (also while an older position of it is shown).
  if (g_board->gameOver || GameWasScored() || g_history->Count() <= 1) {
    return true;
  }
  // 2. Never while the computer or the remote player is to move.
  if (!IsTwoAtThisMachine(g_settings->opponentMode) && g_board->sideToMove == SIDE_OPPONENT) {
    return false;
  }
  // 3. The game ends here: it is scored, the other machine takes the result as the game's end,
  // and the score card shows it.
  g_board->gameOver = true;
  CloseFinishedGame(*g_board, false, MSG_GAME_OVER);
  return true;
}

// The live board becomes a new game of n squares a side, or with `again` the current game's
// start; then a new history with its position, and the panes.
void StartNewBoard(int n, bool again, const std::function<void()>& boardMade) {
  // The start of the current game, for Again, before the history is cleared.
  const CPosition* first = g_history->First();
  const bool restore = again && first;
  const CPosition start = restore ? *first : CPosition(MSG_NONE, nullptr, "");
  if (restore) {
    n = start.size;
  }
  ReseedRandom();
  CBoard board(n, g_settings->opponentMode);
  board.LayoutCells(g_clientSize.cx, g_clientSize.cy);
  if (restore) {
    // The start's cells, side and game state; the computer chooses its square afresh.
    start.PutOnBoard(board);
    board.pendingTarget = -1;
    // An opened match starts its game with any number of pieces: the counts follow the cells.
    board.RecountPieces();
  }
  *g_board = board;
  assert(g_board->IsConsistent() && g_board->CountsMatchCells());
  if (boardMade) {
    boardMade();
  } else {
    RecreateRenderer();
  }
  g_history->Clear();
  AppendPosition(MSG_MOVE, g_board, "");
  RefreshStatusPanes();
}

}  // namespace

void PlayFirstGame(const std::function<void()>& boardMade) {
  if (!g_board || !g_settings) {
    return;
  }
  ReseedRandom();
  *g_board = CBoard(g_settings->boardSize, g_settings->opponentMode);
  g_board->LayoutCells(g_clientSize.cx, g_clientSize.cy);
  if (boardMade) {
    boardMade();
  }
  AppendPosition(MSG_MOVE, g_board, "");
}

bool PlayNewGame(ENewGame source, const std::function<void()>& boardMade) {
  if (!g_board || !g_settings || !g_history) {
    return false;
  }
  const bool command = source == ENewGame::NEW || source == ENewGame::AGAIN;
  if (command && !ForfeitCurrentGame()) {
    return false;
  }
  // The new board's renderer asks for the whole view, which the status panes' repaint draws
  // at once: one pass.
  StartNewBoard(g_settings->boardSize, source == ENewGame::AGAIN, boardMade);
  if (source != ENewGame::MATCH_PLAY) {
    SendNewGame();
  }
  return true;
}

void SendNewGame() {
  if (g_board && SessionIsConnected()) {
    CPosition start(MSG_NEW_GAME, g_board, "");
    start.pendingTarget = -1;
    SessionSend(start);
  }
}

// ---- Steps of the other machine ----

namespace {

// A finished game of remote play, scored by the machine that ended it: the score card shows
// its line and a decided match resets the games and points. Nothing while the game goes on.
void ShowRemoteResult(const char* text, bool matchDecided) {
  if (!g_board->gameOver) {
    return;
  }
  ShowScoreCard(text);
  if (matchDecided) {
    ResetMatchTallies();
  }
}

// The sound of what the sender did: a selection (a piece and its marks), a blocked piece (a
// selection with no mark) or a move.
const char* SoundOfStep(const CPosition& seen) {
  int marked = 0;
  const int count = seen.CellCount();
  for (int i = 0; i < count; ++i) {
    const int32_t code = seen.cells[i];
    marked +=
        code == CELL_PLAYER_SELECTED || code == CELL_OPPONENT_SELECTED || code == CELL_AVAILABLE;
  }
  return marked > 1 ? "Selected.Wav" : marked == 1 ? "Blocked.Wav" : "Move.Wav";
}

bool HasSelection(const CPosition& seen) {
  const int count = seen.CellCount();
  for (int i = 0; i < count; ++i) {
    if (seen.cells[i] == CELL_PLAYER_SELECTED || seen.cells[i] == CELL_OPPONENT_SELECTED) {
      return true;
    }
  }
  return false;
}

}  // namespace

void PlayRemoteStep(ERemoteStep step, const CPosition& seen) {
  if (!g_board || !g_settings || !g_history) {
    return;
  }
  if (step == ERemoteStep::NEW_GAME) {
    // A new renderer for the new board, and a new history.
    RecreateRenderer();
    g_history->Clear();
  }
  // Step 1. The board, laid out, with the board size and the match set-up. The side to move:
  // after a move, this side's once the sender's piece is no longer selected; after a new game,
  // the sender's side seen from here (after a plain new game the sender moves first; a game
  // played again from a start where the other side moved first keeps that); after a forfeit,
  // as it was sent.
  const int32_t side = g_board->sideToMove;
  PutEntryOnBoard(seen);
  switch (step) {
    case ERemoteStep::MOVE:
      g_board->sideToMove = HasSelection(seen) ? side : SIDE_PLAYER;
      break;
    case ERemoteStep::NEW_GAME:
      g_board->sideToMove = seen.sideToMove == SIDE_OPPONENT ? SIDE_PLAYER : SIDE_OPPONENT;
      break;
    case ERemoteStep::GAME_OVER:
      break;
  }
  // Step 2. The sound of what the sender did.
  if (step != ERemoteStep::GAME_OVER) {
    PlayWave(SoundOfStep(seen), false);
  }
  // Step 3. The tallies. A match was decided when a match count changes: the record's counts
  // are compared as they are stored here, mirrored, so that two sides with different match
  // counts do not take every finished game for a decided match.
  CSettings& s = *g_settings;
  const bool decided =
      s.playerMatches != seen.playerMatches || s.opponentMatches != seen.opponentMatches;
  CTallies::Of(seen).PutInto(s);
  // Step 4. The history takes the position as the sender's did (a forfeit's final entry keeps
  // the result line); the whole board and the panes show, and a finished game its result.
  if (step == ERemoteStep::GAME_OVER) {
    if (CPosition* last = g_history->Last()) {
      CopyTextField(last->text, seen.text);
    }
  } else {
    AppendPosition(seen.type, g_board, seen.text);
  }
  RepaintWholeView();
  RefreshStatusPanes();
  ShowRemoteResult(seen.text, decided);
  assert(g_board->IsConsistent());
}

bool PlayFromEntry(int from) {
  const CPosition* base = !g_history   ? nullptr
                          : from == -1 ? g_history->Last()
                                       : g_history->At(from);
  if (!base) {
    return false;
  }
  PutEntryOnBoard(*base);
  g_replayIndex = from;
  return true;
}

// ---- The hint ----

std::vector<int32_t> MarkHintOnBoard(int from, int to) {
  std::vector<int32_t> saved(g_board->cells, g_board->cells + g_board->CellCount());
  for (int i = 0; i < g_board->CellCount(); ++i) {
    int32_t& code = g_board->cells[i];
    code = code == CELL_PLAYER_SELECTED     ? CELL_PLAYER
           : code == CELL_OPPONENT_SELECTED ? CELL_OPPONENT
           : code == CELL_AVAILABLE         ? CELL_EMPTY
                                            : code;
  }
  int32_t& piece = g_board->cells[from];
  piece = piece == CELL_PLAYER ? CELL_PLAYER_SELECTED : CELL_OPPONENT_SELECTED;
  g_board->cells[to] = CELL_AVAILABLE;
  return saved;
}

void RestoreBoardCells(const std::vector<int32_t>& cells) {
  if (g_board && static_cast<size_t>(g_board->CellCount()) == cells.size()) {
    std::copy(cells.begin(), cells.end(), g_board->cells);
  }
}

// ---- The history ----

void AppendPosition(int32_t type, const CBoard* board, const char* text) {
  if (g_history) {
    AppendEntry(std::make_unique<CPosition>(type, board, text));
  }
}

void AppendEntry(std::unique_ptr<CPosition> entry) {
  if (g_history) {
    g_history->Append(std::move(entry));
    NotifyHistoryAppended(*g_history->Last());
  }
}

void PutEntryOnBoard(const CPosition& entry) {
  if (g_board) {
    // The board as the entry holds it, laid out for the view.
    entry.PutOnBoard(*g_board);
    g_board->LayoutCells(g_clientSize.cx, g_clientSize.cy);
    assert(g_board->IsConsistent());
  }
  // The match set-up follows the entry. The names and the kind of opponent stay, and so do the
  // tallies: they hold every result scored so far, which stepping to an older position must neither
  // lose nor let count again.
  if (g_settings) {
    CSettings& s = *g_settings;
    s.boardSize = entry.size;
    s.matchType = entry.matchType;
    s.bestOf = entry.bestOf;
    s.upTo = entry.upTo;
  }
}

void RestoreEntry(const CPosition& entry) {
  PutEntryOnBoard(entry);
  RepaintWholeView();
}

void LayOutBoard() {
  if (g_board) {
    g_board->LayoutCells(g_clientSize.cx, g_clientSize.cy);
  }
}

void ShowHistoryEntry(int n, bool ownStep) {
  if (!g_history) {
    return;
  }
  g_replayIndex = n;
  const CPosition* entry = g_history->At(n);
  if (!entry) {
    return;
  }
  RestoreEntry(*entry);
  // A replay command of this machine tells the other machine; one of the other machine's
  // shows the panes at once, before a result.
  if (!ownStep) {
    RefreshStatusPanes();
  } else if (SessionIsConnected()) {
    SessionSend(CPosition(MSG_GOTO_MOVE, g_board, std::to_string(g_replayIndex).c_str()));
  }
  if (g_board && g_board->gameOver) {
    ShowScoreCard(entry->text);
  }
}

void MoveForward() {
  if (!g_history || g_replayIndex == -1 || g_replayIndex >= g_history->Count()) {
    return;
  }
  ShowHistoryEntry(g_replayIndex + 1, true);
}

void MoveBackward() {
  if (!g_history) {
    return;
  }
  if (g_replayIndex == -1) {
    g_replayIndex = g_history->Count();
  }
  if (g_replayIndex <= 0) {
    return;
  }
  --g_replayIndex;
  if (g_replayIndex == 0) {
    // Entry 1 is the oldest position that can be shown.
    g_replayIndex = 1;
    return;
  }
  ShowHistoryEntry(g_replayIndex, true);
}

void UndoMove() {
  if (!g_history) {
    return;
  }
  const int shown = g_replayIndex == -1 ? g_history->Count() : g_replayIndex;
  int target = 1;
  for (int k = shown - 1; k > 1; --k) {
    if (const CPosition* entry = g_history->At(k); entry && IsOwnMoveStart(*entry)) {
      target = k;
      break;
    }
  }
  for (int steps = shown - target; steps > 0; --steps) {
    MoveBackward();
  }
}

void RedoMove() {
  if (!g_history || g_replayIndex == -1) {
    return;
  }
  const int count = g_history->Count();
  int target = count;
  for (int k = g_replayIndex + 1; k < count; ++k) {
    if (const CPosition* entry = g_history->At(k); entry && IsOwnMoveStart(*entry)) {
      target = k;
      break;
    }
  }
  for (int steps = target - g_replayIndex; steps > 0; --steps) {
    MoveForward();
  }
}

// ---- Match files ----

CFileResult SaveMatch(const char* path) {
  CDataFile file(path, CDataFile::modeCreate | CDataFile::modeWrite | CDataFile::shareDenyNone);
  // Step 1. The entry the board shows; without one the file stays empty.
  if (const CPosition* entry = ShownEntry(); file.isOpen && entry != nullptr) {
    // A failed write closes the file; Status() keeps why.
    static_cast<void>(file.Write(entry->Image(), CPosition::IMAGE_SIZE));
  }
  // Step 2. Repaint; step 3. the file takes its place (a failure stays in Status()).
  RepaintWholeView();
  static_cast<void>(file.Close());
  return file.Status();
}

CFileResult OpenMatch(const char* path, const std::function<void()>& taken) {
  CPosition record(MSG_NONE, nullptr, "");
  CFileResult result = CFileResult::Failure(path ? path : "", EFileProblem::NOT_MATCH_FILE);
  if (g_board != nullptr && g_settings != nullptr && g_history != nullptr) {
    result = ReadMatchFile(path, record);
  }
  if (result) {
    // Step 1. The board, laid out for the view, with the board size and match set-up; an opened
    // match also brings its tallies, its names and its kind of opponent.
    PutEntryOnBoard(record);
    CSettings& s = *g_settings;
    CTallies::Of(record).PutInto(s);
    CopyTextField(s.playerName, record.playerName);
    CopyTextField(s.opponentName, record.opponentName);
    s.opponentMode = record.opponentMode;

    // Step 2. A new history holding this position alone; the state is live.
    g_history->Clear();
    AppendEntry(std::make_unique<CPosition>(record));
    // The panes show the opened names, counts and side to move at once, however the file
    // was opened.
    RefreshStatusPanes();
    if (taken) {
      taken();
    }

    // Step 3. The other machine takes it as a new game.
    SendNewGame();
    // Step 4. A finished game shows its result.
    if (g_board->gameOver) {
      ShowScoreCard(record.text);
    }
    assert(g_board->IsConsistent() && g_board->CountsMatchCells());
  }
  RepaintWholeView();
  return result;
}

std::vector<uint64_t> GamePositionHashes() {
  std::vector<uint64_t> hashes;
  if (!g_history) {
    return hashes;
  }
  const int last =
      g_replayIndex > 0 ? std::min(g_replayIndex, g_history->Count()) : g_history->Count();
  for (int i = 1; i <= last; ++i) {
    const CPosition* entry = g_history->At(i);
    if (!entry || !entry->HasValidBoard()) {
      continue;
    }
    CSearchBoard board(entry->size);
    for (int cell = 0; cell < entry->CellCount(); ++cell) {
      const int32_t code = entry->cells[cell];
      board.Set(cell, code == CELL_PLAYER_SELECTED     ? CELL_PLAYER
                      : code == CELL_OPPONENT_SELECTED ? CELL_OPPONENT
                      : code == CELL_PLAYER || code == CELL_OPPONENT || code == CELL_POST
                          ? code
                          : CELL_EMPTY);
    }
    board.SetSideToMove(entry->sideToMove == SIDE_OPPONENT ? CSearchBoard::OPPONENT
                                                           : CSearchBoard::PLAYER);
    if (hashes.empty() || hashes.back() != board.Hash()) {
      hashes.push_back(board.Hash());
    }
  }
  return hashes;
}
