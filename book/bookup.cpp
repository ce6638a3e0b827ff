#include "book/bookup.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "board/init.h"
#include "board/make.h"
#include "book/book.h"
#include "book/bookio.h"
#include "common/console.h"
#include "common/gamestate.h"
#include "common/numbers.h"
#include "common/pgnreader.h"
#include "common/programfiles.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/process.h"

int book_sort_capacity = BOOK_SORT_RECORDS;

void SetBookUpDefaults() { book_sort_capacity = BOOK_SORT_RECORDS; }

static constexpr int BOOK_RUN_BUFFER = 1000;

struct BookRun {
  FILE *file;
  BookSortRecord *buffer;
  int count;  // records left in the buffer
  int next;   // index of the next one
};
static BookRun book_runs[BOOK_MERGE_RUNS + 1];

// Files of the build in progress, so that every way out removes them. The
// run files are named after the book and this process, beside the book, and
// created exclusively: two builds in one directory, or a file of the user's,
// never share one. The new book is a save of its own (platform/files.h).
static int bookup_run_count = 0;  // runs sorted so far
static int bookup_runs_made = 0;  // run files this build created
static char bookup_run_stem[FILE_NAME_SIZE + 24] = "";
static SaveFile bookup_output;
static bool bookup_output_open = false;

static constexpr int BOOK_RUN_NAME_SIZE = sizeof(bookup_run_stem) + 16;

static void BookRunName(char *name, int run) {
  snprintf(name, BOOK_RUN_NAME_SIZE, "%s.sort.%d", bookup_run_stem, run);
}

static void BookUpRemoveRuns() {
  char name[BOOK_RUN_NAME_SIZE];
  for (int run = 1; run <= BOOK_MERGE_RUNS; run++) {
    if (book_runs[run].file) fclose(book_runs[run].file);
    book_runs[run].file = nullptr;
    free(book_runs[run].buffer);
    book_runs[run].buffer = nullptr;
    if (run > bookup_runs_made) continue;
    BookRunName(name, run);
    remove(name);
  }
  bookup_run_count = bookup_runs_made = 0;
}

static void BookUpRemoveTemporaries() {
  BookUpRemoveRuns();
  if (bookup_output_open) AbandonSaveFile(&bookup_output);
  bookup_output_open = false;
}

[[noreturn]] static void BookUpFatal(const char *message) {
  Print(DISPLAY_ALWAYS, "%s", message);
  BookUpRemoveTemporaries();
  OstrelExit(1);
}

int BookUpCompare(const void *a, const void *b) {
  const uint64_t key_a = static_cast<const BookSortRecord *>(a)->key;
  const uint64_t key_b = static_cast<const BookSortRecord *>(b)->key;
  return key_a < key_b ? -1 : key_a > key_b ? 1 : 0;
}

int BookSort(BookSortRecord *records, int count, int run) {
  char name[BOOK_RUN_NAME_SIZE];
  qsort(records, static_cast<size_t>(count), sizeof(BookSortRecord), BookUpCompare);
  BookRunName(name, run);
  FILE *output = fopen(name, "wbx");
  if (!output) {
    PrintDirect("ERROR.  unable to open sort output file\n");
    return 0;
  }
  if (run > bookup_runs_made) bookup_runs_made = run;
  int ok = fwrite(records, sizeof(BookSortRecord), static_cast<size_t>(count), output) ==
           static_cast<size_t>(count);
  if (fclose(output) != 0) ok = 0;
  if (!ok) Print(DISPLAY_ALWAYS, "ERROR!  write failed, disk probably full.\n");
  return ok;
}

static int BookRunFill(BookRun &run) {
  run.count =
      static_cast<int>(fread(run.buffer, sizeof(BookSortRecord), BOOK_RUN_BUFFER, run.file));
  run.next = 0;
  return run.count;
}

