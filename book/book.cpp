#include "book/book.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "board/init.h"
#include "board/make.h"
#include "board/movgen.h"
#include "board/unmake.h"
#include "book/bookio.h"
#include "common/console.h"
#include "common/gamestate.h"
#include "common/movetext.h"
#include "common/programfiles.h"
#include "evaluation/evaluate.h"
#include "platform/clock.h"
// Search and book call each other: Iterate asks the book first, and the
// book's choice among its moves runs a search.
#include "search/iterate.h"
#include "search/root.h"
#include "search/search.h"

int book_random;
float book_weight_freq;
float book_weight_learn;
float book_weight_eval;
int book_accept_mask;
int book_reject_mask;
int book_width;
int book_trigger;
int show_book;

int last_book_cluster;
uint64_t last_book_key;
int last_book_choices;

void SetBookDefaults() {
  book_random = 1;
  book_weight_freq = 1.0f;
  book_weight_learn = 1.0f;
  book_weight_eval = 0.1f;
  book_accept_mask = ~(BOOK_BLUNDER | BOOK_BAD);
  book_reject_mask = BOOK_BLUNDER | BOOK_BAD;
  book_width = 5;
  book_trigger = 20;
  show_book = 0;
  last_book_cluster = 0;
  last_book_key = 0;
  last_book_choices = 0;
}

static constexpr int BOOK_RESULT_BITS = BOOK_BLACK_WON | BOOK_DRAWN | BOOK_WHITE_WON;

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

// The mark of a status byte, highest priority first: padded to two
// characters for the tables, bare for the book line.
static const char *BookMarkText(int status, int padded) {
  if (status & BOOK_BLUNDER) return "??";
  if (status & BOOK_BAD) return padded ? "? " : "?";
  if (status & BOOK_EQUAL) return padded ? "= " : "=";
  if (status & BOOK_GOOD) return padded ? "! " : "!";
  if (status & BOOK_VERY_GOOD) return "!!";
  return padded ? "  " : "";
}

static int BookRepeats(SearchTree *tree, int wtm) {
  if (tree->status[2].fifty_moves > 99) return 1;
  const int count = tree->repetition_index[wtm];
  for (int i = 0; i < count && i < REPETITION_SIZE; i++)
    if (tree->repetition_list[wtm][i] == tree->position.hash_key) return 1;
  return 0;
}

// The learned value in hundredths; a damaged value (not finite, or beyond
// any learnable amount) counts as nothing learned.
static int BookLearned(float learn_value) {
  if (!std::isfinite(learn_value) || std::fabs(learn_value) > 1.0e6f) return 0;
  return static_cast<int>(std::nearbyint(100.0f * learn_value));
}

static int BookFind(const BookPosition *records, int count, uint64_t key) {
  for (int i = 0; i < count; i++)
    if (records[i].key == key) return i;
  return -1;
}

// A move's share of all plays; 64-bit, as counts of 24 bits each add up.
static int BookPercent(int played, int64_t total_plays) {
  return static_cast<int>(int64_t(played) * 100 / (total_plays > 1 ? total_plays : 1));
}

static int BookWonForMover(int status, int wtm) {
  return status & (wtm ? BOOK_WHITE_WON : BOOK_BLACK_WON);
}

// Appends text to the bounded kibitz text.
static void BookKibitzAppend(const char *text) {
  const size_t used = strlen(shared->kibitz_text);
  snprintf(shared->kibitz_text + used, sizeof(shared->kibitz_text) - used, "%s", text);
}

