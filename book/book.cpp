#include "book/book.h"

#include <cmath>
#include <cstdlib>

#include "book/bookio.h"

int book_random = 1;
float book_weight_freq = 1.0f;
float book_weight_learn = 1.0f;
float book_weight_eval = 0.1f;
int book_accept_mask = ~(BOOK_BLUNDER | BOOK_BAD);
int book_reject_mask = BOOK_BLUNDER | BOOK_BAD;
int book_width = 5;
int book_trigger = 20;
int show_book = 0;

int last_book_cluster = 0;
uint64_t last_book_key = 0;
int last_book_choices = 0;

int BookMask(const char *text) {
  int mask = 0;
  for (const char *p = text; *p; p++) {
    if (p[0] == '?' && p[1] == '?') {
      mask |= BOOK_BLUNDER;
      p++;
    } else if (p[0] == '!' && p[1] == '!') {
      mask |= BOOK_VERY_GOOD;
      p++;
    } else if (*p == '?') {
      mask |= BOOK_BAD;
    } else if (*p == '=') {
      mask |= BOOK_EQUAL;
    } else if (*p == '!') {
      mask |= BOOK_GOOD;
    }
  }
  return mask;
}

// The weighted random choice. Weights and totals are 64-bit and the draw's
// magnitude is taken after widening, so neither a large total nor the draw
// 0x80000000 can overflow.
int BookRandomPick(const BookCandidate *candidates, int count, uint32_t r) {
  if (count <= 0) return 0;
  const int squared = candidates[0].play_percent <= 0;
  auto weight = [&](int i) {
    const double sortv = candidates[i].sortv;
    return squared ? sortv * sortv : sortv;
  };
  int64_t total = 0;
  for (int i = 0; i < count; i++) total = std::llround(static_cast<double>(total) + weight(i));
  int64_t rem = std::llabs(static_cast<int64_t>(static_cast<int32_t>(r))) % (total > 1 ? total : 1);
  for (int i = 0; i < count; i++) {
    rem = std::llround(static_cast<double>(rem) - weight(i));
    if (rem < 0) return i;
  }
  return count - 1;
}

// Placeholder until the search's Iterate lands.
int Book(SearchTree *tree, int wtm, int root_list_done) { return 0; }
int BookPonderMove(SearchTree *tree, int wtm) { return 0; }
