/*
 * Searches the nodes below the root by alpha-beta and holds the settings that steer this. Search
 * first tries to settle a node by a draw, the hash table, the tablebases or a null move. Otherwise
 * it takes moves from a picker, and SearchControl sets the depth change of each legal one just
 * after it is made. Once a move has been searched, idle threads may join in on the rest through
 * Thread. Per-ply state lies in the SearchTree, where a node fills entries for ply + 1 that its
 * child reads. A stopped search returns 0, so a child's value counts only after SearchStopped has
 * been tested.
 */
#include "search/search.h"

#include "common/movetext.h"
#include "evaluation/terms.h"
#include "search/board_api.h"
#include "search/hash.h"
#include "search/killer.h"
#include "search/next.h"
#include "search/nexte.h"
#include "search/pv.h"
#include "search/quiesce.h"
#include "search/repeat.h"
#include "search/searchmove.h"
#include "search/thread.h"
#include "search/time.h"
#include "tablebases/probe.h"

// A null move with few pieces only below 7 plies: deeper iterations, without it, undo its errors.
static constexpr int NULL_MOVE_ENDGAME_DEPTH = 7 * PLY;
// Internal iterative deepening from 3 plies on, where its shallower search keeps a whole ply.
static constexpr int IID_MIN_DEPTH = 3 * PLY;
// 2 plies shallower: cheap beside the node's own search, deep enough to find its first move.
static constexpr int IID_REDUCTION = 2 * PLY;

std::atomic<int> incheck_extension;
std::atomic<int> onerep_extension;
std::atomic<int> mate_extension;
std::atomic<int> null_depth_min;
std::atomic<int> null_depth_max;
std::atomic<int> reduce_mindepth;
std::atomic<int> reduce_value;
int trace;
int swindle;
int search_depth;
std::atomic<uint64_t> search_nodes;
int search_move;
int tb_piece_limit;
int tb_search_limit;
int ponder_enabled;
int analyze_mode;
int annotate_mode;
int tournament_mode;

void SetSearchDefaults() {
  incheck_extension = 4;
  onerep_extension = 3;
  mate_extension = 3;
  // Search hands depth - reduction straight to the child of the null move, so the ply of the pass
  // is included: 12 is one ply for it and two more off.
  null_depth_min = 12;
  null_depth_max = 16;
  reduce_mindepth = 4;
  reduce_value = 4;
  trace = 0;
  swindle = 1;
  search_depth = 0;
  search_nodes = 0;
  search_move = 0;
  tb_piece_limit = 0;
  tb_search_limit = 0;
  ponder_enabled = 1;
  analyze_mode = 0;
  annotate_mode = 0;
  tournament_mode = 0;
}

// Thread 0's periodic look at the input and, unless only input is wanted, the clock.
static inline bool PollInputAndClock(SearchTree *tree, int ply, bool clock) {
  // Quiesce lowers the same counter without testing it, so it may already be below zero here; a
  // test for exactly zero could miss the moment.
  if (--shared->next_time_check > 0) return false;
  shared->next_time_check = shared->nodes_between_time_checks;
  if (CheckInput()) Interrupt(ply);
  if (clock && TimeCheck(tree, 0)) {
    shared->time_up++;
    shared->abort_now = 1;
    return true;
  }
  return false;
}

static inline bool IsCheck(SearchTree *tree, int wtm) {
  return Attacked(tree, tree->position.king_square[Flip(wtm)], wtm);
}

