// SPDX-License-Identifier: MIT
#include "rules/searchboard.h"

#include <algorithm>
#include <bit>
#include <cassert>

#include "rules/board.h"

namespace {

// Zobrist keys: one per square for each side's piece and for a post, and one for the side to
// move, drawn once from a fixed seed (splitmix64), so a hash is the same in every run.
struct ZobristKeys {
  // The first index is 0 for the player, 1 for the opponent and 2 for a post. The first two equal
  // PLAYER and OPPONENT, so Make and Unmake use a side directly as a key index.
  uint64_t square[3][MAX_CELLS];
  uint64_t opponentToMove;

  ZobristKeys() {
    uint64_t state = 0x5EEDB0A4D5EA4C4Bull;
    auto next = [&state] {
      uint64_t z = (state += 0x9E3779B97F4A7C15ull);
      z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
      z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
      return z ^ (z >> 31);
    };
    for (auto& kind : square) {
      for (uint64_t& key : kind) {
        key = next();
      }
    }
    opponentToMove = next();
  }
};

const ZobristKeys& Keys() {
  // Built on the first call, so a board made during static initialisation elsewhere still finds
  // the keys ready.
  static const ZobristKeys keys;
  return keys;
}

// The set bits of a row, counted in the word itself: the library's count is a call on
// processors the build does not assume to have the instruction.
inline int Bits(uint32_t x) {
  // Each step adds neighbouring groups: pairs of bits, then fours, then bytes. For binary 1011 the
  // pairs hold 1 and 2, and the next step adds them to 3.
  x = x - ((x >> 1) & 0x55555555u);
  x = (x & 0x33333333u) + ((x >> 2) & 0x33333333u);
  x = (x + (x >> 4)) & 0x0F0F0F0Fu;
  // The multiplication sums the four byte counts into the top byte; the largest sum, 32, fits
  // there.
  return static_cast<int>((x * 0x01010101u) >> 24);
}

// The three columns around column c, within a 32-bit row.
uint32_t AroundColumn(int c) {
  // The shift is done in 64 bits because 7 << 31 would lose its upper bits in 32, and column 31
  // itself with them. Column 0 gives bits 0 and 1. Callers mask with rowMask to drop a column past
  // the right edge of a smaller board.
  return static_cast<uint32_t>((uint64_t{7} << c) >> 1);
}

}  // namespace

// A 32-bit word cannot be shifted by 32, so the full width has its own case. For n = 8 the mask is
// 0xFF.
CSearchBoard::CSearchBoard(int n) : n(n), rowMask(n >= 32 ? 0xFFFFFFFFu : (1u << n) - 1u) {
  assert(n >= 3 && n <= MAX_BOARD_SIZE);
  hash = ComputeHash();
}

// Starts from the empty board of the other constructor and adds the contents through Set, which
// keeps counts and hash in step with the sets.
CSearchBoard::CSearchBoard(const CBoard& board) : CSearchBoard(board.size) {
  for (int i = 0; i < board.CellCount(); ++i) {
    switch (board.cells[i]) {
      case CELL_PLAYER:
      case CELL_PLAYER_SELECTED:
        Set(i, CELL_PLAYER);
        break;
      case CELL_OPPONENT:
      case CELL_OPPONENT_SELECTED:
        Set(i, CELL_OPPONENT);
        break;
      case CELL_POST:
        Set(i, CELL_POST);
        break;
      default:
        break;
    }
  }
  SetSideToMove(board.sideToMove == SIDE_OPPONENT ? OPPONENT : PLAYER);
}

int CSearchBoard::Cell(int index) const {
  const int row = index / n;
  const uint32_t bit = 1u << (index - row * n);
  if (pieces[PLAYER][row] & bit) {
    return CELL_PLAYER;
  }
  if (pieces[OPPONENT][row] & bit) {
    return CELL_OPPONENT;
  }
  return (posts[row] & bit) ? CELL_POST : CELL_EMPTY;
}

// Replaces whatever the square holds: a code other than a piece or a post empties it. Setting what
// is already there changes nothing.
void CSearchBoard::Set(int index, int code) {
  const ZobristKeys& keys = Keys();
  const int row = index / n;
  const uint32_t bit = 1u << (index - row * n);
  uint32_t* const sets[3] = {&pieces[PLAYER][row], &pieces[OPPONENT][row], &posts[row]};
  const int wanted = code == CELL_PLAYER     ? 0
                     : code == CELL_OPPONENT ? 1
                     : code == CELL_POST     ? 2
                                             : -1;
  for (int k = 0; k < 3; ++k) {
    const bool has = (*sets[k] & bit) != 0;
    // Toggles only the sets that differ from what is wanted. Putting an opponent's piece on a
    // player's square clears set 0 and fills set 1, with both keys and both counts adjusted, and
    // skips the posts.
    if (has == (k == wanted)) {
      continue;
    }
    *sets[k] ^= bit;
    hash ^= keys.square[k][index];
    if (k < 2) {
      counts[k] += has ? -1 : 1;
    }
  }
}