BookSortRecord *BookUpNextPosition(int runs, int init, BookSortRecord *out) {
  if (runs > BOOK_MERGE_RUNS) runs = BOOK_MERGE_RUNS;
  // 1. Open and fill every run.
  if (init) {
    char name[BOOK_RUN_NAME_SIZE];
    for (int i = 1; i <= runs; i++) {
      BookRunName(name, i);
      book_runs[i].file = fopen(name, "rb");
      if (!book_runs[i].file) {
        PrintDirect("unable to open %s file, may be too many files open.\n", name);
        BookUpFatal("");
      }
      book_runs[i].buffer =
          static_cast<BookSortRecord *>(malloc(sizeof(BookSortRecord) * BOOK_RUN_BUFFER));
      if (!book_runs[i].buffer) BookUpFatal("out of memory.  aborting. \n");
      BookRunFill(book_runs[i]);
    }
  }
  // 2. The first run that still has records.
  int best = 0;
  for (int i = 1; i <= runs && !best; i++)
    if (book_runs[i].count > 0) best = i;
  if (!best) {
    for (int i = 1; i <= runs; i++) {
      if (book_runs[i].file) fclose(book_runs[i].file);
      book_runs[i].file = nullptr;
      free(book_runs[i].buffer);
      book_runs[i].buffer = nullptr;
    }
    out->key = 0;
    return out;
  }
  // 3. Equal keys stay with the lower run.
  for (int i = best + 1; i <= runs; i++)
    if (book_runs[i].count > 0 && book_runs[i].buffer[book_runs[i].next].key <
                                      book_runs[best].buffer[book_runs[best].next].key)
      best = i;
  // 4. Hand out its next record and refill.
  BookRun &run = book_runs[best];
  *out = run.buffer[run.next];
  run.next++;
  if (--run.count == 0) BookRunFill(run);
  return out;
}

// Output of the merge: counts failed writes instead of ending the build.
struct BookWriter {
  FILE *file;
  int failed;
};

// Buffered data may fail only when a seek or the last flush writes it out:
// every one of them counts, and the first prints the message.
static void BookWriteFailed(BookWriter &writer) {
  if (!writer.failed) Print(DISPLAY_ALWAYS, "ERROR!  write failed, disk probably full.\n");
  writer.failed = 1;
}

static void BookWrite(BookWriter &writer, const void *bytes, size_t length) {
  if (fwrite(bytes, 1, length, writer.file) != length) BookWriteFailed(writer);
}

static void BookSeek(BookWriter &writer, long offset) {
  if (fseek(writer.file, offset, SEEK_SET) != 0) BookWriteFailed(writer);
}

struct BookBuildCounts {
  int parsed, games, errors, discarded_ply, discarded_min, discarded_win_lose, unique, deepest,
      longest;
};

// One (position, move) group of the merged stream.
struct BookGroup {
  uint64_t key;
  int status;
  int play;
  int count;
  int wins;
  int losses;
};

static void BookGroupAdd(BookGroup &group, const BookSortRecord &record) {
  const int white_moved = record.mover_play >> 7;
  const int white_won = record.status & BOOK_WHITE_WON, black_won = record.status & BOOK_BLACK_WON;
  group.status |= record.status;
  group.play |= record.mover_play & 0x7f;
  group.count++;
  if (white_moved ? white_won : black_won) group.wins++;
  if (white_moved ? black_won : white_won) group.losses++;
}