// Must run after MakeMove and before the child's search: the check test looks at the new position,
// and both the child and the futility test read in_check[ply + 1]. A move that earns an extension
// returns before the reduction rules.
int SearchControl(SearchTree *tree, int wtm, int ply, int depth, int threat) {
  int extension = 0;
  bool one_reply = false;
  // 1-3. Mate threat, check, single reply.
  if (threat == 1) {
    extension = mate_extension;
    tree->mate_extension_count++;
  }
  if (IsCheck(tree, wtm)) {
    tree->in_check[ply + 1] = 1;
    extension += incheck_extension;
    tree->check_extension_count++;
  } else {
    tree->in_check[ply + 1] = 0;
  }
  if (tree->in_check[ply] && tree->list_end[ply] - tree->list_end[ply - 1] == 1) {
    extension += onerep_extension;
    tree->one_reply_extension_count++;
    one_reply = true;
  }
  // 4. Extensions fade out between plies 2I and 4I.
  if (extension) {
    // By default a mate threat and a check add up to 3 + 4 = 7; the cap keeps the child from being
    // searched deeper than this node.
    if (extension > PLY) extension = PLY;
    int iteration = shared->iteration_depth;
    if (ply <= 2 * iteration || one_reply) return extension;
    if (ply > 4 * iteration) return 0;
    // At iteration 6 the fade runs from ply 12 to ply 24: an extension of 4 at ply 18 becomes (24
    // - 18) * 4 / 12 = 2. A single reply has already returned with its extension whole.
    return (4 * iteration - ply) * extension / (2 * iteration);
  }
  // 5. Late quiet moves may be reduced.
  if (tree->picked_phase[ply] == REMAINING_MOVES) {
    tree->reduction_candidate_count++;
    int move = tree->current_move[ply];
    // With the defaults, 12 is the least depth that is reduced: 12 - 4 - 4 = 4 is still enough for
    // Search, while a move at depth 11 is left alone.
    if (depth - reduce_value - PLY < reduce_mindepth) return 0;
    if (tree->in_check[ply]) return 0;
    if (CaptureOrPromote(move)) return 0;
    if (Piece(move) == pawn &&
        !(passed_pawn_mask[wtm][To(move)] & tree->position.bitboards[Flip(wtm)][pawn]))
      return 0;
    tree->reduction_count++;
    return -reduce_value;
  }
  return 0;
}

