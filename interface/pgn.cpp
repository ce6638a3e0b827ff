#include "interface/pgn.h"

char pgn_event[PGN_TAG_SIZE];
char pgn_site[PGN_TAG_SIZE];
char pgn_date[PGN_TAG_SIZE];
char pgn_round[PGN_TAG_SIZE];
char pgn_white[PGN_TAG_SIZE];
char pgn_white_elo[PGN_TAG_SIZE];
char pgn_black[PGN_TAG_SIZE];
char pgn_black_elo[PGN_TAG_SIZE];
char pgn_result[PGN_TAG_SIZE];
int play_value = 0;

int ReadPGN(FILE *input, int mode) { return -1; }
int ReadNextMove(SearchTree *tree, char *text, int ply, int wtm) { return 0; }
