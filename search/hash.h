// The transposition table: layout, set-up, probe and store; and the clearing
// of the pawn-structure table (evaluation/pawnhash.h) that goes with it.
#pragma once

#include <atomic>
#include <cstdint>

#include "common/hashclear.h"
#include "common/records.h"

// One 16-byte transposition entry. depth_score: bits 17-31 the stored depth
// (256 marks a tablebase result), bits 0-16 the score + 65536. age_type_move:
// bits 29-31 age, 27-28 bound type, 26 threat, 0-20 move. key holds the
// position key (complemented for black to move) XORed with both data words,
// so an entry torn by two threads writing at once never matches.
struct HashEntry {
  std::atomic<uint32_t> depth_score;
  std::atomic<uint32_t> age_type_move;
  std::atomic<uint64_t> key;
};
static_assert(sizeof(HashEntry) == 16);

// HashProbe's results.
inline constexpr int HASH_MISS = 0;
inline constexpr int HASH_FAIL_HIGH = 1;   // the node returns beta
inline constexpr int HASH_FAIL_LOW = 2;    // the node returns alpha
inline constexpr int HASH_EXACT = 3;       // the score is in alpha
inline constexpr int HASH_AVOID_NULL = 4;  // a null-move search would fail low
inline constexpr int HASH_EXACT_EGTB = 5;  // an exact tablebase result, in alpha

// Bound types of an entry (HashStore's type); ClearHashTableScores leaves BOUND_NONE.
inline constexpr int BOUND_NONE = 0;
inline constexpr int BOUND_LOWER = 1;
inline constexpr int BOUND_UPPER = 2;
inline constexpr int BOUND_EXACT = 3;

inline constexpr int HASH_BUCKET = 3;  // entry 0 depth-preferred, 1 and 2 always-replace
inline constexpr int HASH_TB_DEPTH = 256;

// Every search thread reads these at every probe; "hash" and "hashp", the
// only writers, are refused while a search runs.
extern HashEntry *hash_table;     // hash_table_size buckets of three entries
extern uint64_t hash_table_size;  // buckets, a power of two
extern int hash_size_log2;
extern uint64_t hash_mask;
extern uint64_t hash_table_bytes;

// The start-up sizes of both tables, with no tables yet: Initialize
// allocates them at these sizes. A table already allocated is forgotten, not
// freed: its owner frees it first.
void SetHashDefaults();
// Empties both tables and sets the age to 0.
void InitializeHashTables();
// One of the HASH_ results above. Always sets hash_move[ply].
int HashProbe(SearchTree *tree, int ply, int depth, int wtm, int &alpha, int beta, int &threat);
// A lower bound stores current_move[ply], an upper bound no move, an exact
// score pv[ply]'s move.
void HashStore(SearchTree *tree, int ply, int depth, int wtm, int type, int value, int threat);
// Stores with an explicit move; the one replacement rule for every store.
void HashStoreMove(SearchTree *tree, int ply, int depth, int wtm, int type, int value, int threat,
                   int move);
// Makes move the hash move of the position at ply.
void HashStorePV(SearchTree *tree, int ply, int wtm, int move);
