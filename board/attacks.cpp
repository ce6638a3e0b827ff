/*
 * Answers two questions from the occupancy and the prebuilt tables: whether a colour attacks a
 * square, and whether a man is pinned to his king. Both only read the position, and AttacksBishop
 * and AttacksRook supply lines that stop at the first blocker.
 */
#include "board/attacks.h"

int Attacked(SearchTree *tree, int square, int side) {
  const Position &p = tree->position;
  // Uses the opposite colour's table to look backwards: black's pawn attacks from d5 are c4 and
  // e4, where a white pawn would hit d5.
  if (pawn_attack[side ^ 1][square] & p.bitboards[side][pawn]) return 1;
  if (knight_attack[square] & p.bitboards[side][knight]) return 1;
  uint64_t all = Occupied(p);
  if (AttacksBishop(square, all) & p.bishops_queens & p.bitboards[side][0]) return 1;
  if (AttacksRook(square, all) & p.rooks_queens & p.bitboards[side][0]) return 1;
  if (king_attack[square] & p.bitboards[side][king]) return 1;
  return 0;
}

int PinnedOnKing(SearchTree *tree, int wtm, int square) {
  const Position &p = tree->position;
  int king_sq = p.king_square[wtm];
  int direction = line_direction[square][king_sq];
  if (direction == 0) return 0;
  uint64_t all = Occupied(p);
  uint64_t attacks, sliders;
  switch (direction < 0 ? -direction : direction) {
    case 1:
      attacks = AttacksRook(square, all) & rank_mask[Rank(square)];
      sliders = p.rooks_queens;
      break;
    case 8:
      attacks = AttacksRook(square, all) & file_mask[File(square)];
      sliders = p.rooks_queens;
      break;
    case 7:
      attacks = AttacksBishop(square, all) & (ray_plus7[square] | ray_minus7[square]);
      sliders = p.bishops_queens;
      break;
    default:
      attacks = AttacksBishop(square, all) & (ray_plus9[square] | ray_minus9[square]);
      sliders = p.bishops_queens;
      break;
  }
  // An enemy slider counts only if nothing stands between the man and his king.
  if (!(attacks & square_bit[king_sq])) return 0;
  return (attacks & sliders & p.bitboards[wtm ^ 1][0]) != 0;
}
