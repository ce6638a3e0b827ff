// Static exchange evaluation.
#pragma once

#include "common/records.h"

// Material balance for wtm of moving the man on from to to and letting both
// sides capture there while it pays, least valuable man first.
int Swap(SearchTree *tree, int from, int to, int wtm);
