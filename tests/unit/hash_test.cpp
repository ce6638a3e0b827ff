// The transposition table and the pawn table: probe results, mate scores,
// replacement, aging, clearing, and entries torn by concurrent writers.
#include <gtest/gtest.h>

#include "search/hash.h"
#include "evaluation/pawnhash.h"
#include "search_fixture.h"

using namespace search_fixture;

namespace {

using HashProbeTest = SearchGlobals;
using HashStoreTest = SearchGlobals;
using HashStorePVTest = SearchGlobals;
using PawnHashTest = SearchGlobals;

// Keys that share bucket 5: bit 16 of the low word picks the always-replace slot.
constexpr uint64_t KEY_A = 0x1234567800000005ull;  // slot 1
constexpr uint64_t KEY_B = 0x9876543200010005ull;  // slot 2
constexpr uint64_t KEY_C = 0x5555555500000005ull;  // slot 1
constexpr int MOVE_A = MakeMoveWord(E2, E4, pawn);
constexpr int MOVE_B = MakeMoveWord(G1, F3, knight);

// Both sides get the same units value, and of the probe cases only the one expected to miss for
// want of depth uses 12 instead of 5.
SearchTree *KeyTree(uint64_t key, int units = 5) {
  SearchTree *tree = Tree();
  tree->position.hash_key = key;
  tree->position.pieces[white] = tree->position.pieces[black] = int8_t(units);
  return tree;
}

// The age is set last because InitializeHashTables leaves it at 0. Each caller thus starts from an
// empty table with a known search age.
void FreshTable(int age) {
  Tree();
  InitializeHashTables();
  shared->transposition_age = age;
}

// alpha goes to the probe by reference, so each case also states what it must hold afterwards. An
// exact hit moves it to the stored value, while a bound or a miss leaves it as it was.
struct ProbeCase {
  const char *name;
  int type, stored_depth, value, probe_depth, alpha, beta, units;
  int result, alpha_after;
};

// The two lower-bound cases differ only in beta: a stored 500 cuts against 400 but says nothing
// against 600. The exact cases vary the depth instead: 20 stored answers a probe of 12, 16 is too
// little for 20 yet still rules out the null move, and 8 against 40 with 12 units gives nothing.
const ProbeCase probe_cases[] = {
    {"lower bound at beta cuts", BOUND_LOWER, 20, 500, 20, 0, 400, 5, HASH_FAIL_HIGH, 0},
    {"lower bound below beta", BOUND_LOWER, 20, 500, 20, 0, 600, 5, HASH_MISS, 0},
    {"upper bound under alpha cuts", BOUND_UPPER, 20, 100, 20, 150, 300, 5, HASH_FAIL_LOW, 150},
    {"upper bound inside the window forbids a null move", BOUND_UPPER, 20, 100, 20, 50, 200, 5,
     HASH_AVOID_NULL, 50},
    {"exact deep enough", BOUND_EXACT, 20, 77, 12, -100, 100, 5, HASH_EXACT, 77},
    {"exact too shallow still forbids a null move", BOUND_EXACT, 16, 77, 20, -100, 100, 5,
     HASH_AVOID_NULL, -100},
    {"too shallow even for the null move", BOUND_EXACT, 8, 77, 40, -100, 100, 12, HASH_MISS, -100},
    {"tablebase result at any depth", BOUND_EXACT, HASH_TB_DEPTH, 123, 200, -100, 100, 5,
     HASH_EXACT_EGTB, 123},
};

TEST_F(HashProbeTest, ResultsFollowBoundDepthAndWindow) {
  for (const ProbeCase &c : probe_cases) {
    // The table is rebuilt for each case, since all of them use KEY_A and would otherwise find the
    // entry of the case before.
    FreshTable(1);
    SearchTree *tree = KeyTree(KEY_A, c.units);
    HashStoreMove(tree, 10, c.stored_depth, 1, c.type, c.value, 1, MOVE_A);
    int alpha = c.alpha, threat = 0;
    EXPECT_EQ(HashProbe(tree, 10, c.probe_depth, 1, alpha, c.beta, threat), c.result) << c.name;
    EXPECT_EQ(alpha, c.alpha_after) << c.name;
    // The move and the threat flag come with every match.
    EXPECT_EQ(tree->hash_move[10], MOVE_A) << c.name;
    EXPECT_EQ(threat, 1) << c.name;
  }
}

// The side to move is part of the match although the key is the same. The second probe, with the
// storing side, returns 3 for the exact hit and shows that the first one failed on the side alone.
TEST_F(HashProbeTest, OtherSideToMoveNeverMatches) {
  FreshTable(1);
  SearchTree *tree = KeyTree(KEY_A);
  HashStoreMove(tree, 3, 20, 1, BOUND_EXACT, 50, 0, MOVE_A);
  int alpha = -100, threat = 0;
  EXPECT_EQ(HashProbe(tree, 3, 4, 0, alpha, 100, threat), 0);
  EXPECT_EQ(tree->hash_move[3], 0);
  EXPECT_EQ(HashProbe(tree, 3, 4, 1, alpha, 100, threat), 3);
}

// The entry is stored at ply 5 and probed at ply 3. MATE - 9 at ply 5 is a mate 4 plies below the
// node, which at ply 3 becomes MATE - 7. An ordinary score such as 300 must come back without
// adjustment.
TEST_F(HashProbeTest, MateScoresAreRelativeToTheNode) {
  struct {
    int stored, expected;
  } cases[] = {{MATE - 9, MATE - 7}, {-(MATE - 9), -(MATE - 7)}, {300, 300}};
  for (auto c : cases) {
    FreshTable(1);
    SearchTree *tree = KeyTree(KEY_A);
    HashStoreMove(tree, 5, 20, 1, BOUND_EXACT, c.stored, 0, 0);
    // The window spans the full range from -MATE to MATE, so alpha takes over the stored score
    // whatever its sign.
    int alpha = -MATE, threat = 0;
    EXPECT_EQ(HashProbe(tree, 3, 20, 1, alpha, MATE, threat), 3);
    EXPECT_EQ(alpha, c.expected);
  }
}

// KEY_A at depth 40 holds entry 0 with the current age, so KEY_B at depth 20 may not push it out.
// It lands in entry 2, the slot chosen by bit 16 of its key, and both remain available to probes.
TEST_F(HashStoreTest, ShallowerResultOfThisSearchGoesToItsAlwaysReplaceSlot) {
  FreshTable(2);
  HashStoreMove(KeyTree(KEY_A), 2, 40, 1, BOUND_LOWER, 100, 0, MOVE_A);
  HashStoreMove(KeyTree(KEY_B), 2, 20, 1, BOUND_LOWER, 200, 0, MOVE_B);
  HashEntry *bucket = hash_table + HASH_BUCKET * 5;
  EXPECT_EQ(bucket[0].age_type_move.load() & MOVE_FIELDS, uint32_t(MOVE_A));
  EXPECT_EQ(bucket[2].age_type_move.load() & MOVE_FIELDS, uint32_t(MOVE_B));
  int alpha = 0, threat = 0;
  // Both entries are lower bounds, so each beta lies under the stored value, 50 under 100 and 150
  // under 200, to get the fail-high result 1.
  EXPECT_EQ(HashProbe(KeyTree(KEY_A), 2, 40, 1, alpha, 50, threat), 1);
  EXPECT_EQ(HashProbe(KeyTree(KEY_B), 2, 20, 1, alpha, 150, threat), 1);
}

// Age counts before depth here: a result of depth 8 from the next search takes entry 0 from one of
// depth 40. The old entry is moved, not lost, and goes to the slot of its own key, not that of the
// newcomer.
TEST_F(HashStoreTest, OlderEntryZeroIsDisplacedIntoItsOwnSlot) {
  FreshTable(2);
  HashStoreMove(KeyTree(KEY_A), 2, 40, 1, BOUND_LOWER, 100, 0, MOVE_A);
  shared->transposition_age = 3;  // the next search
  HashStoreMove(KeyTree(KEY_B), 2, 8, 1, BOUND_LOWER, 200, 0, MOVE_B);
  HashEntry *bucket = hash_table + HASH_BUCKET * 5;
  EXPECT_EQ(bucket[0].age_type_move.load() & MOVE_FIELDS, uint32_t(MOVE_B));
  EXPECT_EQ(bucket[1].age_type_move.load() & MOVE_FIELDS, uint32_t(MOVE_A));  // KEY_A's slot
  int alpha = 0, threat = 0;
  EXPECT_EQ(HashProbe(KeyTree(KEY_A), 2, 40, 1, alpha, 50, threat), 1);
  // A third key of slot 1 overwrites the displaced entry, whatever its depth.
  HashStoreMove(KeyTree(KEY_C), 2, 4, 1, BOUND_LOWER, 200, 0, MOVE_B);
  // The probe asks for depth 4 only, so a miss means the entry is gone and not that it was too
  // shallow.
  EXPECT_EQ(HashProbe(KeyTree(KEY_A), 2, 4, 1, alpha, 50, threat), 0);
}

// The age sits in the top three bits of the data word, hence the shift by 29. The value 7 differs
// from the age 1 set below, so even a store of depth 4 gets into entry 0. The loop samples the
// table in steps of 4099 entries.
TEST_F(HashStoreTest, TableStartsWithAgeSevenSoTheFirstSearchMayReplace) {
  Tree();
  InitializeHashTables();
  EXPECT_EQ(shared->transposition_age, 0);
  for (uint64_t i = 0; i < HASH_BUCKET * hash_table_size; i += 4099)
    EXPECT_EQ(hash_table[i].age_type_move.load() >> 29, 7u);
  shared->transposition_age = 1;
  HashStoreMove(KeyTree(KEY_A), 2, 4, 1, BOUND_UPPER, 0, 0, 0);
  EXPECT_EQ(hash_table[HASH_BUCKET * 5].age_type_move.load() >> 29, 1u);
}

// The stored depth of 40 far exceeds the probe's 4, so a surviving score would have returned an
// exact hit and changed alpha. Only the move may come through, to serve move ordering.
TEST_F(HashStoreTest, ClearingScoresKeepsTheMoves) {
  FreshTable(1);
  SearchTree *tree = KeyTree(KEY_A);
  HashStoreMove(tree, 2, 40, 1, BOUND_EXACT, 100, 0, MOVE_A);
  ClearHashTableScores(0);
  int alpha = -50, threat = 0;
  EXPECT_EQ(HashProbe(tree, 2, 4, 1, alpha, 50, threat), 0);
  EXPECT_EQ(alpha, -50);
  EXPECT_EQ(tree->hash_move[2], MOVE_A);
}

// With an entry for the same key in place, HashStorePV swaps the move inside it and keeps bound,
// value and depth. The second half covers entry 0 with age 0, which is not touched even though it
// holds the very same key.
TEST_F(HashStorePVTest, InstallsOnlyTheMove) {
  FreshTable(1);
  SearchTree *tree = KeyTree(KEY_A);
  HashStoreMove(tree, 2, 40, 1, BOUND_LOWER, 100, 0, MOVE_A);
  HashStorePV(tree, 2, 1, MOVE_B);
  int alpha = 0, threat = 0;
  EXPECT_EQ(HashProbe(tree, 2, 40, 1, alpha, 50, threat), 1);  // bound kept
  EXPECT_EQ(tree->hash_move[2], MOVE_B);
  // An entry 0 of age 0 is left alone: the move goes to the always-replace slot.
  FreshTable(0);
  HashStoreMove(tree, 2, 40, 1, BOUND_LOWER, 100, 0, MOVE_A);
  shared->transposition_age = 1;
  HashStorePV(tree, 2, 1, MOVE_B);
  HashEntry *bucket = hash_table + HASH_BUCKET * 5;
  EXPECT_EQ(bucket[0].age_type_move.load() & MOVE_FIELDS, uint32_t(MOVE_A));
  EXPECT_EQ(bucket[1].age_type_move.load() & MOVE_FIELDS, uint32_t(MOVE_B));
}

// A torn entry must fail the key comparison. Accepting it would hand the search a move and a bound
// that belong to different stores.
TEST_F(HashProbeTest, TornEntryIsNeverUsed) {
  FreshTable(1);
  SearchTree *tree = KeyTree(KEY_A);
  HashStoreMove(tree, 2, 40, 1, BOUND_LOWER, 100, 0, MOVE_A);
  // Another thread's half-finished store: a new data word under the old key word.
  HashEntry &entry = hash_table[HASH_BUCKET * 5];
  // Only the move bits change, so age and type still look valid and the mismatch with the key word
  // is all that can give the entry away.
  entry.age_type_move.store((entry.age_type_move.load() & ~MOVE_FIELDS) | uint32_t(MOVE_B));
  int alpha = 0, threat = 0;
  EXPECT_EQ(HashProbe(tree, 2, 40, 1, alpha, 50, threat), 0);
  EXPECT_EQ(tree->hash_move[2], 0);
}

// A read returns 1 only when the slot's words belong together and fit the key that was asked for.
TEST_F(PawnHashTest, WholeEntriesOnly) {
  Tree();
  InitializeHashTables();
  PawnHashEntry entry{};
  entry.key = 0xabcdef0123456789ull;
  entry.score = -37;
  entry.passed[white] = 0x24;
  entry.race_flags = 3;
  PawnHashEntry out{};
  EXPECT_EQ(PawnHashRead(entry.key, &out), 0);
  EXPECT_EQ(PawnHashRead(0, &out), 0);  // an empty slot is no entry for a pawnless key
  PawnHashWrite(entry);
  ASSERT_EQ(PawnHashRead(entry.key, &out), 1);
  EXPECT_EQ(out.score, -37);
  EXPECT_EQ(out.passed[white], 0x24);
  EXPECT_EQ(out.race_flags, 3);
  EXPECT_EQ(PawnHashRead(entry.key ^ 1, &out), 0);
  PawnHashSlot &slot = pawn_hash_table[entry.key & pawn_hash_mask];
  // One flipped bit in a data word is enough to turn the earlier hit into a miss.
  slot.word[1].store(slot.word[1].load() ^ 0x100);  // torn by another writer
  EXPECT_EQ(PawnHashRead(entry.key, &out), 0);
}

}  // namespace
