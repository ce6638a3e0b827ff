#include "tablebases/maker/tbencode.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <queue>

#include "tablebases/tbformat.h"

namespace {

inline constexpr int MAIN_CODE_LIMIT = 24;  // code lengths of the 1024 symbols
inline constexpr int AUX_CODE_LIMIT = 15;   // and of the two codes that code them
inline constexpr int AUX_HALF = TB_AUX_SYMBOLS / 2;
inline constexpr int SAMPLE_BLOCKS = 16;  // blocks scanned to choose the distances
inline constexpr int MIN_MATCH = 2;

// Bits are written most significant first, as the reader takes them.
struct BitWriter {
  std::vector<uint8_t> *out;
  uint64_t pending;
  int count;
};

void PutBits(BitWriter &w, uint32_t value, int bits) {
  for (int i = bits - 1; i >= 0; i--) {
    w.pending = w.pending << 1 | (value >> i & 1);
    if (++w.count == 8) {
      w.out->push_back(uint8_t(w.pending));
      w.pending = 0;
      w.count = 0;
    }
  }
}

void FlushBits(BitWriter &w) {
  if (w.count) PutBits(w, 0, 8 - w.count);
}

void PutBigEndian(std::vector<uint8_t> &out, size_t at, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; i++) out[at + i] = uint8_t(value >> (8 * (bytes - 1 - i)));
}

// Canonical codes from lengths: shorter codes first, then by symbol.
void AssignCodes(const uint8_t *lengths, int count, uint32_t *codes) {
  int per_length[TB_MAX_CODE_LENGTH + 1] = {};
  for (int i = 0; i < count; i++) per_length[lengths[i]]++;
  per_length[0] = 0;
  uint32_t next[TB_MAX_CODE_LENGTH + 2] = {}, code = 0;
  for (int len = 1; len <= TB_MAX_CODE_LENGTH; len++) {
    code = (code + per_length[len - 1]) << 1;
    next[len] = code;
  }
  for (int i = 0; i < count; i++)
    if (lengths[i]) codes[i] = next[lengths[i]]++;
}

// A match length as its code and extra bits.
void LengthCode(int length, int *code, uint32_t *extra, int *extra_bits) {
  if (length < TB_SHORT_LENGTH_CODES + 1) {
    *code = length - 1;
    *extra = 0;
    *extra_bits = 0;
    return;
  }
  int k = 0;
  while ((2 << k) <= length - 14) k++;
  *code = 14 + k;
  *extra = uint32_t(length - TbLengthBase(14 + k));
  *extra_bits = k;
}

// One coded item of a block: a literal or a match.
struct Token {
  uint16_t symbol;
  uint8_t extra_bits;
  uint32_t extra;
};

// The 24 distances that repeat bytes most often in a sample of blocks.
void ChooseDistances(const uint8_t *data, size_t size, int *distances) {
  std::vector<int> candidates;
  for (int d = 1; d <= 512; d++) candidates.push_back(d);
  for (int d = 520; d < TB_BLOCK_BYTES; d += 8) candidates.push_back(d);
  size_t blocks = (size + TB_BLOCK_BYTES - 1) / TB_BLOCK_BYTES;
  size_t step = std::max<size_t>(1, blocks / SAMPLE_BLOCKS);
  std::vector<std::pair<uint64_t, int>> scores;
  for (int d : candidates) {
    uint64_t score = 0;
    for (size_t b = 0; b < blocks; b += step) {
      const uint8_t *block = data + b * TB_BLOCK_BYTES;
      size_t length = std::min<size_t>(TB_BLOCK_BYTES, size - b * TB_BLOCK_BYTES);
      for (size_t i = size_t(d); i < length; i++) score += block[i] == block[i - d];
    }
    scores.push_back({score, d});
  }
  // Best first; among equals the shorter distance.
  std::sort(scores.begin(), scores.end(), [](const auto &a, const auto &b) {
    return a.first != b.first ? a.first > b.first : a.second < b.second;
  });
  distances[0] = 1;
  for (int k = 1, i = 0; k < TB_DISTANCE_COUNT; i++)
    if (scores[i].second != 1) distances[k++] = scores[i].second;
}

// Greedy parse: at each byte the longest match at any distance, else a
// literal.
void ParseBlock(const uint8_t *block, int length, const int *distances,
                std::vector<Token> *tokens) {
  tokens->clear();
  int pos = 0;
  while (pos < length) {
    int best = 0, best_k = 0;
    for (int k = 0; k < TB_DISTANCE_COUNT; k++) {
      int d = distances[k];
      if (d > pos) continue;
      int len = 0;
      while (pos + len < length && block[pos + len] == block[pos + len - d]) len++;
      if (len > best) {
        best = len;
        best_k = k;
      }
    }
    if (best >= MIN_MATCH) {
      int code, extra_bits;
      uint32_t extra;
      LengthCode(best, &code, &extra, &extra_bits);
      tokens->push_back(
          {uint16_t(TB_LITERALS + best_k * TB_LENGTH_CODES + code), uint8_t(extra_bits), extra});
      pos += best;
    } else {
      tokens->push_back({block[pos], 0, 0});
      pos++;
    }
  }
}

