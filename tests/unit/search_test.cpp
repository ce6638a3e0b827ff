// The search's tables and rules: transposition entries, move pickers,
// extension scaling, time allocation, and whole searches on fixed positions.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "board/make.h"
#include "board/unmake.h"
#include "board/validmove.h"
#include "interface/bench.h"
#include "platform/clock.h"
#include "search/display.h"
#include "search/iterate.h"
#include "search/ponder.h"
#include "search/next.h"
#include "search/nexte.h"
#include "search/quiesce.h"
#include "search/repeat.h"
#include "search/root.h"
#include "search/searchmove.h"
#include "search/time.h"
#include "evaluation/evaluate.h"
#include "search_fixture.h"

using namespace search_fixture;

namespace {

using DisplayPVTest = SearchGlobals;
using DisplayTreeStateTest = SearchGlobals;
using IterateTest = SearchGlobals;
using PonderTest = SearchGlobals;
using QuiesceTest = SearchGlobals;
using RepetitionDrawTest = SearchGlobals;
using SearchTest = SearchGlobals;
using SearchControlTest = SearchGlobals;
using TimeCheckTest = SearchGlobals;
using TimeSetTest = SearchGlobals;

// The search block's counters of one searched root position.
int SearchTo(const char *fen, int depth) {
  // Searches a position from a clean state, so that results depend on the position and depth
  // alone, and returns the value Iterate gives. SetFen also sets the side to move that is passed
  // on as wtm.
  SetFen(fen);
  QuietSettings();
  // This has to follow QuietSettings, which sets search_depth back to 0.
  search_depth = depth;
  // With both lengths at 0 Iterate has no earlier line to resume, so a position searched before
  // cannot shorten this search.
  last_pv.pathl = last_pv.depth = 0;
  last_mate_score = 0;
  // Entries left by an earlier search would change the node count and could change the value.
  InitializeHashTables();
  return Iterate(wtm, SEARCH_NORMAL, 0);
}

struct SearchCase {
  const char *name;
  const char *fen;
  int depth;
  int value;
  int move;  // 0: not checked
};

// Mate scores count plies from the root: mate in one is MATE - 2, mate in two MATE - 4, and a side
// already mated gets -(MATE - 1). A value of 0 next to a move means that just the move is checked.
const SearchCase search_cases[] = {
    {"mate in one", "6k1/5ppp/8/8/8/8/8/R5K1 w - -", 8, MATE - 2, MakeMoveWord(A1, A8, rook)},
    {"mate in two", "k7/8/2K5/8/8/8/8/7R w - -", 8, MATE - 4, 0},
    {"mated", "k7/1Q6/1K6/8/8/8/8/8 b - -", 8, -(MATE - 1), 0},
    {"stalemate", "k7/8/1Q6/8/8/8/8/7K b - -", 8, 1, 0},  // the draw score
    {"the pawn ending that needs the table", "8/k7/3p4/p2P1p2/P2P1P2/8/8/K7 w - -", 28, 0,
     MakeMoveWord(A1, B1, king)},
};

TEST_F(IterateTest, FindsMatesDrawsAndTheTableMove) {
  for (const SearchCase &c : search_cases) {
    int value = SearchTo(c.fen, c.depth);
    SearchTree *tree = shared->block[0];
    // The value is skipped for a row with value 0 and a move, here the pawn ending. The stalemate
    // row still gets its check, because its draw score is 1.
    if (c.value || !c.move) {
      EXPECT_EQ(value, c.value) << c.name;
    }
    if (c.move) {
      EXPECT_EQ(tree->pv[0].path[1], c.move) << c.name;
    }
  }
}

TEST_F(IterateTest, MateStopsTheSearchEarly) {
  SearchTo("6k1/5ppp/8/8/8/8/8/R5K1 w - -", 30);
  // Depth 30 was allowed, so ending at iteration 4 shows that the mate found stopped the search
  // and not the depth limit.
  EXPECT_EQ(shared->iteration_depth, 4);
}

TEST_F(IterateTest, SameSearchSameNodeCount) {
  const char *fen = "r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq -";
  SearchTo(fen, 7);
  uint64_t first = shared->block[0]->nodes_searched;
  SearchTo(fen, 7);
  // The second run starts from the same cleared state, so a different count would mean that
  // something survived from the first search.
  EXPECT_EQ(shared->block[0]->nodes_searched, first);
  // A lower bound keeps the comparison from passing on two searches that hardly ran.
  EXPECT_GT(first, 1000u);
}

// A long search leaves the next clock check millions of nodes away; a
// fixed-time search that resumes a deep line must still see its limit pass
// within a hundredth of a second, not that many nodes later.
TEST_F(IterateTest, AFixedTimeSearchChecksTheClockFromItsStart) {
  // The set-up is written out because SearchTo would clear last_pv.depth, and this case needs it
  // at 13.
  SetFen("r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq -");
  QuietSettings();
  InitializeHashTables();
  last_pv.pathl = 0;
  last_pv.depth = 13;  // the first iteration searches 14 plies
  last_search_value = 0;
  last_mate_score = 0;
  // These are the values a long earlier search would leave. If Iterate kept them, the first look
  // at the clock would come after 3000000 nodes, far above the 1000000 allowed below.
  shared->nodes_between_time_checks = shared->next_time_check = 3000000;
  // The limit is in hundredths of a second, so it passes almost at once.
  shared->search_time_limit = 1;
  shared->thinking = 1;
  Iterate(wtm, SEARCH_NORMAL, 0);
  shared->thinking = 0;
  shared->search_time_limit = 0;
  EXPECT_TRUE(shared->time_up);
  // The search has to be stopped inside its first iteration, the fourteenth, and not by finishing
  // it.
  EXPECT_EQ(shared->iteration_depth, 14);
  EXPECT_LT(shared->block[0]->nodes_searched, 1000000u);
}

// The bench positions searched shallowly: in the debug build every make and
// unmake is checked and every table lookup range-tested on the way.
TEST_F(IterateTest, BenchPositionsSearchShallowlyToALegalMove) {
  for (const BenchPosition &bench : bench_positions) {
    // SetFen wants one string, so the parts of the bench record are joined; a null castling field
    // becomes "-".
    char fen[COMMAND_LINE_SIZE];
    snprintf(fen, sizeof fen, "%s %s %s", bench.placement, bench.side,
             bench.castling ? bench.castling : "-");
    SearchTo(fen, 6);
    SearchTree *tree = shared->block[0];
    // This must be an ASSERT, since path[1] is read next and holds a move only when the line is
    // not empty.
    ASSERT_GE(tree->pv[0].pathl, 1) << fen;
    EXPECT_TRUE(VerifyMove(tree, 1, wtm, tree->pv[0].path[1])) << fen;
    EXPECT_GT(tree->nodes_searched, 1000u) << fen;
  }
}

TEST_F(SearchTest, RepetitionInsideTheFiftyMoveWindowIsADraw) {
  SearchTree *tree = SetFen("4k3/8/8/8/8/8/3Q4/4K3 w - -");
  QuietSettings();
  // An odd draw score such as -7 can hardly come out of an evaluation, so getting it back shows
  // that the repetition rule decided.
  shared->draw_score[white] = -7;
  shared->iteration_depth = 3;
  // The current position is entered as if it had occurred before with white to move, and a
  // fifty-move count of 2 lets the look back reach it.
  tree->repetition_list[white][0] = tree->position.hash_key;
  tree->repetition_index[white] = 1;
  tree->in_check[2] = 0;
  tree->status[2] = tree->status[1];
  tree->status[2].fifty_moves = 2;
  InitializeHashTables();
  EXPECT_EQ(Search(tree, -100, 100, white, 8, 2, 1), -7);
  // Past an irreversible move the old position cannot come back.
  tree->status[2].fifty_moves = 0;
  // With the count at 0 the stored position is out of reach, so the node is really searched and
  // white's extra queen gives a large score.
  EXPECT_GT(Search(tree, -100000, 100000, white, 8, 2, 1), 500);
  tree->repetition_index[white] = 0;
}

TEST_F(SearchTest, DepthGuardReturnsBeta) {
  SearchTree *tree = SetFen("4k3/8/8/8/8/8/3Q4/4K3 w - -");
  // Ply 64 is the guard's limit. The betas 123 and 77 are odd values that an evaluation would not
  // give by chance.
  EXPECT_EQ(Search(tree, -100, 123, white, 40, 64, 1), 123);
  EXPECT_EQ(Quiesce(tree, -100, 77, white, 64), 77);
}

TEST_F(RepetitionDrawTest, ThirdOccurrenceAndFiftyMoves) {
  SearchTree *tree = SetFen("4k3/8/8/8/8/8/3Q4/4K3 w - -");
  uint64_t key = tree->position.hash_key;
  // With two entries in use just one matches the position, which gives no claim. The third entry
  // adds a second match, and that is enough for the draw.
  tree->repetition_list[white][0] = key;
  tree->repetition_list[white][1] = key ^ 1;
  tree->repetition_index[white] = 2;
  EXPECT_EQ(RepetitionDraw(tree, 1, white), NO_DRAW_CLAIM);
  tree->repetition_list[white][2] = key;
  tree->repetition_index[white] = 3;
  EXPECT_EQ(RepetitionDraw(tree, 1, white), DRAW_BY_REPETITION);
  // The count is in plies, so 100 stands for fifty moves by both sides. The repeated keys are
  // still in the list, which shows that the fifty-move rule is reported first.
  tree->status[1].fifty_moves = 100;
  EXPECT_EQ(RepetitionDraw(tree, 1, white), DRAW_BY_FIFTY_MOVES);
  tree->status[1].fifty_moves = 0;
  tree->repetition_index[white] = 0;
}

TEST_F(QuiesceTest, StandPatKingCaptureAndLastPiece) {
  SearchTree *tree = SetFen("4k3/8/8/8/8/8/3Q4/4K3 w - -");
  shared->iteration_depth = 1;
  // The full window gives the exact evaluation that the two narrow windows below must return
  // unchanged.
  int eval = Evaluate(tree, 2, white, -MATE, MATE);
  EXPECT_EQ(Quiesce(tree, 30000, 30001, white, 2), eval);    // below alpha, still the evaluation
  EXPECT_EQ(Quiesce(tree, -30001, -30000, white, 2), eval);  // at least beta
  SetFen("4k3/8/8/8/8/8/8/4R1K1 b - -");
  // The rook on e1 attacks the king on e8 with white to move, so the position before was illegal
  // and the node returns its beta, 5000.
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

// One call of SearchControl after white has moved. The threat flag, the phase the move was picked
// in and the number of moves in the list decide between extension and reduction; list_length 1
// while in check is the single reply.
struct ControlCase {
  const char *name;
  const char *fen;  // side to move is the one that did not just move
  int ply, depth, threat, iteration;
  int in_check, list_length, phase, move;
  int expected;
};

// Values are in quarters of a ply, so 4 is one ply. With iteration 4 the check extension is full
// up to ply 8 and gone at ply 16; at ply 10 it is 4 * (16 - 10) / 8 = 3. The single reply gets its
// 4 even at ply 20. A late quiet move loses a ply at depth 12 but nothing at depth 11.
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

TEST_F(SearchControlTest, ExtensionScalingAndReductions) {
  for (const ControlCase &c : control_cases) {
    SearchTree *tree = SetFen(c.fen);
    shared->iteration_depth = c.iteration;
    tree->in_check[c.ply] = int8_t(c.in_check);
    // The length of a ply's list is the distance between two ends, so both are set to give
    // list_length moves.
    tree->list_end[c.ply - 1] = tree->move_list;
    tree->list_end[c.ply] = tree->move_list + c.list_length;
    tree->picked_phase[c.ply] = uint8_t(c.phase);
    tree->current_move[c.ply] = c.move;
    EXPECT_EQ(SearchControl(tree, white, c.ply, c.depth, c.threat), c.expected) << c.name;
    // The test sets in_check for the current ply; the flag for the next ply is left by the call.
    // Rows without a move have the rook on e1 giving check, and in the others it does not.
    EXPECT_EQ(tree->in_check[c.ply + 1], c.move ? 0 : 1) << c.name;
  }
}

// Times are in hundredths of a second: 600000 is 100 minutes. A fixed value of 0 means no fixed
// time per move.
struct TimeCase {
  const char *name;
  int sudden_death, clock, opponent, increment, moves, time, moves_left, fixed, ponder, type;
  int limit, absolute;
};

// With 300000 left for 30 moves the target is 10000 and the absolute limit seven times that,
// 70000. Without pondering the target falls to three quarters, 7500. Type 2 takes a tenth of the
// target, 1000, and three times that as its absolute limit.
const TimeCase time_cases[] = {
    {"sudden death, increment", 1, 200, 200, 200, 60, 180000, 60, 0, 1, 1, 100, 100},
    {"the same without pondering", 1, 200, 200, 200, 60, 180000, 60, 0, 0, 1, 75, 100},
    {"40 in 100 minutes, 30 to go", 0, 300000, 300000, 0, 40, 600000, 30, 0, 1, 1, 10000, 70000},
    {"the same without pondering", 0, 300000, 300000, 0, 40, 600000, 30, 0, 0, 1, 7500, 70000},
    {"behind on the clock with little left", 1, 999, 2000, 0, 60, 180000, 60, 0, 1, 1, 1, 238},
    {"fixed time per move, whatever the console's clock", 0, 100, 300000, 0, 40, 600000, 30, 500, 1,
     1, 400, 400},
    {"quick ponder-move search", 0, 300000, 300000, 0, 40, 600000, 30, 0, 1, 2, 1000, 3000},
};

TEST_F(TimeSetTest, WorkedExamples) {
  Tree();
  for (const TimeCase &c : time_cases) {
    // Each row starts from fresh shared data, so a limit or clock of the row before cannot leak
    // in.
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
  // The settings changed above are put back, because later code in the same process may read them.
  InitializeSharedData();
  ponder_enabled = 1;
}

// The field interface is copied to xboard, and waited is how long ago the request was read, with 0
// for no request recorded.
struct FixedTimeCase {
  const char *name;
  int fixed, clock, interface, waited, type;
  int limit, absolute;
};

// The move must arrive before the fixed time: the search ends a margin
// short of it, of the interface's clock when that is shorter, and counts
// from when the request was read.
const FixedTimeCase fixed_time_cases[] = {
    {"a second: a fifth short", 100, 300000, 0, 0, 1, 80, 80},
    {"a third of a second: a tenth short", 30, 300000, 0, 0, 1, 20, 20},
    {"a minute: a second short", 6000, 300000, 0, 0, 1, 5900, 5900},
    {"under the margin: a centisecond", 5, 300000, 0, 0, 1, 1, 1},
    {"the console's clock does not bound it", 500, 100, 0, 0, 1, 400, 400},
    {"the interface's clock bounds it", 100, 50, 1, 0, 1, 40, 40},
    {"the interface's clock runs out", 100, -20, 1, 0, 1, 1, 1},
    {"the interface's longer clock does not", 100, 3000, 1, 0, 1, 80, 80},
    {"read a while before the search", 100, 300000, 0, 30, 1, 50, 50},
    {"read long before the search", 100, 300000, 1, 500, 1, 1, 1},
    {"puzzling on the opponent's time: a tenth", 100, 300000, 0, 0, 2, 10, 30},
};

TEST_F(TimeSetTest, AFixedTimeEndsAMarginBeforeItFromTheRequest) {
  Tree();
  for (const FixedTimeCase &c : fixed_time_cases) {
    InitializeSharedData();
    shared->display_options = 0;
    shared->engine_time_remaining = c.clock;
    shared->search_time_limit = c.fixed;
    xboard = c.interface;
    move_request_time = c.waited ? ReadClock() - c.waited : NO_MOVE_REQUEST;
    TimeSet(c.type);
    // The clock may tick once between the request and TimeSet.
    int tick = c.waited && c.limit > 1 ? 1 : 0;
    EXPECT_LE(shared->time_limit, c.limit) << c.name;
    EXPECT_GE(shared->time_limit, c.limit - tick) << c.name;
    EXPECT_LE(shared->absolute_time_limit, c.absolute) << c.name;
    EXPECT_GE(shared->absolute_time_limit, c.absolute - tick) << c.name;
  }
  // xboard and move_request_time lie outside the shared data, so InitializeSharedData does not put
  // them back.
  xboard = 0;
  move_request_time = NO_MOVE_REQUEST;
  InitializeSharedData();
}

TEST_F(TimeCheckTest, SingleLegalMoveStopsAfterIterationFour) {
  SearchTree *tree = SetFen("k7/8/8/8/8/8/8/K6R b - -");
  // This comes after SetFen on purpose: it resets the shared settings while the position in the
  // search block stays.
  InitializeSharedData();
  shared->display_options = 0;
  shared->root_move_count = 1;
  shared->iteration_depth = 4;
  EXPECT_EQ(TimeCheck(tree, 0), 0);
  shared->iteration_depth = 5;
  EXPECT_EQ(TimeCheck(tree, 0), 1);
  // The same state that just stopped the search must not stop it while pondering.
  shared->pondering = 1;
  EXPECT_EQ(TimeCheck(tree, 0), 0);
  shared->pondering = 0;
}

// The first field is the time already used. started is the number of root moves begun, and busy is
// passed as the second argument of TimeCheck; the rows with 1 are those between two root moves.
struct StopCase {
  const char *name;
  int elapsed, value, previous, fail_lows, started, busy, easy, fixed;
  int expected;
};

// time_limit 1000, absolute limit 10000, 100000 on the clock; alpha -500.
const StopCase stop_cases[] = {
    {"before the target", 900, 0, 0, 0, 5, 1, 0, 0, 0},
    {"fixed time reached", 1000, 0, 0, 0, 5, 0, 0, 1000, 1},
    {"stable score waits for the next root move", 1200, 0, 10, 0, 5, 0, 0, 0, 0},
    {"stable score stops between root moves", 1200, 0, 10, 0, 5, 1, 0, 0, 1},
    {"stable score stops after twice the target", 2100, 0, 10, 0, 5, 0, 0, 0, 1},
    {"falling score earns time", 1200, -100, 0, 0, 5, 1, 0, 0, 0},
    {"slightly lower score after 2.5 targets", 2600, -50, 0, 0, 5, 1, 0, 0, 1},
    {"fail low keeps searching", 2600, -50, 0, 1, 5, 1, 0, 0, 0},
    {"falling score runs to seven targets", 6900, -100, 0, 0, 5, 1, 0, 0, 0},
    {"seven targets are the end", 7000, -100, 0, 0, 5, 1, 0, 0, 1},
    {"past the absolute limit", 10001, -100, 0, 1, 5, 0, 0, 0, 1},
    {"easy move after a third", 340, 0, 0, 0, 5, 0, 1, 0, 1},
    {"first move failed low", 1200, -500, 0, 0, 1, 0, 0, 0, 1},
};

TEST_F(TimeCheckTest, StopRulesPastTheTarget) {
  SearchTree *tree = SetFen("r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq -");
  for (const StopCase &c : stop_cases) {
    InitializeSharedData();
    shared->display_options = 0;
    shared->iteration_depth = 6;
    shared->root_move_count = 20;
    // Bit 0x100 marks a root move as searched, and the low bits of the first move's status hold
    // its fail-low count, so the two are combined with an or.
    for (int i = 0; i < 20; i++) shared->root_moves[i].status = i < c.started ? 0x100 : 0;
    shared->root_moves[0].status |= uint32_t(c.fail_lows);
    shared->time_limit = 1000;
    shared->absolute_time_limit = 10000;
    shared->engine_time_remaining = 100000;
    shared->search_time_limit = c.fixed;
    shared->easy_move = c.easy;
    shared->root_alpha = -500;
    shared->root_value = c.value;
    shared->last_root_value = c.previous;
    // Moving the start back makes the wanted time seem to have passed without waiting. It is set
    // last, so the set-up adds nothing to it.
    shared->start_time = ReadClock() - c.elapsed;
    EXPECT_EQ(TimeCheck(tree, c.busy), c.expected) << c.name;
  }
  InitializeSharedData();
}

// Output of one DisplayPV call.
std::string ShownLine(SearchTree *tree, Path &pv, int value) {
  shared->display_options = 4;
  shared->noise_level = 0;
  shared->iteration_depth = 9;
  tree->nodes_searched = 1;  // past the noise level
  testing::internal::CaptureStdout();
  DisplayPV(tree, KIBITZ_VARIATION, wtm, 0, value, &pv);
  return testing::internal::GetCapturedStdout();
}

TEST_F(DisplayPVTest, LongLinesWrapAndTableLinesStopAtACycle) {
  SearchTree *tree = SetFen("4k3/8/8/8/8/8/8/R3K3 w - -");
  InitializeHashTables();
  shared->transposition_age = 1;
  post = 0;
  // Ra1-a2, Ke8-d8, Ra2-a1, Kd8-e8: back where it started, with the table
  // offering the same four moves again.
  int moves[] = {MakeMoveWord(A1, A2, rook), MakeMoveWord(E8, D8, king), MakeMoveWord(A2, A1, rook),
                 MakeMoveWord(D8, E8, king)};
  Path pv{};
  pv.path[1] = moves[0];
  pv.path[2] = moves[1];
  pv.pathl = 2;
  pv.ended_by = ENDED_BY_HASH;
  int side = white;
  for (int ply = 1; ply <= 4; ply++) {
    // The move is stored before it is made, so that the entry belongs to the position it is played
    // from.
    HashStoreMove(tree, ply, 8, side, BOUND_EXACT, 0, 0, moves[ply - 1]);
    MakeMove(tree, ply, moves[ply - 1], side);
    side = Flip(side);
  }
  // After four moves the first position is back with white to move, so following the table would
  // go round for ever without a stop.
  HashStoreMove(tree, 5, 8, side, BOUND_EXACT, 0, 0, moves[0]);  // the cycle
  // Moves are taken back in reverse, and the side is flipped first, because after the last move it
  // already names the opponent.
  for (int ply = 4; ply >= 1; ply--) {
    side = Flip(side);
    UnmakeMove(tree, ply, moves[ply - 1], side);
  }
  uint64_t key = tree->position.hash_key;
  std::string shown = ShownLine(tree, pv, 5);
  // Two of the moves come from the path and two from the table. The line then stops at the
  // repeated position and ends with the table mark.
  EXPECT_NE(shown.find("Ra2 Kd8 Ra1 Ke8 <HT>"), std::string::npos) << shown;
  EXPECT_EQ(tree->position.hash_key, key);  // every move made was unmade

  // A long line breaks at a blank after 34 characters; later lines start at column 36.
  Path longer{};
  int walk[] = {MakeMoveWord(A1, A2, rook), MakeMoveWord(E8, D8, king), MakeMoveWord(A2, A3, rook),
                MakeMoveWord(D8, C8, king), MakeMoveWord(A3, A4, rook), MakeMoveWord(C8, B8, king),
                MakeMoveWord(A4, A5, rook), MakeMoveWord(B8, C8, king), MakeMoveWord(A5, A6, rook),
                MakeMoveWord(C8, D8, king), MakeMoveWord(A6, A7, rook), MakeMoveWord(D8, E8, king)};
  // A path is filled from index 1, as the root move is at ply 1.
  for (int i = 0; i < 12; i++) longer.path[i + 1] = walk[i];
  longer.pathl = 12;
  shown = ShownLine(tree, longer, 5);
  std::vector<std::string> lines;
  for (size_t start = 0, end; (end = shown.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(shown.substr(start, end - start));
  ASSERT_EQ(lines.size(), 2u) << shown;
  EXPECT_EQ(lines[1].find_first_not_of(' '), 36u) << shown;
  EXPECT_NE(lines[1].find("Ke8"), std::string::npos) << shown;
  // The kibitz text keeps all twelve moves on one line, without the break and the padding of the
  // console output.
  EXPECT_EQ(shared->kibitz_text, std::string(" Ra2 Kd8 Ra3 Kc8 Ra4 Kb8 Ra5 Kc8 Ra6 Kd8 Ra7 Ke8"));
  EXPECT_EQ(tree->position.hash_key, key);
  shared->display_options = 0;
}

TEST_F(DisplayTreeStateTest, OneLineWithABreakEveryEightPlies) {
  SearchTree *tree = SetFen("4k3/8/8/8/8/8/8/R3K3 w - -");
  shared->root_move_count = 3;
  // One of three root moves is marked as searched, which leaves 2 of 3 for the first entry,
  // "1:2/3".
  for (int i = 0; i < 3; i++) shared->root_moves[i].status = i == 0 ? 0x100 : 0;
  // Two slots a ply put the moves of ply 2 in slots 2 and 3. With slot 2 filled, that ply reads
  // "2:1/2".
  for (int ply = 1; ply <= 10; ply++) tree->list_end[ply] = tree->move_list + 2 * ply;
  tree->move_list[2] = 5;  // ply 2 holds one move still to search of two
  testing::internal::CaptureStdout();
  DisplayTreeState(tree, 1, 0, 10);
  std::string shown = testing::internal::GetCapturedStdout();
  EXPECT_EQ(shown.substr(0, 16), "1:2/3  2:1/2  3:");
  EXPECT_NE(shown.find("8:0/2  \n9:0/2  10:0/2  \n"), std::string::npos) << shown;
  tree->list_end[1] = tree->move_list;
}

TEST_F(PonderTest, IllegalPredictionIsReportedThenReplacedByAPuzzledMove) {
  SearchTree *tree = SetFen("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -");
  QuietSettings();
  InitializeHashTables();
  ponder_enabled = 1;
  force = game_over = 0;
  batch_mode = 1;  // no input ever waits
  search_depth = 3;
  last_pv.pathl = last_pv.depth = 0;
  shared->move_number = 5;
  uint64_t key = tree->position.hash_key;
  // A pawn cannot go from e2 to e5, so this prediction must be refused and replaced by a move that
  // Ponder finds itself.
  const int bogus = MakeMoveWord(E2, E5, pawn);
  ponder_move = bogus;
  testing::internal::CaptureStdout();
  int result = Ponder(white);
  std::string shown = testing::internal::GetCapturedStdout();
  char expected[64];
  snprintf(expected, sizeof expected, "ERROR.  move=%d  %x\n", bogus, unsigned(bogus));
  EXPECT_NE(shown.find("ERROR.  ponder_move is illegal (1).\n"), std::string::npos) << shown;
  EXPECT_NE(shown.find(expected), std::string::npos) << shown;
  EXPECT_EQ(result, 2);  // the ponder search ended by itself
  EXPECT_NE(ponder_move, 0);
  EXPECT_NE(ponder_move, bogus);
  EXPECT_STRNE(hint, "none");
  // Pondering plays the predicted move on the real board, so position, move number and the
  // pondering flag must be as before when it returns.
  EXPECT_EQ(tree->position.hash_key, key);
  EXPECT_EQ(shared->move_number, 5);
  EXPECT_EQ(shared->pondering, 0);
  batch_mode = 0;
  ponder_enabled = 0;
  ponder_move = 0;
}

// The fail marks an iteration prints when it starts with a window far from the true value.
std::vector<std::string> FailMarks(int guess) {
  SetFen("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq -");
  QuietSettings();
  InitializeHashTables();
  shared->display_options = 2 | 4;
  shared->noise_level = 0;
  search_depth = 3;
  last_pv = Path{};
  last_pv.path[1] = MakeMoveWord(E7, E5, pawn);
  last_pv.pathl = 1;
  last_pv.depth = 2;  // the search starts at iteration 3 around the guess
  last_search_value = guess;
  testing::internal::CaptureStdout();
  Iterate(black, SEARCH_NORMAL, 0);
  std::string shown = testing::internal::GetCapturedStdout();
  std::vector<std::string> marks;
  // A mark stands behind a run of at least five blanks. The next search begins at the word found,
  // past those blanks, so a run is not looked at twice.
  for (size_t at = 0; (at = shown.find("     ", at)) != std::string::npos;) {
    size_t start = shown.find_first_not_of(' ', at);
    if (start == std::string::npos) break;
    std::string word = shown.substr(start, 2);
    if (word == "+1" || word == "+3" || word == "+M" || word == "-1" || word == "-3" ||
        word == "-M")
      marks.push_back(word);
    at = start;
  }
  // The made-up line and value are cleared so that a later search does not start from them.
  last_pv = Path{};
  last_search_value = 0;
  return marks;
}

TEST_F(IterateTest, WindowWidensInThreeStepsEachWay) {
  // Black to move: a fail low is good news for white, so its marks read "+".
  EXPECT_EQ(FailMarks(3000), (std::vector<std::string>{"+1", "+3", "+M"}));
  EXPECT_EQ(FailMarks(-3000), (std::vector<std::string>{"-1", "-3", "-M"}));
}

TEST_F(IterateTest, ARootWithNoMoveSearchedShowsTheEmptyLine) {
  // Only a move of the other side may be searched, so the picker hands out
  // nothing and the root's value is the draw score.
  SearchTree *tree = SetFen("4k3/8/8/8/8/8/8/R3K3 w - -");
  QuietSettings();
  RootMoveList(white);
  ASSERT_GT(shared->root_move_count, 1);
  // The root list is built first and holds white's moves. A black king move matches none of them,
  // so no root move is searched.
  search_move = MakeMoveWord(E8, D8, king);
  shared->display_options = 2 | 4;
  shared->noise_level = 0;
  shared->iteration_depth = 1;
  tree->nodes_searched = 1;  // past the noise level
  uint64_t key = tree->position.hash_key;
  testing::internal::CaptureStdout();
  int value = SearchRoot(tree, -MATE - 1, MATE + 1, white, 4 * 1 + 2);
  std::string shown = testing::internal::GetCapturedStdout();
  // search_move is global and is cleared before the checks, so that even a failing test does not
  // limit a later search.
  search_move = 0;
  EXPECT_EQ(value, shared->draw_score[white]);
  EXPECT_NE(shown.find(" 1   "), std::string::npos) << shown;
  // No move was searched, so the line shown must be empty and not one left by an earlier search.
  EXPECT_EQ(tree->pv[0].pathl, 0);
  EXPECT_EQ(tree->position.hash_key, key);  // nothing was unmade
  shared->display_options = 0;
}

TEST_F(IterateTest, NiceThreadsAnnounceTheirEndAfterEverySearch) {
  // Even with no helper running, the end of the search says so.
  SearchTo("4k3/8/8/8/8/8/8/R3K3 w - -", 2);
  shared->display_options = DISPLAY_GENERAL;
  shared->smpnice = 1;
  testing::internal::CaptureStdout();
  Iterate(white, SEARCH_NORMAL, 0);
  std::string shown = testing::internal::GetCapturedStdout();
  shared->smpnice = 0;
  shared->display_options = 0;
  EXPECT_NE(shown.find("terminating SMP processes."), std::string::npos) << shown;
}

// Nodes of one later move's probe at ply 5, where futility applies: white,
// a queen down, takes the queen back with Rxa8, which beats an alpha far
// above its material.
uint64_t ProbeNodes(int depth, int extension, int margin, ReprobeRule rule) {
  SearchTree *tree = SetFen("q7/7k/8/8/8/8/1r6/R3K3 w - -");
  QuietSettings();
  InitializeHashTables();
  InitializeKillers();
  const int ply = 5;
  // The test enters the tree at ply 5 without searching the plies above, so their move lists are
  // made empty and the root's status is copied down.
  for (int p = 0; p <= ply; p++) tree->list_end[p] = tree->move_list;
  tree->status[ply] = tree->status[0];
  // Material is taken before the capture. Rxa8 then wins a queen, which lifts the score above an
  // alpha that lies well over this value.
  const int material = tree->position.material_evaluation;
  const int alpha = material + margin;
  tree->in_check[ply] = 0;
  // SearchLaterMove expects the move to be on the board already, and the caller takes it back. Its
  // check flag is set by hand, since no earlier step of the search did it.
  MakeMove(tree, ply, MakeMoveWord(A1, A8, rook, queen), white);
  tree->in_check[ply + 1] = 0;
  // Counting starts here, so the result holds just the nodes of the probe and of a possible second
  // one.
  tree->nodes_searched = 0;
  SearchLaterMove(tree, alpha, alpha + 1, black, depth, ply, extension, material, rule);
  UnmakeMove(tree, ply, MakeMoveWord(A1, A8, rook, queen), white);
  return tree->nodes_searched;
}

TEST_F(SearchTest, ACopyChecksAProbeAgainOnlyWhenItIsMoreThanAPlyShort) {
  // Half a queen, rounded up, is the margin at which the probe is shortened by a further ply in
  // this depth range.
  const int far = (queen_value + 1) / 2;  // the extra ply off at depths 12 to 19
  struct Case {
    const char *name;
    int depth, extension, margin;
    bool copy_probes_more;  // a split point's copy probes again where Search does not
  } cases[] = {
      {"extra ply off, no reduction", 12, 0, far, true},
      {"extra ply off, reduced", 16, -PLY, far, false},  // both probe again
      {"plain probe, no reduction", 12, 0, 0, false},    // neither does
      {"plain probe, reduced", 16, -PLY, 0, false},      // both do
  };
  // The node count shows whether a second probe took place: the same position and depth give equal
  // counts when both rules decide alike. Just the first row differs, where a move without
  // reduction was still probed more than a ply short.
  for (const Case &c : cases) {
    const uint64_t search = ProbeNodes(c.depth, c.extension, c.margin, REPROBE_REDUCED_MOVE);
    const uint64_t copy = ProbeNodes(c.depth, c.extension, c.margin, REPROBE_DEEPLY_REDUCED);
    if (c.copy_probes_more)
      EXPECT_GT(copy, search) << c.name;
    else
      EXPECT_EQ(copy, search) << c.name;
  }
}

}  // namespace