void CSearchBoard::SetSideToMove(int s) {
  // The key may be XORed only on a real change, since applying it again would take it back out.
  if (s != side) {
    side = s;
    hash ^= Keys().opponentToMove;
  }
}

// Builds the hash from nothing. XOR does not depend on order, so the result equals the hash that
// Set, Make and Unmake update piece by piece.
uint64_t CSearchBoard::ComputeHash() const {
  const ZobristKeys& keys = Keys();
  uint64_t h = side == OPPONENT ? keys.opponentToMove : 0;
  for (int row = 0; row < n; ++row) {
    const uint32_t sets[3] = {pieces[PLAYER][row], pieces[OPPONENT][row], posts[row]};
    for (int k = 0; k < 3; ++k) {
      // bits & (bits - 1) drops the lowest set bit, so the loop runs once per occupied square,
      // from the left column on.
      for (uint32_t bits = sets[k]; bits; bits &= bits - 1) {
        h ^= keys.square[k][row * n + std::countr_zero(bits)];
      }
    }
  }
  return h;
}

void CSearchBoard::GenerateMoves(std::vector<SearchMove>& out) const {
  out.clear();
  const int s = side;
  // Clones: the empty squares beside the side's pieces, each once.
  for (int row = 0; row < n; ++row) {
    // Own gives 0 for a row off the board, so the edge rows need no case of their own.
    const uint32_t near = Spread(Own(s, row - 1) | Own(s, row) | Own(s, row + 1));
    for (uint32_t targets = near & Empty(row); targets; targets &= targets - 1) {
      const int c = std::countr_zero(targets);
      const uint32_t around = AroundColumn(c) & rowMask;
      int from = -1;
      // Going from the top row down and taking the lowest bit finds the first source in index
      // order. One is found for each target, because the target came from spreading these same
      // three rows.
      for (int r = row - 1; r <= row + 1 && from < 0; ++r) {
        if (const uint32_t own = Own(s, r) & around) {
          from = r * n + std::countr_zero(own);
        }
      }
      out.push_back({static_cast<int16_t>(from), static_cast<int16_t>(row * n + c)});
    }
  }
  // Jumps: two along a row or a column over an empty square onto an empty one.
  for (int row = 0; row < n; ++row) {
    const uint32_t empty = Empty(row);
    const uint32_t own = pieces[s][row];
    const int base = row * n;
    // The delta is source minus target, so adding it to the target gives the square the piece
    // leaves. Jumps from different sources to one target are all kept, as each empties a different
    // square.
    auto add = [&out](uint32_t targets, int delta, int base) {
      for (; targets; targets &= targets - 1) {
        const int to = base + std::countr_zero(targets);
        out.push_back({static_cast<int16_t>(to + delta), static_cast<int16_t>(to)});
      }
    };
    if (row >= 2) {  // down from two rows above
      add(pieces[s][row - 2] & Empty(row - 1) & empty, -2 * n, base);
    }
    if (row + 2 < n) {  // up from two rows below
      add(pieces[s][row + 2] & Empty(row + 1) & empty, 2 * n, base);
    }
    // Shifting brings the piece and the middle square onto the target's column: a piece in column
    // 1 moves by 2 and the empty column 2 by 1, and both meet at column 3. Bits pushed past the
    // row's end find no empty square there.
    add((own << 2) & (empty << 1) & empty & rowMask, -2, base);  // right
    add((own >> 2) & (empty >> 1) & empty, 2, base);             // left
  }
}

// Merges the four directions, so the sources are lost and a square may also be a clone target. The
// final mask with the empty squares also removes bits shifted off the row.
uint32_t CSearchBoard::JumpTargets(int s, int row) const {
  const uint32_t empty = Empty(row);
  const uint32_t own = pieces[s][row];
  uint32_t targets = ((own << 2) & (empty << 1)) | ((own >> 2) & (empty >> 1));
  if (row >= 2) {
    targets |= pieces[s][row - 2] & Empty(row - 1);
  }
  if (row + 2 < n) {
    targets |= pieces[s][row + 2] & Empty(row + 1);
  }
  return targets & empty;
}

