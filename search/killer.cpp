/*
 * Keeps up to two different quiet cut-off moves per ply, newest first: repeating move1 changes
 * nothing, while another move pushes move1 down and drops move2.
 */
#include "search/killer.h"

void Killer(SearchTree *tree, int ply, int move) {
  if (CaptureOrPromote(move)) return;
  Killers &killers = tree->killers[ply];
  if (killers.move1 == move) return;
  killers.move2 = killers.move1;
  killers.move1 = move;
}

void InitializeKillers() {
  SearchTree *tree = shared->block[0];
  for (int ply = 0; ply < MAXPLY; ply++) tree->killers[ply] = Killers{0, 0};
  for (int side = 0; side < 2; side++)
    for (int i = 0; i < REPETITION_SIZE; i++) tree->repetition_list[side][i] = 0;
}
