// The search's way into the endgame tablebases.
#pragma once

#include "common/records.h"

// 1 with score (side to move's view) when the tablebases know the position
// of tree at ply for wtm, else 0.
int EGTBProbe(SearchTree *tree, int ply, int wtm, int *score);