// The code lengths of the 1024 symbols: a flag, the 128 lengths of codes A
// and B, then each length or run of equal lengths coded with A and B.
void WriteCodeLengths(BitWriter &w, const uint8_t *lengths) {
  bool any = false;
  for (int i = 0; i < TB_SYMBOLS; i++) any = any || lengths[i];
  PutBits(w, any ? 0 : 1, 1);
  if (!any) return;
  struct Run {
    int value, repeat;
  };
  std::vector<Run> runs;
  for (int i = 0; i < TB_SYMBOLS;) {
    int j = i;
    while (j < TB_SYMBOLS && lengths[j] == lengths[i]) j++;
    runs.push_back({lengths[i], j - i});
    i = j;
  }
  // A run of n: r = n - 2 up to 33, else 32 + k and k bits with n = 2^k + x + 33.
  auto repeat_symbol = [](int n, int *k, uint32_t *x) {
    if (n <= 33) {
      *k = 0;
      *x = 0;
      return n - 2;
    }
    int e = 0;
    while ((2 << e) <= n - 33) e++;
    *k = e;
    *x = uint32_t(n - 33 - (1 << e));
    return 32 + e;
  };
  uint64_t counts[TB_AUX_SYMBOLS] = {};
  for (const Run &r : runs) {
    int k;
    uint32_t x;
    if (r.repeat == 1) {
      counts[r.value]++;
    } else {
      counts[32 + r.value]++;
      counts[AUX_HALF + repeat_symbol(r.repeat, &k, &x)]++;
    }
  }
  uint8_t aux[TB_AUX_SYMBOLS];
  BuildCodeLengths(counts, AUX_HALF, AUX_CODE_LIMIT, aux);
  BuildCodeLengths(counts + AUX_HALF, AUX_HALF, AUX_CODE_LIMIT, aux + AUX_HALF);
  // The 128 auxiliary lengths: fixed-width numbers, a zero followed by the
  // count of further zeros.
  int width = 1;
  for (int i = 0; i < TB_AUX_SYMBOLS; i++)
    while ((1 << width) <= aux[i]) width++;
  PutBits(w, 0, 1);
  PutBits(w, uint32_t(width), 5);
  for (int i = 0; i < TB_AUX_SYMBOLS;) {
    PutBits(w, aux[i], width);
    if (aux[i]) {
      i++;
      continue;
    }
    int zeros = 0;
    while (zeros < 15 && i + 1 + zeros < TB_AUX_SYMBOLS && aux[i + 1 + zeros] == 0) zeros++;
    PutBits(w, uint32_t(zeros), 4);
    i += 1 + zeros;
  }
  uint32_t codes[TB_AUX_SYMBOLS] = {};
  AssignCodes(aux, AUX_HALF, codes);
  AssignCodes(aux + AUX_HALF, AUX_HALF, codes + AUX_HALF);
  for (const Run &r : runs) {
    if (r.repeat == 1) {
      PutBits(w, codes[r.value], aux[r.value]);
      continue;
    }
    int k;
    uint32_t x;
    int s = AUX_HALF + repeat_symbol(r.repeat, &k, &x);
    PutBits(w, codes[32 + r.value], aux[32 + r.value]);
    PutBits(w, codes[s], aux[s]);
    PutBits(w, x, k);
  }
}

}  // namespace

void BuildCodeLengths(const uint64_t *counts, int count, int limit, uint8_t *lengths) {
  std::vector<uint64_t> c(counts, counts + count);
  int used = 0;
  for (uint64_t v : c) used += v != 0;
  std::fill(lengths, lengths + count, 0);
  if (used == 0) return;
  if (used == 1) c[c[0] ? 1 : 0] = 1;  // a lone symbol would be coded with no bits
  for (;;) {
    // Huffman's merge; nodes beyond count are inner nodes.
    std::vector<int> parent(2 * count, -1);
    using Item = std::pair<uint64_t, int>;
    std::priority_queue<Item, std::vector<Item>, std::greater<Item>> queue;
    for (int i = 0; i < count; i++)
      if (c[i]) queue.push({c[i], i});
    int next = count;
    while (queue.size() > 1) {
      Item a = queue.top();
      queue.pop();
      Item b = queue.top();
      queue.pop();
      parent[a.second] = parent[b.second] = next;
      queue.push({a.first + b.first, next++});
    }
    int longest = 0;
    for (int i = 0; i < count; i++) {
      if (!c[i]) continue;
      int depth = 0;
      for (int n = i; parent[n] >= 0; n = parent[n]) depth++;
      lengths[i] = uint8_t(depth);
      longest = std::max(longest, depth);
    }
    if (longest <= limit) return;
    // Too deep: flatten the counts and build again.
    for (uint64_t &v : c)
      if (v) v = (v >> 1) | 1;
  }
}