// Phase 2 and 3: merges the runs into a book file. 1 on success.
static int BookUpMerge(FILE *output, int runs, int main_book, int minplay, float win_lose,
                       int version_word, BookBuildCounts &counts) {
  static int32_t index[BOOK_CLUSTERS];
  for (int i = 0; i < BOOK_CLUSTERS; i++) index[i] = -1;
  BookWriter writer = {output, 0};
  BookSortRecord record;
  BookUpNextPosition(runs, 1, &record);
  // 14.1. The first cluster starts after the index.
  int cluster = BookClusterNumber(record.key), cluster_count = 0;
  long cluster_offset = BOOK_INDEX_BYTES;
  index[cluster] = static_cast<int32_t>(cluster_offset);
  BookSeek(writer, cluster_offset + 4);
  long position = cluster_offset + 4;
  int merged = 0;
  // 14.2. The first position group.
  BookGroup group = {record.key, 0, 0, 0, 0, 0};
  BookGroupAdd(group, record);
  for (;;) {
    // 14.3. Next record of the merge.
    BookUpNextPosition(runs, 0, &record);
    if (record.key) {
      merged++;
      if (merged % 100000 == 0) {
        PrintDirect(".");
        if (merged % 6000000 == 0) PrintDirect(" (%dk)\n", merged / 1000);
      }
      // 14.4. Same position: add to its group.
      if (record.key == group.key) {
        BookGroupAdd(group, record);
        continue;
      }
    }
    // 14.5 The group is complete: filter and write it.
    if (group.count < minplay) {
      counts.discarded_min++;
    } else if (static_cast<float>(group.losses) * win_lose > static_cast<float>(group.wins)) {
      counts.discarded_win_lose++;
    } else {
      counts.unique++;
      cluster_count++;
      if (cluster_count > counts.longest) counts.longest = cluster_count;
      // A count beyond 24 bits would run into the status byte.
      const uint32_t low = static_cast<uint32_t>(
          main_book ? (group.count < 0xffffff ? group.count : 0xffffff) : group.play);
      BookPosition book_record = {group.key, static_cast<uint32_t>(group.status) << 24 | low, 0.0f};
      unsigned char bytes[BOOK_RECORD_BYTES];
      memcpy(bytes, BookOut64(book_record.key), 8);
      memcpy(bytes + 8, BookOut32(static_cast<int>(book_record.status_played)), 4);
      memcpy(bytes + 12, BookOut32(0), 4);
      BookWrite(writer, bytes, sizeof(bytes));
      position += BOOK_RECORD_BYTES;
    }
    // 14.6 A new cluster, or the end: fill in the finished cluster's count.
    if (!record.key || BookClusterNumber(record.key) != cluster) {
      BookSeek(writer, cluster_offset);
      BookWrite(writer, BookOut32(cluster_count), 4);
      if (!record.key) break;
      cluster = BookClusterNumber(record.key);
      cluster_offset = position;
      index[cluster] = static_cast<int32_t>(cluster_offset);
      cluster_count = 0;
      BookSeek(writer, position + 4);
      position += 4;
    }
    // 14.7. A new group starts.
    group = {record.key, 0, 0, 0, 0, 0};
    BookGroupAdd(group, record);
  }
  // 15. The index in front, the version word behind.
  BookSeek(writer, 0);
  for (int i = 0; i < BOOK_CLUSTERS; i++) BookWrite(writer, BookOut32(index[i]), 4);
  BookSeek(writer, position);
  BookWrite(writer, BookOut32(version_word), 4);
  if (fflush(output) != 0 || ferror(output)) BookWriteFailed(writer);
  return !writer.failed;
}

enum BookGameResult { RESULT_UNDECIDED, RESULT_WHITE_WON, RESULT_BLACK_WON, RESULT_DRAWN };

static int BookResultBits(int result) {
  switch (result) {
    case RESULT_WHITE_WON:
      return BOOK_WHITE_WON;
    case RESULT_BLACK_WON:
      return BOOK_BLACK_WON;
    case RESULT_DRAWN:
      return BOOK_DRAWN;
    default:
      return BOOK_WHITE_WON | BOOK_BLACK_WON;
  }
}

// A move number or a result; castling written with zeros is a move, and
// when it cannot be played it is the move named as illegal.
static int BookIsNumberToken(const char *token) {
  return !PGNIsCastling(token) && token[strspn(token, "0123456789/-.*")] == 0;
}