void CSearchBoard::CountAround(int s, int row, uint32_t planes[4]) const {
  // Bit-sliced sums, 32 squares at once: three bits of the row above and three below (the
  // square's own column and its two sides), two of the row itself.
  auto add3 = [](uint32_t a, uint32_t b, uint32_t c, uint32_t& sum, uint32_t& carry) {
    // A full adder in every column at once: a + b + c equals sum + 2 * carry.
    sum = a ^ b ^ c;
    carry = (a & b) | (c & (a ^ b));
  };
  const uint32_t up = Own(s, row - 1);
  const uint32_t down = Own(s, row + 1);
  const uint32_t same = pieces[s][row];
  uint32_t su, cu, sd, cd;
  // The shift left brings the piece at column c - 1 to column c, the shift right the one at c + 1.
  // The mask drops what leaves the board on the right.
  add3((up << 1) & rowMask, up, up >> 1, su, cu);
  add3((down << 1) & rowMask, down, down >> 1, sd, cd);
  // Only the two sides are added here, as a square does not count its own piece.
  const uint32_t sm = ((same << 1) & rowMask) ^ (same >> 1);
  const uint32_t cm = ((same << 1) & rowMask) & (same >> 1);
  // Ones, then twos, then fours and the eight.
  uint32_t ones, twos1;
  // The carries of this sum are worth two and join the other twos below. With all eight neighbours
  // present, ones is 0, twos1, twos2 and fours1 are 1, so twos is 0, fours2 is 1 and only
  // planes[3] is set: 8.
  add3(su, sd, sm, ones, twos1);
  uint32_t twos2, fours1;
  add3(cu, cd, cm, twos2, fours1);
  const uint32_t twos = twos1 ^ twos2;
  const uint32_t fours2 = twos1 & twos2;
  planes[0] = ones;
  planes[1] = twos;
  planes[2] = fours1 ^ fours2;
  planes[3] = fours1 & fours2;
}

// Chooses the target first, a whole row at a time, and looks for a source only for the winner.
SearchMove CSearchBoard::MostConverting() const {
  const int s = side;
  int bestKey = -1;
  int bestTarget = -1;
  bool bestClone = false;
  for (int row = 0; row < n; ++row) {
    const uint32_t clones = Spread(Own(s, row - 1) | pieces[s][row] | Own(s, row + 1)) & Empty(row);
    const uint32_t targets = clones | JumpTargets(s, row);
    if (!targets) {
      continue;
    }
    uint32_t planes[4];
    CountAround(s ^ 1, row, planes);
    // The targets with the highest count: keep those with the highest plane set, plane by plane.
    uint32_t best = targets;
    int count = 0;
    // Comparing from the highest bit finds the maximum without reading single counts. With counts
    // 5, 6 and 3, plane 2 keeps 5 and 6, plane 1 keeps 6, and plane 0 holds none of those left, so
    // count ends at 6. An empty intersection leaves the candidates as they were.
    for (int k = 3; k >= 0; --k) {
      if (const uint32_t with = best & planes[k]) {
        best = with;
        count |= 1 << k;
      }
    }
    const bool clone = (best & clones) != 0;
    // Doubling the count lets the clone's extra 1 settle ties only: a clone turning 2 has key 5, a
    // jump turning 2 has 4, and a jump turning 3 has 6.
    const int key = count * 2 + (clone ? 1 : 0);
    // The strict comparison keeps the earlier row on equal keys, and the lowest bit then gives the
    // lowest target.
    if (key > bestKey) {
      bestKey = key;
      bestClone = clone;
      bestTarget = row * n + std::countr_zero(clone ? best & clones : best);
    }
  }
  if (bestTarget < 0) {
    return SearchMove{};
  }
  // The source: for a clone the first piece beside the target, for a jump the first piece two
  // away with an empty square between.
  const int tr = bestTarget / n;
  const int tc = bestTarget - tr * n;
  for (int dr = -2; dr <= 2; ++dr) {
    for (int dc = -2; dc <= 2; ++dc) {
      const bool step = dr >= -1 && dr <= 1 && dc >= -1 && dc <= 1;
      const int r = tr + dr;
      const int c = tc + dc;
      // Squares of the wrong distance are skipped so that a jump cannot replace the clone that
      // won. IsLegal turns down the remaining offsets that are no move, the target itself
      // included.
      if (step != bestClone || r < 0 || r >= n || c < 0 || c >= n) {
        continue;
      }
      if (IsLegal(r * n + c, bestTarget)) {
        return SearchMove{static_cast<int16_t>(r * n + c), static_cast<int16_t>(bestTarget)};
      }
    }
  }
  return SearchMove{};
}

