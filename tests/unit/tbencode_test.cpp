// The table maker's compressor, read back by a small reader written here
// from the file format alone (header fields, checksum, code lengths,
// canonical codes, matches), so that a fault on either side shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "tablebases/maker/tbencode.h"
#include "tablebases/tbdecode.h"
#include "tablebases/tbformat.h"

namespace {

// Bits most significant first.
struct BitReader {
  // Borrowed, so the vector must outlive the reader.
  const std::vector<uint8_t> *in;
  size_t bit;
  uint32_t Take(int n) {
    uint32_t v = 0;
    for (int i = 0; i < n; i++, bit++) {
      size_t byte = bit / 8;
      // Bits past the end read as zero, so an overrun never leaves the buffer; Decode finds it
      // afterwards by comparing the bit position with the block size. Bit 10, for example, is in
      // byte 1 and is shifted down by 5.
      int b = byte < in->size() ? (*in)[byte] >> (7 - bit % 8) & 1 : 0;
      v = v << 1 | uint32_t(b);
    }
    return v;
  }
};

// Does no bounds check: the caller must have at + 3 inside the file.
uint32_t BigEndian(const std::vector<uint8_t> &f, size_t at) {
  return uint32_t(f[at]) << 24 | uint32_t(f[at + 1]) << 16 | uint32_t(f[at + 2]) << 8 | f[at + 3];
}

// A canonical code as (length, code) -> symbol, decoded bit by bit.
struct Code {
  // Indexed by symbol; zero marks a symbol without a code.
  std::vector<uint8_t> lengths;
  // The sum of 2^-length must be exactly 1: lengths 1, 2, 2 give 0.5 + 0.25 + 0.25. Such sums are
  // exact in a double, so == is sound here. A code with no symbols passes, one with a single
  // symbol does not.
  bool Complete() const {
    double kraft = 0;
    int used = 0;
    for (uint8_t l : lengths)
      if (l) kraft += 1.0 / double(1ull << l), used++;
    return used == 0 || (used >= 2 && kraft == 1.0);
  }
  int Decode(BitReader &r) {
    // Canonical order: by length, then by symbol; codes of one length are
    // consecutive, and the first of each length follows from the counts.
    if (by_length.empty()) {
      // Built on the first call and then kept, so lengths must not change once decoding has begun.
      by_length.resize(TB_MAX_CODE_LENGTH + 1);
      for (size_t s = 0; s < lengths.size(); s++)
        if (lengths[s]) by_length[lengths[s]].push_back(int(s));
    }
    uint32_t code = 0, first = 0;
    for (int len = 1; len <= TB_MAX_CODE_LENGTH; len++) {
      code = code << 1 | r.Take(1);
      const std::vector<int> &symbols = by_length[len];
      // With lengths 1, 2, 2 the bit 0 gives symbol 0. After a 1, first becomes (0 + 1) << 1 = 2,
      // so the bits 10 make code 2, offset 0 among the two-bit codes: symbol 1.
      if (code - first < symbols.size()) return symbols[code - first];
      first = (first + uint32_t(symbols.size())) << 1;
    }
    // Reached only when the code is empty or incomplete.
    return -1;
  }
  std::vector<std::vector<int>> by_length;
};

// A long list is itself coded: the function calls itself once for the TB_AUX_SYMBOLS lengths of
// two helper codes, and that inner call takes the plain form below.
std::vector<uint8_t> ReadLengths(BitReader &r, int count) {
  std::vector<uint8_t> lengths(count, 0);
  // A set first bit means that every length is zero and nothing more follows.
  if (r.Take(1)) return lengths;
  if (count <= TB_AUX_SYMBOLS) {
    int width = int(r.Take(5));
    for (int i = 0; i < count;) {
      lengths[i] = uint8_t(r.Take(width));
      if (lengths[i++]) continue;
      // A zero length is followed by the number of further zeros, which the vector already holds.
      // The list 3, 0, 0, 0, 2 is read as 3, 0, then a count of 2, then 2.
      int zeros = int(r.Take(4));
      EXPECT_LE(i + zeros, count);
      i += zeros;
    }
    return lengths;
  }
  std::vector<uint8_t> aux = ReadLengths(r, TB_AUX_SYMBOLS);
  Code a{std::vector<uint8_t>(aux.begin(), aux.begin() + 64), {}};
  Code b{std::vector<uint8_t>(aux.begin() + 64, aux.end()), {}};
  EXPECT_TRUE(a.Complete() && b.Complete());
  for (int i = 0; i < count;) {
    int s = a.Decode(r);
    // Values 0 to 31 are one length; 32 to 63 start a run of the length s - 32.
    if (s <= 31) {
      lengths[i++] = uint8_t(s);
      continue;
    }
    int rr = b.Decode(r);
    // The ranges join without a gap: rr 0 to 31 gives runs of 2 to 33, rr 32 gives 34, rr 33 with
    // one extra bit 35 or 36, and rr 34 with two 37 to 40.
    int n = rr <= 31 ? rr + 2 : (1 << (rr - 32)) + int(r.Take(rr - 32)) + 33;
    EXPECT_LE(i + n, count);
    // A failed EXPECT does not stop the function, so the loop keeps its own bound on i.
    for (int k = 0; k < n && i < count; k++) lengths[i++] = uint8_t(s - 32);
  }
  return lengths;
}

// Everything a reader learns from a file, and the decoded table.
struct ReadBack {
  std::vector<uint8_t> data;
  int stored_blocks = 0;
  int compressed_blocks = 0;
};

ReadBack Decode(const std::vector<uint8_t> &f) {
  ReadBack out;
  EXPECT_EQ(std::memcmp(f.data(), TB_BANNER, TB_BANNER_BYTES), 0);
  uint32_t h = BigEndian(f, TB_HEADER_SIZE_AT);
  EXPECT_GE(h, uint32_t(TB_MIN_HEADER_BYTES));
  EXPECT_EQ(f[TB_BLOCK_LOG2_AT], TB_BLOCK_LOG2);
  EXPECT_EQ(f[TB_DISTANCE_COUNT_AT], TB_DISTANCE_COUNT);
  EXPECT_EQ(BigEndian(f, TB_FORMAT_TAG_AT), TB_FORMAT_TAG);
  // The checksum is the header's last four bytes and covers all that precede it.
  EXPECT_EQ(CRC32(f.data(), h - 4, 0), BigEndian(f, h - 4));
  uint32_t n = BigEndian(f, TB_BLOCK_COUNT_AT);
  // The 8 * n bytes after the fixed header are stepped over, not checked here.
  BitReader r{&f, size_t(TB_FIXED_HEADER_BYTES + 8 * n) * 8};
  std::vector<int> stored(n), distance(TB_DISTANCE_COUNT);
  // Thirteen bits reach only 8191, so a full block's size is written as zero.
  for (uint32_t i = 0; i < n; i++) stored[i] = int(r.Take(13)) ?: TB_BLOCK_BYTES;
  int last = int(r.Take(13)) ?: TB_BLOCK_BYTES;
  for (int &d : distance) {
    d = int(r.Take(13));
    EXPECT_GT(d, 0);
  }
  // The code lengths start on a whole byte: bit 13 moves to 16, while 16 stays.
  r.bit = (r.bit + 7) / 8 * 8;
  Code code{ReadLengths(r, TB_SYMBOLS), {}};
  EXPECT_TRUE(code.Complete());
  EXPECT_LE(r.bit / 8, h - 4);
  size_t at = h;
  for (uint32_t i = 0; i < n; i++) {
    int size = i + 1 == n ? last : TB_BLOCK_BYTES;
    std::vector<uint8_t> block(f.begin() + at, f.begin() + at + stored[i]);
    at += stored[i];
    // Equal stored and decoded sizes are the only mark of a block kept uncompressed.
    if (stored[i] == size) {
      out.stored_blocks++;
      out.data.insert(out.data.end(), block.begin(), block.end());
      continue;
    }
    out.compressed_blocks++;
    BitReader br{&block, 0};
    size_t start = out.data.size();
    while (out.data.size() - start < size_t(size)) {
      int s = code.Decode(br);
      if (s < TB_LITERALS) {
        out.data.push_back(uint8_t(s));
        continue;
      }
      // Each distance owns 32 consecutive symbols, one per length class: TB_LITERALS + 37 means
      // distance[1] with class 5.
      int d = distance[(s - TB_LITERALS) / 32], c = (s - TB_LITERALS) % 32;
      int length = TbLengthBase(c) + int(br.Take(TbLengthExtraBits(c)));
      EXPECT_LE(size_t(d), out.data.size() - start) << "a match reaches before its block";
      if (size_t(d) > out.data.size() - start) return out;
      // Copied byte by byte because a match may overlap its own output: distance 1 repeats the
      // last byte length times.
      for (int k = 0; k < length; k++) out.data.push_back(out.data[out.data.size() - d]);
    }
    // The loop above tests the size only between symbols, so a last match that is too long shows
    // here.
    EXPECT_EQ(out.data.size() - start, size_t(size)) << "block " << i << " ends inside a match";
    EXPECT_LE((br.bit + 7) / 8, block.size());
  }
  EXPECT_EQ(at, f.size());
  return out;
}

// Bytes shaped like a table: long runs of a few values, repeats at a period.
std::vector<uint8_t> TableLike(size_t size, unsigned seed) {
  // The fixed seed makes the same table on every run.
  std::mt19937 random(seed);
  std::vector<uint8_t> data(size);
  for (size_t i = 0; i < size; i++) {
    if (i >= 62 && random() % 4) {
      data[i] = data[i - 62];
    } else {
      data[i] = uint8_t(random() % 3 == 0 ? 0 : 120 + random() % 7);
    }
  }
  return data;
}

void AddNoise(std::vector<uint8_t> &data, size_t from, size_t bytes, unsigned seed) {
  std::mt19937 random(seed);
  for (size_t i = from; i < from + bytes; i++) data[i] = uint8_t(random());
}

}  // namespace

