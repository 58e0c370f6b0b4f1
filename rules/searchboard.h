// SPDX-License-Identifier: MIT
// A position for search, separate from CBoard: one 32-bit word per row for each side's pieces
// and for the posts (bit c = column c), so that neighbours and jumps are shifts and masks. It
// knows only the rules' outcome of a move (clone or jump, conversions, the end of the game),
// none of their screen work, and carries a Zobrist hash for a transposition table.
#pragma once

#include <cstdint>
#include <vector>

#include "rules/types.h"

class CBoard;

// One move: a clone when the squares are neighbours, else a jump of two along a row or a
// column.
struct SearchMove {
  int16_t from = -1;
  int16_t to = -1;
  friend bool operator==(const SearchMove&, const SearchMove&) = default;
};

class CSearchBoard {
 public:
  // Indices of the two sides' piece sets.
  static constexpr int PLAYER = 0;
  static constexpr int OPPONENT = 1;

  // An empty board of n by n squares (3 to 32) with the player to move.
  explicit CSearchBoard(int n);
  // The pieces (a selected piece included), posts and side to move of a board; marks are empty
  // squares. The board's size must be 3 to 32.
  explicit CSearchBoard(const CBoard& board);

  // What undoes one Make: the move, whether it was a jump, and the pieces it converted in the
  // rows above, at and below its target.
  struct Undo {
    SearchMove move;
    bool jump = false;
    uint32_t converted[3] = {};
  };

  int Size() const { return n; }
  int SideToMove() const { return side; }
  int Count(int s) const { return counts[s]; }
  uint64_t Hash() const { return hash; }
  // The cell code of a square: CELL_EMPTY, CELL_PLAYER, CELL_OPPONENT or CELL_POST.
  int Cell(int index) const;
  void Set(int index, int code);
  void SetSideToMove(int s);

  // The moves of the side to move: one clone per target square (all clones to one square give
  // the same position; its source is the first neighbouring piece in index order), in ascending
  // target order, then every jump in ascending target order.
  void GenerateMoves(std::vector<SearchMove>& out) const;
  // Whether the side has any legal move. A jump needs an empty square beside its piece, which is
  // a clone target itself, so this asks for clone targets alone.
  bool HasMove(int s) const;
  // The game ends as soon as either side cannot move.
  bool IsGameOver() const { return !HasMove(PLAYER) || !HasMove(OPPONENT); }
  // A legal move of the side to move from `from` to `to`.
  bool IsLegal(int from, int to) const;
  // The other side's pieces around a square.
  int Conversions(int to) const;
  // The greedy choice: the move that converts the most, a clone before a jump of the same
  // worth, then the lowest target; from -1 when the side to move has no move.
  SearchMove MostConverting() const;

  // Plays a legal move of the side to move, which then passes.
  void Make(SearchMove move, Undo& undo);
  void Unmake(const Undo& undo);

  // What the Expert's evaluation weighs, for both sides (index PLAYER or OPPONENT).
  struct Features {
    int frontier[2] = {0, 0};  // empty squares the side can clone to
    int alone[2] = {0, 0};     // of those, the ones the other side can reach by no move
    int exposed[2] = {0, 0};   // the side's pieces beside a square the other side can reach
    // The most the side to move's pieces minus the other's can grow by one move: twice the
    // conversions, and one more for a clone.
    int bestGain = 0;
  };
  Features Measure() const;

  // Debug check: counts and hash agree with the sets, the sets are disjoint and on the board.
  bool IsConsistent() const;

 private:
  uint32_t Empty(int row) const {
    return ~(pieces[PLAYER][row] | pieces[OPPONENT][row] | posts[row]) & rowMask;
  }
  // The squares beside the set bits of a row, and the bits themselves, within the row.
  uint32_t Spread(uint32_t bits) const { return (bits | bits << 1 | bits >> 1) & rowMask; }
  uint32_t Own(int s, int row) const { return row >= 0 && row < n ? pieces[s][row] : 0; }
  uint64_t ComputeHash() const;
  // The jump targets of side s in a row.
  uint32_t JumpTargets(int s, int row) const;
  // For every square of a row, how many of side s's pieces are around it, as four bit planes:
  // bit c of planes[k] is bit k of square c's count.
  void CountAround(int s, int row, uint32_t planes[4]) const;

  int n;
  uint32_t rowMask;
  int side = PLAYER;
  int counts[2] = {0, 0};
  uint64_t hash = 0;
  uint32_t pieces[2][MAX_BOARD_SIZE] = {};
  uint32_t posts[MAX_BOARD_SIZE] = {};
};