bool EncodeTableFile(const uint8_t *data, size_t size, std::vector<uint8_t> *file,
                     EncodeStats *stats, char *why, size_t why_size) {
  if (size == 0) {
    std::snprintf(why, why_size, "an empty table");
    return false;
  }
  size_t n = (size + TB_BLOCK_BYTES - 1) / TB_BLOCK_BYTES;
  int last_size = int(size - (n - 1) * TB_BLOCK_BYTES);
  int distances[TB_DISTANCE_COUNT];
  ChooseDistances(data, size, distances);

  // Parse every block and count its symbols for the file's one code.
  std::vector<std::vector<Token>> parsed(n);
  uint64_t counts[TB_SYMBOLS] = {};
  for (size_t b = 0; b < n; b++) {
    int length = b + 1 == n ? last_size : TB_BLOCK_BYTES;
    ParseBlock(data + b * TB_BLOCK_BYTES, length, distances, &parsed[b]);
    for (const Token &t : parsed[b]) counts[t.symbol]++;
  }
  uint8_t lengths[TB_SYMBOLS];
  BuildCodeLengths(counts, TB_SYMBOLS, MAIN_CODE_LIMIT, lengths);
  uint32_t codes[TB_SYMBOLS] = {};
  AssignCodes(lengths, TB_SYMBOLS, codes);

  // Code each block; store it where the code is not shorter.
  std::vector<std::vector<uint8_t>> blocks(n);
  std::vector<int> stored(n);
  stats->stored_blocks = 0;
  for (size_t b = 0; b < n; b++) {
    int length = b + 1 == n ? last_size : TB_BLOCK_BYTES;
    BitWriter w{&blocks[b], 0, 0};
    for (const Token &t : parsed[b]) {
      PutBits(w, codes[t.symbol], lengths[t.symbol]);
      PutBits(w, t.extra, t.extra_bits);
    }
    FlushBits(w);
    if (blocks[b].size() >= size_t(length)) {
      blocks[b].assign(data + b * TB_BLOCK_BYTES, data + b * TB_BLOCK_BYTES + length);
      stats->stored_blocks++;
    }
    stored[b] = int(blocks[b].size());
    std::vector<Token>().swap(parsed[b]);
  }

  // Header: fixed fields, the unused bytes per block, the two bit sections,
  // four spare bytes for a reader's look-ahead, the checksum.
  std::vector<uint8_t> &out = *file;
  out.assign(TB_FIXED_HEADER_BYTES + TB_PER_BLOCK_BYTES * n, 0);
  std::memcpy(out.data(), TB_BANNER, TB_BANNER_BYTES);
  out[TB_BLOCK_LOG2_AT] = TB_BLOCK_LOG2;
  out[TB_DISTANCE_COUNT_AT] = TB_DISTANCE_COUNT;
  PutBigEndian(out, TB_BLOCK_COUNT_AT, uint32_t(n), 4);
  PutBigEndian(out, TB_FORMAT_TAG_AT, TB_FORMAT_TAG, 4);
  BitWriter w{&out, 0, 0};
  for (size_t b = 0; b < n; b++)
    PutBits(w, uint32_t(stored[b] & (TB_BLOCK_BYTES - 1)), TB_BLOCK_LOG2);
  PutBits(w, uint32_t(last_size & (TB_BLOCK_BYTES - 1)), TB_BLOCK_LOG2);
  for (int d : distances) PutBits(w, uint32_t(d), TB_BLOCK_LOG2);
  FlushBits(w);
  WriteCodeLengths(w, lengths);
  FlushBits(w);
  out.insert(out.end(), 8, 0);
  size_t header = out.size();
  PutBigEndian(out, TB_HEADER_SIZE_AT, uint32_t(header), 4);
  PutBigEndian(out, header - 4, CRC32(out.data(), header - 4, 0), 4);

  // Every block must lie within a 16-bit distance of its checkpoint.
  std::vector<uint64_t> offset(n + 1);
  offset[0] = header;
  for (size_t b = 0; b < n; b++) offset[b + 1] = offset[b] + stored[b];
  if (offset[n] > 0xFFFFFFFFu) {
    std::snprintf(why, why_size, "the file would pass 4 GB");
    return false;
  }
  for (size_t i = 0; i <= n; i++) {
    size_t group = i / TB_CHECKPOINT_BLOCKS;
    uint64_t next = std::min(offset[n], (group + 1) * TB_CHECKPOINT_BLOCKS <= n
                                            ? offset[(group + 1) * TB_CHECKPOINT_BLOCKS]
                                            : offset[n]);
    uint64_t delta = i & 8 ? next - offset[i] : offset[i] - offset[group * TB_CHECKPOINT_BLOCKS];
    if (delta > TB_MAX_OFFSET_DELTA) {
      std::snprintf(why, why_size,
                    "eight blocks from %zu on do not compress: the block offsets cannot be stored",
                    group * TB_CHECKPOINT_BLOCKS + 8);
      return false;
    }
  }
  for (size_t b = 0; b < n; b++) out.insert(out.end(), blocks[b].begin(), blocks[b].end());
  stats->blocks = int(n);
  stats->file_bytes = out.size();
  return true;
}