CSearchBoard::Features CSearchBoard::Measure() const {
  Features f;
  // Only rows 0 to n - 1 are filled, and all of them before step 2 starts, since that step also
  // reads the rows above and below.
  uint32_t clones[2][MAX_BOARD_SIZE];
  uint32_t reach[2][MAX_BOARD_SIZE];
  // Step 1. Per row, the squares each side can clone to, and those it can reach at all.
  for (int row = 0; row < n; ++row) {
    const uint32_t empty = Empty(row);
    for (int s = 0; s < 2; ++s) {
      clones[s][row] = Spread(Own(s, row - 1) | pieces[s][row] | Own(s, row + 1)) & empty;
      reach[s][row] = clones[s][row] | JumpTargets(s, row);
    }
  }
  // Step 2. Squares only one side reaches, and pieces the other side could convert next.
  for (int row = 0; row < n; ++row) {
    for (int s = 0; s < 2; ++s) {
      const int o = s ^ 1;
      f.frontier[s] += Bits(clones[s][row]);
      f.alone[s] += Bits(clones[s][row] & ~reach[o][row]);
      // A move to a square converts the pieces around it, so spreading the other side's reachable
      // squares over three rows marks every square where a piece could be turned.
      const uint32_t threatened = Spread((row > 0 ? reach[o][row - 1] : 0) | reach[o][row] |
                                         (row + 1 < n ? reach[o][row + 1] : 0));
      f.exposed[s] += Bits(pieces[s][row] & threatened);
    }
  }
  // Step 3. The side to move's best immediate swing.
  const int s = side;
  for (int row = 0; row < n; ++row) {
    const uint32_t targets = reach[s][row];
    if (!targets) {
      continue;
    }
    uint32_t planes[4];
    CountAround(s ^ 1, row, planes);
    // Clones and jumps are measured apart because a clone is worth one more. A square reachable
    // both ways counts as a clone, which is never the worse of the two.
    for (const bool clone : {true, false}) {
      uint32_t best = clone ? clones[s][row] : targets & ~clones[s][row];
      if (!best) {
        continue;
      }
      int count = 0;
      for (int k = 3; k >= 0; --k) {
        if (const uint32_t with = best & planes[k]) {
          best = with;
          count |= 1 << k;
        }
      }
      // A clone turning 3 gives 7: the side gains 4 pieces and the other loses 3. A jump turning 3
      // gives 6.
      f.bestGain = std::max(f.bestGain, 2 * count + (clone ? 1 : 0));
    }
  }
  return f;
}

bool CSearchBoard::HasMove(int s) const {
  for (int row = 0; row < n; ++row) {
    if (Spread(Own(s, row - 1) | Own(s, row) | Own(s, row + 1)) & Empty(row)) {
      return true;
    }
  }
  return false;
}

bool CSearchBoard::IsLegal(int from, int to) const {
  const int count = n * n;
  // The range test must precede the row lookups and shifts below.
  if (from < 0 || from >= count || to < 0 || to >= count) {
    return false;
  }
  const int fr = from / n;
  const int fc = from - fr * n;
  const int tr = to / n;
  const int tc = to - tr * n;
  const int dr = tr - fr;
  const int dc = tc - fc;
  // With a piece of the side at the source and an empty target, the two squares cannot be the
  // same.
  if ((pieces[side][fr] & (1u << fc)) == 0 || (Empty(tr) & (1u << tc)) == 0) {
    return false;
  }
  if (dr >= -1 && dr <= 1 && dc >= -1 && dc <= 1) {
    return dr != 0 || dc != 0;
  }
  if ((dc == 0 && (dr == 2 || dr == -2)) || (dr == 0 && (dc == 2 || dc == -2))) {
    // Half the distance is one step or none: from row 2 to row 4, dr / 2 is 1 and the middle row
    // is 3.
    const int mr = fr + dr / 2;
    const int mc = fc + dc / 2;
    return (Empty(mr) & (1u << mc)) != 0;
  }
  return false;
}

// Counts for the side to move, so it is to be asked before Make passes the turn. The target must
// be on the board; rows beyond the edge count as 0.
int CSearchBoard::Conversions(int to) const {
  const int row = to / n;
  const uint32_t around = AroundColumn(to - row * n) & rowMask;
  const int other = side ^ 1;
  return Bits(Own(other, row - 1) & around) + Bits(Own(other, row) & around) +
         Bits(Own(other, row + 1) & around);
}

