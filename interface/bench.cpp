/*
 * Measures the engine in three ways: it counts the leaves of the legal move tree, searches a table
 * of positions to fixed depths, and times bare move generation. The leaf counter recurses one ply
 * at a time and adds to a global total, which its command handler zeroes first, while each ply's
 * moves lie behind its parent's in one list. The benchmark borrows the engine's shared limits,
 * display options and book handles, and puts them back before it starts a new game. The generator
 * test works on the root position and plays moves only to take them back.
 */
#include "interface/bench.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>

#include "common/numbers.h"
#include "board/attacks.h"
#include "board/make.h"
#include "board/movgen.h"
#include "board/unmake.h"
#include "interface/game.h"
#include "interface/option.h"
#include "interface/utility.h"
#include "platform/clock.h"

uint64_t perft_total = 0;

// Moves are generated without a legality test. Above the last ply an illegal move is made anyway,
// and the child call finds the king capture and returns before it counts anything. The caller must
// have filled list_end[ply - 1] and the status of this ply.
void OptionPerft(SearchTree *tree, int ply, int depth, int wtm) {
  // 1. A king capture means the move that led here was illegal.
  int *start = tree->list_end[ply - 1];
  int *end = GenerateCaptures(tree, ply, wtm, start);
  tree->list_end[ply] = end;
  for (int *move = start; move < end; move++)
    if (Captured(*move) == king) return;
  // 2. Every move at this ply.
  end = GenerateNonCaptures(tree, ply, wtm, end);
  // The child starts its own list here, so the moves this loop has still to visit are not
  // overwritten.
  tree->list_end[ply] = end;
  // 3. Count the legal ones, or go deeper.
  for (int *move = start; move < end; move++) {
    MakeMove(tree, ply, *move, wtm);
    if (depth == 1) {
      // No child call follows at depth 1 to notice a capturable king, so the mover's king is
      // tested directly.
      if (!Attacked(tree, tree->position.king_square[wtm], wtm ^ 1)) perft_total++;
    } else {
      OptionPerft(tree, ply + 1, depth - 1, wtm ^ 1);
    }
    UnmakeMove(tree, ply, *move, wtm);
  }
}

// The deepest count the per-ply arrays hold: plies 1..MAXPLY - 2.
static constexpr int PERFT_MAX_DEPTH = MAXPLY - 2;

int OptionPerftCommand(SearchTree *tree) {
  if (command_word_count < 2) {
    PrintDirect("usage:  perft <depth>\n");
    return OPTION_DONE;
  }
  // A word that is no number is no depth either: the usage line below.
  int64_t number = 0;
  ReadNumber(command_words[1], 0, PERFT_MAX_DEPTH, &number);
  int depth = int(number);
  // Waiting for the clock to change starts the count on a fresh tick; otherwise up to one tick of
  // the reported time could be missing.
  int start = ReadClock();
  while (ReadClock() == start) {
  }
  start = ReadClock();
  // The recursion begins at ply 1, so the root state is copied there, and the end of ply 0's empty
  // list is set to the start of the move list.
  tree->status[1] = tree->status[0];
  tree->list_end[0] = tree->move_list;
  if (depth < 1 || depth > PERFT_MAX_DEPTH) {
    Print(DISPLAY_GENERAL, "usage:  perft <maxply>\n");
    return OPTION_DONE;
  }
  perft_total = 0;
  OptionPerft(tree, 1, depth, wtm);
  Print(DISPLAY_ALWAYS, "total moves=%" PRIu64 "  time=%.2f\n", perft_total,
        (ReadClock() - start) / 100.0);
  return OPTION_DONE;
}

// ---- The benchmark and the generator speed test.

#include <cinttypes>
#include <cstdio>
#include <ctime>

#include "board/make.h"
#include "board/movgen.h"
#include "board/setboard.h"
#include "board/unmake.h"
#include "interface/game.h"
#include "interface/init.h"
#include "interface/option.h"
#include "interface/utility.h"
#include "search/hash.h"
#include "search/iterate.h"
#include "search/search.h"

// Bench walks all BENCH_POSITIONS entries, so the constant must change with the table: an entry
// left out would have null strings.
const BenchPosition bench_positions[BENCH_POSITIONS] = {
    {"3r1k2/4npp1/1ppr3p/p6P/P2PPPP1/1NR5/5K2/2R5", "w", nullptr, 13},
    {"rnbqkb1r/p3pppp/1p6/2ppP3/3N4/2P5/PPP1QPPP/R1B1KB1R", "w", "KQkq", 13},
    {"4b3/p3kp2/6p1/3pP2p/2pP1P2/4K1P1/P3N2P/8", "w", nullptr, 16},
    {"r3r1k1/ppqb1ppp/8/4p1NQ/8/2P5/PP3PPP/R3R1K1", "b", nullptr, 13},
    {"2r2rk1/1bqnbpp1/1p1ppn1p/pP6/N1P1P3/P2B1N1P/1B2QPP1/R2R2K1", "b", nullptr, 14},
    {"r1bqk2r/pp2bppp/2p5/3pP3/P2Q1P2/2N1B3/1PP3PP/R4RK1", "b", "kq", 13},
};

