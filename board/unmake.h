// Taking moves back.
#pragma once

#include "common/records.h"

// Exactly undoes MakeMove(tree, ply, move, wtm); calls come in reverse order.
void UnmakeMove(SearchTree *tree, int ply, int move, int wtm);
