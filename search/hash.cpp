/*
 * Keeps results of earlier searches in three-entry buckets, so that a position met again can yield
 * a score, a bound or at least a move to try first. Probe and store build the same key from the
 * position and the side to move; its low bits pick the bucket and the next bit up one of the two
 * always-replace slots. Entries are loaded into a plain copy, judged there and written back whole,
 * without a lock. Table globals and the age in shared are common to all threads; with no table
 * allocated, probes miss and stores do nothing.
 */
#include "search/hash.h"

#include <cassert>
#include <cstring>

#include "evaluation/pawnhash.h"
#include "search/search.h"

static constexpr int HASH_START_LOG2 = 16;  // 3 MB of buckets

HashEntry *hash_table = nullptr;
uint64_t hash_table_size = uint64_t(1) << HASH_START_LOG2;
int hash_size_log2 = HASH_START_LOG2;
// Masking works as a remainder only while the size is a power of two. Size, log2 and mask describe
// one table and must change together, or Bucket and ReplaceSlot disagree about which key bits are
// used.
uint64_t hash_mask = hash_table_size - 1;
uint64_t hash_table_bytes = 0;

void SetHashDefaults() {
  hash_table = nullptr;
  hash_size_log2 = HASH_START_LOG2;
  hash_table_size = uint64_t(1) << HASH_START_LOG2;
  hash_mask = hash_table_size - 1;
  hash_table_bytes = 0;
  SetPawnHashDefaults();
}

// Every access is relaxed: the key check, not the memory order, keeps a
// half-written entry from being used.
static constexpr auto relaxed = std::memory_order_relaxed;

// The three words of an entry as one thread saw them.
struct EntryCopy {
  uint32_t depth_score;
  uint32_t age_type_move;
  uint64_t key;  // the position key the entry belongs to, already unscrambled
};

static inline uint64_t EntryData(uint32_t depth_score, uint32_t age_type_move) {
  return (uint64_t(depth_score) << 32) | age_type_move;
}

static inline EntryCopy LoadEntry(const HashEntry &entry) {
  EntryCopy copy;
  copy.depth_score = entry.depth_score.load(relaxed);
  copy.age_type_move = entry.age_type_move.load(relaxed);
  // XORing with the same data words a second time cancels SaveEntry's scrambling and leaves the
  // plain key.
  copy.key = entry.key.load(relaxed) ^ EntryData(copy.depth_score, copy.age_type_move);
  return copy;
}

static inline void SaveEntry(HashEntry &entry, uint32_t depth_score, uint32_t age_type_move,
                             uint64_t key) {
  entry.depth_score.store(depth_score, relaxed);
  entry.age_type_move.store(age_type_move, relaxed);
  entry.key.store(key ^ EntryData(depth_score, age_type_move), relaxed);
}

static inline uint64_t PositionKey(const SearchTree *tree, int wtm) {
  // The two keys of one placement differ in every bit, so a result for white to move is never
  // taken for black's.
  return wtm ? tree->position.hash_key : ~tree->position.hash_key;
}

static inline HashEntry *Bucket(uint64_t key) {
  assert((uint32_t(key) & hash_mask) < hash_table_size);
  // With 65536 buckets, a key ending in 0x12345 gives bucket 0x2345, whose first entry is 3 * 9029
  // = 27087; bit 16 is set, so its always-replace slot is entry 2.
  return hash_table + HASH_BUCKET * (uint32_t(key) & hash_mask);
}

// Always-replace slot of a key: entry 1 or 2 by the bit just above the index bits.
static inline int ReplaceSlot(uint64_t key) { return 1 + ((uint32_t(key) >> hash_size_log2) & 1); }

static inline int StoredDepth(uint32_t depth_score) { return depth_score >> 17; }
static inline int StoredScore(uint32_t depth_score) { return int(depth_score & 0x1ffff) - 65536; }
static inline int EntryAge(uint32_t age_type_move) { return age_type_move >> 29; }
static inline int EntryType(uint32_t age_type_move) { return (age_type_move >> 27) & 3; }
static inline int EntryThreat(uint32_t age_type_move) { return (age_type_move >> 26) & 1; }
static inline int EntryMove(uint32_t age_type_move) { return age_type_move & MOVE_FIELDS; }

static inline uint32_t WithAge(uint32_t age_type_move, int age) {
  return (age_type_move & 0x1fffffff) | (uint32_t(age) << 29);
}

