// Killer moves: the last two quiet moves per ply that caused a cut-off.
#pragma once

#include "common/records.h"

// Records a cut-off move at ply; captures and promotions are ignored.
void Killer(SearchTree *tree, int ply, int move);
// Clears block 0's killers and repetition lists.
void InitializeKillers();
