// Building a book file from a PGN collection: sorted runs of move records,
// their merge, and the book sub-commands.
#pragma once

#include <cstdint>

#include "common/records.h"

// One move played in a source game, as kept in memory and in the run files.
#pragma pack(push, 1)
struct BookSortRecord {
  uint64_t key;        // little-endian in the run files
  uint8_t status;      // marks OR result bits (0x20 black won, 0x40 drawn, 0x80 white won)
  uint8_t mover_play;  // bit 7 the mover (1 white); bits 0-6 the play value
};
#pragma pack(pop)
static_assert(sizeof(BookSortRecord) == 10);

inline constexpr int BOOK_SORT_RECORDS = 4000000;
inline constexpr int BOOK_MERGE_RUNS = 103;

// Main thread only.
// Records per run; a test may lower it to force a merge of many runs.
extern int book_sort_capacity;
// Its start-up value, BOOK_SORT_RECORDS.
void SetBookUpDefaults();

// Opens the main book (read-only when it cannot be written, and then
// book_read_only), the start book and the computer's start book, saying
// which could not be opened, as start-up does.
void OpenBookFiles();
// Closes every book file that is open; all four are null after it.
void CloseBookFiles();

// The "book" command and any "<name> create" line; args[0] is the command word.
void BookUp(SearchTree *tree, int nargs, char **args);
// Sorts the records and writes them to a new run file of that number, named
// after the book being built and this process ("book.bin.<pid>.sort.<run>");
// 1 on success.
int BookSort(BookSortRecord *records, int count, int run);
int BookUpCompare(const void *a, const void *b);
// The record with the smallest key among runs 1..runs (init opens them);
// a key of 0 ends the stream.
BookSortRecord *BookUpNextPosition(int runs, int init, BookSortRecord *out);
