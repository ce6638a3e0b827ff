/*
 * Converts between book file bytes and records in memory, and looks up clusters in an open book. A
 * lookup takes two steps: BookReadIndexEntry turns a position's key into a cluster offset, and
 * BookReadCluster checks that offset and loads the records into book_buffer, replacing the cluster
 * loaded before. Numbers are built and split by shifts, so the file format does not depend on the
 * host's byte order.
 */
#include "book/bookio.h"

#include <cstdlib>
#include <cstring>

#include "common/console.h"

BookPosition book_buffer[BOOK_BUFFER_RECORDS];

static unsigned char book_out_bytes[8];

int BookIn32(const unsigned char *bytes) {
  // Widened before the shift: a byte of 128 or more moved up by 24 would not fit a signed int.
  const uint32_t word = uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 |
                        uint32_t(bytes[3]) << 24;
  return static_cast<int32_t>(word);
}

const unsigned char *BookOut32(int value) {
  const uint32_t word = static_cast<uint32_t>(value);
  for (int i = 0; i < 4; i++) book_out_bytes[i] = static_cast<unsigned char>(word >> (8 * i));
  return book_out_bytes;
}

const unsigned char *BookOut64(uint64_t value) {
  for (int i = 0; i < 8; i++) book_out_bytes[i] = static_cast<unsigned char>(value >> (8 * i));
  return book_out_bytes;
}

static uint64_t BookIn64(const unsigned char *bytes) {
  uint64_t value = 0;
  for (int i = 7; i >= 0; i--) value = value << 8 | bytes[i];
  return value;
}

static void BookEncodeRecord(const BookPosition &record, unsigned char *bytes) {
  memcpy(bytes, BookOut64(record.key), 8);
  memcpy(bytes + 8, BookOut32(static_cast<int>(record.status_played)), 4);
  // The float's bit pattern is stored, not its value converted to an integer, so fractions
  // survive.
  uint32_t learn_bits;
  memcpy(&learn_bits, &record.learn_value, 4);
  memcpy(bytes + 12, BookOut32(static_cast<int>(learn_bits)), 4);
}

int BookClusterIn(FILE *file, int count, BookPosition *records) {
  static unsigned char bytes[BOOK_BUFFER_RECORDS * BOOK_RECORD_BYTES];
  if (count <= 0) return 0;
  if (count > BOOK_BUFFER_RECORDS) count = BOOK_BUFFER_RECORDS;
  // Only whole records count; a partial one at the end of the file is left out.
  const int got = static_cast<int>(fread(bytes, BOOK_RECORD_BYTES, count, file));
  for (int i = 0; i < got; i++) {
    const unsigned char *p = bytes + BOOK_RECORD_BYTES * i;
    records[i].key = BookIn64(p);
    records[i].status_played = static_cast<uint32_t>(BookIn32(p + 8));
    const uint32_t learn_bits = static_cast<uint32_t>(BookIn32(p + 12));
    memcpy(&records[i].learn_value, &learn_bits, 4);
  }
  return got;
}

int BookClusterOut(FILE *file, int count, const BookPosition *records) {
  static unsigned char bytes[BOOK_BUFFER_RECORDS * BOOK_RECORD_BYTES];
  if (count <= 0) return 0;
  if (count > BOOK_BUFFER_RECORDS) count = BOOK_BUFFER_RECORDS;
  for (int i = 0; i < count; i++) BookEncodeRecord(records[i], bytes + BOOK_RECORD_BYTES * i);
  return static_cast<int>(fwrite(bytes, BOOK_RECORD_BYTES, count, file));
}

int BookReadIndexEntry(FILE *file, uint64_t hash_key) {
  unsigned char bytes[4];
  if (!file) return -1;
  if (fseek(file, 4L * BookClusterNumber(hash_key), SEEK_SET) != 0) return -1;
  if (fread(bytes, 1, 4, file) != 4) return -1;
  return BookIn32(bytes);
}

int BookReadCluster(FILE *file, int offset) {
  unsigned char bytes[4];
  if (!file || offset <= 0) return 0;
  // The file size bounds every offset and count: a damaged book is refused
  // instead of being read past its end or past the buffer.
  if (fseek(file, 0, SEEK_END) != 0) return -1;
  const long size = ftell(file);
  // The 8 bytes are the cluster's own count and the version word, so even an empty cluster at
  // 131072 needs a file of 131080 bytes.
  if (offset < BOOK_INDEX_BYTES || offset > size - 8) {
    Print(DISPLAY_ALWAYS, "ERROR!  book cluster offset %d is outside the book file.\n", offset);
    return -1;
  }
  if (fseek(file, offset, SEEK_SET) != 0 || fread(bytes, 1, 4, file) != 4) return -1;
  const int count = BookIn32(bytes);
  // The count's range is tested before it is multiplied. Three records at 131072 end at 131072 + 4
  // + 48 = 131124, which must leave the last 4 bytes free.
  if (count < 0 || count > BOOK_BUFFER_RECORDS ||
      offset + 4L + static_cast<long>(count) * BOOK_RECORD_BYTES > size - 4) {
    Print(DISPLAY_ALWAYS, "ERROR!  book cluster at offset %d has a bad record count (%d).\n",
          offset, count);
    return -1;
  }
  if (BookClusterIn(file, count, book_buffer) != count) return -1;
  return count;
}

// "22.17 x" gives 22 * 65536 + 17 = 1441809; without a dot the minor part is 0.
int BookVersionWord(const char *version_text) {
  const int major = atoi(version_text);
  const char *dot = strchr(version_text, '.');
  const int minor = dot ? atoi(dot + 1) : 0;
  return major * 65536 + minor;
}

int BookVersionAccepted(int word) {
  // The upper half is read as signed, so a word such as 0xffff0000 gives major -1 and is refused.
  const int major = static_cast<int16_t>(static_cast<uint32_t>(word) >> 16);
  const int minor = word & 0xffff;
  return major > 20 || (major == 20 && minor >= 17);
}

int BookCheckVersion(FILE *file) {
  unsigned char bytes[4];
  if (!file) return 0;
  // The seek fails on a file shorter than 4 bytes, which then counts as not accepted.
  if (fseek(file, -4, SEEK_END) != 0 || fread(bytes, 1, 4, file) != 4) return 0;
  return BookVersionAccepted(BookIn32(bytes));
}
