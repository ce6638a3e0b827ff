#include "book/bookup.h"

int book_sort_capacity = BOOK_SORT_RECORDS;

void BookUp(SearchTree *tree, int nargs, char **args) {}
int BookSort(BookSortRecord *records, int count, int run) { return 0; }
int BookUpCompare(const void *a, const void *b) { return 0; }
BookSortRecord *BookUpNextPosition(int runs, int init, BookSortRecord *out) {
  out->key = 0;
  return out;
}
