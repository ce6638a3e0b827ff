// Move text input: SAN (read leniently) and coordinate notation.
#pragma once

#include "common/records.h"

// Most candidate moves one position can offer (and the size of the ponder list).
inline constexpr int MAX_CANDIDATES = 220;

// The move word of the one legal move that text names for wtm at ply, or 0.
// text is cut in place at its first "!" and then at its first "?". silent
// suppresses the error lines; use_ponder_list matches against the replies
// prepared for the ponder position instead of generating moves.
int InputMove(SearchTree *tree, char *text, int ply, int wtm, int silent, int use_ponder_list);
// Coordinate notation (e2e4, e7e8q, O-O); called by InputMove.
int InputMoveICS(SearchTree *tree, char *text, int ply, int wtm, int silent, int use_ponder_list);
