#include "board/make.h"

void MakeMove(SearchTree *tree, int ply, int move, int wtm) {}
void MakeMoveRoot(SearchTree *tree, int move, int wtm) {}
