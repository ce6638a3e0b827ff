/*
 * Checks the opening book's keys, its byte-level file format and its refusal of damaged files.
 * IndependentKeys rebuilds the random tables from the generator, so a mistake in the engine's
 * tables can't hide by appearing on both sides of a comparison. The file tests build books with
 * tmpfile, write them through the BookOut helpers, and read them back either as raw bytes or
 * through the reader. BookReadCluster leaves its records in the shared book_buffer, so a test must
 * look at that buffer before the next cluster is read.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "book/book.h"
#include "book/bookio.h"
#include "board/init.h"
#include "board_fixture.h"

namespace {

// An independent re-derivation of the key tables: the generator, its seed
// and the order of the draws, written out here rather than taken from board/.
struct IndependentKeys {
  // Types run from 1 to 6, so row 0 is never drawn and stays zero. The same holds for
  // enpassant[0], which stands for no en passant square.
  uint64_t piece[2][7][64] = {};
  uint64_t castle[2][2] = {};
  uint64_t enpassant[65] = {};
  uint64_t side[2] = {};

  IndependentKeys() {
    static const uint32_t seed[54] = {
        0x5414d5f4, 0xb3935330, 0xd0773e27, 0xac62a182, 0x5db20c92, 0xc1e618ac, 0xd003926a,
        0x171fa3b3, 0x9ad12101, 0x762172c1, 0xbc5d9dc3, 0x07b72a70, 0x6e5ac890, 0xf7be54d1,
        0x0d6332fa, 0x56ba8fbe, 0xeba585ec, 0x571421c5, 0x96b3c079, 0x12eb9b92, 0xc07c0978,
        0x0700c5bd, 0x31a43513, 0x74eba4aa, 0x4ec55db5, 0x2c91c2e9, 0x208771f6, 0x304ee204,
        0x1e004673, 0xf3ac22f9, 0xa8561feb, 0xded13435, 0xd03e7513, 0xdae66bc2, 0x01c20be1,
        0x46638997, 0xfb26ce62, 0x01f87fc3, 0xc0016099, 0x44429270, 0xb04f4481, 0xf31b8ad7,
        0x86dd7a46, 0x03e72091, 0x96a22589, 0x74dcb7d4, 0x12d0fc03, 0x474a16e8, 0x2ff5717c,
        0x54bded92, 0x783a9487, 0xe767978c, 0x3052d5cd, 0x16eca191};
    uint32_t x[55];
    memcpy(x, seed, sizeof(seed));
    // The generator needs 55 words of state and the seed array has 54; this is the last one, and i
    // starts on it.
    x[54] = 0x8eaf6d15;
    int i = 54, j = 23;
    auto next = [&]() {
      // The word at i is replaced by its sum with the word at j, modulo 2^32, and the new value is
      // returned. Both indices then step down and wrap from 0 to 54, so they keep their distance.
      const uint32_t v = x[i] += x[j];
      j = j == 0 ? 54 : j - 1;
      i = i == 0 ? 54 : i - 1;
      return v;
    };
    auto next64 = [&]() {
      // The low half is drawn in its own statement because C++ doesn't fix the order in which the
      // operands of | are evaluated. Two draws in one expression could swap the halves.
      const uint64_t low = next();
      return low | uint64_t(next()) << 32;
    };
    // The nesting decides which draw lands where: squares outermost, then types, with white before
    // black. Another order would use up as many draws but give different tables.
    for (int square = 0; square < 64; square++)
      for (int type = 1; type <= 6; type++) {
        piece[white][type][square] = next64();
        piece[black][type][square] = next64();
      }
    castle[white][0] = next64();
    castle[black][0] = next64();
    castle[white][1] = next64();
    castle[black][1] = next64();
    for (int square = 1; square <= 64; square++) enpassant[square] = next64();
    side[black] = next64();
    side[white] = next64();
  }

  uint64_t StartKey() const {
    // The key covers piece placement only; no castling or en passant word is mixed in.
    static const int back_rank[8] = {rook, knight, bishop, queen, king, bishop, knight, rook};
    uint64_t key = 0;
    for (int file = 0; file < 8; file++)
      key ^= piece[white][back_rank[file]][file] ^ piece[white][pawn][8 + file] ^
             piece[black][pawn][48 + file] ^ piece[black][back_rank[file]][56 + file];
    return key;
  }
};

}  // namespace

TEST(BookKey, AfterE4FromTheStartPosition) {
  const IndependentKeys keys;
  EXPECT_EQ(keys.piece[white][pawn][A1], 0x4890d6a4039b11bfULL);
  const uint64_t before = keys.StartKey();
  // No black pawn beside e4, so the double step sets no en passant square.
  const uint64_t after = before ^ keys.piece[white][pawn][E2] ^ keys.piece[white][pawn][E4];
  // The top bits come from the position before the move and the low 48 from the position after it,
  // mixed with the side word. Moves from one position therefore share a cluster.
  const uint64_t key = BookKey(before, after, keys.side[white]);
  EXPECT_EQ(key, 0xa2d1e95ee01ff40dULL);
  // The cluster number is the top 15 bits: 0xa2d1 is 41681, and dropping its lowest bit gives
  // 20840.
  EXPECT_EQ(BookClusterNumber(key), 20840);
  EXPECT_EQ(BookClusterNumber(before), 20840);
  EXPECT_EQ((key ^ after) & 0x0000ffffffffffffULL, keys.side[white] & 0x0000ffffffffffffULL);
}

TEST(BookKey, EngineKeyTablesMatchTheIndependentOnes) {
  InitializeBoardTablesOnce();
  const IndependentKeys keys;
  for (int colour = 0; colour < 2; colour++) {
    for (int type = 1; type <= 6; type++)
      for (int square = 0; square < 64; square++)
        ASSERT_EQ(piece_random[colour][type][square], keys.piece[colour][type][square])
            << colour << type << square;
    EXPECT_EQ(castle_random[colour][0], keys.castle[colour][0]);
    EXPECT_EQ(castle_random[colour][1], keys.castle[colour][1]);
    EXPECT_EQ(wtm_random[colour], keys.side[colour]);
  }
  // Starts at 0, unlike the draws, to check that the entry for no square is zero.
  for (int square = 0; square <= 64; square++)
    EXPECT_EQ(enpassant_random[square], keys.enpassant[square]);
}

TEST(BookIo, LittleEndianConverters) {
  const unsigned char *bytes = BookOut64(0x0102030405060708ULL);
  const unsigned char expected64[8] = {8, 7, 6, 5, 4, 3, 2, 1};
  EXPECT_EQ(memcmp(bytes, expected64, 8), 0);
  // One shared buffer: the 32-bit write replaces the first four bytes.
  BookOut32(-2);
  // In two's complement -2 is 0xfffffffe, stored low byte first. The 4, 3, 2, 1 are left over from
  // the 64-bit write.
  const unsigned char expected32[8] = {0xfe, 0xff, 0xff, 0xff, 4, 3, 2, 1};
  EXPECT_EQ(memcmp(bytes, expected32, 8), 0);
  EXPECT_EQ(BookIn32(bytes), -2);
  const unsigned char big[4] = {0x00, 0x00, 0x16, 0x00};
  EXPECT_EQ(BookIn32(big), 22 * 65536);
}

TEST(BookIo, ClusterRecordsRoundTripByteExactly) {
  FILE *file = tmpfile();
  ASSERT_NE(file, nullptr);
  // The top byte of the second field is the status and the low 24 bits are the play count:
  // 0x88000005 is status 0x88, played 5 times.
  BookPosition records[2] = {{0x1122334455667788ULL, 0x88000005u, 0.0f},
                             {0xa2d1e95ee01ff40dULL, 0x40000001u, -0.75f}};
  EXPECT_EQ(BookClusterOut(file, 2, records), 2);
  unsigned char bytes[32];
  // A stream open for both needs a reposition or flush between writing and reading.
  rewind(file);
  ASSERT_EQ(fread(bytes, 1, 32, file), 32u);
  const unsigned char first[16] = {0x88, 0x77, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11,
                                   0x05, 0x00, 0x00, 0x88, 0x00, 0x00, 0x00, 0x00};
  EXPECT_EQ(memcmp(bytes, first, 16), 0);
  // As a float -0.75 is 0xbf400000. It sits at byte 28: one record of 16 bytes, then 8 of key and
  // 4 of status.
  const unsigned char minus_three_quarters[4] = {0x00, 0x00, 0x40, 0xbf};
  EXPECT_EQ(memcmp(bytes + 28, minus_three_quarters, 4), 0);
  BookPosition back[2];
  rewind(file);
  EXPECT_EQ(BookClusterIn(file, 2, back), 2);
  EXPECT_EQ(back[0].key, records[0].key);
  EXPECT_EQ(BookStatus(back[0].status_played), BOOK_GOOD | BOOK_WHITE_WON);
  EXPECT_EQ(BookPlayed(back[0].status_played), 5);
  EXPECT_EQ(back[1].learn_value, -0.75f);
  fclose(file);
}

TEST(BookIo, VersionWords) {
  // A version is major * 65536 + minor, so one integer comparison orders them: 19.99 falls below
  // 20.17 although 99 exceeds 17.
  struct Case {
    int word;
    int accepted;
  } cases[] = {
      {20 * 65536 + 16, 0}, {20 * 65536 + 17, 1}, {21 * 65536, 1}, {19 * 65536 + 99, 0}, {-1, 0}};
  for (const Case &c : cases) EXPECT_EQ(BookVersionAccepted(c.word), c.accepted) << c.word;
  EXPECT_EQ(BookVersionWord("22.0 ZQ"), 22 * 65536);
  EXPECT_EQ(BookVersionWord("20.17"), 20 * 65536 + 17);
}

namespace {

// A book file in memory: an index with one cluster entry, the cluster's
// count word and records as given, and a version word at the end.
FILE *WriteBook(int cluster, int offset, int count, int records, int version) {
  FILE *file = tmpfile();
  for (int i = 0; i < BOOK_CLUSTERS; i++) fwrite(BookOut32(i == cluster ? offset : -1), 1, 4, file);
  fwrite(BookOut32(count), 1, 4, file);
  for (int i = 0; i < records; i++) {
    BookPosition record = {uint64_t(cluster) << 49 | uint64_t(i + 1), 0x80000001u + i, 0.0f};
    BookClusterOut(file, 1, &record);
  }
  fwrite(BookOut32(version), 1, 4, file);
  fflush(file);
  return file;
}

}  // namespace

TEST(BookIo, ClusterReaderRefusesDamagedBooks) {
  const int good = 22 * 65536;
  const uint64_t position = uint64_t(7) << 49;
  // A result of -1 means refused, and 0 means a cluster without records. A count of 40 would need
  // 640 bytes where only two records and the version word follow.
  struct Case {
    const char *what;
    int offset, count, records, expected;
  } cases[] = {
      {"sound cluster", int(BOOK_INDEX_BYTES), 3, 3, 3},
      {"empty cluster", int(BOOK_INDEX_BYTES), 0, 0, 0},
      {"count above the buffer", int(BOOK_INDEX_BYTES), BOOK_BUFFER_RECORDS + 1, 2, -1},
      {"negative count", int(BOOK_INDEX_BYTES), -5, 2, -1},
      {"count past the end of the file", int(BOOK_INDEX_BYTES), 40, 2, -1},
      {"offset past the end of the file", 1 << 30, 1, 1, -1},
      {"offset inside the index", 64, 1, 1, -1},
  };
  for (const Case &c : cases) {
    FILE *file = WriteBook(7, c.offset, c.count, c.records, good);
    const int offset = BookReadIndexEntry(file, position);
    // The index entry comes back as stored, even when it points nowhere sensible; refusing it is
    // left to BookReadCluster.
    EXPECT_EQ(offset, c.offset) << c.what;
    EXPECT_EQ(BookReadCluster(file, offset), c.expected) << c.what;
    if (c.expected > 0) {
      EXPECT_EQ(BookPlayed(book_buffer[2].status_played), 3);
    }
    EXPECT_EQ(BookReadIndexEntry(file, uint64_t(8) << 49), -1) << "an empty entry";
    // An empty index entry can be passed straight on: offset -1 reads as no records, not as
    // damage.
    EXPECT_EQ(BookReadCluster(file, -1), 0);
    EXPECT_EQ(BookCheckVersion(file), 1);
    fclose(file);
  }
  FILE *old = WriteBook(7, int(BOOK_INDEX_BYTES), 0, 0, 20 * 65536 + 16);
  EXPECT_EQ(BookCheckVersion(old), 0);
  fclose(old);
}
