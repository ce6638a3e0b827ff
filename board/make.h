// Making moves with every incremental update of the position.
#pragma once

#include "common/records.h"

// Plays move for wtm at ply: status[ply] is copied to status[ply + 1], which
// alone is changed. No legality test.
void MakeMove(SearchTree *tree, int ply, int move, int wtm);
// Makes a game move at ply 0 for good and folds status[1] into status[0].
void MakeMoveRoot(SearchTree *tree, int move, int wtm);
