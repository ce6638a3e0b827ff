// Move generators: each writes the side's moves from list on and returns the
// end. The order of the moves is fixed; node counts depend on it.
#pragma once

#include "common/records.h"

// Captures and queen promotions (pseudo-legal).
int *GenerateCaptures(SearchTree *tree, int ply, int wtm, int *list);
// Castling, quiet moves and under-promotions (pseudo-legal).
int *GenerateNonCaptures(SearchTree *tree, int ply, int wtm, int *list);
// Legal replies for a side in check (king moves only in double check).
int *GenerateCheckEvasions(SearchTree *tree, int ply, int wtm, int *list);
