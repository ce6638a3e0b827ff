/*
 * Computes the material result, for the side making the move, of playing from-to and then letting
 * both sides recapture on that square. Swap keeps a shrinking occupancy and a set of attackers,
 * adds sliders uncovered by XRays, and finally works the gains backwards. The position is only
 * read.
 */
#include "board/swap.h"

#include "board/attacks.h"

// Sliders behind a man that has just left occupied join the attackers.
static inline uint64_t XRays(const Position &p, int type, int to, uint64_t occupied) {
  // Sliders that have already captured can turn up again; the caller masks with occupied to drop
  // them.
  uint64_t found = 0;
  if (type == pawn || type == bishop || type == queen)
    found |= AttacksBishop(to, occupied) & p.bishops_queens;
  // A pawn counts here too, because a first move that is a push can uncover a rook behind it on
  // the file.
  if (type == pawn || type == rook || type == queen)
    found |= AttacksRook(to, occupied) & p.rooks_queens;
  return found;
}

int Swap(SearchTree *tree, int from, int to, int wtm) {
  const Position &p = tree->position;
  uint64_t occupied = Occupied(p);
  // 1. Every man of both colours attacking to.
  uint64_t attackers =
      (pawn_attack[black][to] & p.bitboards[white][pawn]) |
      (pawn_attack[white][to] & p.bitboards[black][pawn]) |
      (knight_attack[to] & (p.bitboards[white][knight] | p.bitboards[black][knight])) |
      (AttacksBishop(to, occupied) & p.bishops_queens) |
      (AttacksRook(to, occupied) & p.rooks_queens) |
      (king_attack[to] & (p.bitboards[white][king] | p.bitboards[black][king]));
  // 2. The first move.
  int gain[32];
  int target = p.board[to];
  gain[0] = see_value[target < 0 ? -target : target];
  int mover = p.board[from] < 0 ? -p.board[from] : p.board[from];
  int risk = see_value[mover];
  occupied &= ~square_bit[from];
  // 3. What the first mover uncovers.
  if (mover != knight && mover != king) attackers |= XRays(p, mover, to, occupied);
  attackers &= occupied;
  // 4. Alternate captures, least valuable man first.
  int n = 1;
  int side = wtm ^ 1;
  while (attackers && n < 32) {
    int type, sq = -1;
    for (type = pawn; type <= king; type++) {
      uint64_t mine = attackers & p.bitboards[side][type];
      if (mine) {
        sq = __builtin_ctzll(mine);
        break;
      }
    }
    if (sq < 0) break;
    occupied &= ~square_bit[sq];
    if (type != knight && type != king) attackers |= XRays(p, type, to, occupied);
    attackers &= occupied;
    // The balance if this capture is the last: the man standing on the square minus the opponent's
    // balance so far.
    gain[n] = risk - gain[n - 1];
    risk = see_value[type];
    n++;
    side ^= 1;
  }
  // 5. Each side may stop capturing.
  for (int k = n - 2; k >= 0; k--) gain[k] = -(-gain[k] > gain[k + 1] ? -gain[k] : gain[k + 1]);
  return gain[0];
}
