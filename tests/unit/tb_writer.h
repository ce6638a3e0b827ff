// A small writer of compressed table files for the reader's tests: any
// code lengths, hand-made block streams, and stored blocks, so that a test
// can build exactly the header or the block that shows a fault.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "tablebases/tbformat.h"

// Most significant bit first, as the reader takes them.
struct TbBitWriter {
  std::vector<uint8_t> bytes;
  int used = 0;  // bits of the last byte in use
  void Put(uint64_t value, int bits) {
    for (int i = bits - 1; i >= 0; i--) {
      if (used == 0) bytes.push_back(0);
      if ((value >> i) & 1) bytes.back() |= uint8_t(0x80 >> used);
      used = (used + 1) % 8;
    }
  }
};

inline void PutBigEndian32(std::vector<uint8_t> &out, size_t at, uint32_t v) {
  for (int i = 0; i < 4; i++) out[at + i] = uint8_t(v >> (24 - 8 * i));
}

// Code lengths in the two-level coding: 128 auxiliary symbols of length 6
// (so code A's symbol s is s in six bits), then each length as its own symbol.
inline void PutCodeLengths(TbBitWriter &w, const uint8_t *lengths, int count) {
  w.Put(0, 1);
  w.Put(0, 1);
  w.Put(3, 5);
  for (int i = 0; i < TB_AUX_SYMBOLS; i++) w.Put(6, 3);
  for (int i = 0; i < count; i++) w.Put(lengths[i], 6);
}

// The code of the block tests: symbols 0-511 nine bits each, so symbol s is
// written as s; matches may use distance numbers 0 to 7.
inline std::vector<uint8_t> NineBitLengths() {
  std::vector<uint8_t> lengths(TB_SYMBOLS, 0);
  for (int s = 0; s < 512; s++) lengths[s] = 9;
  return lengths;
}

inline void PutLiteral(TbBitWriter &w, int byte) { w.Put(byte, 9); }

// A match of length 1 to 262,157 at distance number d (0-7).
inline void PutMatch(TbBitWriter &w, int d, int length) {
  int code = 0;
  while (code < TB_LENGTH_CODES - 1 && TbLengthBase(code + 1) + 0 <= length) code++;
  w.Put(TB_LITERALS + d * TB_LENGTH_CODES + code, 9);
  int extra = TbLengthExtraBits(code);
  if (extra) w.Put(uint64_t(length - TbLengthBase(code)), extra);
}

struct TbTestFile {
  std::vector<uint8_t> lengths = NineBitLengths();
  std::vector<int> distances = std::vector<int>(TB_DISTANCE_COUNT, 1);
  std::vector<std::vector<uint8_t>> blocks;  // stored bytes of each block
  int last_block_size = TB_BLOCK_BYTES;
  int block_log2 = TB_BLOCK_LOG2;
  bool all_lengths_zero = false;
  std::function<void(TbBitWriter &)> section2;  // in place of the code lengths

  // Header and blocks; fix may change the header before its checksum.
  template <typename Fix>
  std::vector<uint8_t> Bytes(Fix fix) const {
    size_t n = blocks.size();
    std::vector<uint8_t> out(TB_FIXED_HEADER_BYTES + TB_PER_BLOCK_BYTES * n, 0);
    for (int i = 0; i < TB_BANNER_BYTES; i++) out[i] = uint8_t(TB_BANNER[i]);
    out[TB_BLOCK_LOG2_AT] = uint8_t(block_log2);
    out[TB_DISTANCE_COUNT_AT] = TB_DISTANCE_COUNT;
    PutBigEndian32(out, TB_BLOCK_COUNT_AT, uint32_t(n));
    PutBigEndian32(out, TB_FORMAT_TAG_AT, TB_FORMAT_TAG);
    TbBitWriter one;
    uint32_t full = 1u << block_log2;
    for (auto &b : blocks) one.Put(b.size() == full ? 0 : b.size(), block_log2);
    one.Put(uint32_t(last_block_size) == full ? 0 : last_block_size, block_log2);
    for (int d : distances) one.Put(d, block_log2);
    out.insert(out.end(), one.bytes.begin(), one.bytes.end());
    TbBitWriter two;
    if (section2)
      section2(two);
    else if (all_lengths_zero)
      two.Put(1, 1);
    else
      PutCodeLengths(two, lengths.data(), TB_SYMBOLS);
    out.insert(out.end(), two.bytes.begin(), two.bytes.end());
    out.resize(out.size() + 4);
    PutBigEndian32(out, TB_HEADER_SIZE_AT, uint32_t(out.size()));
    fix(out);
    PutBigEndian32(out, out.size() - 4, CRC32(out.data(), out.size() - 4, 0));
    for (auto &b : blocks) out.insert(out.end(), b.begin(), b.end());
    return out;
  }
  std::vector<uint8_t> Bytes() const {
    return Bytes([](std::vector<uint8_t> &) {});
  }
};

inline void WriteTestFile(const std::string &path, const std::vector<uint8_t> &bytes) {
  FILE *f = fopen(path.c_str(), "wb");
  if (!f) return;
  fwrite(bytes.data(), 1, bytes.size(), f);
  fclose(f);
}
