/*
 * Hands out a node's moves one per call in stages: hash move, captures with a key of at least 0,
 * two killers, then what is left. The phase, cursor and count in next_status[ply] let a call
 * resume where the last one stopped, and a stage with nothing to offer falls through to the next.
 * The ply's moves lie from list_end[ply - 1] to list_end[ply], so the previous ply's end must be
 * set first.
 */
#include "search/next.h"

#include "common/console.h"
#include "search/board_api.h"

// Swap runs only when the attacker is not the cheaper man; with value 3 taking 5 the key is simply
// 2.
int CaptureKey(SearchTree *tree, int move, int wtm) {
  int attacker = see_value[Piece(move)];
  int victim = see_value[Captured(move)];
  if (attacker < victim) return victim - attacker;
  return Swap(tree, From(move), To(move), wtm);
}

int NextMove(SearchTree *tree, int ply, int wtm) {
  NextStatus &status = tree->next_status[ply];
  switch (status.phase) {
    case HASH_MOVE:
      status.phase = GENERATE_CAPTURES;
      if (tree->hash_move[ply]) {
        tree->current_move[ply] = tree->hash_move[ply];
        if (ValidMove(tree, ply, wtm, tree->current_move[ply])) return HASH_MOVE;
      }
      [[fallthrough]];
    case GENERATE_CAPTURES: {
      status.phase = CAPTURE_MOVES;
      int *start = tree->list_end[ply - 1];
      tree->list_end[ply] = GenerateCaptures(tree, ply, wtm, start);
      int count = int(tree->list_end[ply] - start);
      if (count > MAX_MOVES) count = MAX_MOVES;
      status.remaining = 0;
      int *keys = tree->sort_value;
      for (int i = 0; i < count; i++) {
        if (tree->hash_move[ply] && start[i] == tree->hash_move[ply]) {
          keys[i] = -999999;
          start[i] = 0;
          tree->hash_move[ply] = 0;
        } else {
          keys[i] = CaptureKey(tree, start[i], wtm);
          // Sorting puts the largest keys first, so this count marks the prefix to play now: keys
          // 4, -2, 0 become 4, 0, -2 with remaining 2, and the -2 capture waits for
          // REMAINING_MOVES.
          if (keys[i] >= 0) status.remaining++;
        }
      }
      SortMoves(start, keys, count);
      status.next_move = start;
    }
      [[fallthrough]];
    case CAPTURE_MOVES:
      if (status.remaining > 0) {
        tree->current_move[ply] = *status.next_move;
        *status.next_move++ = 0;
        if (--status.remaining == 0) status.phase = KILLER_MOVE_1;
        return CAPTURE_MOVES;
      }
      status.phase = KILLER_MOVE_1;
      [[fallthrough]];
    case KILLER_MOVE_1: {
      int killer = tree->killers[ply].move1;
      // A killer was recorded in another position at this ply, so it must be checked against the
      // present board.
      if (killer != tree->hash_move[ply] && ValidMove(tree, ply, wtm, killer)) {
        tree->current_move[ply] = killer;
        status.phase = KILLER_MOVE_2;
        return KILLER_MOVE_1;
      }
    }
      [[fallthrough]];
    case KILLER_MOVE_2: {
      int killer = tree->killers[ply].move2;
      if (killer != tree->hash_move[ply] && ValidMove(tree, ply, wtm, killer)) {
        tree->current_move[ply] = killer;
        status.phase = GENERATE_ALL_MOVES;
        return KILLER_MOVE_2;
      }
    }
      [[fallthrough]];
    case GENERATE_ALL_MOVES:
      tree->list_end[ply] = GenerateNonCaptures(tree, ply, wtm, tree->list_end[ply]);
      status.phase = REMAINING_MOVES;
      // Quiet moves were appended behind the captures; rewinding to the list's start brings up the
      // held-back captures first, and captures already played are 0.
      status.next_move = tree->list_end[ply - 1];
      [[fallthrough]];
    case REMAINING_MOVES: {
      // A pseudo-legal hash move or killer in the list was handed out already
      // (ValidMove accepts exactly the generated moves), so equality suffices.
      int hash = tree->hash_move[ply];
      int killer1 = tree->killers[ply].move1, killer2 = tree->killers[ply].move2;
      for (int *end = tree->list_end[ply]; status.next_move < end; status.next_move++) {
        int move = *status.next_move;
        if (!move || move == hash || move == killer1 || move == killer2) continue;
        tree->current_move[ply] = move;
        *status.next_move++ = 0;
        return REMAINING_MOVES;
      }
      return 0;
    }
    default:
      Print(DISPLAY_ALWAYS, "oops!  next_status.phase is bad! [normal %d]\n", status.phase);
      return 0;
  }
}