// Phase 1: replays the games into sorted runs. 1 when every run was
// written; the run count is left in bookup_run_count.
static int BookUpReadGames(SearchTree *tree, FILE *pgn, int maxply, BookSortRecord *buffer,
                           BookBuildCounts &counts) {
  int buffered = 0, ok = 1;
  int game_result = RESULT_UNDECIDED;
  const char *progress = ".";
  // 3. Move tokens before the first tag line are not used.
  int result = ReadPGN(pgn, PGN_NEXT);
  while (result == PGN_MOVE) result = ReadPGN(pgn, PGN_NEXT);
  if (result == PGN_END) Print(DISPLAY_ALWAYS, "end-of-file reached\n");
  while (ok) {
    // 4. End of file.
    if (result == PGN_END) {
      Print(DISPLAY_ALWAYS, "end-of-file reached\n");
      break;
    }
    if (result == PGN_TAG) {
      // 5. Tag names are matched exactly: a SiteCode or WhiteResult tag is
      // neither the game's site nor its result.
      char name[PGN_TAG_SIZE];
      PGNTagName(command_line, name, sizeof(name));
      if (!strcmp(name, "Site")) {
        counts.games++;
        game_result = RESULT_UNDECIDED;
      } else if (!strcmp(name, "Result")) {
        if (strstr(pgn_result, "1-0"))
          game_result = RESULT_WHITE_WON;
        else if (strstr(pgn_result, "0-1"))
          game_result = RESULT_BLACK_WON;
        else if (strstr(pgn_result, "1/2-1/2"))
          game_result = RESULT_DRAWN;
        else if (strstr(pgn_result, "*"))
          game_result = RESULT_UNDECIDED;
      }
      result = ReadPGN(pgn, PGN_NEXT);
    } else {
      // 6. A game starts from the standard position or its own FEN; the
      // side to move is the one that position gives.
      InitializeChessBoard(&tree->status[1]);
      tree->status[2] = tree->status[1];
      int ply = 0, move_number = 1, side = wtm;
      for (;;) {
        // 7. A move token.
        // A token is at most a word; a longer one is no move either way.
        char token[WORD_SIZE];
        const size_t length = strnlen(command_line, sizeof(token) - 1);
        memcpy(token, command_line, length);
        token[length] = 0;
        int marks = 0;
        char *glyph = strpbrk(token, "?!");
        if (glyph) {
          marks = BookMask(glyph);
          *glyph = 0;
        }
        int illegal = 0;
        if (!strchr(token, '$') && !strchr(token, '*')) {
          const int move = ply < maxply ? ReadNextMove(tree, token, 2, side) : 0;
          if (move > 0) {
            // 8. A legal move: count it.
            counts.parsed++;
            ply++;
            if (ply > counts.deepest) counts.deepest = ply;
            // The replay needs no repetition test: keep the lists in bounds.
            if (tree->repetition_index[side] >= REPETITION_SIZE)
              tree->repetition_index[black] = tree->repetition_index[white] = 0;
            const uint64_t key_before = tree->position.hash_key;
            MakeMove(tree, 2, move, side);
            if (tree->status[3].fifty_moves == 0)
              tree->repetition_index[black] = tree->repetition_index[white] = 0;
            tree->status[2] = tree->status[3];
            // 9. Record the position before the move.
            BookSortRecord &record = buffer[buffered++];
            record.key = BookKey(key_before, tree->position.hash_key, wtm_random[side]);
            record.status = static_cast<uint8_t>(marks | BookResultBits(game_result));
            const int play = play_value < 0 ? 0 : play_value > 127 ? 127 : play_value;
            record.mover_play = static_cast<uint8_t>(side * 128 + play);
            if (buffered == book_sort_capacity) {
              if (bookup_run_count == BOOK_MERGE_RUNS) {
                Print(DISPLAY_ALWAYS, "ERROR!  more than %d sort runs, input too large.\n",
                      BOOK_MERGE_RUNS);
                ok = 0;
                break;
              }
              if (!BookSort(buffer, buffered, ++bookup_run_count)) {
                ok = 0;
                break;
              }
              progress = "S";
              buffered = 0;
            }
            // 10. Progress dots.
            if (counts.parsed % 100000 == 0) {
              PrintDirect("%s", progress);
              progress = ".";
              if (counts.parsed % 6000000 == 0) PrintDirect(" (%dk)\n", counts.parsed / 1000);
            }
            side = Flip(side);
            if (side == white) move_number++;
          } else if (BookIsNumberToken(token)) {
          } else if (ply < maxply) {
            illegal = 1;
          } else {
            counts.discarded_ply++;
          }
        }
        if (illegal) {
          // 11. The rest of the game is passed over.
          counts.errors++;
          Print(DISPLAY_ALWAYS, "ERROR!  move %d: %s is illegal (line %d)\n", move_number, token,
                ReadPGN(pgn, PGN_LINE_NUMBER));
          ReadPGN(pgn, PGN_SKIP_LINE);
          DisplayChessBoard(stdout, tree->position);
          result = ReadPGN(pgn, PGN_NEXT);
          while (result == PGN_MOVE) result = ReadPGN(pgn, PGN_NEXT);
          if (result == PGN_END) Print(DISPLAY_ALWAYS, "end-of-file reached\n");
          break;
        }
        result = ReadPGN(pgn, PGN_NEXT);
        if (result != PGN_MOVE) break;
      }
    }
    // 12. Stop at "end" or the end of the file.
    if (!strcmp(command_line, "end") || result == PGN_END) break;
  }
  // 13. Sort and write the last run.
  if (ok && buffered > 0) {
    if (bookup_run_count == BOOK_MERGE_RUNS) {
      Print(DISPLAY_ALWAYS, "ERROR!  more than %d sort runs, input too large.\n", BOOK_MERGE_RUNS);
      ok = 0;
    } else if (!BookSort(buffer, buffered, ++bookup_run_count)) {
      ok = 0;
    }
  }
  return ok;
}

