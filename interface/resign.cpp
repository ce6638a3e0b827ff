#include "interface/resign.h"

// Placeholder until resignation lands.
void ResignOrDraw(SearchTree *tree, int value) {}
