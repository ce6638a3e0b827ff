// A search-ready process for unit tests: tables, block 0, small hash tables,
// and positions set from FEN text.
#pragma once

#include <cstring>

#include "board/init.h"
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

inline SearchTree *Tree() {
  static SearchTree *tree = [] {
    static SharedState state{};
    shared = &state;
    InitializeSharedData();
    SearchTree *block = new SearchTree();
    shared->block[0] = block;
    block->used = 1;
    block->ply = 1;
    block->parent = NO_PARENT;
    InitializeZeroMasks();
    InitializeMagic();
    InitializeMasks();
    InitializeRandomHash();
    InitializeAttackBoards();
    InitializePawnMasks();
    InitializePieceMasks();
    InitializeKillers();
    InitializeEvaluation();
    hash_size_log2 = 16;
    hash_table_size = uint64_t(1) << hash_size_log2;
    hash_mask = hash_table_size - 1;
    hash_table = new HashEntry[HASH_BUCKET * hash_table_size];
    pawn_hash_size_log2 = 12;
    pawn_hash_table_size = uint64_t(1) << pawn_hash_size_log2;
    pawn_hash_mask = pawn_hash_table_size - 1;
    pawn_hash_table = new PawnHashSlot[pawn_hash_table_size];
    InitializeHashTables();
    return block;
  }();
  return tree;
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

}  // namespace search_fixture
