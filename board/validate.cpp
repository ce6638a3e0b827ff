#include "board/validate.h"

void ValidatePosition(SearchTree *tree, int ply, int move, const char *caller) {}