static void BookShowTable(SearchTree *tree, int wtm, const BookCandidate *candidates, int count,
                          int64_t total_plays, int first_table) {
  if (first_table) {
    Print(DISPLAY_GENERAL, "  after screening, the following moves can be played\n");
    Print(DISPLAY_GENERAL, "  move     played    %%  score    learn    sortv   P%%  P\n");
  } else {
    Print(DISPLAY_GENERAL, "  move     played    %%  score     sortv  P%%  P\n");
  }
  for (int i = 0; i < count; i++) {
    const BookCandidate &c = candidates[i];
    Print(DISPLAY_GENERAL, "%6s", OutputMove(tree, c.move, 1, wtm));
    Print(DISPLAY_GENERAL, "%s", BookMarkText(c.status, 1));
    Print(DISPLAY_GENERAL, "   %6d", c.played);
    Print(DISPLAY_GENERAL, "  %3d", BookPercent(c.played, total_plays));
    Print(DISPLAY_GENERAL, "%s", DisplayEvaluation(c.static_score, wtm));
    if (first_table) Print(DISPLAY_GENERAL, "%9.2f", c.learned / 100.0);
    Print(DISPLAY_GENERAL, " %9.1f", c.sortv);
    Print(DISPLAY_GENERAL, " %3d", c.play_percent);
    const int accepted = c.status & book_accept_mask, rejected = c.status & book_reject_mask;
    int yes = accepted && !rejected;
    if (!accepted && !rejected)
      yes = BookWonForMover(c.status, wtm) ||
            (first_table && (c.play_percent || (c.status & (BOOK_GOOD | BOOK_VERY_GOOD))));
    Print(DISPLAY_GENERAL, "%s\n", yes ? "  Y" : "  N");
  }
}

static void BookPrintMoves(SearchTree *tree, int wtm, const char *title,
                           const BookCandidate *candidates, int count) {
  Print(DISPLAY_GENERAL, "               %s {", title);
  for (int i = 0; i < count; i++)
    Print(DISPLAY_GENERAL, "%s%s", i ? ", " : "", OutputMove(tree, candidates[i].move, 1, wtm));
  Print(DISPLAY_GENERAL, "}\n");
}

// Plays the root move at ply 1 and looks its book key up among the first
// count records of book_buffer (*found -1: none); the caller takes the move
// back. 0, the move already taken back, when it repeats a position: then the
// book plays nothing.
static int BookPlayRootMove(SearchTree *tree, int move, int wtm, uint64_t position_key, int count,
                            uint64_t *key, int *found) {
  MakeMove(tree, 1, move, wtm);
  if (BookRepeats(tree, wtm)) {
    UnmakeMove(tree, 1, move, wtm);
    return 0;
  }
  *key = BookKey(position_key, tree->position.hash_key, wtm_random[wtm]);
  *found = BookFind(book_buffer, count, *key);
  return 1;
}

// Steps 19 and 20 leave the line in pv[0]; Iterate takes a book line from pv[1].
static void BookKeepSearchLine(SearchTree *tree) { tree->pv[1] = tree->pv[0]; }

// The choice in progress: the root moves the books know, and the start
// book's records of them. Main thread only.
static BookPosition start_book_moves[BOOK_MAX_CANDIDATES];
static BookCandidate candidates[BOOK_MAX_CANDIDATES];

