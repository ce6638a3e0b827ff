// The principal-variation conventions every search node follows.
#pragma once

#include "common/records.h"

// Copies pv[ply] into pv[ply - 1] with current_move[ply - 1] in front.
inline void BackUpPV(SearchTree *tree, int ply) {
  Path &from = tree->pv[ply];
  Path &to = tree->pv[ply - 1];
  for (int i = ply; i <= from.pathl; i++) to.path[i] = from.path[i];
  to.path[ply - 1] = tree->current_move[ply - 1];
  to.pathl = from.pathl;
  to.ended_by = from.ended_by;
  to.depth = from.depth;
}

// The line ends at this node: pv[ply - 1] holds the move that led here alone.
inline void EndPV(SearchTree *tree, int ply, int ended_by) {
  Path &to = tree->pv[ply - 1];
  to.path[ply - 1] = tree->current_move[ply - 1];
  to.pathl = ply - 1;
  to.ended_by = ended_by;
  to.depth = shared->iteration_depth;
}
