// The line of best play that the tablebases give from a position.
#pragma once

#include "common/records.h"

// Prints the tablebase line from the position of tree's ply 0 with wtm to
// move, or nothing when the tables do not know it. Leaves the position as
// it found it. Main thread, no search running.
void EGTBPV(SearchTree *tree, int wtm);