// The replay leaves the root block in the last game's position: set up the
// start position again, with the ply-0 status matching the board's keys.
static void BookUpResetPosition(SearchTree *tree) {
  initial_position[0] = 0;
  InitializeChessBoard(&tree->status[1]);
  tree->status[0] = tree->status[1];
}

void OpenBookFiles() {
  char name[FILE_NAME_SIZE];
  snprintf(name, sizeof(name), "%s/book.bin", bookpath);
  book_file = fopen(name, "rb+");
  book_read_only = 0;
  if (!book_file) {
    book_file = fopen(name, "rb");
    if (book_file) {
      // Nothing can be learned into a book that cannot be written.
      book_read_only = 1;
      Print(DISPLAY_GENERAL, "unable to open book file [%s/book.bin] for \"write\".\n", bookpath);
      Print(DISPLAY_GENERAL, "learning is disabled\n");
    } else {
      Print(DISPLAY_GENERAL, "unable to open book file [%s/book.bin].\n", bookpath);
      Print(DISPLAY_GENERAL, "book is disabled\n");
    }
  }
  snprintf(name, sizeof(name), "%s/books.bin", bookpath);
  books_file = fopen(name, "rb");
  normal_books_file = books_file;
  if (!books_file) Print(DISPLAY_GENERAL, "unable to open book file [%s/books.bin].\n", bookpath);
  snprintf(name, sizeof(name), "%s/bookc.bin", bookpath);
  computer_book_file = fopen(name, "rb");
  if (computer_book_file)
    Print(DISPLAY_GENERAL, "found computer opening book file [%s/bookc.bin].\n", bookpath);
  if (book_file && !BookCheckVersion(book_file)) {
    Print(DISPLAY_ALWAYS, "\nERROR!  book.bin not made by version 20.17 or later\n");
    fclose(book_file);
    if (books_file) fclose(books_file);
    book_file = books_file = normal_books_file = nullptr;
    book_read_only = 0;
  }
}

void CloseBookFiles() {
  if (books_file && books_file != normal_books_file && books_file != computer_book_file &&
      books_file != book_file)
    fclose(books_file);
  if (book_file) fclose(book_file);
  if (normal_books_file) fclose(normal_books_file);
  if (computer_book_file && computer_book_file != normal_books_file) fclose(computer_book_file);
  book_file = books_file = normal_books_file = computer_book_file = nullptr;
  book_read_only = 0;
}

