// Search output: the principal-variation lines and the search tree state.
#pragma once

#include "common/records.h"

// Shows pv as text with move numbers (extended through the hash table when it
// ended there) and passes it to Kibitz; level KIBITZ_VARIATION at the end of an
// iteration, KIBITZ_RESEARCH for a new best move.
void DisplayPV(SearchTree *tree, int level, int wtm, int time, int value, Path *pv);
// Shows how far the search has got at each ply from ply to maxply.
void DisplayTreeState(SearchTree *tree, int ply, int position, int maxply);