// Steps 1-5, gather: the candidates from both books, with their plays in
// total_plays; 0 when there are none, or when a root move would repeat a
// position (the book then plays nothing).
static int BookGather(SearchTree *tree, int wtm, int root_list_done, int64_t *total_plays) {
  const uint64_t position_key = tree->position.hash_key;
  // 1. Too far out of book, or no root list yet.
  if (shared->moves_out_of_book > 6) return 0;
  if (!root_list_done) RootMoveList(wtm);
  // 2. The start book's records of the root moves.
  int start_count = 0;
  if (books_file) {
    const int count = BookReadCluster(books_file, BookReadIndexEntry(books_file, position_key));
    if (count > 0)
      for (int i = 0; i < shared->root_move_count; i++) {
        const int move = shared->root_moves[i].move;
        uint64_t key;
        int found;
        if (!BookPlayRootMove(tree, move, wtm, position_key, count, &key, &found)) return 0;
        if (found >= 0 && start_count < BOOK_MAX_CANDIDATES)
          start_book_moves[start_count++] = book_buffer[found];
        UnmakeMove(tree, 1, move, wtm);
      }
  }
  // 3. The main book's cluster.
  if (!book_file) return 0;
  last_book_cluster = BookReadIndexEntry(book_file, position_key);
  int count = BookReadCluster(book_file, last_book_cluster);
  if (count < 0) count = 0;
  if (count == 0 && start_count == 0) return 0;
  // 4. Start-book moves the main book lacks enter without a count.
  for (int i = 0; i < start_count && count < BOOK_BUFFER_RECORDS; i++)
    if (BookFind(book_buffer, count, start_book_moves[i].key) < 0) {
      book_buffer[count] = start_book_moves[i];
      book_buffer[count].status_played &= 0xff000000u;
      count++;
    }
  // 5. Candidates.
  int candidate_count = 0;
  *total_plays = 0;
  for (int i = 0; i < shared->root_move_count; i++) {
    const int move = shared->root_moves[i].move;
    uint64_t key;
    int found;
    if (!BookPlayRootMove(tree, move, wtm, position_key, count, &key, &found)) return 0;
    if (found >= 0 && candidate_count < BOOK_MAX_CANDIDATES) {
      BookCandidate &c = candidates[candidate_count++];
      c.move = move;
      c.key = key;
      c.status = BookStatus(book_buffer[found].status_played);
      c.played = BookPlayed(book_buffer[found].status_played) + (shared->puzzling ? 1 : 0);
      c.learned = BookLearned(book_buffer[found].learn_value);
      if (!wtm) c.learned = -c.learned;
      *total_plays += c.played;
      const int material =
          wtm ? tree->position.material_evaluation : -tree->position.material_evaluation;
      c.static_score = Evaluate(tree, 2, wtm, -99999, 99999) - material;
      const int start = BookFind(start_book_moves, start_count, key);
      if (start >= 0) {
        c.status |= BookStatus(start_book_moves[start].status_played);
        c.play_percent = BookPlayed(start_book_moves[start].status_played);
      } else {
        c.play_percent = 0;
      }
      c.sortv = 0.0f;
    }
    UnmakeMove(tree, 1, move, wtm);
  }
  return candidate_count;
}

// Steps 6-7, mark: the automatic marks; returns the most plays of a move
// that is not "?"-marked.
static int BookMarkCandidates(int count, int wtm) {
  // 6. The most played move that is not "?"-marked.
  int most_played = -999999;
  for (int i = 0; i < count; i++)
    if (!(candidates[i].status & BOOK_BAD) && candidates[i].played > most_played)
      most_played = candidates[i].played;
  const int rare = most_played / 10;
  // 7. Automatic marks.
  for (int i = 0; i < count; i++) {
    BookCandidate &c = candidates[i];
    if (c.play_percent > 0) {
      c.status |= BOOK_GOOD;
      continue;
    }
    if (!(c.status & (BOOK_GOOD | BOOK_VERY_GOOD))) {
      if (c.learned <= -80) c.status |= BOOK_BAD;
      if (!BookWonForMover(c.status, wtm)) c.status |= BOOK_BAD;
      if (book_random && c.played < rare) c.status |= BOOK_BAD;
    }
    if (c.learned >= 100 && !(c.status & (BOOK_BLUNDER | BOOK_BAD))) c.status |= BOOK_GOOD;
  }
  return most_played;
}

