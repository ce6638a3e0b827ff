// The table of tunable evaluation terms, the term values themselves, and the
// tables derived from them. Every search thread reads the values and the
// derived tables at every evaluation; "evaluation" and personality files
// change a value at once, even while a search runs.
#pragma once

#include <array>
#include <cstdint>

#include "common/material.h"

// One slot of the term table. name is 32 characters, blank padded (group
// headings are padded with '-'); size 0 is one value, n > 0 an array of n
// values, -64 a square table; values is null for headings and unused slots.
struct EvalTerm {
  const char *name;
  int32_t size;
  int32_t *values;
};

inline constexpr int EVAL_TERM_SLOTS = 256;
// The largest size of any term value: no term can be worth more than the
// non-mate score range, and with every term at this size no sum of the
// evaluation leaves 32 bits.
inline constexpr int MAX_TERM_VALUE = 32468;
inline constexpr int SQUARE_TABLE = -64;

using SquareTable = std::array<int32_t, 64>;
// Colour-dependent tables: [black, white], black's half derived from white's.
using SquarePair = std::array<SquareTable, 2>;
using RankPair = std::array<std::array<int32_t, 8>, 2>;

extern EvalTerm eval_terms[EVAL_TERM_SLOTS];

// raw piece values: pawn_value to queen_value (common/material.h)
extern int32_t bad_trade;
extern int32_t wtm_bonus;
// pawn evaluation
extern int32_t center_pawn_blocked;  // kept and saved, read by no term
extern int32_t pawn_duo;
extern int32_t pawn_weak[9];
extern int32_t pawn_island_penalty[5];
extern int32_t pawn_can_promote;
extern int32_t won_kp_ending[8];
extern int32_t split_passed;
extern int32_t outside_passed;
extern SquarePair pawn_square;
extern RankPair connected_passed;
extern int32_t hidden_passed;
extern RankPair passed_pawn_value;
extern RankPair blockading_passed_pawn;
extern int32_t doubled_pawn[9];
extern RankPair supported_passer;
// knights
extern int32_t knight_king_tropism[8];
extern SquareTable knight_square;  // one table for both colours
extern SquarePair knight_outpost;
// bishops
extern int32_t bishop_over_knight_endgame;
extern int32_t bishop_trapped;
extern int32_t bishop_king_tropism[8];
extern int32_t bishop_mobility_rings[4];
// rooks
extern int32_t rook_on_7th;
extern int32_t rook_connected_7th;
extern int32_t rook_trapped;
extern int32_t rook_behind_passed_pawn;
extern int32_t rook_half_open_file;
extern int32_t rook_open_file[9][8];  // [open files on the board][rook's file]
extern int32_t rook_reaches_open_file;
extern int32_t rook_king_tropism[8];
extern int32_t rook_mobility_files[4];
// queens
extern int32_t queen_rook_on_7th;
extern int32_t queen_offside;
extern int32_t queen_king_tropism[8];
extern SquareTable queen_square;  // one table for both colours
// kings
extern int32_t king_king_tropism;
extern int32_t king_safety_trojan_horse;
extern SquarePair king_table_normal;
extern SquarePair king_table_kside;
extern SquarePair king_table_qside;
extern int32_t king_safe_open_file[8];
extern int32_t king_safe_half_open_file[8];
extern int32_t king_safety_pawn_shield[16];
extern int32_t king_safety_tropism[16];
// development
extern int32_t development_thematic;
extern int32_t development_blocked_center_pawn;
extern int32_t development_losing_castle;
extern int32_t development_not_castled;

// [pawn-shield index][tropism index], rebuilt from terms 78 and 79.
extern int32_t king_safety[16][16];

// Number of values a slot holds (64 for a square table), 0 for none.
int TermValueCount(int slot);
// Rebuilds every black half from white's, then king_safety.
void InitializeEvaluation();
// king_safety[i][j] = (shield[i] + 100) * (tropism[j] + 100) / 100 - 100.
void InitializeKingSafety();
