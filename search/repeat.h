// Repetition and fifty-move tests.
#pragma once

#include "common/records.h"

// 1 when the position at ply stands in the newest entries of wtm's repetition
// list that the fifty-move count allows, or the count has passed 99.
int RepetitionCheck(SearchTree *tree, int ply, int wtm);
// RepetitionDraw's results.
inline constexpr int NO_DRAW_CLAIM = 0;
inline constexpr int DRAW_BY_REPETITION = 1;  // the position stands there for the third time
inline constexpr int DRAW_BY_FIFTY_MOVES = 2;
// The draw that the game loop may claim at ply for wtm.
int RepetitionDraw(SearchTree *tree, int ply, int wtm);