// Steps 8-10, weigh and sort: each candidate's sort value from its plays, its
// learned value and its static score, then the order of play.
static void BookWeighAndSort(int count, int most_played) {
  // 8. Ranges of the moves still playable.
  int lo = 999999, hi = -999999, slo = 999999, shi = -999999;
  for (int i = 0; i < count; i++) {
    const BookCandidate &c = candidates[i];
    if (c.status & BOOK_BAD) continue;
    if (c.learned < lo) lo = c.learned;
    if (c.learned > hi) hi = c.learned;
    if (c.static_score < slo) slo = c.static_score;
    if (c.static_score > shi) shi = c.static_score;
  }
  // 9. Sort values.
  int any_good = 0;
  for (int i = 0; i < count; i++)
    if (candidates[i].status & (BOOK_GOOD | BOOK_VERY_GOOD)) any_good = 1;
  for (int i = 0; i < count; i++) {
    BookCandidate &c = candidates[i];
    c.sortv = 1.0f + static_cast<float>(c.played) / static_cast<float>(most_played + 1) * 1000.0f *
                         book_weight_freq;
    if (lo < hi)
      c.sortv += static_cast<float>(c.learned - lo) / static_cast<float>(hi - lo) * 1000.0f *
                 book_weight_learn;
    if (slo < shi) {
      const int spread = shi - slo > 50 ? shi - slo : 50;
      c.sortv += static_cast<float>(c.static_score - slo) / static_cast<float>(spread) * 1000.0f *
                 book_weight_eval;
    }
  }
  if (any_good) {
    for (int i = 0; i < count; i++)
      if (candidates[i].status & (BOOK_GOOD | BOOK_VERY_GOOD)) candidates[i].sortv += 8000.0f;
    for (int i = 0; i < count; i++)
      if (!(candidates[i].status & (BOOK_BLUNDER | BOOK_BAD))) candidates[i].sortv += 4000.0f;
  }
  // 10. Play percentage first, then sort value; ties keep their order.
  for (int done = 0; !done;) {
    done = 1;
    for (int i = 0; i + 1 < count; i++) {
      const BookCandidate &a = candidates[i], &b = candidates[i + 1];
      if (b.play_percent > a.play_percent ||
          (b.play_percent == a.play_percent && b.sortv > a.sortv)) {
        const BookCandidate swap = candidates[i];
        candidates[i] = candidates[i + 1];
        candidates[i + 1] = swap;
        done = 0;
      }
    }
  }
}

// Steps 11-13, screen and select: drops the moves not to play, writes the
// kibitz line, and keeps the best-marked set; returns the count left and the
// set taken (1 "!!", 2 "!", 3 "=", 4 any accepted mark, 5 no selection).
static int BookScreenAndSelect(SearchTree *tree, int wtm, int count, int64_t total_plays,
                               int *selection_set) {
  // 11. Show the whole table.
  if (show_book) BookShowTable(tree, wtm, candidates, count, total_plays, 1);
  // 12. First screening.
  int any_percent = 0;
  for (int i = 0; i < count; i++)
    if (candidates[i].play_percent > 0) any_percent = 1;
  int kept = 0;
  for (int i = 0; i < count; i++) {
    const BookCandidate &c = candidates[i];
    const int keep = any_percent ? c.play_percent > 0 : !(c.status & (BOOK_BLUNDER | BOOK_BAD));
    if (keep) {
      candidates[kept] = c;
      candidates[kept].sortv = std::nearbyint(candidates[kept].sortv);
      kept++;
    }
  }
  count = kept;
  if (!shared->puzzling) {
    shared->kibitz_text[0] = 0;
    if (count) {
      BookKibitzAppend("book moves (");
      for (int i = 0; i < count; i++) {
        char text[64];
        snprintf(text, sizeof(text), "%s%s %d%%", i ? ", " : "",
                 OutputMove(tree, candidates[i].move, 1, wtm),
                 BookPercent(candidates[i].played, total_plays));
        BookKibitzAppend(text);
      }
      BookKibitzAppend(")\n");
    }
  }
  // 13. Selection by marks.
  *selection_set = 5;
  if (!shared->puzzling) {
    static const int set_bits[4] = {BOOK_VERY_GOOD, BOOK_GOOD, BOOK_EQUAL, 0};
    for (int set = 0; set < 4 && *selection_set == 5; set++) {
      int selected = 0;
      for (int i = 0; i < count; i++) {
        const int status = candidates[i].status;
        const int in = set < 3 ? (book_accept_mask & set_bits[set]) && (status & set_bits[set])
                               : (status & book_accept_mask) != 0;
        if (in) candidates[selected++] = candidates[i];
      }
      if (selected) {
        *selection_set = set + 1;
        count = selected;
      }
    }
  }
  return count;
}

