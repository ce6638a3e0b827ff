// Split points: where a copy's block comes from and what it carries, what a
// merge takes back, how stops spread, when the root may split, a stopped
// root copy handing its move back, and whole searches with real helpers.
#include <gtest/gtest.h>

#include "search/iterate.h"
#include "search/numa.h"
#include "search/root.h"
#include "search/thread.h"
#include "search_fixture.h"

using namespace search_fixture;

namespace {

// Block 0 of the search fixture with the split blocks of threads 0 and 1.
class ThreadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tree = Tree();
    QuietSettings();
    ThreadMalloc(0);
    ThreadMalloc(1);
    FreeBlocks();
    shared->max_threads = 2;
    shared->max_split_blocks = 0;
  }
  void TearDown() override {
    FreeBlocks();
    shared->max_threads = 0;
    tree->stop = 0;
    // Each test has its own shared record: its split blocks go back to the
    // system (large blocks start on a 128-byte boundary, so the aligned
    // pointer is the allocation).
    for (int i = 1; i < MAX_BLOCKS; i++) {
      if (shared->block[i]) SharedFree(shared->block[i]);
      shared->block[i] = nullptr;
    }
  }
  // Blocks go back through the merge, which keeps the count of blocks in use.
  void FreeBlocks() {
    for (int i = 1; i <= 2 * SPLIT_BLOCKS; i++) {
      SearchTree *block = shared->block[i];
      if (!block->used) continue;
      block->stop = 1;
      CopyFromSMP(tree, block, -MATE);
      block->stop = 0;
    }
  }
  // The fixture's position calls set one thread: two are put back.
  void Position(const char *fen) {
    SetFen(fen);
    shared->max_threads = 2;
  }
  SearchTree *OwnBlock(int tid, int i) { return shared->block[1 + SPLIT_BLOCKS * tid + i]; }
  SearchTree *tree = nullptr;
};

TEST_F(ThreadTest, CopyComesFromTheThreadsOwnBlocksThenAnyThenNone) {
  Position("r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq -");
  tree->ply = 1;
  SearchTree *first = CopyToSMP(tree, 1);
  EXPECT_EQ(first, OwnBlock(1, 0));
  for (int i = 1; i < SPLIT_BLOCKS; i++) EXPECT_EQ(CopyToSMP(tree, 1), OwnBlock(1, i));
  EXPECT_EQ(shared->max_split_blocks, SPLIT_BLOCKS - 1);
  // Thread 1's set is used up: thread 0's blocks serve, then nothing does.
  EXPECT_EQ(CopyToSMP(tree, 1), OwnBlock(0, 0));
  for (int i = 1; i < SPLIT_BLOCKS; i++) CopyToSMP(tree, 1);
  EXPECT_EQ(CopyToSMP(tree, 1), nullptr);
  EXPECT_EQ(shared->max_split_blocks, 2 * SPLIT_BLOCKS - 1);
}

TEST_F(ThreadTest, CopyCarriesTheNodeAndStartsItsOwnLists) {
  Position("r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq -");
  int ply = 3;
  tree->ply = ply;
  tree->alpha = -17;
  tree->beta = 40;
  tree->value = -17;
  tree->depth = 29;
  tree->wtm = white;
  tree->threat = 1;
  tree->repetition_index[white] = 3;
  for (int i = 0; i < 3; i++) tree->repetition_list[white][i] = 1000 + i;
  tree->current_move[2] = MakeMoveWord(E7, E5, pawn);
  tree->killers[9].move1 = MakeMoveWord(G1, F3, knight);
  tree->hash_move[ply] = MakeMoveWord(D2, D4, pawn);
  tree->list_end[ply] = tree->move_list + 60;
  SearchTree *copy = CopyToSMP(tree, 0);
  ASSERT_NE(copy, nullptr);
  copy->nodes_searched = 99;  // left from an earlier use
  copy->stop = 1;
  CopyFromSMP(tree, copy, -MATE);
  copy = CopyToSMP(tree, 0);
  EXPECT_EQ(copy->position.hash_key, tree->position.hash_key);
  EXPECT_EQ(copy->position.board[E4], tree->position.board[E4]);
  EXPECT_EQ(copy->repetition_index[white], 3);
  EXPECT_EQ(copy->repetition_list[white][2], 1002u);
  EXPECT_EQ(copy->current_move[2], tree->current_move[2]);
  EXPECT_EQ(copy->killers[9].move1, tree->killers[9].move1);
  EXPECT_EQ(copy->hash_move[ply], tree->hash_move[ply]);
  EXPECT_EQ(copy->alpha, -17);
  EXPECT_EQ(copy->beta, 40);
  EXPECT_EQ(copy->depth, 29);
  EXPECT_EQ(copy->threat, 1);
  EXPECT_EQ(copy->ply, ply);
  // The copy's moves below the split go to its own list, not the parent's.
  EXPECT_EQ(copy->list_end[ply], copy->move_list);
  EXPECT_EQ(copy->nodes_searched, 0u);
  EXPECT_EQ(copy->used, 1);
  EXPECT_EQ(copy->stop.load(), 0);
  tree->repetition_index[white] = 0;
}

