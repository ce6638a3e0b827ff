// Move text input: SAN (read leniently) and coordinate notation.
#pragma once

#include "common/movetext.h"
#include "common/records.h"

// The move word of the one legal move that text names for wtm at ply, or 0.
// text is cut in place at its first "!" and then at its first "?". silent
// suppresses the error lines; use_ponder_list matches against the replies
// prepared for the ponder position instead of generating moves.
int InputMove(SearchTree *tree, char *text, int ply, int wtm, int silent, int use_ponder_list);
// Coordinate notation (e2e4, e7e8q, O-O); called by InputMove.
int InputMoveICS(SearchTree *tree, char *text, int ply, int wtm, int silent, int use_ponder_list);
