// Move text output: the shortest unambiguous SAN, or the long form.
#pragma once

#include "common/records.h"

// Positive: every move is written in the long form (Ng1f3, e7xd8=Q). Read by
// the search threads when they show a new best move.
extern int output_long;

// The move as SAN with "+" or "#" for wtm at ply; a static buffer that stays
// valid until the next call. The block's position is unchanged.
char *OutputMove(SearchTree *tree, int move, int ply, int wtm);
// Piece type of the single legal move that text names, 0 when none.
int OutputGood(SearchTree *tree, char *text, int ply, int wtm);
