#include "interface/output.h"

int output_long = 0;

// Placeholders until move output lands.
char *OutputMove(SearchTree *tree, int move, int ply, int wtm) {
  static char text[16] = "null";
  return text;
}
int OutputGood(SearchTree *tree, char *text, int ply, int wtm) { return 0; }
