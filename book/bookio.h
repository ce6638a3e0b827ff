// Book files: the record layout, the shared cluster buffer, and the
// little-endian converters every reader and writer of book files uses.
//
// Layout: 32768 signed 32-bit cluster offsets (entry = key >> 49; 0 or below
// means no cluster), then the clusters (a 32-bit count and that many 16-byte
// records), then the 32-bit version word as the last 4 bytes.
#pragma once

#include <cstdint>
#include <cstdio>

struct BookPosition {
  uint64_t key;            // book key of a position and the move played in it
  uint32_t status_played;  // bits 24-31 status byte; bits 0-23 count or play percentage
  float learn_value;       // learned value from white's view, in pawns
};

inline constexpr int BOOK_BUFFER_RECORDS = 8000;
inline constexpr int BOOK_CLUSTERS = 32768;
inline constexpr long BOOK_INDEX_BYTES = 4L * BOOK_CLUSTERS;
inline constexpr int BOOK_RECORD_BYTES = 16;

// Status byte bits.
inline constexpr int BOOK_BLUNDER = 0x01;    // "??"
inline constexpr int BOOK_BAD = 0x02;        // "?"
inline constexpr int BOOK_EQUAL = 0x04;      // "="
inline constexpr int BOOK_GOOD = 0x08;       // "!"
inline constexpr int BOOK_VERY_GOOD = 0x10;  // "!!"
inline constexpr int BOOK_BLACK_WON = 0x20;
inline constexpr int BOOK_DRAWN = 0x40;
inline constexpr int BOOK_WHITE_WON = 0x80;

// Main thread only, like every book reader.
// The one buffer every reader loads a cluster into.
extern BookPosition book_buffer[BOOK_BUFFER_RECORDS];

inline constexpr int BookClusterNumber(uint64_t key) { return static_cast<int>(key >> 49); }
inline constexpr int BookStatus(uint32_t status_played) {
  return static_cast<int>(status_played >> 24);
}
inline constexpr int BookPlayed(uint32_t status_played) {
  return static_cast<int>(status_played & 0xffffff);
}

// Book key of a move: the position after it XOR the mover's side key, with
// the top 16 bits of the position before it, so that every move of one
// position falls in that position's cluster.
inline constexpr uint64_t BookKey(uint64_t key_before, uint64_t key_after, uint64_t mover_random) {
  return ((key_after ^ mover_random) & 0x0000ffffffffffffULL) |
         (key_before & 0xffff000000000000ULL);
}

int BookIn32(const unsigned char *bytes);
// Both write into one shared static buffer: copy the bytes out before the next call.
const unsigned char *BookOut32(int value);
const unsigned char *BookOut64(uint64_t value);
// count is at most BOOK_BUFFER_RECORDS; one read or write of count x 16 bytes.
// Return the number of records transferred.
int BookClusterIn(FILE *file, int count, BookPosition *records);
int BookClusterOut(FILE *file, int count, const BookPosition *records);

// The index entry (cluster offset) of the position whose hash_key is given:
// 0 or below when the file has no cluster for it; -1 when it cannot be read.
int BookReadIndexEntry(FILE *file, uint64_t hash_key);
// Loads the cluster at offset into book_buffer and returns its count, or -1
// after a message when the count or offset would overrun the buffer or the
// file. Offsets of 0 or below give 0.
int BookReadCluster(FILE *file, int offset);

// Version word major * 65536 + minor from a text such as "22.0 ZQ".
int BookVersionWord(const char *version_text);
// 1 when a book of that version word may be used.
int BookVersionAccepted(int word);
// Reads the last 4 bytes of the file; 1 when accepted.
int BookCheckVersion(FILE *file);
