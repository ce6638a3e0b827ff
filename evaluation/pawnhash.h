// The pawn-structure table: the pawn facts Evaluate computes once per pawn
// configuration, shared by every search thread without a lock. The
// transposition table's set-up and clearing (search/hash.cpp) empty it too.
#pragma once

#include <atomic>
#include <cstdint>

#include "common/records.h"

// One pawn-table slot: a PawnHashEntry stored as five words, the first being
// the pawn key XORed with the other four so that a torn slot never matches.
struct PawnHashSlot {
  std::atomic<uint64_t> word[5];
};
static_assert(sizeof(PawnHashSlot) == sizeof(PawnHashEntry));

// Every search thread reads these at every evaluation; "hashp", the only
// writer, is refused while a search runs.
extern PawnHashSlot *pawn_hash_table;  // pawn_hash_table_size slots
extern uint64_t pawn_hash_table_size;  // a power of two
extern int pawn_hash_size_log2;
extern uint64_t pawn_hash_mask;
extern uint64_t pawn_hash_table_bytes;

// The start-up size, with no table yet (SetHashDefaults calls it).
void SetPawnHashDefaults();
// Empties every pawn slot (after the pawn table is allocated or resized).
void ClearPawnHashTable();
// 1 and the entry in out when key is stored whole, else 0.
int PawnHashRead(uint64_t key, PawnHashEntry *out);
// Stores entry (its key included) into the slot of its key.
void PawnHashWrite(const PawnHashEntry &entry);
