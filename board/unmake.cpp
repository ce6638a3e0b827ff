#include "board/unmake.h"

void UnmakeMove(SearchTree *tree, int ply, int move, int wtm) {}
