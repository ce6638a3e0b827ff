// The capture search that settles a position before it is evaluated.
#pragma once

#include "common/records.h"

int Quiesce(SearchTree *tree, int alpha, int beta, int wtm, int ply);
