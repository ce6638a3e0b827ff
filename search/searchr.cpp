#include "search/root.h"

#include "common/movetext.h"
#include "platform/clock.h"
#include "platform/lock.h"
#include "search/board_api.h"
#include "search/display.h"
#include "search/killer.h"
#include "search/nextr.h"
#include "search/quiesce.h"
#include "search/search.h"
#include "search/thread.h"

static inline bool Aborted() { return shared->abort_now.load(std::memory_order_relaxed); }

static void RootKiller(SearchTree *tree, int move) {
  if (move && !CaptureOrPromote(move)) Killer(tree, 1, move);
}

int SearchRoot(SearchTree *tree, int alpha, int beta, int wtm, int depth) {
  int other = Flip(wtm);
  // 1. In check at the root.
  tree->in_check[1] = Attacked(tree, tree->position.king_square[wtm], other) ? 1 : 0;
  int searched = 0;
  // 2. Every root move.
  while (true) {
    int phase = NextRootMove(tree, tree, wtm);
    tree->picked_phase[1] = uint8_t(phase);
    if (phase == ROOT_MOVE_NONE) break;
    int move = tree->current_move[1];
    // 2.1. Make it and extend.
    MakeMove(tree, 1, move, wtm);
    int extension = SearchControl(tree, wtm, 1, depth, 0);
    uint64_t nodes_before = tree->nodes_searched;
    int reduced = depth + extension;
    int value;
    if (searched == 0) {
      // 2.2. First move: full window.
      value = reduced >= 2 * PLY ? -Search(tree, -beta, -alpha, other, reduced - PLY, 2, 1)
                                 : -Quiesce(tree, -beta, -alpha, other, 2);
    } else {
      // 2.3. Later moves: null window first.
      value = reduced >= 2 * PLY ? -Search(tree, -alpha - 1, -alpha, other, reduced - PLY, 2, 1)
                                 : -Quiesce(tree, -alpha - 1, -alpha, other, 2);
      if (value > alpha && extension < 0 && !Aborted())
        value = -Search(tree, -alpha - 1, -alpha, other, depth - PLY, 2, 1);
      if (value > alpha && value < beta && !Aborted())
        value = reduced >= 2 * PLY ? -Search(tree, -beta, -alpha, other, reduced - PLY, 2, 1)
                                   : -Quiesce(tree, -beta, -alpha, other, 2);
    }
    searched++;
    // 2.4. Stopped: unwind.
    if (Aborted()) {
      UnmakeMove(tree, 1, move, wtm);
      return 0;
    }
    // 2.5. Its nodes, and a new best move.
    shared->root_moves[tree->root_move_index].nodes = tree->nodes_searched - nodes_before;
    if (value > alpha) Output(tree, value, beta);
    shared->root_value = alpha;
    if (value >= beta) {
      RootKiller(tree, move);
      UnmakeMove(tree, 1, move, wtm);
      return value;
    }
    if (value > alpha) {
      alpha = value;
      shared->root_value = value;
    }
    // 2.6. Take it back.
    UnmakeMove(tree, 1, move, wtm);
    if (Aborted()) return 0;
    // 2.7 Root split.
    if (shared->smproot && shared->idle_threads.load(std::memory_order_relaxed) &&
        NextRootMoveParallel()) {
      tree->alpha = alpha;
      tree->beta = beta;
      tree->value = alpha;
      tree->wtm = wtm;
      tree->ply = 1;
      tree->depth = depth;
      tree->threat = 0;
      if (Thread(tree)) {
        if (Aborted()) return 0;
        int split = tree->split_value;
        if (split >= beta) {
          Killer(tree, 1, tree->current_move[1]);
          tree->fail_high_count++;
          return split;
        }
        if (split > alpha) alpha = split;
        break;
      }
    }
  }
  // 3. Aborted, or no move searched.
  if (Aborted() || shared->time_up) return 0;
  if (searched == 0) {
    int value = tree->in_check[1] ? -(MATE - 1) : shared->draw_score[wtm];
    if (value >= alpha && value < beta) {
      Path &line = tree->pv[1];
      line.pathl = 0;
      line.ended_by = ENDED_BY_SEARCH;
      line.depth = uint8_t(shared->iteration_depth);
      tree->current_move[1] = 0;  // no root move to bring to the front
      Output(tree, value, beta);
    }
    return value;
  }
  RootKiller(tree, tree->pv[1].path[1]);
  return alpha;
}

void Output(SearchTree *tree, int value, int beta) {
  SharedState &s = *shared;
  // 1. Past the noise level.
  if (s.noise_passed || tree->nodes_searched > uint64_t(s.noise_level)) s.noise_passed = 1;
  // 2. Aborted.
  if (Aborted()) return;
  // 3. The new best move goes to the front of the list.
  s.kibitz_depth = s.iteration_depth;
  int move = tree->current_move[1];
  int index = 0;
  while (index < s.root_move_count && s.root_moves[index].move != move) index++;
  if (index > 0 && index < s.root_move_count) {
    RootMove best = s.root_moves[index];
    for (int i = index; i > 0; i--) s.root_moves[i] = s.root_moves[i - 1];
    s.root_moves[0] = best;
    s.easy_move = 0;
  }
  // 4. Time of the new best move.
  s.end_time = ReadClock();
  // 5. Show the line.
  Path &line = tree->pv[1];
  if (value < beta) {
    // An empty line (no root move searched) has no move on the board to take back.
    int first = line.pathl ? line.path[1] : 0;
    if (first) UnmakeMove(tree, 1, first, s.root_wtm);
    DisplayPV(tree, KIBITZ_RESEARCH, s.root_wtm, s.end_time - s.start_time, value, &line);
    if (first) MakeMove(tree, 1, first, s.root_wtm);
  } else if (move != line.path[1]) {
    line.path[1] = move;
    line.pathl = 1;
    line.ended_by = ENDED_BY_SEARCH;
    line.depth = uint8_t(s.iteration_depth);
  }
  // 6. The line of the search.
  tree->pv[0] = line;
  if (s.block[0] != tree) s.block[0]->pv[0] = line;
}
