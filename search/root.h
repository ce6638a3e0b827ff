// The root move list and the root search.
#pragma once

#include "common/records.h"

// Main thread only: RootMoveList sets them and Iterate reads them.
extern int root_tb_draw;     // the root is a tablebase draw the side ahead tries to win
extern int root_tb_no_stop;  // the early tablebase stop is not allowed
// Their start-up values: no tablebase root yet.
void SetRootDefaults();

// Builds the ordered list of legal root moves of block 0 for wtm.
void RootMoveList(int wtm);
// One iteration over the root moves; depth in quarter plies.
int SearchRoot(SearchTree *tree, int alpha, int beta, int wtm, int depth);
// Records current_move[1] as the new best root move and shows its line.
void Output(SearchTree *tree, int value, int beta);
