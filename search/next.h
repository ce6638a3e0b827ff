// The staged move picker of nodes not in check.
#pragma once

#include "common/records.h"

// Picker phases; the search stores the code of each move in picked_phase.
enum PickerPhase : int {
  HASH_MOVE = 1,
  GENERATE_CAPTURES = 2,
  CAPTURE_MOVES = 3,
  KILLER_MOVE_1 = 4,
  KILLER_MOVE_2 = 5,
  GENERATE_ALL_MOVES = 6,
  SORT_ALL_MOVES = 7,
  REMAINING_MOVES = 8
};

// Key of a capture for ordering: gain when a cheaper man takes a dearer one, else Swap.
int CaptureKey(SearchTree *tree, int move, int wtm);
// Straight insertion sort of moves by keys, largest key first; equal keys
// keep their order. Inline: both pickers sort at every node.
inline void SortMoves(int *moves, int *keys, int count) {
  for (int i = 1; i < count; i++) {
    int key = keys[i], move = moves[i];
    int j = i - 1;
    while (j >= 0 && keys[j] < key) {
      keys[j + 1] = keys[j];
      moves[j + 1] = moves[j];
      j--;
    }
    keys[j + 1] = key;
    moves[j + 1] = move;
  }
}
// Next move at ply into current_move[ply]; the phase it came from, 0 when none is left.
int NextMove(SearchTree *tree, int ply, int wtm);