// Each exit must leave the position as it was on entry, because the caller still has to take back
// its own move. do_null is 0 right after a pass, which rules out two in a row, and it switches off
// step 9 as well.
int Search(SearchTree *tree, int alpha, int beta, int wtm, int depth, int ply, int do_null) {
  // 1. Count the node; thread 0 polls the input and the clock.
  tree->nodes_searched++;
  if (tree->thread_id == 0 && PollInputAndClock(tree, ply, true)) return 0;
  // 2. Depth guard; a move list without room for one more ply counts as the bottom too.
  if (ply >= MAXPLY - 1 || tree->list_end[ply - 1] > tree->move_list + (MOVE_LIST_SIZE - MAX_MOVES))
    return beta;
  Position &position = tree->position;
  int other = Flip(wtm);
  // 3. Repetition and fifty-move draws.
  if (RepetitionCheck(tree, ply, wtm)) {
    int value = shared->draw_score[wtm];
    if (value < beta) EndPV(tree, ply, ENDED_BY_SEARCH);
    return value;
  }
  // 4. Transposition table.
  int threat = 0;
  switch (HashProbe(tree, ply, depth, wtm, alpha, beta, threat)) {
    case HASH_FAIL_HIGH:
      return beta;
    case HASH_FAIL_LOW:
      return alpha;
    case HASH_EXACT:
      if (alpha < beta) EndPV(tree, ply, ENDED_BY_HASH);
      return alpha;
    case HASH_EXACT_EGTB:
      if (alpha < beta) EndPV(tree, ply, ENDED_BY_EGTB);
      return alpha;
    case HASH_AVOID_NULL:
      do_null = 0;
      break;
  }
  // 5. Tablebases.
  if (ply <= shared->iteration_depth && position.TotalAllPieces <= tb_search_limit &&
      !tree->status[ply].castle[0] && !tree->status[ply].castle[1] &&
      (CaptureOrPromote(tree->current_move[ply - 1]) || ply < 3)) {
    tree->egtb_probe_count++;
    int value;
    if (EGTBProbe(tree, ply, wtm, &value)) {
      tree->egtb_hit_count++;
      if (value > MATE_BOUND || value < -MATE_BOUND) {
        // Turns the probe's mate distance from this node into one from the root. At ply 5 a win of
        // MATE - 7 becomes MATE - 11, and a loss of -(MATE - 6) becomes -(MATE - 11).
        value += value <= 0 ? ply : 1 - ply;
      } else if (value == 0) {
        value = shared->draw_score[wtm];
        int material = position.material_evaluation;
        if (material > 0) value += wtm ? 1 : -1;
        if (material < 0) value += wtm ? -1 : 1;
      }
      if (value < beta) EndPV(tree, ply, ENDED_BY_EGTB);
      tree->pv[ply].pathl = 0;
      HashStore(tree, ply, HASH_TB_DEPTH, wtm, BOUND_EXACT, value, threat);
      return value;
    }
  }
  // 6. Fresh node state.
  tree->in_check[ply + 1] = 0;
  tree->list_end[ply] = tree->list_end[ply - 1];
  int original_alpha = alpha;
  int units = position.pieces[wtm];
  // 7. Null move.
  if (do_null && !tree->in_check[ply] && units &&
      (units > NULL_MOVE_SAFE_UNITS || depth < NULL_MOVE_ENDGAME_DEPTH)) {
    tree->current_move[ply] = 0;
    tree->picked_phase[ply] = 0;
    int reduction = (depth > NULL_MOVE_DEEP_DEPTH && units > NULL_MOVE_SAFE_UNITS) ? null_depth_max
                                                                                   : null_depth_min;
    tree->status[ply + 1] = tree->status[ply];
    // With a count of 0 RepetitionCheck reads (0 + 1) / 2 = 0 entries, so positions from before
    // the pass cannot make the child a draw.
    tree->status[ply + 1].fifty_moves = 0;
    uint64_t saved_key = position.hash_key;
    if (tree->status[ply].ep_square) {
      position.hash_key ^= enpassant_random[tree->status[ply].ep_square];
      tree->status[ply + 1].ep_square = 0;
    }
    int value;
    if (depth - reduction >= PLY)
      value = -Search(tree, -beta, -beta + 1, other, depth - reduction, ply + 1, 0);
    else
      value = -Quiesce(tree, -beta, -beta + 1, other, ply + 1);
    position.hash_key = saved_key;
    if (SearchStopped(tree)) return 0;
    if (value >= beta) {
      HashStoreMove(tree, ply, depth, wtm, BOUND_LOWER, value, threat, 0);
      return value;
    }
    // Passing allowed mate at once: the opponent moves at ply + 1 and this side is mated at ply +
    // 2. From ply 4 the mated node returns 6 - MATE, which is 4 - (MATE - 2). Each move made here
    // then gets the mate extension.
    if (value == ply - (MATE - 2)) threat = 1;
  }
  // 8. The picker starts with the hash move.
  tree->next_status[ply].phase = HASH_MOVE;
  // 9. Internal iterative deepening on the principal variation.
  bool root_window = (ply & 1) ? (alpha == shared->root_alpha && beta == shared->root_beta)
                               : (alpha == -shared->root_beta && beta == -shared->root_alpha);
  if (!tree->hash_move[ply] && do_null && depth >= IID_MIN_DEPTH && root_window) {
    tree->current_move[ply] = 0;
    int value = Search(tree, alpha, beta, wtm, depth - IID_REDUCTION, ply, 1);
    if (SearchStopped(tree)) return 0;
    if (value <= alpha) {
      value = Search(tree, -MATE, beta, wtm, depth - IID_REDUCTION, ply, 1);
      if (SearchStopped(tree)) return 0;
    }
    if (value >= beta)
      tree->hash_move[ply] = tree->current_move[ply];
    else if (tree->pv[ply - 1].pathl >= ply)
      tree->hash_move[ply] = tree->pv[ply - 1].path[ply];
    // The shallower search ran at this same ply and moved its list end and picker, so both must
    // start afresh.
    tree->list_end[ply] = tree->list_end[ply - 1];
    tree->next_status[ply].phase = HASH_MOVE;
  }
  // 10. The moves.
  int searched = 0;
  int material = wtm ? position.material_evaluation : -position.material_evaluation;
  while (true) {
    // 10.1. Next move.
    int phase = tree->in_check[ply] ? NextEvasion(tree, ply, wtm) : NextMove(tree, ply, wtm);
    tree->picked_phase[ply] = uint8_t(phase);
    if (!phase) break;
    int move = tree->current_move[ply];
    // 10.2 Pseudo-legal moves that leave the king in check are skipped.
    MakeMove(tree, ply, move, wtm);
    if (!tree->in_check[ply] && Attacked(tree, position.king_square[wtm], other)) {
      // An illegal move counts as a node but not in searched, so the first legal move still gets
      // the full window and a node without one ends as mate or stalemate in step 11.
      tree->nodes_searched++;
      UnmakeMove(tree, ply, move, wtm);
      continue;
    }
    // 10.3. Extensions and reductions.
    int extension = SearchControl(tree, wtm, ply, depth, threat);
    int value;
    if (searched == 0) {
      // 10.4. First move: full window.
      value = -SearchOrQuiesce(tree, -beta, -alpha, other, depth + extension - PLY, ply + 1);
      if (value > alpha && extension < 0 && !SearchStopped(tree))
        value = -Search(tree, -beta, -alpha, other, depth - PLY, ply + 1, 1);
    } else {
      // 10.5 Null-window probe, with futility near the leaves.
      value = SearchLaterMove(tree, alpha, beta, other, depth, ply, extension, material,
                              REPROBE_REDUCED_MOVE);
    }
    // 10.6. Stopped: unwind.
    if (SearchStopped(tree)) {
      UnmakeMove(tree, ply, move, wtm);
      return 0;
    }
    // 10.7 Cut-off.
    if (value >= beta) {
      if (!CaptureOrPromote(move) && move != tree->killers[ply].move1) Killer(tree, ply, move);
      UnmakeMove(tree, ply, move, wtm);
      HashStoreMove(tree, ply, depth, wtm, BOUND_LOWER, value, threat, move);
      tree->fail_high_count++;
      if (searched == 0) tree->fail_high_first_count++;
      return value;
    }
    // 10.8. Raise alpha.
    if (value > alpha) alpha = value;
    searched++;
    UnmakeMove(tree, ply, move, wtm);
    if (SearchStopped(tree)) return 0;
    // 10.9 Offer the node to idle threads.
    if (shared->idle_threads.load(std::memory_order_relaxed) && searched >= 1 &&
        depth >= (depth + PLY * ply) * shared->smpmin.load(std::memory_order_relaxed) / 100) {
      // The copies take their window and depth from these fields. If smpmin were 50, depth 20 at
      // ply 5 would qualify, as (20 + 20) * 50 / 100 = 20, but at ply 6 the bar would be 22.
      tree->ply = ply;
      tree->alpha = alpha;
      tree->beta = beta;
      tree->value = alpha;
      tree->wtm = wtm;
      tree->depth = depth;
      tree->threat = threat;
      if (Thread(tree)) {
        if (SearchStopped(tree)) return 0;
        if (tree->thread_id == 0) PollInputAndClock(tree, ply, false);
        int split = tree->split_value;
        // The copies draw from this block's own picker, so when none of them raised alpha the next
        // pick finds it used up and the loop ends.
        if (split <= alpha) continue;
        if (split >= beta) {
          Killer(tree, ply, tree->current_move[ply]);
          HashStore(tree, ply, depth, wtm, BOUND_LOWER, split, threat);
          tree->fail_high_count++;
          return split;
        }
        alpha = split;
        break;
      }
    }
  }
  // 11. End of the moves.
  if (searched == 0) {
    // Counting ply makes a nearer mate worse for the mated side: 5 - MATE is below 7 - MATE, so
    // the winner prefers the shorter way.
    int value = tree->in_check[ply] ? ply - MATE : shared->draw_score[wtm];
    if (value < alpha) return value;
    if (value < beta) EndPV(tree, ply, ENDED_BY_SEARCH);
    return value;
  }
  if (alpha != original_alpha) {
    BackUpPV(tree, ply);
    Path &pv = tree->pv[ply];
    // A line that ends before this ply holds no move for the node; 0 then keeps a stale one out of
    // the killers and the hash entry.
    int best = pv.pathl >= ply ? pv.path[ply] : 0;
    if (best && !CaptureOrPromote(best) && best != tree->killers[ply].move1)
      Killer(tree, ply, best);
    HashStoreMove(tree, ply, depth, wtm, BOUND_EXACT, alpha, threat, best);
    return alpha;
  }
  HashStoreMove(tree, ply, depth, wtm, BOUND_UPPER, alpha, threat, 0);
  return alpha;
}
