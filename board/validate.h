// The full consistency check of a position against its redundant fields.
#pragma once

#include "common/records.h"

// Returns when every field agrees; otherwise reports and ends the program (exit 1).
void ValidatePosition(SearchTree *tree, int ply, int move, const char *caller);
