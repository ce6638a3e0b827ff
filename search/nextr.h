// The root move picker.
#pragma once

#include "common/records.h"

// 0 no move now, 1 a move, 8 a move that may be reduced; the move goes to
// tree->current_move[1], the status-line texts to block.
int NextRootMove(SearchTree *tree, SearchTree *block, int wtm);
