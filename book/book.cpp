#include "book/book.h"

int book_random = 1;
float book_weight_freq = 1.0f;
float book_weight_learn = 1.0f;
float book_weight_eval = 0.1f;
int book_accept_mask = ~3;
int book_reject_mask = 3;
int book_width = 5;
int book_trigger = 20;
int show_book = 0;

int last_book_cluster = 0;
uint64_t last_book_key = 0;
int last_book_choices = 0;

int Book(SearchTree *tree, int wtm, int root_list_done) { return 0; }
int BookPonderMove(SearchTree *tree, int wtm) { return 0; }
int BookMask(const char *text) { return 0; }
int BookRandomPick(const BookCandidate *candidates, int count, uint32_t r) { return 0; }
