// The search of one copy of a split point: moves come from the split point's
// shared picker, one at a time under its lock.
#include "evaluation/terms.h"
#include "platform/lock.h"
#include "search/board_api.h"
#include "search/next.h"
#include "search/nexte.h"
#include "search/nextr.h"
#include "search/quiesce.h"
#include "search/root.h"
#include "search/search.h"
#include "search/searchmove.h"
#include "search/thread.h"

// The root list is reordered by Output while copies search, so a copy finds
// its move by the move word, never by a remembered index (under root_lock).
static RootMove *FindRootMove(int move) {
  for (int i = 0; i < shared->root_move_count; i++)
    if (shared->root_moves[i].move == move) return &shared->root_moves[i];
  return nullptr;
}

int SearchSMP(SearchTree *block, int alpha, int beta, int value, int wtm, int depth, int ply,
              int threat) {
  SharedState &s = *shared;
  SearchTree *parent = block->parent;
  Position &position = block->position;
  int other = Flip(wtm);
  int material = wtm ? position.material_evaluation : -position.material_evaluation;
  int root_move = 0;  // the root move this copy is searching, 0 none
  // The line of the best move so far: the searches of later moves may write
  // pv[ply] (a draw or hash hit below ends a line there), and the merge
  // takes pv[ply].
  Path best_line = block->pv[ply];
  while (true) {
    // 1. The picker of the split point, under its lock; at the root the list
    // it marks belongs to root_lock too.
    Lock(parent->lock);
    int phase;
    if (ply == 1) {
      Lock(s.root_lock);
      phase = NextRootMove(parent, block, wtm);
      block->root_move_index = parent->root_move_index;
      if (phase) root_move = parent->current_move[1];
      Unlock(s.root_lock);
    } else {
      phase = block->in_check[ply] ? NextEvasion(parent, ply, wtm) : NextMove(parent, ply, wtm);
    }
    block->picked_phase[ply] = uint8_t(phase);
    block->current_move[ply] = parent->current_move[ply];
    Unlock(parent->lock);
    // 2. None left.
    if (!phase) break;
    int move = block->current_move[ply];
    // 3. Make it; skip an illegal one.
    MakeMove(block, ply, move, wtm);
    if (!block->in_check[ply] && Attacked(block, position.king_square[wtm], other)) {
      block->nodes_searched++;
      UnmakeMove(block, ply, move, wtm);
      root_move = 0;
      continue;
    }
    // 4. Extensions and reductions.
    int extension = SearchControl(block, wtm, ply, depth, threat);
    uint64_t nodes_before = block->nodes_searched;
    // 5.-6. The null-window probe of a move after the first, then the full window.
    value = SearchLaterMove(block, alpha, beta, other, depth, ply, extension, material,
                            REPROBE_DEEPLY_REDUCED);
    // 7. Stopped: unwind.
    if (SearchStopped(block)) {
      UnmakeMove(block, ply, move, wtm);
      break;
    }
    // 8. Root move nodes.
    if (ply == 1) {
      Lock(s.root_lock);
      if (RootMove *root = FindRootMove(move)) root->nodes = block->nodes_searched - nodes_before;
      Unlock(s.root_lock);
      root_move = 0;
      if (value > alpha) {
        alpha = value;
        best_line = block->pv[ply];
        Lock(s.root_lock);
        if (value > s.root_value) {
          Output(block, value, beta);
          s.root_value = value;
        }
        Unlock(s.root_lock);
      }
    } else if (value > alpha) {
      alpha = value;
      best_line = block->pv[ply];
    }
    if (value >= beta) {
      UnmakeMove(block, ply, move, wtm);
      Lock(s.smp_lock);
      s.aborts++;
      Lock(parent->lock);
      if (!block->stop.load(std::memory_order_relaxed)) {
        for (int i = 0; i < MAX_THREADS; i++)
          if (i != block->thread_id && parent->helpers[i]) ThreadStop(parent->helpers[i]);
      }
      Unlock(parent->lock);
      Unlock(s.smp_lock);
      return value;
    }
    UnmakeMove(block, ply, move, wtm);
    if (SearchStopped(block)) break;
  }
  // 9. A stopped copy hands its unfinished root move back to the list.
  if (root_move && block->stop.load(std::memory_order_relaxed)) {
    Lock(s.root_lock);
    if (RootMove *root = FindRootMove(root_move)) root->status &= ~ROOT_HANDED_OUT;
    Unlock(s.root_lock);
  }
  block->pv[ply] = best_line;
  return alpha;
}
