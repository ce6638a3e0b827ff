// The move picker of nodes in check.
#pragma once

#include "common/records.h"

// Next legal-looking evasion at ply into current_move[ply]; 1 hash move, 8 others, 0 none.
int NextEvasion(SearchTree *tree, int ply, int wtm);
