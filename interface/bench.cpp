#include "interface/bench.h"

uint64_t perft_total = 0;

void OptionPerft(SearchTree *tree, int ply, int depth, int wtm) {}
int OptionPerftCommand(SearchTree *tree) { return 1; }
