// Searching one move of an interior node: the pieces that the single-thread
// search and a split point's copies share.
#pragma once

#include "common/records.h"
#include "evaluation/terms.h"
#include "search/quiesce.h"
#include "search/search.h"

// The search of this block must end now: everything aborts, or a sibling failed high.
inline bool SearchStopped(const SearchTree *tree) {
  return shared->abort_now.load(std::memory_order_relaxed) ||
         tree->stop.load(std::memory_order_relaxed);
}

// A search below the root: depth d >= 4 goes to Search, less to Quiesce.
inline int SearchOrQuiesce(SearchTree *tree, int alpha, int beta, int wtm, int depth, int ply) {
  if (depth >= PLY) return Search(tree, alpha, beta, wtm, depth, ply, 1);
  return Quiesce(tree, alpha, beta, wtm, ply);
}

// When a null-window probe that beat alpha is checked again one ply short of
// the full depth. The two searches differ on purpose: Search checks every
// reduced move again, a split point's copy only a probe more than one ply short.
enum ReprobeRule {
  REPROBE_REDUCED_MOVE,   // the extension is negative
  REPROBE_DEEPLY_REDUCED  // the probe's depth change is below minus one ply
};

// A move after the first, already made at ply: the null-window probe (with
// futility near the leaves), then the full window when the probe lands inside
// it. other is the side to move after the move; material is from the mover's view.
inline int SearchLaterMove(SearchTree *tree, int alpha, int beta, int other, int depth, int ply,
                           int extension, int material, ReprobeRule rule) {
  bool futile = !tree->in_check[ply] && !tree->in_check[ply + 1] &&
                (alpha < 32268 && alpha > -32268) && ply > 4;
  int reduce = extension - PLY;
  bool quiesce_only = false;
  if (futile && depth < 12 && alpha >= material + (bishop_value + 1) / 2)
    quiesce_only = true;
  else if (futile && depth >= 12 && depth <= 19 && alpha >= material + (queen_value + 1) / 2)
    reduce = extension - 2 * PLY;
  int value;
  if (quiesce_only) {
    value = -Quiesce(tree, -alpha - 1, -alpha, other, ply + 1);
  } else {
    int probe_depth = depth + reduce;
    if (probe_depth >= PLY) {
      value = -Search(tree, -alpha - 1, -alpha, other, probe_depth, ply + 1, 1);
      bool again = rule == REPROBE_REDUCED_MOVE ? extension < 0 : reduce < -PLY;
      if (value > alpha && again && !SearchStopped(tree))
        value = -Search(tree, -alpha - 1, -alpha, other, depth - PLY, ply + 1, 1);
    } else {
      value = -Quiesce(tree, -alpha - 1, -alpha, other, ply + 1);
    }
  }
  if (value > alpha && value < beta && !SearchStopped(tree)) {
    int full_depth = depth + (reduce > -PLY ? reduce : -PLY);
    value = -SearchOrQuiesce(tree, -beta, -alpha, other, full_depth, ply + 1);
  }
  return value;
}
