// The search's way into the endgame tablebases: the probe, and the small
// registry routines it goes through.
#pragma once

#include <cstdint>

#include "common/records.h"
#include "tablebases/tbindex.h"

// 1 with score (side to move's view) when the tablebases know the position
// of tree at ply for wtm, else 0 (score untouched). Any search thread.
int EGTBProbe(SearchTree *tree, int ply, int wtm, int *score);

// True when a file of the set is offered for side (side 0 for symmetric sets).
bool FRegisteredFun(int set, int side);
// The set's index calculator for side.
IndexCalculator PfnIndCalcFun(int set, int side);
// The stored value at index of the set's side table, or TB_NO_VALUE.
int L_TbtProbeTable(int set, int side, uint64_t index);
// An 8-bit table's byte as a stored value: 0 draw, 32640 + b a win, b - 32640
// a loss, 127 no value.
int TbValueFromByte(int b);
// A stored value as a search score; 0 gives draw_score.
int TbScoreFromValue(int v, int draw_score);
