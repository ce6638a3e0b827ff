#include "search/repeat.h"

// Entries of wtm's list that may be read: a list that outgrew its array is
// read only as far as it holds.
static inline int ListLength(const SearchTree *tree, int wtm) {
  int length = tree->repetition_index[wtm];
  if (length < 0) return 0;
  return length > REPETITION_SIZE ? REPETITION_SIZE : length;
}

int RepetitionCheck(SearchTree *tree, int ply, int wtm) {
  int fifty = tree->status[ply].fifty_moves;
  if (fifty > 99) return 1;
  int length = ListLength(tree, wtm);
  int n = (fifty + 1) / 2;
  if (n > length) n = length;
  uint64_t key = tree->position.hash_key;
  const uint64_t *list = tree->repetition_list[wtm];
  for (int i = length - 1; i >= length - n; i--)
    if (list[i] == key) return 1;
  return 0;
}

int RepetitionDraw(SearchTree *tree, int ply, int wtm) {
  if (tree->status[ply].fifty_moves > 99) return DRAW_BY_FIFTY_MOVES;
  int length = ListLength(tree, wtm);
  uint64_t key = tree->position.hash_key;
  int count = 0;
  for (int i = 0; i < length; i++)
    if (tree->repetition_list[wtm][i] == key) count++;
  return count >= 2 ? DRAW_BY_REPETITION : NO_DRAW_CLAIM;
}
