#include "board/swap.h"

int Swap(SearchTree *tree, int from, int to, int wtm) { return 0; }
