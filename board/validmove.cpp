#include "board/validmove.h"

int ValidMove(SearchTree *tree, int ply, int wtm, int move) { return 0; }
int VerifyMove(SearchTree *tree, int ply, int wtm, int move) { return 0; }