// Steps 14-17: the moves considered for play, with the start book's
// percentages turned into weights; returns how many.
static int BookConsider(SearchTree *tree, int wtm, int count, int64_t total_plays) {
  // 14. List the book moves.
  BookPrintMoves(tree, wtm, "book moves", candidates, count);
  // 15. The considered moves: the best book_width, and every "!" move.
  int good = 0;
  for (int i = 0; i < count; i++)
    if (candidates[i].status & BOOK_GOOD) good++;
  int considered = count < book_width ? count : book_width;
  if (considered < good) considered = good;
  if (considered < 0) considered = 0;
  if (show_book) BookPrintMoves(tree, wtm, "moves considered", candidates, considered);
  // 16. Start-book moves share their percentage of the total weight.
  int percent_sum = 0;
  float other_weight = 0.0f;
  for (int i = 0; i < considered; i++) {
    percent_sum += candidates[i].play_percent;
    if (candidates[i].play_percent == 0) other_weight += candidates[i].sortv;
  }
  if (percent_sum > 99) percent_sum = 99;
  if (std::fabs(other_weight) < 0.0001f) other_weight = 1000.0f;
  for (int i = 0; i < considered; i++)
    if (candidates[i].play_percent)
      candidates[i].sortv = other_weight / (1.0f - static_cast<float>(percent_sum) / 100.0f) *
                            static_cast<float>(candidates[i].play_percent) / 100.0f;
  // 17. Show the considered moves.
  if (show_book) BookShowTable(tree, wtm, candidates, considered, total_plays, 0);
  return considered;
}

// The book line is the one move: ply 1's variation holds it.
static void BookLineOf(SearchTree *tree, int move) {
  tree->pv[1].path[1] = move;
  tree->pv[1].pathl = 1;
  tree->pv[1].depth = 0;
}

// Step 19: a search among the considered moves; "!!" and "!" selections need none.
static int BookSearchAmong(SearchTree *tree, int wtm, int considered, int selection_set) {
  if (selection_set <= 2) {
    BookLineOf(tree, candidates[0].move);
    last_book_key = candidates[0].key;
    return 1;
  }
  for (int i = 0; i < considered; i++) {
    shared->root_moves[i].move = candidates[i].move;
    shared->root_moves[i].nodes = 0;
    shared->root_moves[i].status = 0;
  }
  shared->root_move_count = considered;
  last_pv.depth = 0;
  shared->booking = 1;
  const int value = Iterate(wtm, SEARCH_NORMAL, 1);
  shared->booking = 0;
  shared->abort_now = 0;
  if (value < -50) {
    last_pv.depth = 0;
    return 0;
  }
  BookKeepSearchLine(tree);
  for (int i = 0; i < considered; i++)
    if (candidates[i].move == tree->pv[0].path[1]) last_book_key = candidates[i].key;
  return 1;
}

// Step 20: while choosing a move to ponder on, a search of the moves the book lacks.
static int BookSearchOthers(SearchTree *tree, int wtm, int considered) {
  RootMoveList(wtm);
  int remaining = 0;
  for (int i = 0; i < shared->root_move_count; i++) {
    int in_book = 0;
    for (int j = 0; j < considered; j++)
      if (shared->root_moves[i].move == candidates[j].move) in_book = 1;
    if (!in_book) shared->root_moves[remaining++] = shared->root_moves[i];
  }
  shared->root_move_count = remaining;
  Print(DISPLAY_GENERAL, "               moves considered {only non-book moves}\n");
  if (remaining > 1) {
    last_pv.depth = 0;
    shared->booking = 1;
    Iterate(wtm, SEARCH_NORMAL, 1);
    shared->booking = 0;
    BookKeepSearchLine(tree);
    return 1;
  }
  if (considered == 0) return 0;
  BookLineOf(tree, candidates[0].move);
  return 1;
}