TEST(TableEncoder, FilesReadBackByteForByte) {
  struct Case {
    const char *what;
    std::vector<uint8_t> data;
    bool some_stored, some_compressed;
  };
  std::vector<Case> cases;
  cases.push_back({"table-like, several blocks and a short last one", TableLike(5 * 8192 + 1234, 1),
                   false, true});
  cases.push_back({"one short block", TableLike(300, 2), false, true});
  cases.push_back({"whole blocks only", TableLike(3 * 8192, 3), false, true});
  cases.push_back({"one value throughout", std::vector<uint8_t>(20000, 0x7e), false, true});
  std::vector<uint8_t> noisy = TableLike(20 * 8192, 4);
  AddNoise(noisy, 9 * 8192, 8192, 5);  // one block of noise: stored
  cases.push_back({"a block of noise among table-like ones", noisy, true, true});
  std::vector<uint8_t> all_noise(3 * 8192 + 17);
  AddNoise(all_noise, 0, all_noise.size(), 6);
  cases.push_back({"noise only", all_noise, true, false});
  for (const Case &c : cases) {
    std::vector<uint8_t> file;
    EncodeStats stats{};
    char why[200] = "";
    ASSERT_TRUE(EncodeTableFile(c.data.data(), c.data.size(), &file, &stats, why, sizeof why))
        << c.what << why;
    ReadBack back = Decode(file);
    EXPECT_TRUE(back.data == c.data) << c.what;
    EXPECT_EQ(back.stored_blocks > 0, c.some_stored) << c.what;
    EXPECT_EQ(back.compressed_blocks > 0, c.some_compressed) << c.what;
    EXPECT_EQ(back.stored_blocks, stats.stored_blocks) << c.what;
    // The short table and those with stored noise are exempt from the size bound.
    if (!c.some_stored && c.data.size() > 16384) {
      EXPECT_LT(file.size(), c.data.size() / 2) << c.what;
    }
  }
}

