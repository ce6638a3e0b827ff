// Resignation and draw offers after each engine search.
#pragma once

#include "common/records.h"

// value: the engine's value of the move it is about to play (engine's view).
void ResignOrDraw(SearchTree *tree, int value);
// Offers a draw in the form of the current mode, when offers are on.
void OfferDraw();
