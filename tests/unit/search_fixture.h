// A search-ready process for unit tests: tables, block 0, small hash tables,
// and positions set from FEN text.
#pragma once

#include <gtest/gtest.h>

#include <cstring>

#include "board/init.h"
#include "board_fixture.h"
#include "board/setboard.h"
#include "common/records.h"
#include "evaluation/terms.h"
#include "interface/game.h"
#include "interface/init.h"
#include "interface/utility.h"
#include "search/hash.h"
#include "search/killer.h"
#include "search/search.h"

namespace search_fixture {

// Board tables are built once per process: drawing the random keys again
// would change every key that another test's positions already hold.
inline void BuildTablesOnce() {
  bool drawn = false;
  for (int square = 0; square < 64 && !drawn; square++)
    drawn = piece_random[white][pawn][square] != 0;
  if (!drawn) InitializeBoardTables();
}

// The search's own process state, put back in place on every call because
// other tests point the globals at theirs.
inline SearchTree *Tree() {
  static SharedState state{};
  static SearchTree *block = nullptr;
  static HashEntry *table = nullptr;
  static PawnHashSlot *pawn_table = nullptr;
  shared = &state;
  hash_size_log2 = 16;
  hash_table_size = uint64_t(1) << hash_size_log2;
  hash_mask = hash_table_size - 1;
  pawn_hash_size_log2 = 12;
  pawn_hash_table_size = uint64_t(1) << pawn_hash_size_log2;
  pawn_hash_mask = pawn_hash_table_size - 1;
  if (!block) {
    InitializeSharedData();
    block = new SearchTree();
    block->used = 1;
    block->ply = 1;
    block->parent = NO_PARENT;
    state.block[0] = block;
    state.threads_initialized = 1;  // the main thread, as at start-up
    BuildTablesOnce();
    InitializeKillers();
    InitializeEvaluation();
    table = new HashEntry[HASH_BUCKET * hash_table_size];
    pawn_table = new PawnHashSlot[pawn_hash_table_size];
    hash_table = table;
    pawn_hash_table = pawn_table;
    InitializeHashTables();
  }
  hash_table = table;
  pawn_hash_table = pawn_table;
  state.max_threads = 0;  // these searches run on this thread alone
  return block;
}

// Sets block 0 to the FEN position (placement, side, castling, en passant).
inline SearchTree *SetFen(const char *fen) {
  SearchTree *tree = Tree();
  char fields[MAX_WORDS][WORD_SIZE];
  int count = ReadParse(fen, fields, " ");
  SetBoard(&tree->status[0], count, fields, 0);
  tree->status[1] = tree->status[0];
  tree->list_end[0] = tree->list_end[1] = tree->move_list;
  tree->nodes_searched = 0;
  return tree;
}

// Quiet searches: no output classes, no tablebases.
inline void QuietSettings() {
  shared->display_options = 0;
  shared->noise_level = 0x7fffffff;
  ponder_enabled = 0;
  search_depth = 0;
  search_nodes = 0;
  shared->search_time_limit = 0;
}

// Puts back, after each test, the process globals the search tests point at
// their own state, so that the tests of other areas find theirs unchanged.
class SearchGlobals : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_shared_ = shared;
    saved_wtm_ = wtm;
    saved_table_ = hash_table;
    saved_size_ = hash_table_size;
    saved_log2_ = hash_size_log2;
    saved_mask_ = hash_mask;
    saved_pawn_table_ = pawn_hash_table;
    saved_pawn_size_ = pawn_hash_table_size;
    saved_pawn_log2_ = pawn_hash_size_log2;
    saved_pawn_mask_ = pawn_hash_mask;
  }
  void TearDown() override {
    shared = saved_shared_;
    wtm = saved_wtm_;
    hash_table = saved_table_;
    hash_table_size = saved_size_;
    hash_size_log2 = saved_log2_;
    hash_mask = saved_mask_;
    pawn_hash_table = saved_pawn_table_;
    pawn_hash_table_size = saved_pawn_size_;
    pawn_hash_size_log2 = saved_pawn_log2_;
    pawn_hash_mask = saved_pawn_mask_;
  }

 private:
  SharedState *saved_shared_;
  int saved_wtm_;
  HashEntry *saved_table_;
  uint64_t saved_size_, saved_mask_, saved_pawn_size_, saved_pawn_mask_;
  int saved_log2_, saved_pawn_log2_;
  PawnHashSlot *saved_pawn_table_;
};

}  // namespace search_fixture
