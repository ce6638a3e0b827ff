// The start-up tables of the board (bit scans, masks, random keys, attack
// sets, magic sliding attacks, values) with the routines that build them, and
// the two routines that build the root position from scratch.
//
// Initialize calls the builders once, in this order: InitializeZeroMasks,
// InitializeMagic, InitializeMasks, InitializeRandomHash,
// InitializeAttackBoards, InitializePawnMasks, InitializePieceMasks, then
// InitializeChessBoard. Nothing reads a table before its builder ran; every
// table is read-only afterwards, and every search thread reads them at will.
#pragma once

#include <cstdint>

#include "common/records.h"

// Bit scans and file-byte tables (InitializeZeroMasks).
extern uint8_t lsb_table[65536];  // entry 0 = 16
extern uint8_t msb_table[65536];  // entry 0 = 16
extern uint8_t msb_8bit[256];     // entry 0 = 8
extern uint8_t lsb_8bit[256];     // entry 0 = 8
extern uint8_t popcnt_8bit[256];
extern uint8_t first_pair_8bit[256];              // 1 + lowest j with bits j, j+1 set; 0 none
extern uint8_t split_8bit[256];                   // files strictly between the outermost set bits
extern int8_t outside_passer_edges[256][256];     // [passer files][enemy pawn files]
extern int8_t outside_candidate_edges[256][256];  // [candidate files][enemy pawn files]

// General masks (InitializeMasks).
extern uint64_t square_bit[65];    // entry 64 = 0
extern uint64_t square_clear[65];  // entry 64 = 0
extern uint64_t rank_mask[8];
extern uint64_t file_mask[8];
extern uint64_t squares_beside[64];           // ranks 2-7 only
extern uint64_t pawn_protection_mask[2][64];  // beside plus diagonally behind, ranks 2-7 only
extern uint32_t hash_clear_masks[2];          // 0xfffe0000, 0xe7ffffff
extern uint64_t center_home_squares;          // d2, e2, d7, e7
extern uint64_t kingside_files;               // f-h
extern uint64_t queenside_files;              // a-c
extern uint64_t kingside_wing;                // e-h
extern uint64_t queenside_wing;               // a-d
extern uint64_t trapped_rook_kingside[2][3];  // [colour][king position 0-2]
extern uint64_t trapped_rook_queenside[2][3];

// Pawn masks (InitializePawnMasks).
extern uint64_t adjacent_files[64];
extern uint64_t passed_pawn_mask[2][64];
extern uint64_t outpost_guard_mask[2][64];
extern uint64_t hidden_passer_right[2][8];  // files f+1, f+2
extern uint64_t hidden_passer_left[2][8];   // files f-2, f-1
extern uint64_t ep_neighbors[64];           // ranks 4 and 5 only
extern uint8_t pawn_islands[256];
extern uint64_t dark_squares;  // a1's colour
extern uint64_t files_b_to_g;
extern uint64_t not_file_a;
extern uint64_t not_file_h;
extern uint64_t rank3_mask;
extern uint64_t rank6_mask;
extern uint64_t interior_mask;  // ranks 2-7 of files b-g

// Square-rule masks (InitializePieceMasks): [pawn colour][wtm][pawn square].
extern uint64_t square_rule_mask[2][2][64];

// Random keys (InitializeRandomHash, drawn from Random32).
extern uint64_t piece_random[2][7][64];  // [colour][type][square]; type 0 unused
extern uint64_t castle_random[2][2];     // [colour][0 king side, 1 queen side]
extern uint64_t enpassant_random[65];    // entry 0 = 0
extern uint64_t wtm_random[2];

// Fixed attack sets, rays and lines (InitializeAttackBoards).
extern uint64_t pawn_attack[2][64];
extern uint64_t knight_attack[64];
extern uint64_t king_attack[64];
extern uint64_t ray_plus1[65], ray_plus7[65], ray_plus8[65], ray_plus9[65];
extern uint64_t ray_minus1[65], ray_minus7[65], ray_minus8[65], ray_minus9[65];
extern uint64_t squares_between[64][64];  // all bits set when a, b share no line
extern int8_t line_direction[64][64];     // square step from a towards b, 0 none

// Magic sliding attacks (InitializeMagic); lookups are in board/attacks.h.
extern uint64_t bishop_masks[64];
extern uint64_t rook_masks[64];
extern const uint64_t bishop_magics[64];
extern const uint64_t rook_magics[64];
extern const int bishop_shifts[64];
extern const int rook_shifts[64];
extern uint64_t *bishop_attack_ptrs[64];
extern uint64_t *rook_attack_ptrs[64];
inline constexpr int BISHOP_ATTACK_TABLE_SIZE = 5248;
inline constexpr int ROOK_ATTACK_TABLE_SIZE = 102400;
extern uint64_t bishop_attack_table[BISHOP_ATTACK_TABLE_SIZE];
extern uint64_t rook_attack_table[ROOK_ATTACK_TABLE_SIZE];

// Value tables by piece type.
extern const int see_value[7];      // 0, 100, 300, 300, 500, 900, 9900
extern const int piece_units[7];    // N, B 3, R 5, Q 9
extern const int board_code[2][7];  // [colour][type]: -type black, +type white
// The current piece-value terms (they change with the evaluation commands),
// by type; the king and the empty type point at 0.
extern const int32_t *const material_value[7];

// The generator's state; it runs on after start-up for the book's choices.
extern uint32_t random_state[55];
extern int random_i;
extern int random_j;
extern int random_restart;

void InitializeZeroMasks();
void InitializeMagic();
void InitializeMasks();
// Next number of the additive generator; the first is 0x039b11bf.
uint32_t Random32();
// Draws the key tables in their fixed order (1676 draws).
void InitializeRandomHash();
void InitializeAttackBoards();
void InitializePawnMasks();
void InitializePieceMasks();
// Every builder above, in the order Initialize runs them (the random keys
// depend on it): start-up and the tests build the tables through this one.
void InitializeBoardTables();
// Sets the root block's position to the game's start position (or the stored
// initial_position text); status receives rights, en passant and fifty count.
void InitializeChessBoard(PlyStatus *status);
// Rebuilds the root block's position from its board and status.
void SetChessBitBoards(PlyStatus *status);

// FEN text set up at every new game instead of the normal start ("" none).
inline constexpr int INITIAL_POSITION_SIZE = 256;
extern char initial_position[INITIAL_POSITION_SIZE];