void Bench() {
  SearchTree *tree = shared->block[0];
  int saved_time_limit = shared->search_time_limit;
  int saved_depth = search_depth;
  int saved_display = shared->display_options;
  FILE *saved_book = book_file;
  FILE *saved_books = books_file;
  // Times are in centiseconds: 90000 gives each position 15 minutes, so that normally the depth
  // ends the search.
  shared->search_time_limit = 90000;
  shared->display_options = DISPLAY_TIME;
  // The book handles are only set aside, not closed, so the same open files can be put back at the
  // end.
  book_file = nullptr;
  books_file = nullptr;

  Print(DISPLAY_ALWAYS, "Running benchmark. . .\n");
  PrintDirect(".");
  uint64_t nodes = 0;
  int64_t time = 0;
  for (int i = 0; i < BENCH_POSITIONS; i++) {
    const BenchPosition &bench = bench_positions[i];
    char fields[3][WORD_SIZE];
    snprintf(fields[0], WORD_SIZE, "%s", bench.placement);
    snprintf(fields[1], WORD_SIZE, "%s", bench.side);
    snprintf(fields[2], WORD_SIZE, "%s", bench.castling ? bench.castling : "");
    // Without castling rights only two fields are passed, and the empty third one is left out of
    // the count.
    SetBoard(&tree->status[0], bench.castling ? 3 : 2, fields, 0);
    search_depth = bench.depth;
    SearchToolPosition(tree);
    nodes += tree->nodes_searched;
    time += shared->engine_end_time - shared->engine_start_time;
    PrintDirect(i < BENCH_POSITIONS - 1 ? "." : "\n");
  }
  // A run too fast to time still reports a finite rate.
  double seconds = (time > 0 ? time : 1) / 100.0;
  Print(DISPLAY_ALWAYS, "Total nodes: %" PRIu64 "\n", nodes);
  // For example, 5,000,000 nodes in 250 centiseconds are 2.5 seconds and give 2,000,000 nodes per
  // second.
  Print(DISPLAY_ALWAYS, "Raw nodes per second: %f\n", double(nodes) / seconds);
  Print(DISPLAY_ALWAYS, "Total elapsed time: %f\n", time / 100.0);

  early_exit_count = 99;
  if (input_stream != stdin) CloseInputFiles();
  shared->display_options = saved_display;
  shared->search_time_limit = saved_time_limit;
  search_depth = saved_depth;
  book_file = saved_book;
  books_file = saved_books;
  // The set-ups above replaced the root position, which was not saved, so a new game follows once
  // the settings are back.
  NewGame(0);
}

int OptionBench(SearchTree *tree) {
  if (OptionBusy()) return OPTION_BUSY;
  Bench();
  return OPTION_DONE;
}

// Milliseconds of processor time; timing starts on a fresh tick.
static long PerfClock() { return long(clock() / (CLOCKS_PER_SEC / 1000)); }
// This has to spin: processor time would hardly advance in a sleeping process.
static long PerfWaitTick() {
  long start = PerfClock();
  while (PerfClock() == start) {
  }
  return PerfClock();
}

// The position is the same in every repeat, so the count of the last one times kRepeats is the
// total. With 20 moves that is 80,000,000, and in 2 seconds the rate is 40,000,000.
int OptionPerf(SearchTree *tree) {
  if (OptionBusy()) return OPTION_BUSY;
  constexpr int kRepeats = 4000000;
  int *list = tree->move_list;
  long start = PerfWaitTick();
  long long generated = 0;
  for (int i = 0; i < kRepeats; i++) {
    int *end = GenerateCaptures(tree, 0, wtm, list);
    end = GenerateNonCaptures(tree, 0, wtm, end);
    generated = end - list;
  }
  generated *= kRepeats;
  double seconds = (PerfClock() - start) / 1000.0;
  if (seconds <= 0) seconds = 0.001;
  Print(DISPLAY_ALWAYS, "generated %lld moves, time=%.2f seconds\n", generated, seconds);
  // The cast cuts off the fraction, so adding 0.5 rounds to the nearest whole number.
  Print(DISPLAY_ALWAYS, "generated %lld moves per second\n",
        (long long)(generated / seconds + 0.5));

  start = PerfWaitTick();
  generated = 0;
  for (int i = 0; i < kRepeats; i++) {
    int *end = GenerateCaptures(tree, 0, wtm, list);
    end = GenerateNonCaptures(tree, 0, wtm, end);
    // Moves are played without a legality test, and each is taken back before the next, as the
    // list holds only for this position.
    for (int *move = list; move < end; move++) {
      MakeMove(tree, 0, *move, wtm);
      UnmakeMove(tree, 0, *move, wtm);
    }
    generated = end - list;
  }
  generated *= kRepeats;
  seconds = (PerfClock() - start) / 1000.0;
  if (seconds <= 0) seconds = 0.001;
  Print(DISPLAY_ALWAYS, "generated/made/unmade %lld moves, time=%.2f seconds\n", generated,
        seconds);
  Print(DISPLAY_ALWAYS, "generated/made/unmade %lld moves per second\n",
        (long long)(generated / seconds + 0.5));
  return OPTION_DONE;
}
