// A search-ready process for unit tests: tables, block 0, small hash tables,
// and positions set from FEN text.
#pragma once

#include <gtest/gtest.h>

#include <cstring>

#include "board/init.h"
#include "tables_fixture.h"
#include "board/setboard.h"
#include "common/records.h"
#include "evaluation/pawnhash.h"
#include "evaluation/terms.h"
#include "interface/game.h"
#include "interface/init.h"
#include "interface/utility.h"
#include "platform/clock.h"
#include "search/hash.h"
#include "search/killer.h"
#include "search/search.h"

namespace search_fixture {

// The running test's search process: block 0 as at start-up and small hash
// tables (the main one of the start-up size), cleared for each test; the
// tables are put back in place on every call because a test may point them
// elsewhere.
inline SearchTree *Tree() {
  static HashEntry *table = nullptr;
  static PawnHashSlot *pawn_table = nullptr;
  TestProcess *process = CurrentTestProcess();
  SearchTree *block = process->root;
  shared = process->state;
  SetHashDefaults();
  pawn_hash_size_log2 = 12;
  pawn_hash_table_size = uint64_t(1) << pawn_hash_size_log2;
  pawn_hash_mask = pawn_hash_table_size - 1;
  if (!table) {
    table = new HashEntry[HASH_BUCKET * hash_table_size];
    pawn_table = new PawnHashSlot[pawn_hash_table_size];
  }
  hash_table = table;
  pawn_hash_table = pawn_table;
  if (!process->prepared) {
    process->prepared = 1;
    InitializeSharedData();
    block->used = 1;
    block->ply = 1;
    block->parent = NO_PARENT;
    process->state->threads_initialized = 1;  // the main thread, as at start-up
    InitializeKillers();
    InitializeEvaluation();
    InitializeHashTables();
    // As if a search had just begun with the start-up time limit, so that
    // a clock check early in a test does not depend on how long the
    // process has run.
    shared->start_time = ReadClock();
    shared->absolute_time_limit = shared->time_limit;
  }
  shared->max_threads = 0;  // these searches run on this thread alone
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

// The search tests' fixture: each test has its own process (see Tree).
class SearchGlobals : public ::testing::Test {};

}  // namespace search_fixture
