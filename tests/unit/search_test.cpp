// The search's tables and rules: transposition entries, move pickers,
// extension scaling, time allocation, and whole searches on fixed positions.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "board/make.h"
#include "board/unmake.h"
#include "search/iterate.h"
#include "search/next.h"
#include "search/nexte.h"
#include "search/quiesce.h"
#include "search/repeat.h"
#include "search/time.h"
#include "evaluation/evaluate.h"
#include "search_fixture.h"

using namespace search_fixture;

namespace {

// The search block's counters of one searched root position.
int SearchTo(const char *fen, int depth) {
  SetFen(fen);
  QuietSettings();
  search_depth = depth;
  last_pv.pathl = last_pv.depth = 0;
  last_mate_score = 0;
  InitializeHashTables();
  return Iterate(wtm, 1, 0);
}

struct SearchCase {
  const char *name;
  const char *fen;
  int depth;
  int value;
  int move;  // 0: not checked
};

const SearchCase search_cases[] = {
    {"mate in one", "6k1/5ppp/8/8/8/8/8/R5K1 w - -", 8, MATE - 2, MakeMoveWord(A1, A8, rook)},
    {"mate in two", "k7/8/2K5/8/8/8/8/7R w - -", 8, MATE - 4, 0},
    {"mated", "k7/1Q6/1K6/8/8/8/8/8 b - -", 8, -(MATE - 1), 0},
    {"stalemate", "k7/8/1Q6/8/8/8/8/7K b - -", 8, 1, 0},  // the draw score
    {"the pawn ending that needs the table", "8/k7/3p4/p2P1p2/P2P1P2/8/8/K7 w - -", 28, 0,
     MakeMoveWord(A1, B1, king)},
};

TEST(Iterate, FindsMatesDrawsAndTheTableMove) {
  for (const SearchCase &c : search_cases) {
    int value = SearchTo(c.fen, c.depth);
    SearchTree *tree = shared->block[0];
    if (c.value || !c.move) EXPECT_EQ(value, c.value) << c.name;
    if (c.move) EXPECT_EQ(tree->pv[0].path[1], c.move) << c.name;
  }
}

TEST(Iterate, MateStopsTheSearchEarly) {
  SearchTo("6k1/5ppp/8/8/8/8/8/R5K1 w - -", 30);
  EXPECT_EQ(shared->iteration_depth, 4);
}

TEST(Iterate, SameSearchSameNodeCount) {
  const char *fen = "r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq -";
  SearchTo(fen, 7);
  uint64_t first = shared->block[0]->nodes_searched;
  SearchTo(fen, 7);
  EXPECT_EQ(shared->block[0]->nodes_searched, first);
  EXPECT_GT(first, 1000u);
}

TEST(Search, RepetitionInsideTheFiftyMoveWindowIsADraw) {
  SearchTree *tree = SetFen("4k3/8/8/8/8/8/3Q4/4K3 w - -");
  QuietSettings();
  shared->draw_score[white] = -7;
  shared->iteration_depth = 3;
  tree->repetition_list[white][0] = tree->position.hash_key;
  tree->repetition_index[white] = 1;
  tree->in_check[2] = 0;
  tree->status[2] = tree->status[1];
  tree->status[2].fifty_moves = 2;
  InitializeHashTables();
  EXPECT_EQ(Search(tree, -100, 100, white, 8, 2, 1), -7);
  // Past an irreversible move the old position cannot come back.
  tree->status[2].fifty_moves = 0;
  EXPECT_GT(Search(tree, -100000, 100000, white, 8, 2, 1), 500);
  tree->repetition_index[white] = 0;
}

TEST(Search, DepthGuardReturnsBeta) {
  SearchTree *tree = SetFen("4k3/8/8/8/8/8/3Q4/4K3 w - -");
  EXPECT_EQ(Search(tree, -100, 123, white, 40, 64, 1), 123);
  EXPECT_EQ(Quiesce(tree, -100, 77, white, 64), 77);
}

TEST(RepetitionDraw, ThirdOccurrenceAndFiftyMoves) {
  SearchTree *tree = SetFen("4k3/8/8/8/8/8/3Q4/4K3 w - -");
  uint64_t key = tree->position.hash_key;
  tree->repetition_list[white][0] = key;
  tree->repetition_list[white][1] = key ^ 1;
  tree->repetition_index[white] = 2;
  EXPECT_EQ(RepetitionDraw(tree, 1, white), 0);
  tree->repetition_list[white][2] = key;
  tree->repetition_index[white] = 3;
  EXPECT_EQ(RepetitionDraw(tree, 1, white), 1);
  tree->status[1].fifty_moves = 100;
  EXPECT_EQ(RepetitionDraw(tree, 1, white), 2);
  tree->status[1].fifty_moves = 0;
  tree->repetition_index[white] = 0;
}

TEST(Quiesce, StandPatKingCaptureAndLastPiece) {
  SearchTree *tree = SetFen("4k3/8/8/8/8/8/3Q4/4K3 w - -");
  shared->iteration_depth = 1;
  int eval = Evaluate(tree, 2, white, -MATE, MATE);
  EXPECT_EQ(Quiesce(tree, 30000, 30001, white, 2), eval);    // below alpha, still the evaluation
  EXPECT_EQ(Quiesce(tree, -30001, -30000, white, 2), eval);  // at least beta
  SetFen("4k3/8/8/8/8/8/8/4R1K1 b - -");
  EXPECT_EQ(Quiesce(tree, -50, 5000, white, 2), 5000);  // white to move could take the king

  // Queen takes the defended last piece: searched although the exchange loses.
  tree = SetFen("4k3/8/2p5/3n4/8/8/8/3QK3 w - -");
  tree->nodes_searched = 0;
  Quiesce(tree, -MATE, MATE, white, 2);
  EXPECT_GT(tree->nodes_searched, 1u);
  // With a second piece left the same losing capture is not searched.
  tree = SetFen("4k3/8/2p5/3n4/8/8/7n/3QK3 w - -");
  tree->nodes_searched = 0;
  Quiesce(tree, -MATE, MATE, white, 2);
  EXPECT_EQ(tree->nodes_searched, 1u);
}

struct ControlCase {
  const char *name;
  const char *fen;  // side to move is the one that did not just move
  int ply, depth, threat, iteration;
  int in_check, list_length, phase, move;
  int expected;
};

const ControlCase control_cases[] = {
    {"check within 2I", "4k3/8/8/8/8/8/8/4R1K1 b - -", 8, 20, 0, 4, 0, 20, 3, 0, 4},
    {"check fades between 2I and 4I", "4k3/8/8/8/8/8/8/4R1K1 b - -", 10, 20, 0, 4, 0, 20, 3, 0, 3},
    {"check gone at 4I", "4k3/8/8/8/8/8/8/4R1K1 b - -", 16, 20, 0, 4, 0, 20, 3, 0, 0},
    {"mate threat and check capped at a ply", "4k3/8/8/8/8/8/8/4R1K1 b - -", 4, 20, 1, 4, 0, 20, 3,
     0, 4},
    {"single reply keeps its full value", "4k3/8/8/8/8/8/8/4R1K1 b - -", 20, 20, 0, 4, 1, 1, 8, 0,
     4},
    {"late quiet move reduced", "4k3/p7/8/8/8/8/P7/R5K1 b - -", 6, 12, 0, 4, 0, 20, 8,
     MakeMoveWord(A2, A3, pawn), -4},
    {"too shallow to reduce", "4k3/p7/8/8/8/8/P7/R5K1 b - -", 6, 11, 0, 4, 0, 20, 8,
     MakeMoveWord(A2, A3, pawn), 0},
    {"passed pawn push not reduced", "4k3/p7/8/8/8/8/7P/R5K1 b - -", 6, 20, 0, 4, 0, 20, 8,
     MakeMoveWord(H2, H3, pawn), 0},
    {"capture not reduced", "4k3/p7/8/8/8/8/P7/R5K1 b - -", 6, 20, 0, 4, 0, 20, 8,
     MakeMoveWord(A1, A7, rook, pawn), 0},
    {"in check not reduced", "4k3/p7/8/8/8/8/P7/R5K1 b - -", 6, 20, 0, 4, 1, 20, 8,
     MakeMoveWord(A2, A3, pawn), 0},
    {"killer not reduced", "4k3/p7/8/8/8/8/P7/R5K1 b - -", 6, 20, 0, 4, 0, 20, 4,
     MakeMoveWord(A2, A3, pawn), 0},
};

TEST(SearchControl, ExtensionScalingAndReductions) {
  for (const ControlCase &c : control_cases) {
    SearchTree *tree = SetFen(c.fen);
    shared->iteration_depth = c.iteration;
    tree->in_check[c.ply] = int8_t(c.in_check);
    tree->list_end[c.ply - 1] = tree->move_list;
    tree->list_end[c.ply] = tree->move_list + c.list_length;
    tree->picked_phase[c.ply] = uint8_t(c.phase);
    tree->current_move[c.ply] = c.move;
    EXPECT_EQ(SearchControl(tree, white, c.ply, c.depth, c.threat), c.expected) << c.name;
    EXPECT_EQ(tree->in_check[c.ply + 1], c.move ? 0 : 1) << c.name;
  }
}

struct TimeCase {
  const char *name;
  int sudden_death, clock, opponent, increment, moves, time, moves_left, fixed, ponder, type;
  int limit, absolute;
};

const TimeCase time_cases[] = {
    {"sudden death, increment", 1, 200, 200, 200, 60, 180000, 60, 0, 1, 1, 100, 100},
    {"the same without pondering", 1, 200, 200, 200, 60, 180000, 60, 0, 0, 1, 75, 100},
    {"40 in 100 minutes, 30 to go", 0, 300000, 300000, 0, 40, 600000, 30, 0, 1, 1, 10000, 70000},
    {"the same without pondering", 0, 300000, 300000, 0, 40, 600000, 30, 0, 0, 1, 7500, 70000},
    {"behind on the clock with little left", 1, 999, 2000, 0, 60, 180000, 60, 0, 1, 1, 1, 238},
    {"fixed time per move", 0, 100, 300000, 0, 40, 600000, 30, 500, 1, 1, 500, 500},
    {"quick ponder-move search", 0, 300000, 300000, 0, 40, 600000, 30, 0, 1, 2, 1000, 3000},
};

TEST(TimeSet, WorkedExamples) {
  Tree();
  for (const TimeCase &c : time_cases) {
    InitializeSharedData();
    shared->display_options = 0;
    shared->tc_sudden_death = c.sudden_death;
    shared->engine_time_remaining = c.clock;
    shared->opponent_time_remaining = c.opponent;
    shared->tc_increment = c.increment;
    shared->tc_moves = c.moves;
    shared->tc_time = c.time;
    shared->tc_moves_remaining = c.moves_left;
    shared->search_time_limit = c.fixed;
    shared->move_number = 11;
    shared->moves_out_of_book = 5;
    ponder_enabled = c.ponder;
    time_usage_percent = 0;
    TimeSet(c.type);
    EXPECT_EQ(shared->time_limit, c.limit) << c.name;
    EXPECT_EQ(shared->absolute_time_limit, c.absolute) << c.name;
  }
  InitializeSharedData();
  ponder_enabled = 1;
}

TEST(TimeCheck, SingleLegalMoveStopsAfterIterationFour) {
  SearchTree *tree = SetFen("k7/8/8/8/8/8/8/K6R b - -");
  InitializeSharedData();
  shared->display_options = 0;
  shared->root_move_count = 1;
  shared->iteration_depth = 4;
  EXPECT_EQ(TimeCheck(tree, 0), 0);
  shared->iteration_depth = 5;
  EXPECT_EQ(TimeCheck(tree, 0), 1);
  shared->pondering = 1;
  EXPECT_EQ(TimeCheck(tree, 0), 0);
  shared->pondering = 0;
}

}  // namespace
