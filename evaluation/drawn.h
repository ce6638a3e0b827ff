// Draws by material, for the game loop.
#pragma once

#include "common/records.h"

// 0 no material draw, 1 equal minor pieces without pawns, 2 drawn by material;
// value is the score the caller got for the position.
int Drawn(SearchTree *tree, int value);
