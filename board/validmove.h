// Tests of moves that come from elsewhere (hash table, killers, old PV).
#pragma once

#include "common/records.h"

// 1 when move could have been generated for wtm with the status of ply.
int ValidMove(SearchTree *tree, int ply, int wtm, int move);
// 1 when move is legal for wtm at ply; uses the scratch plies 65 and 66.
int VerifyMove(SearchTree *tree, int ply, int wtm, int move);
