#include "book/learn.h"

#include <cerrno>
#include <cmath>
#include <cstring>

#include "book/bookio.h"
#include "common/console.h"
#include "common/programfiles.h"

int learning;
int out_of_book_values[10];
int out_of_book_depths[10];
int learn_position_count;
int learn_cluster_offset[LEARN_POSITIONS];
uint64_t learn_position_key[LEARN_POSITIONS];
int learn_book_choices[LEARN_POSITIONS];
int engine_rating;
int opponent_rating;

void SetLearnDefaults() {
  learning = 7;
  std::memset(out_of_book_values, 0, sizeof out_of_book_values);
  std::memset(out_of_book_depths, 0, sizeof out_of_book_depths);
  learn_position_count = 0;
  std::memset(learn_cluster_offset, 0, sizeof learn_cluster_offset);
  std::memset(learn_position_key, 0, sizeof learn_position_key);
  std::memset(learn_book_choices, 0, sizeof learn_book_choices);
  engine_rating = 2500;
  opponent_rating = 2500;
}

// [value >= 0, value < 0][rating class + 5]
static const float learn_factor_table[2][11] = {
    {0.25f, 0.2f, 0.15f, 0.1f, 0.05f, 0.025f, 0.012f, 0.006f, 0.003f, 0.001f, 0.0f},
    {0.00625f, 0.0125f, 0.025f, 0.05f, 0.075f, 0.1f, 0.15f, 0.2f, 0.25f, 0.3f, 0.35f}};

int LearnFunction(int value, int depth, int rating_difference, int negative) {
  const int d = depth < 0 ? 0 : depth > 19 ? 19 : depth;
  int r = rating_difference / 200;
  r = r < -5 ? -5 : r > 5 ? 5 : r;
  const float f = learn_factor_table[negative ? 1 : 0][r + 5];
  const int s = value < -600 ? -600 : value > 600 ? 600 : value;
  return static_cast<int>(std::nearbyint(static_cast<float>(s) * (f * static_cast<float>(d))));
}

// Rewrites the learned value of one book position; 0 ends the update (the
// cluster is gone, damaged, or no longer holds the move, or the write
// failed). A failed write is said, and nothing more is learned into the
// book until it is opened again: a cluster half written is not made worse.
static int LearnUpdatePosition(int offset, uint64_t key, float share) {
  const int count = BookReadCluster(book_file, offset);
  if (count <= 0) return 0;
  int index = 0;
  while (index < count && book_buffer[index].key != key) index++;
  if (index == count) return 0;
  const float old = book_buffer[index].learn_value;
  // A damaged value (not finite) counts as not learned yet.
  const int learned = std::isfinite(old) && std::fabs(old) >= 0.0001f;
  book_buffer[index].learn_value = learned ? (old + share) * 0.5f : share;
  errno = 0;
  if (fseek(book_file, offset + 4L, SEEK_SET) != 0 ||
      BookClusterOut(book_file, count, book_buffer) != count || fflush(book_file) != 0) {
    Print(DISPLAY_ALWAYS, "ERROR!  unable to write %s/book.bin (%s), book learning stopped.\n",
          bookpath, errno ? strerror(errno) : "write failed");
    clearerr(book_file);
    book_read_only = 1;
    return 0;
  }
  return 1;
}

void LearnBook(SearchTree *tree, int wtm, int value, int depth, int use_value, int mode) {
  // 1. Only with a main book and the kind of learning still allowed.
  if (!book_file || book_read_only) return;
  const int bit = mode == 2 ? 2 : 1;
  if (!(learning & bit)) return;
  // 2. Collect the first ten values out of book; learn at the eleventh.
  const int n = shared->moves_out_of_book;
  if (mode == 0) {
    if (n <= 0 || n > 11) return;
    if (n <= 10) {
      out_of_book_values[n - 1] = value;
      out_of_book_depths[n - 1] = depth;
      return;
    }
  } else if (n <= 0) {
    return;
  }
  // 3. Learn only once per game.
  Print(DISPLAY_GENERAL, "LearnBook() executed\n");
  learning &= ~bit;
  // 4. Enough search values to learn from.
  const int k = n < 10 ? n : 10;
  if (k < 2) return;
  // 5. The summary is the best value when it came at or after the worst one.
  int hi = out_of_book_values[0], lo = out_of_book_values[0], lo_index = 0;
  for (int i = 1; i < k; i++) {
    if (out_of_book_values[i] > hi) hi = out_of_book_values[i];
    if (out_of_book_values[i] < lo) {
      lo = out_of_book_values[i];
      lo_index = i;
    }
  }
  int summary = lo;
  for (int i = lo_index; i < k; i++)
    if (out_of_book_values[i] == hi) summary = hi;
  int summary_depth = depth;
  for (int i = 0; i < k; i++)
    if (out_of_book_values[i] == summary && out_of_book_depths[i] > summary_depth)
      summary_depth = out_of_book_depths[i];
  // 6. The amount, from white's view.
  int amount;
  if (use_value) {
    amount = value;
  } else {
    amount = LearnFunction(summary, summary_depth, engine_rating - opponent_rating, summary < 0);
    if (shared->engine_color == 0) amount = -amount;
  }
  // 7. The amount in pawns.
  const float x = static_cast<float>(amount) / 100.0f;
  // 8. The last position with a choice of moves takes the whole amount.
  const int positions =
      learn_position_count < LEARN_POSITIONS ? learn_position_count : LEARN_POSITIONS;
  int choices = 0;
  for (int i = 0; i < positions; i++)
    if (learn_book_choices[i] > 1) choices++;
  if (choices == 0) return;
  // 9. Positions that had a choice.
  int with_choice = 0;
  for (int i = 0; i < positions; i++) {
    if (learn_book_choices[i] > 1) with_choice++;
    const int offset = learn_cluster_offset[i];
    if (offset == 0) break;
    if (offset < 0) continue;
    const float share = static_cast<float>(with_choice) * x / static_cast<float>(choices);
    if (!LearnUpdatePosition(offset, learn_position_key[i], share)) break;
  }
}

int LearnClear(FILE *file) {
  // 4-byte signed offsets: an empty entry (-1) is skipped, never taken as
  // a huge offset that would write past the end of the book.
  static unsigned char index[BOOK_INDEX_BYTES];
  if (fseek(file, 0, SEEK_SET) != 0 || fread(index, 1, sizeof(index), file) != sizeof(index)) {
    Print(DISPLAY_ALWAYS, "ERROR!  unable to read the book index.\n");
    return -1;
  }
  int cleared = 0;
  for (int i = 0; i < BOOK_CLUSTERS; i++) {
    const int offset = BookIn32(index + 4 * i);
    if (offset <= 0) continue;
    const int count = BookReadCluster(file, offset);
    // The seek that starts the read also writes out the cluster before.
    if (count < 0 && ferror(file))
      Print(DISPLAY_ALWAYS, "ERROR!  write failed, disk probably full.\n");
    if (count < 0) return -1;
    if (count == 0) continue;
    for (int j = 0; j < count; j++) book_buffer[j].learn_value = 0.0f;
    if (fseek(file, offset + 4L, SEEK_SET) != 0 ||
        BookClusterOut(file, count, book_buffer) != count) {
      Print(DISPLAY_ALWAYS, "ERROR!  write failed, disk probably full.\n");
      return -1;
    }
    cleared++;
  }
  if (fflush(file) != 0) {
    Print(DISPLAY_ALWAYS, "ERROR!  write failed, disk probably full.\n");
    return -1;
  }
  return cleared;
}
