#include "search/quiesce.h"

#include "evaluation/evaluate.h"
#include "search/board_api.h"
#include "search/pv.h"

int Quiesce(SearchTree *tree, int alpha, int beta, int wtm, int ply) {
  // 1. Depth guard, and no ply without room for its captures.
  if (ply >= MAXPLY - 1 || tree->list_end[ply - 1] > tree->move_list + (MOVE_LIST_SIZE - MAX_MOVES))
    return beta;
  // 2. Count the node; only thread 0 counts down to its clock check.
  tree->nodes_searched++;
  if (tree->thread_id == 0) shared->next_time_check--;
  // 3. An empty move list.
  int *start = tree->list_end[ply - 1];
  tree->list_end[ply] = start;
  // 4. Stand pat.
  int original_alpha = alpha;
  int stand_pat = Evaluate(tree, ply, wtm, alpha, beta);
  if (stand_pat > alpha) {
    if (stand_pat >= beta) return stand_pat;
    alpha = stand_pat;
    Path &pv = tree->pv[ply];
    pv.pathl = ply - 1;
    pv.ended_by = ENDED_BY_SEARCH;
    pv.depth = shared->iteration_depth;
  }
  // 5. Keep the captures worth searching, packed at the front with their keys.
  int *end = GenerateCaptures(tree, ply, wtm, start);
  int *keys = tree->sort_value;
  int kept = 0;
  int enemy_units = tree->position.pieces[Flip(wtm)];
  for (int *next = start; next < end && kept < MAX_MOVES; next++) {
    int move = *next;
    int victim = Captured(move);
    if (victim == king) return beta;
    int key;
    if (see_value[victim] > see_value[Piece(move)] || enemy_units == piece_units[victim]) {
      key = see_value[victim];
    } else {
      key = Swap(tree, From(move), To(move), wtm);
      if (key < 0) continue;
    }
    start[kept] = move;
    keys[kept] = key;
    kept++;
  }
  tree->list_end[ply] = start + kept;
  // 6. Bubble sort, largest first, stopping after a pass without a swap.
  for (bool swapped = true; swapped;) {
    swapped = false;
    for (int i = 0; i < kept - 1; i++) {
      if (keys[i] < keys[i + 1]) {
        int key = keys[i];
        keys[i] = keys[i + 1];
        keys[i + 1] = key;
        int move = start[i];
        start[i] = start[i + 1];
        start[i + 1] = move;
        swapped = true;
      }
    }
  }
  // 7. Search the kept captures.
  for (int i = 0; i < kept; i++) {
    int move = start[i];
    tree->current_move[ply] = move;
    MakeMove(tree, ply, move, wtm);
    int value = -Quiesce(tree, -beta, -alpha, Flip(wtm), ply + 1);
    UnmakeMove(tree, ply, move, wtm);
    if (value > alpha) {
      if (value >= beta) return value;
      alpha = value;
    }
    if (tree->stop.load(std::memory_order_relaxed)) return 0;
  }
  // 8. Back up the line.
  if (alpha != original_alpha) BackUpPV(tree, ply);
  // 9. Result.
  return kept ? alpha : stand_pat;
}