TEST(TableEncoder, RefusesEightIncompressibleBlocksBeforeACheckpoint) {
  // Blocks 8-15 of a group stored whole lie 65536 bytes from the next
  // checkpoint, one more than a block offset can hold.
  std::vector<uint8_t> data = TableLike(20 * 8192, 7);
  AddNoise(data, 8 * 8192, 8 * 8192, 8);
  std::vector<uint8_t> file;
  EncodeStats stats{};
  char why[200] = "";
  EXPECT_FALSE(EncodeTableFile(data.data(), data.size(), &file, &stats, why, sizeof why));
  EXPECT_NE(std::strstr(why, "do not compress"), nullptr) << why;
  // Seven of them fit.
  data = TableLike(20 * 8192, 7);
  // Blocks 9 to 15 take 57344 bytes, which leaves 8191 for the compressed block 8.
  AddNoise(data, 9 * 8192, 7 * 8192, 8);
  ASSERT_TRUE(EncodeTableFile(data.data(), data.size(), &file, &stats, why, sizeof why)) << why;
  EXPECT_TRUE(Decode(file).data == data);
}

TEST(TableEncoder, CodeLengthsAreCompleteAndWithinTheLimit) {
  // Fibonacci counts give the deepest trees; one count alone gets a partner.
  std::vector<uint64_t> fibonacci(40);
  fibonacci[0] = fibonacci[1] = 1;
  for (size_t i = 2; i < fibonacci.size(); i++) fibonacci[i] = fibonacci[i - 1] + fibonacci[i - 2];
  std::vector<uint64_t> lone(10, 0);
  // Complete() wants two used symbols, so another must get a length despite its zero count; hence
  // only counted symbols are checked for a nonzero length below.
  lone[7] = 99;
  std::vector<uint64_t> none(10, 0);
  for (const auto &counts : {fibonacci, lone, none}) {
    std::vector<uint8_t> lengths(counts.size());
    // Unlimited, 40 Fibonacci counts would give codes up to 39 bits long, so the limit of 12
    // really has to act.
    BuildCodeLengths(counts.data(), int(counts.size()), 12, lengths.data());
    Code code{lengths, {}};
    EXPECT_TRUE(code.Complete());
    for (size_t i = 0; i < counts.size(); i++) {
      EXPECT_LE(lengths[i], 12);
      if (counts[i]) {
        EXPECT_GT(lengths[i], 0);
      }
    }
  }
}

