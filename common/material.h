// The piece values that making and unmaking a move keep in
// material_evaluation, and that the set-up and the consistency check use:
// the evaluation's first five terms, which "evaluation" and personality files
// may change. Declared here, below the subsystems, so that the board need not
// reach up to the evaluation; evaluation/terms.cpp defines them.
#pragma once

#include <cstdint>

extern int32_t pawn_value, knight_value, bishop_value, rook_value, queen_value;