TEST_F(ThreadTest, MergeTakesOnlyBetterUnstoppedResults) {
  struct Case {
    const char *name;
    int stopped;
    uint64_t nodes;
    int value;
    bool merged;
  };
  const Case cases[] = {
      {"better", 0, 100, 50, true},
      {"not better", 0, 100, 10, false},
      {"stopped", 1, 100, 50, false},
      {"searched nothing", 0, 0, 50, false},
  };
  for (const Case &c : cases) {
    tree->ply = 4;
    tree->split_value = 20;
    tree->nodes_searched = 1000;
    tree->pv[4].pathl = 4;
    tree->pv[4].path[4] = 1;
    tree->killers[5].move1 = 2;
    SearchTree *child = CopyToSMP(tree, 0);
    ASSERT_EQ(child, OwnBlock(0, 0));
    child->stop = c.stopped;
    child->nodes_searched = c.nodes;
    child->pv[4].pathl = 6;
    child->pv[4].path[4] = 77;
    child->killers[5].move1 = 88;
    CopyFromSMP(tree, child, c.value);
    EXPECT_EQ(tree->split_value, c.merged ? c.value : 20) << c.name;
    EXPECT_EQ(tree->pv[4].path[4], c.merged ? 77 : 1) << c.name;
    EXPECT_EQ(tree->killers[5].move1, c.merged ? 88 : 2) << c.name;
    EXPECT_EQ(tree->nodes_searched, 1000 + c.nodes) << c.name;  // counted either way
    EXPECT_EQ(child->used, 0) << c.name;
    child->stop = 0;
  }
}

TEST_F(ThreadTest, StopReachesEveryCopyBelowAndNoSibling) {
  SearchTree *a = OwnBlock(0, 0), *b = OwnBlock(0, 1), *c = OwnBlock(1, 0), *d = OwnBlock(1, 1);
  for (SearchTree *block : {a, b, c, d}) {
    block->stop = 0;
    for (auto &helper : block->helpers) helper = nullptr;
  }
  a->helpers[0] = b;  // a split, its copy b split again into c
  b->helpers[1] = c;
  ThreadStop(a);
  EXPECT_EQ(a->stop.load(), 1);
  EXPECT_EQ(b->stop.load(), 1);
  EXPECT_EQ(c->stop.load(), 1);
  EXPECT_EQ(d->stop.load(), 0);
  EXPECT_EQ(a->lock.load(), 0);
  for (SearchTree *block : {a, b, c}) {
    block->stop = 0;
    for (auto &helper : block->helpers) helper = nullptr;
  }
}

TEST_F(ThreadTest, NoIdleSlotOrAStoppedNodeMeansNoSplit) {
  Position("r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq -");
  tree->ply = 2;
  tree->thread_id = 0;
  shared->splits = 0;
  for (int threads : {0, 1}) {
    shared->max_threads = threads;
    shared->thread[0] = tree;
    EXPECT_EQ(Thread(tree), 0) << threads;
    EXPECT_EQ(shared->thread[0].load(), tree);
  }
  shared->max_threads = 2;
  shared->thread[1] = nullptr;
  tree->stop = 1;
  EXPECT_EQ(Thread(tree), 0);
  EXPECT_EQ(shared->splits, 0);
}

TEST_F(ThreadTest, RootSplitRule) {
  struct Case {
    const char *name;
    uint32_t next_status;  // status of the first move not handed out
    int next_index;
    int root_value;
    bool split;
  };
  // last_root_value 100, 30 root moves.
  const Case cases[] = {
      {"value held", 0, 1, 67, true},
      {"value dropped, early move", 0, 1, 66, false},
      {"value dropped, past the first third", 0, 11, 0, true},
      {"value dropped, at the third", 0, 10, 0, false},
      {"next move searched alone", 0x40, 12, 100, false},
  };
  for (const Case &c : cases) {
    shared->root_move_count = 30;
    shared->last_root_value = 100;
    shared->root_value = c.root_value;
    for (int i = 0; i < 30; i++) shared->root_moves[i].status = i < c.next_index ? 0x100 : 0;
    shared->root_moves[c.next_index].status = c.next_status;
    EXPECT_EQ(NextRootMoveParallel(), c.split ? 1 : 0) << c.name;
  }
  shared->root_move_count = 0;
}

