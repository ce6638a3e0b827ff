/*
 * Hands out check evasions one per call: the whole list is generated on the first call, the hash
 * move goes first if it is in that list, and the rest follow in CaptureKey order. Unlike the
 * normal picker it has no killer stage and no separate stage for captures; next_status[ply]
 * carries the phase and cursor between calls.
 */
#include "search/nexte.h"

#include <cstdio>

#include "common/console.h"
#include "search/board_api.h"
#include "search/next.h"

int NextEvasion(SearchTree *tree, int ply, int wtm) {
  NextStatus &status = tree->next_status[ply];
  switch (status.phase) {
    case HASH_MOVE: {
      int *start = tree->list_end[ply - 1];
      tree->list_end[ply] = GenerateCheckEvasions(tree, ply, wtm, start);
      int hash = tree->hash_move[ply];
      if (hash) {
        // Set before the return, so the next call sorts the list built here instead of generating
        // it again.
        status.phase = SORT_ALL_MOVES;
        tree->current_move[ply] = hash;
        // The search does not test evasions after making them, so a hash move
        // from a colliding or torn entry must be one of the generated evasions.
        if (ValidMove(tree, ply, wtm, hash))
          for (int *move = start; move < tree->list_end[ply]; move++)
            if (*move == hash) return HASH_MOVE;
      }
    }
      [[fallthrough]];
    case SORT_ALL_MOVES: {
      status.phase = REMAINING_MOVES;
      int *start = tree->list_end[ply - 1];
      int count = int(tree->list_end[ply] - start);
      if (count > MAX_MOVES) count = MAX_MOVES;
      int hash = tree->hash_move[ply];
      int *keys = tree->sort_value;
      for (int i = 0; i < count; i++) {
        if (hash && start[i] == hash) {
          // The hash move has had its turn; as a 0 with the lowest key it is skipped below.
          keys[i] = -999999;
          start[i] = 0;
        } else {
          keys[i] = CaptureKey(tree, start[i], wtm);
        }
      }
      SortMoves(start, keys, count);
      status.next_move = start;
    }
      [[fallthrough]];
    case REMAINING_MOVES:
      for (int *end = tree->list_end[ply]; status.next_move < end; status.next_move++) {
        if (!*status.next_move) continue;
        tree->current_move[ply] = *status.next_move++;
        return REMAINING_MOVES;
      }
      return 0;
    default:
      PrintDirect("oops!  next_status.phase is bad! [evasion %d]\n", status.phase);
      return 0;
  }
}
