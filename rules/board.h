// SPDX-License-Identifier: MIT
// The state of one game and the rules that change it. The rules are plain C++: every effect on
// the screen or the speakers goes through the shell seam (rules/shell.h), and nothing of it
// happens in silent mode. What follows a step (its record in the history, the other machine,
// a finished game's score) is the play controller's (session/play.h).
#pragma once

#include <cstdint>

#include "rules/types.h"

class CBoard {
 public:
  // A new game on an n by n board: starting side, counts, cleared cells, random set-up. Only
  // against the advanced computer (`opponentMode` OPP_ADVANCED, as the settings hold it) may
  // the computer start: one draw decides. In every other mode nothing is drawn and the player
  // starts.
  explicit CBoard(int n, int opponentMode = OPP_BEGINNER);
  // A board of size 0 with no set-up and no random draw: a scratch board that a caller fills.
  CBoard() = default;
  CBoard(const CBoard& other);
  CBoard& operator=(const CBoard& other);
  ~CBoard() = default;

  // Value copy of the state and of the first size * size cells and rectangles.
  void CopyFrom(const CBoard& other);

  void ClearCells();
  // Scatters size posts, then size pieces of each side, over the board with the game's
  // generator.
  void PlacePostsAndPieces();
  // Computes the cell rectangles for a client area of cx by cy pixels.
  void LayoutCells(int cx, int cy);
  // The index of the square under the point, or -1.
  int HitTest(int x, int y) const;

  // Move rules (moves.cpp).
  int StepKind(int from, int to) const;
  bool IsTarget(int from, int to) const;
  bool IsTargetPlain(int from, int to) const;
  void SelectPiece(int index, bool silent);
  void MovePiece(int target, bool silent);
  void ConvertNeighbours(int target, bool silent);
  void EndTurn();
  // What a click on this square (or at this point) does: the side to move selects its piece or
  // moves the selected one to a marked square. True when it did; false, with nothing changed,
  // for a finished game, an index off the board or any other square. Whose clicks are taken is
  // the play controller's to decide.
  bool OnClick(int x, int y);
  bool ClickSquare(int index);

  // Computer opponent (computer.cpp): the choice step when no square is chosen, else the move
  // step with the end of the turn.
  void ComputerMove(bool silent);
  int EvaluateMove(int from, int to) const;
  int CountPlayerNeighbours(int index) const;
  // The end of a choice step for a move chosen elsewhere (the Expert): the piece at `source` is
  // selected with its targets and `target` is kept for the move step. A source of -1 (no move)
  // ends the game, as the choice step does when it finds nothing.
  void ChooseMove(int source, int target, bool silent);

  // Debug check of the invariants: at most one selected square, marks only with a selection,
  // no eventual mark, codes in range, a size of 3 to 32. Returns false on the first violation.
  // Debug builds assert it after every step of play and wherever a record is put on the board.
  // Sizes below 8 (and odd ones) are accepted because the rules themselves need only room for
  // the set-up: N posts and N pieces of each side fill 3N of the N * N squares, which first
  // fits at N = 3 (below that the set-up would draw for ever), and the computer keeps a general
  // scan for boards of fewer than four columns. Scratch and test boards use such sizes; the
  // even 8 to 32 that a game is played on is checked where a size comes in from outside
  // (IsValidBoardSize).
  bool IsConsistent() const;
  // Debug check: the counts equal the pieces on the board, a selected piece included.
  bool CountsMatchCells() const;

  // A position that the rules can reach: IsConsistent(); a selected piece belongs to the side
  // to move and the available marks are exactly those its selection makes; a pending target is
  // one of them, with the computer's piece selected; the counts equal the pieces on the board
  // (a selected piece included).
  bool IsReachable() const;
  // Sets the counts to the pieces on the board, a selected piece included.
  void RecountPieces();

  int CellCount() const { return size * size; }

  // Fields, in the order of the record they came from.
  int32_t pendingTarget = -1;        // square the computer moves to on its next tick, -1 when none
  int32_t playerCount = 0;           // CELL_PLAYER squares, recounted at each end of turn
  int32_t opponentCount = 0;         // CELL_OPPONENT squares, recounted at each end of turn
  int32_t size = 0;                  // N: rows and columns
  int32_t cells[MAX_CELLS] = {};     // row-major: index = row * N + column, row 0 at the top
  RECT cellRects[MAX_CELLS] = {};    // view rectangle of each square
  int32_t sideToMove = SIDE_PLAYER;  // SIDE_PLAYER or SIDE_OPPONENT
  bool gameOver = false;

 private:
  struct PieceCounts {
    int32_t players;
    int32_t opponents;
  };
  // Copies what the silent look-ahead needs: the state and the cells, not the rectangles.
  void CopyCellsFrom(const CBoard& other);
  // The pieces of each side on the board, a selected piece included.
  PieceCounts CountPieces() const;
  void AddSquare(int index) const;
  int ScoreCandidate(int from, int row, int column, int dr, int dc) const;
  void ChoiceStep(bool silent);
  void MoveStep(bool silent);
};

// The live board, owned by the game controller; null until the first game is set up.
extern CBoard* g_board;
