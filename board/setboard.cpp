#include "board/setboard.h"

void SetBoard(PlyStatus *status, int count, char fields[][WORD_SIZE], int special) {}
int InvalidPosition(SearchTree *tree) { return 0; }
