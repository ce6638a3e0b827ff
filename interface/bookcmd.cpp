#include "interface/bookcmd.h"

int tournament_mode = 0;

void BookOpenFiles() {}
void BookCloseFiles() {}
int OptionBook(SearchTree *tree) { return 0; }
int OptionBookCreate(SearchTree *tree) { return 0; }
int OptionBookw(SearchTree *tree) { return 0; }
int OptionLearn(SearchTree *tree) { return 0; }
int OptionMode(SearchTree *tree) { return 0; }
int OptionShow(SearchTree *tree) { return 0; }
