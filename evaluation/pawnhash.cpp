#include "evaluation/pawnhash.h"

#include <cassert>
#include <cstring>

static constexpr int PAWN_HASH_START_LOG2 = 15;  // 1.25 MB of slots

PawnHashSlot *pawn_hash_table = nullptr;
uint64_t pawn_hash_table_size = uint64_t(1) << PAWN_HASH_START_LOG2;
int pawn_hash_size_log2 = PAWN_HASH_START_LOG2;
uint64_t pawn_hash_mask = pawn_hash_table_size - 1;
uint64_t pawn_hash_table_bytes = 0;

void SetPawnHashDefaults() {
  pawn_hash_table = nullptr;
  pawn_hash_size_log2 = PAWN_HASH_START_LOG2;
  pawn_hash_table_size = uint64_t(1) << PAWN_HASH_START_LOG2;
  pawn_hash_mask = pawn_hash_table_size - 1;
  pawn_hash_table_bytes = 0;
}

// Every access is relaxed: the key check, not the memory order, keeps a
// half-written slot from being used.
static constexpr auto relaxed = std::memory_order_relaxed;

// Empty pawn slots verify only for the all-ones key, which no pawn set produces
// in practice, so that a zero key never meets an empty slot.
void ClearPawnHashTable() {
  if (!pawn_hash_table) return;
  for (uint64_t i = 0; i < pawn_hash_table_size; i++) {
    PawnHashSlot &slot = pawn_hash_table[i];
    for (int w = 1; w < 5; w++) slot.word[w].store(0, relaxed);
    slot.word[0].store(~uint64_t(0), relaxed);
  }
}

int PawnHashRead(uint64_t key, PawnHashEntry *out) {
  if (!pawn_hash_table) return 0;
  assert((key & pawn_hash_mask) < pawn_hash_table_size);
  PawnHashSlot &slot = pawn_hash_table[key & pawn_hash_mask];
  uint64_t words[5];
  for (int w = 0; w < 5; w++) words[w] = slot.word[w].load(relaxed);
  if ((words[0] ^ words[1] ^ words[2] ^ words[3] ^ words[4]) != key) return 0;
  words[0] = key;
  std::memcpy(out, words, sizeof words);
  return 1;
}

void PawnHashWrite(const PawnHashEntry &entry) {
  if (!pawn_hash_table) return;
  uint64_t words[5];
  std::memcpy(words, &entry, sizeof words);
  assert((entry.key & pawn_hash_mask) < pawn_hash_table_size);
  PawnHashSlot &slot = pawn_hash_table[entry.key & pawn_hash_mask];
  for (int w = 1; w < 5; w++) slot.word[w].store(words[w], relaxed);
  slot.word[0].store(entry.key ^ words[1] ^ words[2] ^ words[3] ^ words[4], relaxed);
}