// The move is not checked here. The hash and the counts stay right only if the source holds a
// piece of the side to move and the target is empty.
void CSearchBoard::Make(SearchMove move, Undo& undo) {
  const ZobristKeys& keys = Keys();
  const int s = side;
  const int other = s ^ 1;
  const int fr = move.from / n;
  const int tr = move.to / n;
  const int tc = move.to - tr * n;
  const int dr = tr - fr;
  const int dc = tc - (move.from - fr * n);
  undo.move = move;
  undo.jump = dr > 1 || dr < -1 || dc > 1 || dc < -1;
  // Step 1. A jump leaves its square; a clone adds a piece.
  if (undo.jump) {
    pieces[s][fr] &= ~(1u << (move.from - fr * n));
    hash ^= keys.square[s][move.from];
  } else {
    // A jump takes one piece away and puts one down, so only a clone changes the count before
    // conversions.
    ++counts[s];
  }
  pieces[s][tr] |= 1u << tc;
  hash ^= keys.square[s][move.to];
  // Step 2. The other side's pieces around the target change sides.
  const uint32_t around = AroundColumn(tc) & rowMask;
  int converted = 0;
  for (int k = 0; k < 3; ++k) {
    const int row = tr - 1 + k;
    // Cleared before the edge test, so that an Undo used again keeps nothing from an earlier move
    // for a row off the board.
    undo.converted[k] = 0;
    if (row < 0 || row >= n) {
      continue;
    }
    const uint32_t flip = pieces[other][row] & around;
    undo.converted[k] = flip;
    if (!flip) {
      continue;
    }
    pieces[other][row] ^= flip;
    pieces[s][row] |= flip;
    converted += Bits(flip);
    for (uint32_t bits = flip; bits; bits &= bits - 1) {
      const int i = row * n + std::countr_zero(bits);
      // One key takes the other side's piece out of the hash and the second puts the mover's in.
      hash ^= keys.square[s][i] ^ keys.square[other][i];
    }
  }
  // A conversion moves a piece from one count to the other, so the total stays the same.
  counts[s] += converted;
  counts[other] -= converted;
  // Step 3. The turn passes.
  side = other;
  hash ^= keys.opponentToMove;
}

// Moves must be taken back in the reverse order of their Make, as the Undo holds only the changes
// and not the position. XORing the same keys again restores the hash.
void CSearchBoard::Unmake(const Undo& undo) {
  const ZobristKeys& keys = Keys();
  // The turn goes back first, so that s below is the side that made the move.
  side ^= 1;
  hash ^= keys.opponentToMove;
  const int s = side;
  const int other = s ^ 1;
  const SearchMove move = undo.move;
  const int fr = move.from / n;
  const int tr = move.to / n;
  const int tc = move.to - tr * n;
  int converted = 0;
  for (int k = 0; k < 3; ++k) {
    const uint32_t flip = undo.converted[k];
    // Make leaves 0 for a row off the board, so this skip also keeps the row index below within
    // the board.
    if (!flip) {
      continue;
    }
    const int row = tr - 1 + k;
    pieces[s][row] &= ~flip;
    pieces[other][row] |= flip;
    converted += Bits(flip);
    for (uint32_t bits = flip; bits; bits &= bits - 1) {
      const int i = row * n + std::countr_zero(bits);
      hash ^= keys.square[s][i] ^ keys.square[other][i];
    }
  }
  counts[s] -= converted;
  counts[other] += converted;
  // The arrived piece was not part of the conversions, so it is removed separately, for clones and
  // jumps alike.
  pieces[s][tr] &= ~(1u << tc);
  hash ^= keys.square[s][move.to];
  if (undo.jump) {
    pieces[s][fr] |= 1u << (move.from - fr * n);
    hash ^= keys.square[s][move.from];
  } else {
    --counts[s];
  }
}

bool CSearchBoard::IsConsistent() const {
  int seen[2] = {0, 0};
  for (int row = 0; row < MAX_BOARD_SIZE; ++row) {
    // Rows past the board's size must be wholly empty; within it, only the columns from n on must
    // be.
    const uint32_t outside = row < n ? ~rowMask : 0xFFFFFFFFu;
    const uint32_t a = pieces[PLAYER][row];
    const uint32_t b = pieces[OPPONENT][row];
    const uint32_t p = posts[row];
    if (((a | b | p) & outside) || (a & b) || (a & p) || (b & p)) {
      return false;
    }
    seen[PLAYER] += Bits(a);
    seen[OPPONENT] += Bits(b);
  }
  // The hash is worked out again from the sets, which shows up an update that missed a key or
  // applied it twice.
  return seen[PLAYER] == counts[PLAYER] && seen[OPPONENT] == counts[OPPONENT] &&
         (side == PLAYER || side == OPPONENT) && hash == ComputeHash();
}