// Mate scores are kept as distances from the node, not from the root.
static inline int MateToStore(int value, int ply) {
  // At ply 5, MATE - 10 is stored as MATE - 6; read back at ply 8 it becomes MATE - 13.
  // MateFromStore must stay the exact inverse.
  if (value > MATE_BOUND) return value + ply - 1;
  if (value < -MATE_BOUND) return value - (ply - 1);
  return value;
}

static inline int MateFromStore(int value, int ply) {
  if (value > MATE_BOUND) return value - ply + 1;
  if (value < -MATE_BOUND) return value + ply - 1;
  return value;
}

// The bound an entry gives at this depth: -1 none, else the probe's result.
static int UseEntry(const EntryCopy &entry, int ply, int depth, int &alpha, int beta) {
  if (StoredDepth(entry.depth_score) < depth) return -1;
  int score = MateFromStore(StoredScore(entry.depth_score), ply);
  switch (EntryType(entry.age_type_move)) {
    case BOUND_EXACT:
      // An exact score leaves through alpha even when it lies outside the window; the bound cases
      // leave alpha alone.
      alpha = score;
      return StoredDepth(entry.depth_score) == HASH_TB_DEPTH ? HASH_EXACT_EGTB : HASH_EXACT;
    case BOUND_UPPER:
      // A bound helps only outside the window: with alpha 20, an upper bound of 10 settles the
      // node, while one of 35 leaves the true score open.
      if (score <= alpha) return HASH_FAIL_LOW;
      break;
    case BOUND_LOWER:
      if (score >= beta) return HASH_FAIL_HIGH;
      break;
  }
  return -1;
}

// An upper bound deep enough for the null-move search that fails low here.
static bool AvoidsNull(const EntryCopy &entry, int depth, int null_depth, int beta) {
  int type = EntryType(entry.age_type_move);
  return (type == BOUND_UPPER || type == BOUND_EXACT) &&
         StoredDepth(entry.depth_score) >= depth - null_depth &&
         StoredScore(entry.depth_score) < beta;
}

int HashProbe(SearchTree *tree, int ply, int depth, int wtm, int &alpha, int beta, int &threat) {
  // Cleared before any return, so no move from another position searched at this ply is left
  // behind.
  tree->hash_move[ply] = 0;
  if (!hash_table) return HASH_MISS;
  int units = tree->position.pieces[wtm];
  int null_depth = (depth > NULL_MOVE_DEEP_DEPTH && units > NULL_MOVE_SAFE_UNITS) ? null_depth_max
                                                                                  : null_depth_min;
  uint64_t key = PositionKey(tree, wtm);
  HashEntry *bucket = Bucket(key);
  int age = shared->transposition_age;
  int result = HASH_MISS;

  EntryCopy entry = LoadEntry(bucket[0]);
  if (entry.key == key) {
    // A hit makes the entry current again, even if it is too shallow to use here, so HashStoreMove
    // goes on protecting it by depth.
    entry.age_type_move = WithAge(entry.age_type_move, age);
    SaveEntry(bucket[0], entry.depth_score, entry.age_type_move, key);
    tree->hash_move[ply] = EntryMove(entry.age_type_move);
    // When neither entry matches, threat keeps the caller's value.
    threat = EntryThreat(entry.age_type_move);
    result = AvoidsNull(entry, depth, null_depth, beta) ? HASH_AVOID_NULL : HASH_MISS;
    int used = UseEntry(entry, ply, depth, alpha, beta);
    if (used >= 0) return used;
  }

  HashEntry &slot = bucket[ReplaceSlot(key)];
  entry = LoadEntry(slot);
  if (entry.key != key) return result;
  entry.age_type_move = WithAge(entry.age_type_move, age);
  SaveEntry(slot, entry.depth_score, entry.age_type_move, key);
  // Entry 0's move has priority; this slot's move fills in only when entry 0 gave none, as after
  // an upper bound.
  if (!tree->hash_move[ply]) tree->hash_move[ply] = EntryMove(entry.age_type_move);
  threat = EntryThreat(entry.age_type_move);
  if (AvoidsNull(entry, depth, null_depth, beta)) result = HASH_AVOID_NULL;
  int used = UseEntry(entry, ply, depth, alpha, beta);
  return used >= 0 ? used : result;
}

