// Searching on the opponent's time.
#pragma once

#include "common/records.h"
#include "interface/input.h"

extern char hint[512];                    // SAN of the predicted reply, "none"
extern int ponder_moves[MAX_CANDIDATES];  // opponent replies at ply 0, illegal ones 0
extern int ponder_move_count;

// 0 did not ponder, 1 the predicted move came and its search finished, 2 the
// ponder search ended by itself, 3 other input aborted it, 4 the predicted
// move came and a later line stopped the search that went on from it.
int Ponder(int wtm);
