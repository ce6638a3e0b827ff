// Making moves with every incremental update of the position.
#pragma once

#include <cassert>

#include "board/init.h"
#include "common/records.h"

// Plays move for wtm at ply: status[ply] is copied to status[ply + 1], which
// alone is changed. No legality test.
void MakeMove(SearchTree *tree, int ply, int move, int wtm);
// Makes a game move at ply 0 for good and folds status[1] into status[0].
void MakeMoveRoot(SearchTree *tree, int move, int wtm);

// Shared by MakeMove and UnmakeMove.

// Signed value of a man (+ white, - black) from the current piece-value terms.
template <int colour>
inline int32_t SignedValue(int type) {
  assert(type >= 0 && type <= king);
  return colour == white ? *material_value[type] : -*material_value[type];
}

// Moves the castling rook of wtm's king that went to the square to, in the
// piece sets (the same change both ways); its squares go to rook_from, rook_to.
template <int wtm>
inline void ToggleCastlingRook(Position &p, int to, int *rook_from, int *rook_to) {
  constexpr int queen_corner = wtm == white ? A1 : A8;
  constexpr int king_corner = wtm == white ? H1 : H8;
  *rook_from = to == king_corner - 1 ? king_corner : queen_corner;
  *rook_to = to == king_corner - 1 ? king_corner - 2 : queen_corner + 3;
  uint64_t rook_bits = square_bit[*rook_from] | square_bit[*rook_to];
  p.rooks_queens ^= rook_bits;
  p.bitboards[wtm][rook] ^= rook_bits;
  p.bitboards[wtm][0] ^= rook_bits;
}