void HashStoreMove(SearchTree *tree, int ply, int depth, int wtm, int type, int value, int threat,
                   int move) {
  if (!hash_table) return;
  // Cast to unsigned, a depth of -1 would read back as 32767 and outrank real results.
  if (depth < 0) depth = 0;
  int age = shared->transposition_age;
  // Depth 4 and value 40 at any ply pack to 524288 + 65576 = 589864. The biased score must fit in
  // 17 bits, or the addition carries into the depth.
  uint32_t depth_score = (uint32_t(depth) << 17) + uint32_t(MateToStore(value, ply) + 65536);
  uint32_t age_type_move = (uint32_t(age) << 29) | (uint32_t(type & 3) << 27) |
                           (uint32_t(threat & 1) << 26) | (uint32_t(move) & MOVE_FIELDS);
  uint64_t key = PositionKey(tree, wtm);
  HashEntry *bucket = Bucket(key);

  EntryCopy first = LoadEntry(bucket[0]);
  int first_age = EntryAge(first.age_type_move);
  // Only a strictly deeper entry of the current age, or of age 0, holds its place: depth 12
  // survives a store of depth 8 but not another of 12. An entry of another age yields whatever its
  // depth. The test ignores the key, so one position can occupy both entry 0 and its slot.
  if ((first_age == 0 || first_age == age) && depth < StoredDepth(first.depth_score)) {
    SaveEntry(bucket[ReplaceSlot(key)], depth_score, age_type_move, key);
    return;
  }
  // A displaced entry 0 lives on for a while in its own always-replace slot;
  // a torn one (its key no longer in its bucket) is simply dropped.
  if (first.key != key && Bucket(first.key) == bucket)
    SaveEntry(bucket[ReplaceSlot(first.key)], first.depth_score, first.age_type_move, first.key);
  SaveEntry(bucket[0], depth_score, age_type_move, key);
}

void HashStore(SearchTree *tree, int ply, int depth, int wtm, int type, int value, int threat) {
  // Stays 0 also for an exact score whose line ends before this ply, since path[ply] would lie
  // past its end.
  int move = 0;
  if (type == BOUND_LOWER)
    move = tree->current_move[ply];
  else if (type == BOUND_EXACT && tree->pv[ply].pathl >= ply)
    move = tree->pv[ply].path[ply];
  HashStoreMove(tree, ply, depth, wtm, type, value, threat, move);
}

void HashStorePV(SearchTree *tree, int ply, int wtm, int move) {
  if (!hash_table) return;
  uint64_t key = PositionKey(tree, wtm);
  HashEntry *bucket = Bucket(key);
  uint32_t move_bits = uint32_t(move) & MOVE_FIELDS;

  EntryCopy first = LoadEntry(bucket[0]);
  if (first.key == key && EntryAge(first.age_type_move) != 0) {
    // Only the move bits change, so the depth, score and bound already earned remain usable.
    SaveEntry(bucket[0], first.depth_score, (first.age_type_move & ~MOVE_FIELDS) | move_bits, key);
    return;
  }
  HashEntry &slot = bucket[ReplaceSlot(key)];
  EntryCopy other = LoadEntry(slot);
  if (other.key == key) {
    SaveEntry(slot, other.depth_score, (other.age_type_move & ~MOVE_FIELDS) | move_bits, key);
    return;
  }
  // 65536 encodes depth 0 and score 0, and the type bits stay BOUND_NONE, so UseEntry takes no
  // score from this entry; it supplies only the move.
  SaveEntry(slot, 65536, (uint32_t(shared->transposition_age) << 29) | move_bits, key);
}

void InitializeHashTables() {
  shared->transposition_age = 0;
  if (hash_table) {
    for (uint64_t i = 0; i < HASH_BUCKET * hash_table_size; i++) {
      hash_table[i].depth_score.store(0, relaxed);
      // Age 7, no bound, no threat, no move: even if a position's key happened to match, the entry
      // would give neither score nor move.
      hash_table[i].age_type_move.store(0xE0000000u, relaxed);
      hash_table[i].key.store(0, relaxed);
    }
  }
  ClearPawnHashTable();
}

void ClearHashTableScores(int clear_pawn_hash) {
  if (hash_table) {
    for (uint64_t i = 0; i < HASH_BUCKET * hash_table_size; i++) {
      HashEntry &entry = hash_table[i];
      EntryCopy copy = LoadEntry(entry);
      // The score becomes 0 and the bound BOUND_NONE, while depth, age, threat and move survive,
      // so old moves still guide the search order. The key is scrambled anew because the data
      // words changed.
      SaveEntry(entry, (copy.depth_score & 0xfffe0000u) | 0x10000u,
                copy.age_type_move & 0xe7ffffffu, copy.key);
    }
  }
  if (clear_pawn_hash) ClearPawnHashTable();
  // Block 0's own pawn entry loses its key whatever clear_pawn_hash says.
  if (shared && shared->block[0]) shared->block[0]->pawn_entry.key = 0;
}
