// The "perft" command: counting the leaves of the legal move tree.
#pragma once

#include <cstdint>

#include "common/records.h"

extern uint64_t perft_total;

// Adds to perft_total the legal move sequences of length depth from the
// block's position at ply with wtm to move; ply's list follows ply - 1's.
void OptionPerft(SearchTree *tree, int ply, int depth, int wtm);
// The "perft <depth>" command (a parser handler).
int OptionPerftCommand(SearchTree *tree);

// The "bench" command: searches the six benchmark positions to their fixed
// depths without the book and reports the node total, the rate and the time.
void Bench();
int OptionBench(SearchTree *tree);
// The "perf" command: move generation, and generation with make and unmake,
// timed over the root position.
int OptionPerf(SearchTree *tree);