// Builds the book file named after word: into a temporary file that
// replaces the old book only when the whole build succeeded.
static void BookUpCreate(SearchTree *tree, const char *word, const char *pgn_name, int maxply,
                         int minplay, float win_lose) {
  char name[FILE_NAME_SIZE];
  if (strstr(word, ".bin"))
    snprintf(name, sizeof(name), "%s", word);
  else
    snprintf(name, sizeof(name), "%s.bin", word);
  const int main_book = strstr(name, "book.bin") != nullptr;
  // 1. Open the PGN file.
  FILE *pgn = fopen(pgn_name, "r");
  if (!pgn) {
    Print(DISPLAY_ALWAYS, "file %s does not exist.\n", pgn_name);
    return;
  }
  ReadPGN(nullptr, PGN_NEXT);
  // 2. The sort buffer.
  if (book_sort_capacity < 1) book_sort_capacity = 1;
  BookSortRecord *buffer = static_cast<BookSortRecord *>(
      malloc(sizeof(BookSortRecord) * static_cast<size_t>(book_sort_capacity)));
  if (!buffer) {
    fclose(pgn);
    Print(DISPLAY_ALWAYS, "Unable to malloc() sort buffer, aborting\n");
    OstrelExit(1);
  }
  const int version_word = BookVersionWord(version);
  PrintDirect("parsing pgn move file (100k moves/dot)\n");
  const int start = ReadClock();
  BookBuildCounts counts = {};
  bookup_run_count = bookup_runs_made = 0;
  snprintf(bookup_run_stem, sizeof(bookup_run_stem), "%s.%ld", name, ProcessId());
  // A game without a FEN tag starts at the standard array, whatever was set
  // up before the build; the reader stores a game's own tag here.
  initial_position[0] = 0;
  int ok = BookUpReadGames(tree, pgn, maxply, buffer, counts);
  fclose(pgn);
  free(buffer);
  PrintDirect("S  <done>\n");
  if (ok && counts.parsed == 0) {
    Print(DISPLAY_ALWAYS, "ERROR - empty input PGN file\n");
    ok = 0;
  }
  // 14. Merge the runs into the new book. A book that the save writes in
  // place (one with another hard link, say) has lost its old text once
  // opened: a failure then cannot leave it as it was.
  bool in_place = false;
  if (ok) {
    PrintDirect("merging sorted files (%d) (100k/dot)\n", bookup_run_count);
    bookup_output_open = OpenSaveFile(&bookup_output, name);
    in_place = bookup_output_open && !bookup_output.replace;
    if (!bookup_output_open) {
      Print(DISPLAY_ALWAYS, "ERROR!  unable to create a new %s (%s).\n", name,
            strerror(bookup_output.error));
      ok = 0;
    }
  }
  if (ok)
    ok = BookUpMerge(bookup_output.file, bookup_run_count, main_book, minplay, win_lose,
                     version_word, counts);
  BookUpRemoveRuns();
  // 15. Only this build's complete book replaces the old one.
  if (ok) {
    bookup_output_open = false;
    if (!FinishSaveFile(&bookup_output)) {
      Print(DISPLAY_ALWAYS, "ERROR!  unable to write %s (%s).\n", name,
            strerror(bookup_output.error));
      ok = 0;
    }
  }
  if (!ok) {
    BookUpRemoveTemporaries();
    if (in_place)
      Print(DISPLAY_ALWAYS, "ERROR!  book build failed, %s is incomplete.\n", name);
    else
      Print(DISPLAY_ALWAYS, "ERROR!  book build failed, %s was not changed.\n", name);
    BookUpResetPosition(tree);
    return;
  }
  if (book_file) fclose(book_file);
  book_file = fopen(name, "rb+");
  book_read_only = 0;
  Print(DISPLAY_ALWAYS, "\n\nparsed %d moves (%d games).\n", counts.parsed, counts.games);
  Print(DISPLAY_ALWAYS, "found %d errors during parsing.\n", counts.errors);
  Print(DISPLAY_ALWAYS, "discarded %d moves (maxply=%d).\n", counts.discarded_ply, maxply);
  Print(DISPLAY_ALWAYS, "discarded %d moves (minplayed=%d).\n", counts.discarded_min, minplay);
  Print(DISPLAY_ALWAYS, "discarded %d moves (win/lose=%.1f%%).\n", counts.discarded_win_lose,
        win_lose * 100.0);
  Print(DISPLAY_ALWAYS, "book contains %d unique positions.\n", counts.unique);
  Print(DISPLAY_ALWAYS, "deepest book line was %d plies.\n", counts.deepest);
  Print(DISPLAY_ALWAYS, "longest cluster of moves was %d.\n", counts.longest);
  Print(DISPLAY_ALWAYS, "time used:  %s elapsed.\n",
        DisplayTime(static_cast<unsigned>(ReadClock() - start)));
  BookUpResetPosition(tree);
}

