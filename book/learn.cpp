#include "book/learn.h"

int learning = 7;
int out_of_book_values[10];
int out_of_book_depths[10];
int learn_position_count = 0;
int learn_cluster_offset[LEARN_POSITIONS];
uint64_t learn_position_key[LEARN_POSITIONS];
int learn_book_choices[LEARN_POSITIONS];
int engine_rating = 2500;
int opponent_rating = 2500;

void LearnBook(SearchTree *tree, int wtm, int value, int depth, int use_value, int mode) {}
int LearnFunction(int value, int depth, int rating_difference, int negative) { return 0; }
