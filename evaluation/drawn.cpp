/*
 * Settles pawnless positions that score exactly the draw value by their piece units: under 5 each
 * is drawn, 5 or above 6 is not, equal sixes are level.
 */
#include "evaluation/drawn.h"

#include "common/gamestate.h"

int Drawn(SearchTree *tree, int value) {
  const Position &p = tree->position;
  if (p.pawns[white] || p.pawns[black] || value != shared->draw_score[wtm]) return 0;
  const int w = p.pieces[white], b = p.pieces[black];
  if (w < 5 && b < 5) return 2;
  if (w == 5 || w > 6 || b == 5 || b > 6) return 0;
  // Two knights cannot force mate.
  if ((w == 6 && !p.TotalBishops[white] && p.material_evaluation > 0) ||
      (b == 6 && !p.TotalBishops[black] && p.material_evaluation < 0))
    return 2;
  return w == b ? 1 : 0;
}