void BookUp(SearchTree *tree, int nargs, char **args) {
  const char *option = nargs > 1 ? args[1] : "";
  if (!strcmp(option, "create")) {
    if (nargs < 4) {
      Print(DISPLAY_ALWAYS, "usage:  <binfile> create <pgn-filename> ");
      Print(DISPLAY_ALWAYS, "maxply [minplay] [win/lose %%]\n");
      return;
    }
    int maxply, minplay = 0;
    double percent = 0;
    if (!ReadIntArgument("create <maxply>", args[3], 1, INT_MAX, &maxply) ||
        (nargs > 4 && !ReadIntArgument("create <minplay>", args[4], 0, INT_MAX, &minplay)) ||
        (nargs > 5 && !ReadDecimalArgument("create <win/lose %>", args[5], 0, 1000, &percent)))
      return;
    BookUpCreate(tree, args[0], args[2], maxply, minplay, static_cast<float>(percent / 100.0));
  } else if (!strcmp(option, "off")) {
    CloseBookFiles();
    Print(DISPLAY_ALWAYS, "book file disabled.\n");
  } else if (!strcmp(option, "on")) {
    if (!book_file) {
      // As at start-up: a book that cannot be written is read, and one
      // that cannot be read is said to be missing. The start books are
      // opened again with it.
      CloseBookFiles();
      OpenBookFiles();
      if (book_file) Print(DISPLAY_ALWAYS, "book file enabled.\n");
    }
  } else if (!strcmp(option, "mask")) {
    if (nargs < 4 || (strcmp(args[2], "accept") && strcmp(args[2], "reject"))) {
      Print(DISPLAY_ALWAYS, "usage:  book mask accept|reject value\n");
    } else if (!strcmp(args[2], "accept")) {
      book_accept_mask = BookMask(args[3]);
      book_reject_mask &= ~book_accept_mask;
    } else {
      book_reject_mask = BookMask(args[3]);
      book_accept_mask &= ~book_reject_mask;
    }
  } else if (!strcmp(option, "random")) {
    if (nargs < 3) {
      Print(DISPLAY_ALWAYS, "usage:  book random <n>\n");
      return;
    }
    if (!ReadIntArgument("book random", args[2], 0, INT_MAX, &book_random)) return;
    if (book_random == 0)
      Print(DISPLAY_ALWAYS, "play best book line after search.\n");
    else if (book_random == 1)
      Print(DISPLAY_ALWAYS, "choose from book moves randomly (using weights.)\n");
    else
      Print(DISPLAY_ALWAYS, "valid options are 0-1.\n");
  } else if (!strcmp(option, "trigger")) {
    if (nargs < 3) {
      Print(DISPLAY_ALWAYS, "usage:  book trigger <n>\n");
      return;
    }
    if (!ReadIntArgument("book trigger", args[2], 0, INT_MAX, &book_trigger)) return;
    Print(DISPLAY_ALWAYS, "search book moves if the most popular was not played\n");
    Print(DISPLAY_ALWAYS, "at least %d times.\n", book_trigger);
  } else if (!strcmp(option, "width")) {
    if (nargs < 3) {
      Print(DISPLAY_ALWAYS, "usage:  book width <n>\n");
      return;
    }
    if (!ReadIntArgument("book width", args[2], 1, INT_MAX, &book_width)) return;
    Print(DISPLAY_ALWAYS, "choose from %d best moves.\n", book_width);
  } else {
    Print(DISPLAY_ALWAYS, "usage:  book [option] [filename] [maxply] [minplay]\n");
  }
}
