// A PGN file into the game reader ("read") and the book builder ("book
// create"): the game read must leave a position that passes the
// consistency check, and a book the builder made must be well formed.
#include <cstdio>

#include "book/bookup.h"
#include "fuzz/fuzz_engine.h"

// Few records a run, so that the builder's merge of many runs is reached.
static const int SORT_RECORDS = 256;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  SearchTree *tree = FuzzStartEngine();
  FuzzRestoreSettings();
  book_sort_capacity = SORT_RECORDS;
  FuzzWriteFile("fuzz.pgn", data, size);
  FuzzCommand(tree, "read fuzz.pgn");
  ValidatePosition(tree, 0, 0, "fuzz read");
  FuzzCommand(tree, "new");
  remove("book.bin");
  FuzzCommand(tree, "book create fuzz.pgn 30");
  FILE *book = fopen("book.bin", "rb");
  if (book) {
    fclose(book);
    if (!FuzzBookValid("book.bin")) {
      fprintf(stderr, "the book builder made a malformed book\n");
      abort();
    }
  }
  FuzzCommand(tree, "book off");
  remove("book.bin");
  ValidatePosition(tree, 0, 0, "fuzz book create");
  if (log_file) fclose(log_file);
  log_file = nullptr;
  return 0;
}
