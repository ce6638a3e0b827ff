#include "board/attacks.h"

int Attacked(SearchTree *tree, int square, int side) { return 0; }
int PinnedOnKing(SearchTree *tree, int wtm, int square) { return 0; }