TEST(TableEncoder, TheEnginesReaderDecodesEveryBlock) {
  // The engine's own header check and block decoder on the maker's files.
  std::vector<uint8_t> noisy = TableLike(40 * 8192 + 999, 11);
  AddNoise(noisy, 17 * 8192, 8192, 12);
  // These cover many blocks with a stored one and a short last one, a single short block, and
  // exactly one full block of a single value.
  for (const std::vector<uint8_t> &data :
       {noisy, TableLike(100, 13), std::vector<uint8_t>(8192, 0)}) {
    std::vector<uint8_t> bytes;
    EncodeStats stats{};
    char why[200] = "";
    ASSERT_TRUE(EncodeTableFile(data.data(), data.size(), &bytes, &stats, why, sizeof why)) << why;
    FILE *file = tmpfile();
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(fwrite(bytes.data(), 1, bytes.size(), file), bytes.size());
    // The stream stands at its end after the write, and C requires a repositioning before it is
    // read.
    rewind(file);
    comp_file_info *info = nullptr;
    ASSERT_EQ(comp_open_file(&info, file), 0);
    comp_block *block = nullptr;
    ASSERT_EQ(comp_alloc_block(&block), 0);
    std::vector<uint8_t> out(TB_BLOCK_BYTES + TB_OUTPUT_SPARE);
    size_t at = 0;
    for (int i = 0; i < info->block_count; i++) {
      int size = i + 1 == info->block_count ? info->last_block_size : TB_BLOCK_BYTES;
      // The output buffer is reused, so each block must be compared before the next is set up.
      ASSERT_EQ(comp_init_block(block, size, out.data()), 0);
      ASSERT_EQ(comp_read_block(block, info, file, i), 0) << "block " << i;
      ASSERT_EQ(comp_decode_and_check_crc(block, info, size), 0) << "block " << i;
      EXPECT_TRUE(std::equal(out.begin(), out.begin() + size, data.begin() + at)) << "block " << i;
      at += size;
    }
    EXPECT_EQ(at, data.size());
    comp_free_block(block);
    comp_close_file(info);
    // Closing a tmpfile also deletes it.
    fclose(file);
  }
}
