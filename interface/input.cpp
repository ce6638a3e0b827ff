#include "interface/input.h"

// Placeholders until move input lands.
int InputMove(SearchTree *tree, char *text, int ply, int wtm, int silent, int use_ponder_list) { return 0; }
int InputMoveICS(SearchTree *tree, char *text, int ply, int wtm, int silent, int use_ponder_list) { return 0; }
