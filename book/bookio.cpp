#include "book/bookio.h"

BookPosition book_buffer[BOOK_BUFFER_RECORDS];

int BookIn32(const unsigned char *bytes) { return 0; }
const unsigned char *BookOut32(int value) { return nullptr; }
const unsigned char *BookOut64(uint64_t value) { return nullptr; }
int BookClusterIn(FILE *file, int count, BookPosition *records) { return 0; }
int BookClusterOut(FILE *file, int count, const BookPosition *records) { return 0; }
int BookReadIndexEntry(FILE *file, uint64_t hash_key) { return 0; }
int BookReadCluster(FILE *file, int offset) { return 0; }
int BookVersionWord(const char *version_text) { return 0; }
int BookVersionAccepted(int word) { return 0; }
int BookCheckVersion(FILE *file) { return 0; }
