// Book and result learning: after a game, spread a learned amount over the
// book moves the engine chose and rewrite their learned values in place.
#pragma once

#include <cstdint>
#include <cstdio>

#include "common/records.h"

inline constexpr int LEARN_POSITIONS = 64;

// Main thread only: learning runs between searches.
extern int learning;  // bit 1 book learning, bit 2 result learning
extern int out_of_book_values[10];
extern int out_of_book_depths[10];
// The book positions of this game, filled by the game loop from
// last_book_cluster, last_book_key and last_book_choices (at most 63).
extern int learn_position_count;
extern int learn_cluster_offset[LEARN_POSITIONS];
extern uint64_t learn_position_key[LEARN_POSITIONS];
extern int learn_book_choices[LEARN_POSITIONS];
extern int engine_rating;
extern int opponent_rating;

// The start-up values of the settings and the game's book positions above.
void SetLearnDefaults();

// mode 0: after an engine move out of book; 1: at the end of a game;
// 2: the game's result (value from white's view with use_value 1).
void LearnBook(SearchTree *tree, int wtm, int value, int depth, int use_value, int mode);
// Learned amount in hundredths of a pawn, from the view of the side whose value it is.
int LearnFunction(int value, int depth, int rating_difference, int negative);
// Sets every learned value of the book to 0; the number of clusters
// rewritten, or -1 when the index or a cluster could not be read or written.
int LearnClear(FILE *file);
