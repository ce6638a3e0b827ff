// Repetition and fifty-move tests.
#pragma once

#include "common/records.h"

// 1 when the position at ply stands in the newest entries of wtm's repetition
// list that the fifty-move count allows, or the count has passed 99.
int RepetitionCheck(SearchTree *tree, int ply, int wtm);
// 0 no draw, 1 threefold repetition, 2 fifty-move rule: the game loop's claim test.
int RepetitionDraw(SearchTree *tree, int ply, int wtm);