// Steps 21-22: the weighted random choice, played with the expected reply
// outside tournament mode.
static int BookPlayRandom(SearchTree *tree, int wtm, int considered, int64_t total_plays) {
  // 21. Random choice.
  uint32_t r = Random32();
  const int extra = static_cast<int>((GetTickCount() / 1000) % 13);
  for (int i = 0; i < extra; i++) r = Random32();
  const int chosen = BookRandomPick(candidates, considered, r);
  // 22. The chosen move, with the expected reply outside tournament mode.
  const BookCandidate &c = candidates[chosen];
  BookLineOf(tree, c.move);
  char move_text[32], reply_text[32] = "";
  snprintf(move_text, sizeof(move_text), "%s", OutputMove(tree, c.move, 1, wtm));
  if (!tournament_mode) {
    MakeMove(tree, 1, c.move, wtm);
    const int reply = BookPonderMove(tree, Flip(wtm));
    if (reply) {
      tree->pv[1].path[2] = reply;
      tree->pv[1].pathl = 2;
      snprintf(reply_text, sizeof(reply_text), "%s", OutputMove(tree, reply, 2, Flip(wtm)));
    }
    UnmakeMove(tree, 1, c.move, wtm);
  }
  last_book_key = c.key;
  Print(DISPLAY_GENERAL, "               book   0.0s    %3d%%   ",
        BookPercent(c.played, total_plays));
  Print(DISPLAY_GENERAL, " %s%s", move_text,
        BookMarkText(c.status & book_accept_mask & ~BOOK_RESULT_BITS, 0));
  if (reply_text[0]) Print(DISPLAY_GENERAL, " %s", reply_text);
  Print(DISPLAY_GENERAL, "\n");
  return 1;
}

int Book(SearchTree *tree, int wtm, int root_list_done) {
  int64_t total_plays = 0;
  int count = BookGather(tree, wtm, root_list_done, &total_plays);
  if (count == 0) return 0;
  last_book_choices = count;
  const int most_played = BookMarkCandidates(count, wtm);
  BookWeighAndSort(count, most_played);
  int selection_set;
  count = BookScreenAndSelect(tree, wtm, count, total_plays, &selection_set);
  if (count == 0) return 0;
  const int considered = BookConsider(tree, wtm, count, total_plays);
  // 18. Decision.
  enum { RANDOM, BOOK_SEARCH, NON_BOOK_SEARCH } decision = RANDOM;
  if (shared->puzzling)
    decision = tournament_mode ? NON_BOOK_SEARCH : RANDOM;
  else if (!book_random ||
           (tournament_mode && considered > 0 && candidates[considered - 1].played < book_trigger))
    decision = BOOK_SEARCH;
  // With nothing considered there is nothing to choose from: no book move.
  if (considered == 0 && decision != NON_BOOK_SEARCH) return 0;
  if (decision == BOOK_SEARCH) return BookSearchAmong(tree, wtm, considered, selection_set);
  if (decision == NON_BOOK_SEARCH) return BookSearchOthers(tree, wtm, considered);
  return BookPlayRandom(tree, wtm, considered, total_plays);
}

int BookPonderMove(SearchTree *tree, int wtm) {
  const uint64_t position_key = tree->position.hash_key;
  if (!book_file) return 0;
  const int count = BookReadCluster(book_file, BookReadIndexEntry(book_file, position_key));
  if (count <= 0) return 0;
  int moves[MAX_MOVES];
  int *end = GenerateCaptures(tree, 2, wtm, moves);
  end = GenerateNonCaptures(tree, 2, wtm, end);
  int best_move = 0, best_count = -1;
  for (int *move = moves; move < end; move++) {
    MakeMove(tree, 2, *move, wtm);
    const uint64_t key = BookKey(position_key, tree->position.hash_key, wtm_random[wtm]);
    const int found = BookFind(book_buffer, count, key);
    if (found >= 0 && BookPlayed(book_buffer[found].status_played) > best_count) {
      best_count = BookPlayed(book_buffer[found].status_played);
      best_move = *move;
    }
    UnmakeMove(tree, 2, *move, wtm);
  }
  return best_move;
}
