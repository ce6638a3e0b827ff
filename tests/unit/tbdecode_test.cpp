/*
 * Builds small table files with the test writer and checks how the reader opens, refuses and
 * decodes them. Bytes go from a TbTestFile into a TempFile; OpenCode stops after the header, while
 * DecodeBlock goes on to allocate, init, read and decode block 0, in that order. Refusals are
 * matched by exact error code, the number of the check together with its kind, so a file turned
 * away for another reason still fails its test. The Huffman tests need no file and call the table
 * builder and the length reader directly on bytes in memory.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "tablebases/tbdecode.h"
#include "tb_writer.h"

namespace {

// A file in a fresh directory, opened for reading; closed and removed at the end.
struct TempFile {
  // A writable array, because mkdtemp replaces the six X characters in place.
  char directory[64] = "/tmp/ostrel-tbdecode-XXXXXX";
  std::string path;
  FILE *file = nullptr;
  // If the directory cannot be made, file stays null; OpenCode turns that into -1, which is no
  // reader code.
  explicit TempFile(const std::vector<uint8_t> &bytes) {
    if (!mkdtemp(directory)) return;
    path = std::string(directory) + "/t.emd";
    WriteTestFile(path, bytes);
    file = fopen(path.c_str(), "rb");
  }
  // The file goes before the directory, since rmdir removes only an empty one.
  ~TempFile() {
    if (file) fclose(file);
    unlink(path.c_str());
    rmdir(directory);
  }
};

// The temporary file is closed and gone on return, so an info obtained here serves for header
// fields and offsets, not for reading blocks. On success the caller closes it.
int OpenCode(const std::vector<uint8_t> &bytes, comp_file_info **info) {
  TempFile t(bytes);
  if (!t.file) return -1;
  return comp_open_file(info, t.file);
}

// Repeatable bytes that differ by seed, so that mixed-up blocks show. The shift changes the mask
// every 32 bytes: with seed 1, byte 0 is 1 and byte 32 is 225 ^ 1 = 224.
std::vector<uint8_t> Pattern(int size, int seed) {
  std::vector<uint8_t> v(size);
  for (int i = 0; i < size; i++) v[i] = uint8_t((i * 7 + seed) ^ (i >> 5));
  return v;
}

// The single block is also the last one, so its decoded size goes into last_block_size, while the
// stored size is the length of the stream.
TbTestFile OneBlockFile(const TbBitWriter &stream, int decoded) {
  TbTestFile f;
  f.blocks = {stream.bytes};
  f.last_block_size = decoded;
  return f;
}

// Decodes block 0 of f until end bytes exist, into out (the block's room and spare).
int DecodeBlock(const TbTestFile &f, int end, std::vector<uint8_t> &out, comp_block **kept) {
  TempFile t(f.Bytes());
  comp_file_info *info = nullptr;
  int code = comp_open_file(&info, t.file);
  if (code) return code;
  // The 0xEE filling marks bytes the decoder never wrote; tests look for it just past the expected
  // output.
  out.assign(TB_BLOCK_BYTES + TB_OUTPUT_SPARE, 0xEE);
  comp_block *block = nullptr;
  code = comp_alloc_block(&block);
  if (!code) code = comp_init_block(block, TB_BLOCK_BYTES, out.data());
  if (!code) code = comp_read_block(block, info, t.file, 0);
  if (!code) code = comp_decode_and_check_crc(block, info, end);
  comp_close_file(info);
  // With kept the block passes to the caller, who reads its pending count and must free it; out
  // must outlive any use of its output pointers.
  if (kept)
    *kept = block;
  else
    comp_free_block(block);
  return code;
}

}  // namespace

// One valid two-block file is spoiled in one place per case, and each case names the check that
// must notice.
TEST(TbHeader, ChecksEveryField) {
  TbTestFile good;
  good.blocks = {Pattern(TB_BLOCK_BYTES, 1), Pattern(100, 2)};
  good.last_block_size = 100;
  struct Case {
    const char *what;
    // A change made here is covered by the checksum computed afterwards, so the file gets past the
    // checksum and the field's own check has to refuse it.
    std::function<void(std::vector<uint8_t> &)> fix;     // before the checksum
    std::function<void(std::vector<uint8_t> &)> damage;  // after it
    int check, kind;
  };
  auto none = [](std::vector<uint8_t> &) {};
  std::vector<Case> cases = {
      {"banner", none, [](auto &b) { b[0] ^= 1; }, 711, TB_READ_ERROR},
      {"short", none, [](auto &b) { b.resize(79); }, 708, TB_READ_ERROR},
      {"H 83", [](auto &b) { PutBigEndian32(b, TB_HEADER_SIZE_AT, 83); }, none, 720,
       TB_BROKEN_DATA},
      {"b 17", [](auto &b) { b[TB_BLOCK_LOG2_AT] = 17; }, none, 720, TB_BROKEN_DATA},
      {"distances", [](auto &b) { b[TB_DISTANCE_COUNT_AT] = 23; }, none, 723, TB_BROKEN_DATA},
      {"tag", [](auto &b) { b[TB_FORMAT_TAG_AT + 3] ^= 4; }, none, 728, TB_BROKEN_DATA},
      {"checksum", none, [](auto &b) { b[100] ^= 0x10; }, 742, TB_BROKEN_DATA},
      {"no blocks", [](auto &b) { PutBigEndian32(b, TB_BLOCK_COUNT_AT, 0); }, none, 724,
       TB_BROKEN_DATA},
      {"count top bit", [](auto &b) { PutBigEndian32(b, TB_BLOCK_COUNT_AT, 0x80000002u); }, none,
       724, TB_BROKEN_DATA},
      {"H past the file", [](auto &b) { PutBigEndian32(b, TB_HEADER_SIZE_AT, 1u << 30); }, none,
       736, TB_READ_ERROR},
      {"sections past H", [](auto &b) { PutBigEndian32(b, TB_BLOCK_COUNT_AT, 200); }, none, 738,
       TB_BROKEN_DATA},
      {"blocks past the end", none, [](auto &b) { b.resize(b.size() - 1); }, 830, TB_BROKEN_DATA},
  };
  for (const Case &c : cases) {
    std::vector<uint8_t> bytes = good.Bytes(c.fix);
    c.damage(bytes);
    // The pointer starts out non-null, so finding it null afterwards proves that a failed open
    // clears it.
    static comp_file_info stale;
    comp_file_info *info = &stale;
    int code = OpenCode(bytes, &info);
    EXPECT_EQ(TbErrorCheck(code), c.check) << c.what;
    EXPECT_EQ(TbErrorKind(code), c.kind) << c.what;
    EXPECT_EQ(info, nullptr) << c.what;
  }
  EXPECT_EQ(comp_open_file(nullptr, nullptr), TbErrorCode(701, TB_BAD_ARGUMENT));
  comp_file_info *info = nullptr;
  ASSERT_EQ(OpenCode(good.Bytes(), &info), 0);
  EXPECT_EQ(info->block_count, 2);
  EXPECT_EQ(info->block_size, TB_BLOCK_BYTES);
  EXPECT_EQ(info->last_block_size, 100);
  comp_close_file(info);
}

TEST(TbHeader, RefusesMalformedCodeLengths) {
  struct Case {
    std::vector<std::pair<int, int>> lengths;  // symbol, length; the rest 0
    int check;
  };
  std::vector<Case> cases = {
      {{{0, 1}, {1, 2}}, 822},          // over-subscribed
      {{{0, 2}, {1, 2}, {2, 2}}, 822},  // incomplete
      {{{5, 2}}, 822},                  // one code, not of length 1
  };
  for (const Case &c : cases) {
    TbTestFile f;
    f.blocks = {Pattern(50, 3)};
    f.last_block_size = 50;
    // Clears the writer's default nine-bit code, so that the symbols listed in the case are the
    // only ones with a code.
    f.lengths.assign(TB_SYMBOLS, 0);
    for (auto [s, l] : c.lengths) f.lengths[s] = uint8_t(l);
    comp_file_info *info = nullptr;
    EXPECT_EQ(OpenCode(f.Bytes(), &info), TbErrorCode(c.check, TB_BROKEN_DATA));
  }
  // Auxiliary code lengths that over-subscribe: the lengths are malformed.
  TbTestFile f;
  f.blocks = {Pattern(50, 3)};
  f.last_block_size = 50;
  // The same opening as PutCodeLengths, but with auxiliary lengths of 5 instead of 6. Five bits
  // give just 32 codes, too few for the symbols, so the reader must stop at 815, before any symbol
  // lengths are read.
  f.section2 = [](TbBitWriter &w) {
    w.Put(0, 1);
    w.Put(0, 1);
    w.Put(3, 5);
    for (int i = 0; i < TB_AUX_SYMBOLS; i++) w.Put(5, 3);
  };
  comp_file_info *info = nullptr;
  EXPECT_EQ(OpenCode(f.Bytes(), &info), TbErrorCode(815, TB_BROKEN_DATA));
}

TEST(TbHeader, BlockOffsetsFromCheckpoints) {
  TbTestFile f;
  for (int i = 0; i < 20; i++) f.blocks.push_back(Pattern(1000 + 37 * i, i));
  // Equals the stored size of block 19, 1703 bytes. The blocks are never decoded, so their
  // contents need not be valid streams.
  f.last_block_size = 1000 + 37 * 19;
  std::vector<uint8_t> bytes = f.Bytes();
  uint64_t header = bytes.size();
  // What is left after taking off the blocks is the header's size, where block 0 starts.
  for (auto &b : f.blocks) header -= b.size();
  comp_file_info *info = nullptr;
  ASSERT_EQ(OpenCode(bytes, &info), 0);
  uint64_t offset = header;
  // Runs one past the last block: offset 20 is the end of block 19, and so the end of the file.
  for (int i = 0; i <= 20; i++) {
    EXPECT_EQ(calculate_offset(info, i), offset) << i;
    if (i < 20) offset += f.blocks[i].size();
  }
  // Checkpoint 2 would lie beyond the twenty blocks, so it holds the end of the file.
  EXPECT_EQ(info->checkpoints[2], bytes.size());
  comp_close_file(info);
}

// Blocks 8 to 15 stored whole lie 65,536 bytes before checkpoint 1: a 16-bit
// distance cannot say that, so the file is refused instead of misread.
TEST(TbHeader, RefusesOffsetDeltaOverflow) {
  TbTestFile f;
  for (int i = 0; i < 16; i++) f.blocks.push_back(Pattern(TB_BLOCK_BYTES, i));
  comp_file_info *info = nullptr;
  EXPECT_EQ(OpenCode(f.Bytes(), &info), TbErrorCode(826, TB_BROKEN_DATA));
  // One byte less makes the distance 65,535, the largest that 16 bits hold, so the same file now
  // opens.
  f.blocks[12].resize(TB_BLOCK_BYTES - 1);
  EXPECT_EQ(OpenCode(f.Bytes(), &info), 0);
  comp_close_file(info);
}

TEST(TbHuffman, CanonicalTables) {
  // Eight first-level entries, one for each value of three bits, and two further entries per
  // symbol.
  int16_t table[(1 << 3) + 2 * 4];
  const uint8_t lengths[4] = {2, 1, 3, 3};  // codes 10, 0, 110, 111
  ASSERT_EQ(huffman_decode_create(table, lengths, 4, 3), 0);
  // An entry is symbol * 32 + code length. Indices 0 to 3 begin with the bit 0 and give symbol 1,
  // length 1: 33. Indices 4 and 5 begin with 10: symbol 0, length 2. Then 110 gives 2 * 32 + 3 =
  // 67 and 111 gives 99.
  const int16_t expected[8] = {33, 33, 33, 33, 2, 2, 67, 99};
  for (int i = 0; i < 8; i++) EXPECT_EQ(table[i], expected[i]) << i;

  struct Case {
    std::vector<uint8_t> lengths;
    int code;
  };
  // Lengths 1, 2 and 2, 2, 2 each leave a quarter of the code space unused; four codes of length 1
  // want twice the space there is. A lone code must have length 1, and 32 does not fit the five
  // bits an entry has for a length. No codes at all is accepted.
  std::vector<Case> cases = {
      {{1, 2}, TbErrorCode(363, TB_BROKEN_DATA)},
      {{2, 2, 2}, TbErrorCode(363, TB_BROKEN_DATA)},
      {{1, 1, 1, 1}, TbErrorCode(367, TB_BROKEN_DATA)},
      {{0, 2, 0}, TbErrorCode(347, TB_BROKEN_DATA)},
      {{32, 1, 1}, TbErrorCode(336, TB_BROKEN_DATA)},
      {{0, 0, 0}, 0},
      {{0, 1, 0}, 0},
  };
  for (const Case &c : cases) {
    int16_t t[8 + 8];
    EXPECT_EQ(huffman_decode_create(t, c.lengths.data(), int(c.lengths.size()), 3), c.code);
  }
  int16_t t[8 + 6];
  const uint8_t zeros[3] = {0, 0, 0}, single[3] = {0, 1, 0};
  // With no choice to make, no bits are consumed: the lone symbol's entry is 1 * 32 + 0, although
  // its given length is 1. Index 5 stands for an arbitrary input.
  huffman_decode_create(t, zeros, 3, 3);
  EXPECT_EQ(t[5], 0);  // symbol 0, no bits
  huffman_decode_create(t, single, 3, 3);
  EXPECT_EQ(t[5], 32);  // symbol 1, no bits
}

// Runs of repeated lengths: 34 is code B's symbol 32 with no extra bit, 35
// its symbol 33 and the bit 0; a run past the count is refused.
TEST(TbHuffman, RepeatedLengthRuns) {
  auto read = [](bool overflow, uint8_t *lengths) {
    TbBitWriter w;
    w.Put(0, 1);
    w.Put(0, 1);
    w.Put(3, 5);
    for (int i = 0; i < TB_AUX_SYMBOLS; i++) w.Put(6, 3);
    // Code A's symbols from 32 up announce a run of the length symbol - 32; the code B symbol
    // after it gives the count.
    w.Put(32 + 7, 6);  // the length 7, 34 times
    w.Put(32, 6);
    w.Put(32 + 7, 6);  // 35 times
    w.Put(33, 6);
    w.Put(0, 1);
    if (overflow) {
      // 34 + 35 lengths are already placed, so 289 more would make 358, past the 200 asked for.
      w.Put(32 + 7, 6);  // 289 times
      w.Put(40, 6);
      w.Put(0, 8);
    } else {
      // 34 + 35 + 131 = 200, exactly the count, so the valid input ends without a run over the
      // edge.
      for (int i = 0; i < 131; i++) w.Put(7, 6);
    }
    w.Put(0, 32);
    // The reader is primed by hand: the window takes the first four bytes, most significant first,
    // and pos goes on from the fifth.
    TbBitReader reader;
    const uint8_t *data = w.bytes.data();
    reader.window = uint32_t(data[0]) << 24 | data[1] << 16 | data[2] << 8 | data[3];
    reader.count = 16;
    reader.pos = data + 4;
    reader.end = data + w.bytes.size();
    reader.overrun = false;
    return huffman_read_length(&reader, lengths, 200);
  };
  uint8_t lengths[200];
  ASSERT_EQ(read(false, lengths), 0);
  for (int i = 0; i < 200; i++) EXPECT_EQ(lengths[i], 7) << i;
  EXPECT_EQ(read(true, lengths), TbErrorCode(491, TB_BROKEN_DATA));
}

TEST(TbDecoder, StoredBlockIsCopied) {
  TbTestFile f;
  f.blocks = {Pattern(TB_BLOCK_BYTES, 5), Pattern(300, 6)};
  f.last_block_size = 300;
  TempFile t(f.Bytes());
  comp_file_info *info = nullptr;
  ASSERT_EQ(comp_open_file(&info, t.file), 0);
  std::vector<uint8_t> out(TB_BLOCK_BYTES + TB_OUTPUT_SPARE);
  comp_block *block = nullptr;
  ASSERT_EQ(comp_alloc_block(&block), 0);
  // One block object serves both reads, and is initialized again before each. The second block is
  // short, so out_pos must stop after 300 bytes.
  for (int i = 0; i < 2; i++) {
    ASSERT_EQ(comp_init_block(block, TB_BLOCK_BYTES, out.data()), 0);
    ASSERT_EQ(comp_read_block(block, info, t.file, i), 0);
    ASSERT_EQ(comp_decode_and_check_crc(block, info, block->block_size), 0);
    EXPECT_EQ(memcmp(out.data(), f.blocks[i].data(), f.blocks[i].size()), 0) << i;
    EXPECT_EQ(block->out_pos, out.data() + f.blocks[i].size());
  }
  // The file has blocks 0 and 1, so index 2 is the first one out of range.
  EXPECT_EQ(comp_read_block(block, info, t.file, 2), TbErrorCode(904, TB_BAD_ARGUMENT));
  comp_free_block(block);
  comp_close_file(info);
}

TEST(TbDecoder, ShortAndLongMatches) {
  // A literal and a match of length 1 at distance 1, decoded to 2 bytes:
  // the four-byte copy leaves three more copies past the end.
  TbBitWriter w;
  PutLiteral(w, 0x41);
  // Distance number 0 means distance 1 here, because the writer sets all distances to 1 by
  // default.
  PutMatch(w, 0, 1);
  std::vector<uint8_t> out;
  ASSERT_EQ(DecodeBlock(OneBlockFile(w, 2), 2, out, nullptr), 0);
  for (int i = 0; i < 5; i++) EXPECT_EQ(out[i], 0x41) << i;
  EXPECT_EQ(out[5], 0xEE);

  // A literal and a match of 29: ten bytes leave 20 pending; thirty finish it.
  TbBitWriter w29;
  PutLiteral(w29, 7);
  PutMatch(w29, 0, 29);
  comp_block *block = nullptr;
  ASSERT_EQ(DecodeBlock(OneBlockFile(w29, 30), 10, out, &block), 0);
  EXPECT_EQ(block->pending, 20);
  for (int i = 0; i < 10; i++) EXPECT_EQ(out[i], 7);
  EXPECT_EQ(out[10], 0xEE);
  comp_free_block(block);
  // This decodes afresh from the start of the stream; it does not resume the 20 pending bytes.
  ASSERT_EQ(DecodeBlock(OneBlockFile(w29, 30), 30, out, &block), 0);
  EXPECT_EQ(block->pending, 0);
  for (int i = 0; i < 30; i++) EXPECT_EQ(out[i], 7);
  comp_free_block(block);

  // Length code 15 with the extra bit 1 is 17; code 31 with 17 ones is
  // 262,157, read in two steps, and all but the block's room stays pending.
  TbBitWriter w17;
  PutLiteral(w17, 9);
  w17.Put(TB_LITERALS + 15, 9);
  w17.Put(1, 1);
  PutLiteral(w17, 10);
  ASSERT_EQ(DecodeBlock(OneBlockFile(w17, 19), 19, out, nullptr), 0);
  // The literal and 17 copies fill bytes 0 to 17. The 10 right behind them shows that the extra
  // bit was consumed and the next code read from the right place.
  EXPECT_EQ(out[17], 9);
  EXPECT_EQ(out[18], 10);
  TbBitWriter wmax;
  PutLiteral(wmax, 3);
  wmax.Put(TB_LITERALS + 31, 9);
  wmax.Put((1 << 17) - 1, 17);
  ASSERT_EQ(DecodeBlock(OneBlockFile(wmax, TB_BLOCK_BYTES - 1), TB_BLOCK_BYTES - 1, out, &block),
            0);
  // The literal takes one byte of the output, so the match supplies TB_BLOCK_BYTES - 2 and the
  // rest of its length is left over.
  EXPECT_EQ(block->pending, TB_MAX_MATCH_LENGTH - (TB_BLOCK_BYTES - 2));
  comp_free_block(block);
}

// Codes of up to 20 bits: lengths 1, 2, ... 20, 20 for the literals 0 to 20
// (literal s is s ones and a zero; 20 is twenty ones).
TEST(TbDecoder, CodesLongerThanTheFirstLevel) {
  TbTestFile f;
  f.lengths.assign(TB_SYMBOLS, 0);
  for (int s = 0; s < 20; s++) f.lengths[s] = uint8_t(s + 1);
  f.lengths[20] = 20;
  TbBitWriter w;
  std::vector<uint8_t> expected;
  for (int i = 0; i < 600; i++) {
    // 13 and 21 have no common factor, so any 21 consecutive steps use each literal once, the
    // longest codes included.
    int s = (i * 13) % 21;
    expected.push_back(uint8_t(s));
    if (s < 20)
      w.Put(((uint64_t(1) << s) - 1) << 1, s + 1);
    else
      w.Put((1 << 20) - 1, 20);
  }
  f.blocks = {w.bytes};
  f.last_block_size = 600;
  std::vector<uint8_t> out;
  ASSERT_EQ(DecodeBlock(f, 600, out, nullptr), 0);
  EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 600), expected);
}

// The stream is not covered by the header's checksum: a match before the
// block's start, a distance of 0 and a stream that runs out are broken data.
TEST(TbDecoder, RefusesBrokenStreams) {
  const int broken = TbErrorCode(950, TB_BROKEN_DATA);
  std::vector<uint8_t> out;
  TbBitWriter before;
  PutLiteral(before, 1);
  PutMatch(before, 1, 5);  // distance 2 from position 1
  TbTestFile f = OneBlockFile(before, 100);
  // The header accepts these distances as they are; whether one reaches too far back shows only
  // while decoding.
  f.distances[1] = 2;
  EXPECT_EQ(DecodeBlock(f, 100, out, nullptr), broken);

  TbBitWriter zero;
  PutLiteral(zero, 1);
  PutMatch(zero, 2, 5);
  f = OneBlockFile(zero, 100);
  f.distances[2] = 0;
  EXPECT_EQ(DecodeBlock(f, 100, out, nullptr), broken);

  TbBitWriter shorter;
  // 40 literals of nine bits fill 45 bytes, far short of the 4000 bytes the header promises.
  for (int i = 0; i < 40; i++) PutLiteral(shorter, i);
  EXPECT_EQ(DecodeBlock(OneBlockFile(shorter, 4000), 4000, out, nullptr), broken);

  // All lengths 0: symbol 0 without bits, so any size decodes to zeros.
  TbTestFile zeros;
  zeros.all_lengths_zero = true;
  // The stored byte's value does not matter, since decoding takes no bits from it.
  zeros.blocks = {{0x55}};
  zeros.last_block_size = 700;
  ASSERT_EQ(DecodeBlock(zeros, 700, out, nullptr), 0);
  for (int i = 0; i < 700; i++) ASSERT_EQ(out[i], 0) << i;
}
