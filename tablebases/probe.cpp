#include "tablebases/probe.h"

// PLACEHOLDER until the tablebases exist: no position is known.
int EGTBProbe(SearchTree *tree, int ply, int wtm, int *score) { return 0; }
