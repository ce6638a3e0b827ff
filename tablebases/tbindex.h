// Index calculators of the 440 piece sets: what the registry, the probe and
// the table maker need of them. Each set and side has one calculator; all of
// them come from one descriptor table and one composing routine (tbindex.cpp).
#pragma once

#include <array>
#include <cstdint>

inline constexpr int TB_SET_COUNT = 441;  // set 0 is the "kk" placeholder, never registered

// The squares of one colour's men (a1 = 0 ... h8 = 63, the real board).
// Each kind fills its slots from its first slot on, highest square first;
// slots beyond a kind's men are never read.
using TbSquareList = int32_t[16];
inline constexpr int TB_PAWN_SLOT = 0;
inline constexpr int TB_KNIGHT_SLOT = 3;
inline constexpr int TB_BISHOP_SLOT = 6;
inline constexpr int TB_ROOK_SLOT = 9;
inline constexpr int TB_QUEEN_SLOT = 12;
inline constexpr int TB_KING_SLOT = 15;

inline constexpr int32_t TB_NO_EP = 127;  // en passant square argument for "none"

// What a calculator answers for input that its tables cannot number (a square
// off the board, two men on one square, kings touching, a pawn on rank 1 or 8,
// a man on a square closed to it, an en passant square without its capture):
// above every table's entries, so the table read rejects it.
inline constexpr uint64_t TB_INDEX_NONE = ~uint64_t{0};

// (first list, second list, en passant square or TB_NO_EP, invert 0 or 1) ->
// index. "first" is the side that the set's name puts first. With invert 1
// the first list holds the board's black men. A position that cannot occur
// gets an index at or above the side's entries, never a read outside a table.
using IndexCalculator = uint64_t (*)(const int32_t *first, const int32_t *second, int32_t ep_square,
                                     int32_t invert);

// Set flags.
inline constexpr int TB_SYMMETRIC = 1;  // one table, stored as side 0
inline constexpr int TB_16BIT = 2;      // two-byte entries, low byte first
inline constexpr int TB_SPLIT = 4;      // each side in extents of 2^31 bytes

// The fixed facts of one set: what the registry's static fields hold.
struct PieceSetMember {
  int id;
  int flags;
  IndexCalculator index_wtm;  // side 0
  IndexCalculator index_btm;  // side 1
  char name[8];               // "kbnkp": white king, white men, black king, black men
  uint64_t entries[2];        // per side: one more than the largest index of a possible position
};

// Indexed by set number; constant data, safe to read from any thread.
extern const std::array<PieceSetMember, TB_SET_COUNT> piece_set_members;

// Builds the enumeration and offset tables once per process (later calls
// return at once). Every calculator reads them; call before the first index.
void VInitEnumerations();

// The number of index values of a set's side (regular and en passant regions):
// at least its entries. Needs the enumeration tables.
uint64_t IndFullRange(int set, int side);
// The index of the set's side computed from its descriptor at run time, the
// same as the set's calculator; for cross-checks and speed comparisons.
uint64_t IndComposeIndex(int set, int side, const int32_t *first, const int32_t *second,
                         int32_t ep_square, int32_t invert);
