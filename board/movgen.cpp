#include "board/movgen.h"

int *GenerateCaptures(SearchTree *tree, int ply, int wtm, int *list) { return list; }
int *GenerateNonCaptures(SearchTree *tree, int ply, int wtm, int *list) { return list; }
int *GenerateCheckEvasions(SearchTree *tree, int ply, int wtm, int *list) { return list; }
