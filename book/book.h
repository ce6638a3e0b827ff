// Choosing a book move at the root, the expected reply after it, and the
// annotation marks of move text.
#pragma once

#include <cstdint>

#include "common/records.h"

// Main thread only: the book is consulted before a search starts, never by
// the search threads.

// Settings of the move choice (set by the book, bookw, mode and show commands).
extern int book_random;  // 0 search among the book moves, else weighted random choice
extern float book_weight_freq;
extern float book_weight_learn;
extern float book_weight_eval;
extern int book_accept_mask;
extern int book_reject_mask;
extern int book_width;
extern int book_trigger;
extern int show_book;

// Left by Book for learning: the main book's index entry of the position,
// the book key of the chosen move, and how many book moves there were.
extern int last_book_cluster;
extern uint64_t last_book_key;
extern int last_book_choices;

// The start-up values of the settings and the learning notes above.
void SetBookDefaults();

// One candidate of a choice; every step moves whole entries.
struct BookCandidate {
  int move;
  uint64_t key;
  int status;
  int played;
  int learned;       // learned value x 100, side to move's view
  int static_score;  // positional part of the evaluation, mover's view
  int play_percent;
  float sortv;
};

inline constexpr int BOOK_MAX_CANDIDATES = 200;

// 1 when a book move was chosen: ply 1's principal variation of tree holds it.
int Book(SearchTree *tree, int wtm, int root_list_done);
// The reply the main book saw most often; the book move is made at ply 1.
int BookPonderMove(SearchTree *tree, int wtm);
// Mark bits of the glyphs "??", "?", "=", "!", "!!" in text.
int BookMask(const char *text);
// Index into the considered candidates (0..count-1) that the weighted random
// choice takes for the draw r.
int BookRandomPick(const BookCandidate *candidates, int count, uint32_t r);