TEST_F(ThreadTest, StoppedRootCopyHandsItsMoveBack) {
  Position("r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq -");
  RootMoveList(white);
  ASSERT_GT(shared->root_move_count, 3);
  for (int i = 0; i < shared->root_move_count; i++) shared->root_moves[i].status = 0;
  shared->root_moves[0].status = 0x100;  // the first move has its value
  shared->root_alpha = -100;
  shared->root_value = 5;
  shared->iteration_depth = 4;
  shared->start_time = 0;
  shared->time_limit = shared->absolute_time_limit = 1 << 30;
  shared->abort_now = 0;
  tree->ply = 1;
  tree->alpha = tree->value = -100;
  tree->beta = 100;
  tree->wtm = white;
  tree->depth = 16;
  tree->threat = 0;
  tree->in_check[1] = 0;
  SearchTree *copy = CopyToSMP(tree, 0);
  ASSERT_NE(copy, nullptr);
  copy->parent = tree;
  copy->thread_id = 1;  // no clock or input polls from this copy
  copy->stop = 1;
  SearchSMP(copy, -100, 100, -100, white, 16, 1, 0);
  int handed_out = 0;
  for (int i = 0; i < shared->root_move_count; i++)
    handed_out += (shared->root_moves[i].status & 0x100) ? 1 : 0;
  EXPECT_EQ(handed_out, 1);  // the copy's move went back to the list
  EXPECT_EQ(shared->root_moves[0].status & 0x100, 0x100u);
}

TEST_F(ThreadTest, GroupOfOneLeavesTheNodeToItsOwnThread) {
  // The node belongs to thread 1. Slot 0 is idle but no thread stands behind
  // it: a copy handed there would never finish, so this split ends only if
  // the owner takes it all.
  Position("r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq -");
  RootMoveList(white);
  for (int i = 0; i < shared->root_move_count; i++) shared->root_moves[i].status = 0;
  shared->root_moves[0].status = 0x100;
  shared->root_alpha = -100;
  shared->root_value = 5;
  shared->iteration_depth = 2;
  shared->time_limit = shared->absolute_time_limit = 1 << 30;
  shared->abort_now = 0;
  shared->smpgroup = 1;
  shared->splits = 0;
  shared->thread[0] = nullptr;
  shared->thread[1] = tree;
  tree->thread_id = 1;
  tree->ply = 1;
  tree->alpha = tree->value = -100;
  tree->beta = 100;
  tree->wtm = white;
  tree->depth = 8;
  tree->threat = 0;
  tree->in_check[1] = 0;
  EXPECT_EQ(Thread(tree), 1);
  EXPECT_EQ(shared->splits, 1);
  EXPECT_EQ(tree->helpers[0], nullptr);
  EXPECT_EQ(shared->thread[1].load(), tree);  // the owner is busy with its node again
  EXPECT_EQ(shared->thread[0].load(), nullptr);
  EXPECT_GT(tree->split_value, -100);
  for (int i = 0; i < shared->root_move_count; i++)
    EXPECT_TRUE(shared->root_moves[i].status & 0x100) << i;  // every move was searched
  shared->smpgroup = 4;
  shared->root_move_count = 0;
  shared->thread[1] = nullptr;
  tree->thread_id = 0;
}

// Whole searches with three helpers: the same mates and values as one thread.
TEST_F(ThreadTest, HelpersFindTheMatesOfOneThread) {
  struct Case {
    const char *fen;
    int value;
  };
  const Case cases[] = {
      {"6k1/5ppp/8/8/8/8/8/R5K1 w - -", MATE - 2},
      {"k7/8/2K5/8/8/8/8/7R w - -", MATE - 4},
      {"2q1nk1r/4Rp2/1ppp1P2/6Pp/3p1B2/3P3P/PPP1Q3/6K1 w - - 0 1", MATE - 10},
  };
  shared->threads_initialized = 1;  // thread 0's blocks exist
  for (const Case &c : cases) {
    SetFen(c.fen);
    shared->max_threads = 4;
    QuietSettings();
    search_depth = 12;
    last_pv.pathl = last_pv.depth = 0;
    last_mate_score = 0;
    InitializeHashTables();
    int value = Iterate(wtm, SEARCH_NORMAL, 0);
    EXPECT_EQ(value, c.value) << c.fen;
  }
  EXPECT_EQ(HelperThreadsAlive(), 3);
  EndHelperThreads(1);
  EXPECT_EQ(HelperThreadsAlive(), 0);
  EXPECT_EQ(shared->threads_initialized.load(), 1);
  EXPECT_EQ(shared->idle_threads.load(), 0);
  shared->threads_started = 0;
}

}  // namespace
