// The "perft" command: counting the leaves of the legal move tree.
#pragma once

#include <cstdint>

#include "common/records.h"

// Main thread only.
extern uint64_t perft_total;

// Adds to perft_total the legal move sequences of length depth from the
// block's position at ply with wtm to move; ply's list follows ply - 1's.
void OptionPerft(SearchTree *tree, int ply, int depth, int wtm);
// The "perft <depth>" command (a parser handler).
int OptionPerftCommand(SearchTree *tree);

// One benchmark position and the depth it is searched to.
struct BenchPosition {
  const char *placement;
  const char *side;
  const char *castling;  // nullptr: no castling field
  int depth;
};
inline constexpr int BENCH_POSITIONS = 6;
extern const BenchPosition bench_positions[BENCH_POSITIONS];

// The "bench" command: searches the six benchmark positions to their fixed
// depths without the book and reports the node total, the rate and the time.
void Bench();
int OptionBench(SearchTree *tree);
// The "perf" command: move generation, and generation with make and unmake,
// timed over the root position.
int OptionPerf(SearchTree *tree);
