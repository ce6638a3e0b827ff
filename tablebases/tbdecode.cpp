/*
 * Reads compressed table files, whose blocks hold literals and back references under one Huffman
 * code. comp_open_file checks a file's header and builds from it a comp_file_info with the block
 * offsets, match distances and decode table, which the later calls only read. For a block the
 * order is comp_init_block to set the output, comp_read_block to fetch the stored bytes, then
 * comp_decode_and_check_crc, which runs do_decode. The working state lives in the comp_block, so a
 * block can be decoded in several calls, and threads need a comp_block each.
 */
#include "tablebases/tbdecode.h"

#include <cstdlib>
#include <cstring>

#include "platform/files.h"

// Counts the memory taken by file infos and decode blocks; comp_open_file takes its share off
// again when it refuses a file.
uint64_t tb_memory_bytes = 0;

// Check numbers (code = check * 256 + kind).
enum TbCheck {
  CHECK_CODE_TOO_LONG = 336,
  CHECK_SINGLE_CODE = 347,
  CHECK_OVERSUBSCRIBED = 363,
  CHECK_INCOMPLETE = 367,
  CHECK_ZERO_RUN = 447,
  CHECK_REPEAT_RUN = 491,
  CHECK_NO_PLACE = 701,
  CHECK_SHORT_FIXED_HEADER = 708,
  CHECK_BANNER = 711,
  CHECK_HEADER_FIELDS = 720,
  CHECK_DISTANCE_COUNT = 723,
  CHECK_BLOCK_COUNT = 724,
  CHECK_FORMAT_TAG = 728,
  CHECK_HEADER_MEMORY = 731,
  CHECK_SHORT_HEADER = 736,
  CHECK_SECTIONS = 738,
  CHECK_HEADER_CHECKSUM = 742,
  CHECK_TEMP_MEMORY = 756,
  CHECK_INFO_MEMORY = 764,
  CHECK_LENGTHS = 815,
  CHECK_DECODE_TABLE = 822,
  CHECK_DELTA_OVERFLOW = 826,
  CHECK_BLOCKS_PAST_END = 830,
  CHECK_INIT_NO_BLOCK = 863,
  CHECK_ALLOC_NO_PLACE = 880,
  CHECK_ALLOC_MEMORY = 883,
  CHECK_ALLOC_INIT = 886,
  CHECK_READ_BLOCK = 901,
  CHECK_READ_INDEX = 904,
  CHECK_READ_BLOCK_SIZE = 907,
  CHECK_STORED_LENGTH = 910,
  CHECK_SEEK = 915,
  CHECK_SHORT_READ = 917,
  CHECK_DECODE_BLOCK = 941,
  CHECK_DECODE_SIZE = 944,
  CHECK_BROKEN_STREAM = 950,
};

static uint32_t ReadBigEndian32(const uint8_t *p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// The bit reader: two bytes come in whenever the count drops to 0 or
// below; past end it reads zeros and notes the overrun.
static void BitReaderStart(TbBitReader *reader, const uint8_t *data, const uint8_t *end) {
  // The window keeps its unread bits at the top and holds count + 16 of them. As count stays
  // between 1 and 16 after a refill, at least 17 bits are ready for the next take. The first four
  // bytes are loaded without a look at end.
  reader->window = ReadBigEndian32(data);
  reader->count = 16;
  reader->pos = data + 4;
  reader->end = end;
  reader->overrun = false;
}

// Takes at most 16 bits, the most that one refill can make good. With count 3, taking 5 leaves 14
// unread bits and count -2, so the next two bytes go in shifted left by 2, directly below them,
// and count becomes 14.
static uint32_t TakeBits(TbBitReader *reader, int k) {
  // A shift by 32 would be undefined, so taking no bits is handled apart.
  if (k == 0) return 0;
  uint32_t bits = reader->window >> (32 - k);
  reader->window <<= k;
  reader->count -= k;
  if (reader->count <= 0) {
    uint32_t next = 0;
    if (reader->pos + 2 > reader->end)
      reader->overrun = true;
    else
      next = uint32_t(reader->pos[0]) << 8 | reader->pos[1];
    reader->window |= next << -reader->count;
    reader->count += 16;
    reader->pos += 2;
  }
  return bits;
}

// Up to 32 bits, in two takes of at most 16.
static uint64_t TakeLongBits(TbBitReader *reader, int k) {
  // The high part comes first in the stream: 20 bits are read as 4 and then 16.
  if (k <= 16) return TakeBits(reader, k);
  uint64_t high = TakeBits(reader, k - 16);
  return high << 16 | TakeBits(reader, 16);
}

// One symbol through a table with a first level of bits bits.
static int DecodeSymbol(TbBitReader *reader, const int16_t *table, int bits) {
  // A first-level entry of zero or more is symbol * 32 + code length, so 163 is symbol 5 with a
  // 3-bit code. A negative entry is the negated position of a pair of entries, one for each value
  // of the next bit; down there a leaf holds the bare symbol.
  int entry = table[reader->window >> (32 - bits)];
  if (entry >= 0) {
    TakeBits(reader, entry & 31);
    return entry >> 5;
  }
  TakeBits(reader, bits);
  for (;;) {
    int next = table[-entry + int(TakeBits(reader, 1))];
    if (next >= 0) return next;
    entry = next;
  }
}

// Builds the table that DecodeSymbol and do_decode walk. The caller provides 2^bits + 2 * count
// entries: the first level, then room for the pairs that longer codes need. With no lengths at all
// the table stays zero, and decoding yields symbol 0 without using bits.
int huffman_decode_create(int16_t *table, const uint8_t *lengths, int count, int bits) {
  int first_level = 1 << bits;
  int length_count[TB_MAX_CODE_LENGTH + 1] = {0};
  int nonzero = 0, single = -1;
  for (int i = 0; i < count; i++) {
    if (lengths[i] > TB_MAX_CODE_LENGTH) return TbErrorCode(CHECK_CODE_TOO_LONG, TB_BROKEN_DATA);
    if (lengths[i]) {
      length_count[lengths[i]]++;
      nonzero++;
      single = i;
    }
  }
  memset(table, 0, sizeof(int16_t) * (first_level + 2 * count));
  if (nonzero == 0) return 0;
  // A lone symbol must be listed with length 1, yet its entries carry length 0, so decoding it
  // takes no bits from the stream.
  if (nonzero == 1) {
    if (lengths[single] != 1) return TbErrorCode(CHECK_SINGLE_CODE, TB_BROKEN_DATA);
    for (int i = 0; i < first_level; i++) table[i] = int16_t(single * 32);
    return 0;
  }
  // A complete prefix code: the codes of each length pair up into the next shorter one.
  uint64_t running = 0;
  // Lengths 1, 2, 2 pass: two codes of length 2 make one of length 1, which pairs with the one
  // there and leaves 1. Lengths 1, 2 fail at once on the odd count.
  for (int l = TB_MAX_CODE_LENGTH; l >= 1; l--) {
    running += length_count[l];
    if (running & 1) return TbErrorCode(CHECK_OVERSUBSCRIBED, TB_BROKEN_DATA);
    running /= 2;
  }
  if (running != 1) return TbErrorCode(CHECK_INCOMPLETE, TB_BROKEN_DATA);
  // Canonical codes: shorter first, then by symbol.
  uint32_t next_code[TB_MAX_CODE_LENGTH + 1];
  uint32_t code = 0;
  length_count[0] = 0;
  // Lengths 1, 2, 2 get the codes 0, 10 and 11: the first code of length 2 is (0 + 1) << 1 = 2.
  for (int l = 1; l <= TB_MAX_CODE_LENGTH; l++) {
    code = (code + length_count[l - 1]) << 1;
    next_code[l] = code;
  }
  int tree_next = first_level;
  for (int symbol = 0; symbol < count; symbol++) {
    int l = lengths[symbol];
    if (!l) continue;
    uint32_t c = next_code[l]++;
    if (l <= bits) {
      // A short code fills every entry that starts with it. With bits at 4, the 2-bit code 10
      // covers entries 8 to 11.
      int start = int(c << (bits - l)), span = 1 << (bits - l);
      for (int i = 0; i < span; i++) table[start + i] = int16_t(symbol * 32 + l);
      continue;
    }
    // Beyond the first level, one node of two entries per further bit.
    int16_t *slot = &table[c >> (l - bits)];
    for (int b = l - bits - 1; b >= 0; b--) {
      // Zero here means that no longer code has come this way yet, so a new pair is linked in; a
      // negative entry is followed to the pair that an earlier symbol made.
      if (*slot >= 0) {
        *slot = int16_t(-tree_next);
        tree_next += 2;
      }
      int node = -*slot;
      slot = &table[node + int((c >> b) & 1)];
      if (b == 0) *slot = int16_t(symbol);
    }
  }
  return 0;
}

// Reads count code lengths in one of three forms: a leading 1 bit for all zeros, plain fixed-width
// numbers for short lists, or a Huffman-coded list with runs. The loops also stop on an overrun,
// which is then reported as broken data.
int huffman_read_length(TbBitReader *reader, uint8_t *lengths, int count) {
  if (TakeBits(reader, 1)) {
    memset(lengths, 0, count);
    return reader->overrun ? TbErrorCode(CHECK_LENGTHS, TB_BROKEN_DATA) : 0;
  }
  if (count <= TB_AUX_SYMBOLS) {
    int width = int(TakeBits(reader, 5));
    for (int i = 0; i < count && !reader->overrun;) {
      uint64_t v = TakeLongBits(reader, width);
      // The clamp keeps a wide value from wrapping into a valid length when cut to a byte: 257
      // would turn into 1.
      lengths[i++] = uint8_t(v > 255 ? 255 : v);
      if (v == 0) {
        int zeros = int(TakeBits(reader, 4));
        // The zero itself is already stored and counted in i; the four bits give up to 15 more.
        if (i + zeros > count) return TbErrorCode(CHECK_ZERO_RUN, TB_BROKEN_DATA);
        memset(lengths + i, 0, zeros);
        i += zeros;
      }
    }
    return reader->overrun ? TbErrorCode(CHECK_LENGTHS, TB_BROKEN_DATA) : 0;
  }
  // Longer lists: code A gives lengths 0-31 and repeated values, code B run counts.
  uint8_t aux_lengths[TB_AUX_SYMBOLS];
  // The inner list is short enough for the plain form, so this recursion goes one level deep.
  int code = huffman_read_length(reader, aux_lengths, TB_AUX_SYMBOLS);
  if (code) return code;
  const int half = TB_AUX_SYMBOLS / 2;
  int16_t code_a[(1 << TB_AUX_DECODE_BITS) + 2 * half];
  int16_t code_b[(1 << TB_AUX_DECODE_BITS) + 2 * half];
  code = huffman_decode_create(code_a, aux_lengths, half, TB_AUX_DECODE_BITS);
  if (code) return code;
  code = huffman_decode_create(code_b, aux_lengths + half, half, TB_AUX_DECODE_BITS);
  if (code) return code;
  for (int i = 0; i < count && !reader->overrun;) {
    int s = DecodeSymbol(reader, code_a, TB_AUX_DECODE_BITS);
    if (s <= 31) {
      lengths[i++] = uint8_t(s);
      continue;
    }
    int r = DecodeSymbol(reader, code_b, TB_AUX_DECODE_BITS);
    // The run lengths join without a gap: r from 0 to 31 gives 2 to 33, r = 32 gives 34, r = 33
    // reads one bit for 35 or 36, and r = 34 reads two for 37 to 40.
    uint64_t run =
        r <= 31 ? uint64_t(r) + 2 : (uint64_t(1) << (r - 32)) + TakeLongBits(reader, r - 32) + 33;
    // Tested before the memset, since a run may claim far more than the list has left.
    if (run > uint64_t(count - i)) return TbErrorCode(CHECK_REPEAT_RUN, TB_BROKEN_DATA);
    memset(lengths + i, s - 32, size_t(run));
    i += int(run);
  }
  return reader->overrun ? TbErrorCode(CHECK_LENGTHS, TB_BROKEN_DATA) : 0;
}

// The first eight blocks of a group of 16 count forward from their checkpoint, the other eight
// back from the next one. Block 20 is checkpoints[1] + deltas[20], block 27 is checkpoints[2] -
// deltas[27]. An i equal to the block count is valid and gives the end of the data.
uint64_t calculate_offset(const comp_file_info *info, int i) {
  if (i & 8) return info->checkpoints[i / 16 + 1] - info->deltas[i];
  return info->checkpoints[i / 16] + info->deltas[i];
}

// One free is enough, because the checkpoints and deltas lie in the same allocation behind the
// struct.
void comp_close_file(comp_file_info *info) { free(info); }

// On success the caller owns the info and releases it with comp_close_file; on a refusal the out
// pointer is left null. The file is read from its current position and stays open either way.
int comp_open_file(comp_file_info **out, FILE *file) {
  // Check the fixed header against the file's size before anything is allocated.
  if (!out) return TbErrorCode(CHECK_NO_PLACE, TB_BAD_ARGUMENT);
  CRC32_init();
  *out = nullptr;
  uint64_t file_size = 0;
  if (!FileSize(file, &file_size)) return TbErrorCode(CHECK_SHORT_FIXED_HEADER, TB_READ_ERROR);
  uint8_t fixed[TB_FIXED_HEADER_BYTES];
  if (fread(fixed, 1, sizeof(fixed), file) != sizeof(fixed))
    return TbErrorCode(CHECK_SHORT_FIXED_HEADER, TB_READ_ERROR);
  if (memcmp(fixed, TB_BANNER, TB_BANNER_BYTES) != 0)
    return TbErrorCode(CHECK_BANNER, TB_READ_ERROR);
  uint64_t header_size = ReadBigEndian32(fixed + TB_HEADER_SIZE_AT);
  int b = fixed[TB_BLOCK_LOG2_AT];
  uint64_t n = ReadBigEndian32(fixed + TB_BLOCK_COUNT_AT);
  if (b > TB_MAX_BLOCK_LOG2 || header_size < TB_MIN_HEADER_BYTES)
    return TbErrorCode(CHECK_HEADER_FIELDS, TB_BROKEN_DATA);
  if (fixed[TB_DISTANCE_COUNT_AT] != TB_DISTANCE_COUNT)
    return TbErrorCode(CHECK_DISTANCE_COUNT, TB_BROKEN_DATA);
  // The upper limit lets the block count fit the int that holds it later.
  if (n == 0 || n >= (uint64_t(1) << 31)) return TbErrorCode(CHECK_BLOCK_COUNT, TB_BROKEN_DATA);
  if (ReadBigEndian32(fixed + TB_FORMAT_TAG_AT) != TB_FORMAT_TAG)
    return TbErrorCode(CHECK_FORMAT_TAG, TB_BROKEN_DATA);
  if (header_size > file_size) return TbErrorCode(CHECK_SHORT_HEADER, TB_READ_ERROR);
  // Fields of b bits follow the per-block bytes, for the block lengths, the last block's size and
  // the distances, rounded up to whole bytes. For n = 10 and b = 13 that is 455 bits, or 57 bytes.
  // The second section starts right after.
  uint64_t section2 = TB_FIXED_HEADER_BYTES + TB_PER_BLOCK_BYTES * n + ((n + 25) * b + 7) / 8;
  if (section2 + 1 > header_size - 4) return TbErrorCode(CHECK_SECTIONS, TB_BROKEN_DATA);

  // Read the whole header and check its checksum.
  uint8_t *header = static_cast<uint8_t *>(malloc(header_size + TB_INPUT_PAD));
  if (!header) return TbErrorCode(CHECK_HEADER_MEMORY, TB_OUT_OF_MEMORY);
  memcpy(header, fixed, sizeof(fixed));
  // The bit reader is allowed four bytes beyond the header, and these zeros are what it finds
  // there.
  memset(header + header_size, 0, TB_INPUT_PAD);
  size_t rest = size_t(header_size - sizeof(fixed));
  if (fread(header + sizeof(fixed), 1, rest, file) != rest) {
    free(header);
    return TbErrorCode(CHECK_SHORT_HEADER, TB_READ_ERROR);
  }
  // The header's last four bytes hold the checksum of all those before them.
  if (CRC32(header, header_size - 4, 0) != ReadBigEndian32(header + header_size - 4)) {
    free(header);
    return TbErrorCode(CHECK_HEADER_CHECKSUM, TB_BROKEN_DATA);
  }

  // The block lengths, the last block's size and the distances.
  uint32_t *fields = static_cast<uint32_t *>(malloc(sizeof(uint32_t) * (n + 1)));
  if (!fields) {
    free(header);
    return TbErrorCode(CHECK_TEMP_MEMORY, TB_OUT_OF_MEMORY);
  }
  // For n = 40 this is 4: checkpoints at blocks 0, 16 and 32, and a closing one at the end of the
  // data, from which the last group can count back.
  size_t checkpoint_count = n / TB_CHECKPOINT_BLOCKS + 2;
  size_t bytes =
      sizeof(comp_file_info) + sizeof(uint64_t) * checkpoint_count + sizeof(uint16_t) * (n + 1);
  comp_file_info *info = static_cast<comp_file_info *>(malloc(bytes));
  if (!info) {
    free(fields);
    free(header);
    return TbErrorCode(CHECK_INFO_MEMORY, TB_OUT_OF_MEMORY);
  }
  tb_memory_bytes += TbFileInfoBytes(n);
  info->checkpoints = reinterpret_cast<uint64_t *>(info + 1);
  info->deltas = reinterpret_cast<uint16_t *>(info->checkpoints + checkpoint_count);
  info->block_size = 1 << b;
  info->block_count = int(n);
  const uint8_t *data_end = header + header_size + 4;
  TbBitReader reader;
  BitReaderStart(&reader, header + TB_FIXED_HEADER_BYTES + TB_PER_BLOCK_BYTES * n, data_end);
  for (uint64_t i = 0; i <= n; i++) {
    fields[i] = TakeBits(&reader, b);
    // A full block's length, 1 << b, does not fit in b bits and is written as 0.
    if (fields[i] == 0) fields[i] = 1u << b;
  }
  // Distances are kept negated, and do_decode turns the sign back when it uses them.
  for (int d = 0; d < TB_DISTANCE_COUNT; d++) info->distances[d] = -int32_t(TakeBits(&reader, b));

  // The code lengths and the symbol table.
  uint8_t lengths[TB_SYMBOLS];
  BitReaderStart(&reader, header + section2, data_end);
  int code = huffman_read_length(&reader, lengths, TB_SYMBOLS);
  if (code) code = TbErrorCode(CHECK_LENGTHS, TB_BROKEN_DATA);
  if (!code && huffman_decode_create(info->decode_table, lengths, TB_SYMBOLS, TB_DECODE_BITS))
    code = TbErrorCode(CHECK_DECODE_TABLE, TB_BROKEN_DATA);

  // Offsets as checkpoints and 16-bit distances from the nearer one; a
  // distance that does not fit, or data past the file's end, refuses the file.
  info->last_block_size = int(fields[n]);
  // Block data starts straight after the header. Entry n of fields is the last block's decoded
  // size, not a stored length, so it is left out of the sum.
  uint64_t offset = header_size;
  for (uint64_t i = 0; !code && i <= n; i++) {
    if (i % TB_CHECKPOINT_BLOCKS == 0) info->checkpoints[i / TB_CHECKPOINT_BLOCKS] = offset;
    if (i < n) offset += fields[i];
  }
  if (!code && offset > file_size) code = TbErrorCode(CHECK_BLOCKS_PAST_END, TB_BROKEN_DATA);
  info->checkpoints[n / TB_CHECKPOINT_BLOCKS + 1] = offset;
  offset = header_size;
  for (uint64_t i = 0; !code && i <= n; i++) {
    uint64_t k = i / TB_CHECKPOINT_BLOCKS;
    // Counting from the nearer end keeps the distance small. With a 500-byte header and blocks of
    // 1000 bytes, block 9 lies at 9500 and is kept as 16500 - 9500 = 7000 instead of 9000.
    uint64_t delta = (i & 8) ? info->checkpoints[k + 1] - offset : offset - info->checkpoints[k];
    if (delta > TB_MAX_OFFSET_DELTA) code = TbErrorCode(CHECK_DELTA_OVERFLOW, TB_BROKEN_DATA);
    info->deltas[i] = uint16_t(delta);
    if (i < n) offset += fields[i];
  }
  free(fields);
  free(header);
  if (code) {
    tb_memory_bytes -= TbFileInfoBytes(n);
    free(info);
    return code;
  }
  *out = info;
  return 0;
}

// The new block has no output yet; comp_init_block must give it one before comp_read_block is
// called.
int comp_alloc_block(comp_block **out) {
  if (!out) return TbErrorCode(CHECK_ALLOC_NO_PLACE, TB_BAD_ARGUMENT);
  *out = static_cast<comp_block *>(calloc(1, sizeof(comp_block)));
  if (!*out) return TbErrorCode(CHECK_ALLOC_MEMORY, TB_OUT_OF_MEMORY);
  int code = comp_init_block(*out, TB_BLOCK_BYTES, nullptr);
  if (code) {
    free(*out);
    *out = nullptr;
    return TbErrorCode(CHECK_ALLOC_INIT, TB_BAD_ARGUMENT);
  }
  tb_memory_bytes += TB_DECODE_BLOCK_BYTES;
  return 0;
}

void comp_free_block(comp_block *block) { free(block); }

// Points the block at a new output and forgets any half-decoded state. It allocates nothing, and
// the magic it sets is what the read and decode calls test for.
int comp_init_block(comp_block *block, int size, uint8_t *output) {
  if (!block) return TbErrorCode(CHECK_INIT_NO_BLOCK, TB_BAD_ARGUMENT);
  block->output = output;
  block->input = block->buffer;
  block->block_size = 0;
  block->stored_length = 0;
  block->out_pos = output;
  block->pending = 0;
  block->magic = TB_BLOCK_MAGIC;
  return 0;
}

// Fetches the stored bytes of block i. It moves the file's position, so callers sharing the file
// must hold its lock through the seek and the read.
int comp_read_block(comp_block *block, const comp_file_info *info, FILE *file, int i) {
  if (!block || block->magic != TB_BLOCK_MAGIC)
    return TbErrorCode(CHECK_READ_BLOCK, TB_BAD_ARGUMENT);
  if (i < 0 || i >= info->block_count) return TbErrorCode(CHECK_READ_INDEX, TB_BAD_ARGUMENT);
  if (info->block_size > TB_BLOCK_BYTES) return TbErrorCode(CHECK_READ_BLOCK_SIZE, TB_BAD_ARGUMENT);
  block->block_size = i == info->block_count - 1 ? info->last_block_size : info->block_size;
  uint64_t start = calculate_offset(info, i), end = calculate_offset(info, i + 1);
  // The subtraction is unsigned, so an end before the start also comes out too large and is
  // refused.
  if (end - start > TB_BLOCK_BYTES) return TbErrorCode(CHECK_STORED_LENGTH, TB_BROKEN_DATA);
  block->stored_length = int(end - start);
  if (!FileSeek(file, start)) return TbErrorCode(CHECK_SEEK, TB_READ_ERROR);
  if (fread(block->input, 1, size_t(block->stored_length), file) != size_t(block->stored_length))
    return TbErrorCode(CHECK_SHORT_READ, TB_READ_ERROR);
  // The decoder may fetch bytes just past the stored ones; the zeros keep it from picking up what
  // an earlier block left in the buffer.
  memset(block->input + block->stored_length, 0, TB_INPUT_PAD);
  block->pending = 0;
  // A stored length equal to the decoded size marks a block kept uncompressed. Its bytes are
  // copied here, and with out_pos at the end do_decode returns at once.
  if (block->stored_length == block->block_size) {
    memcpy(block->output, block->input, size_t(block->stored_length));
    block->out_pos = block->output + block->stored_length;
  } else {
    block->out_pos = block->output;
  }
  return 0;
}

// A size below the block's own decodes just the front part; a later call with a larger size goes
// on from there.
int comp_decode_and_check_crc(comp_block *block, const comp_file_info *info, int size) {
  if (!block || block->magic != TB_BLOCK_MAGIC)
    return TbErrorCode(CHECK_DECODE_BLOCK, TB_BAD_ARGUMENT);
  if (size < 1 || size > block->block_size) return TbErrorCode(CHECK_DECODE_SIZE, TB_BAD_ARGUMENT);
  return do_decode(info, block, block->output + size);
}

// Copies length bytes from source, one at a time in increasing order, so
// that a source closer than length repeats the last bytes.
static inline void CopyMatch(uint8_t *out, const uint8_t *source, int length) {
  size_t distance = size_t(out - source);
  // From 16 bytes apart a 16-byte chunk cannot overlap its source. At distance 1 the match is one
  // byte repeated. Distances in between go byte by byte: from ab at distance 2, five bytes give
  // ababa.
  if (distance >= 16) {
    while (length >= 16) {
      memcpy(out, source, 16);
      out += 16;
      source += 16;
      length -= 16;
    }
    memcpy(out, source, size_t(length));
  } else if (distance == 1) {
    memset(out, *source, size_t(length));
  } else {
    for (int i = 0; i < length; i++) out[i] = source[i];
  }
}

// Decodes until out reaches end, taking up the saved state when an earlier call already produced
// output. It returns 0 or the broken-stream code.
int do_decode(const comp_file_info *info, comp_block *block, uint8_t *end) {
  uint8_t *out = block->out_pos;
  if (out >= end) return 0;
  const uint8_t *output = block->output;
  const int16_t *table = info->decode_table;
  // Two more bytes may come in while the position is at most here.
  const uint8_t *in_limit = block->input + block->stored_length + 2;
  uint32_t window;
  int count;
  const uint8_t *in;
  if (out == output) {
    window = ReadBigEndian32(block->input);
    count = 16;
    in = block->input + 4;
    block->pending = 0;
  } else {
    window = block->window;
    count = block->bit_count;
    in = block->in_pos;
  }
  int broken = 0;
  const uint8_t *source = block->match_src;
  int pending = block->pending;

// Drops k bits and refills two bytes when the count drops to 0 or below.
#define TB_DROP_BITS(k)                                   \
  do {                                                    \
    window <<= (k);                                       \
    count -= (k);                                         \
    if (count <= 0) {                                     \
      if (in > in_limit) {                                \
        broken = 1;                                       \
        goto leave;                                       \
      }                                                   \
      window |= (uint32_t(in[0]) << 8 | in[1]) << -count; \
      count += 16;                                        \
      in += 2;                                            \
    }                                                     \
  } while (0)

  // An earlier call stopped inside a long match, so its remaining bytes come before the next
  // symbol is read.
  if (pending > 0) goto long_copy;
  while (out < end) {
    {
      int entry = table[window >> (32 - TB_DECODE_BITS)];
      int symbol;
      if (entry >= 0) {
        symbol = entry >> 5;
        TB_DROP_BITS(entry & 31);
      } else {
        TB_DROP_BITS(TB_DECODE_BITS);
        for (;;) {
          int bit = int(window >> 31);
          TB_DROP_BITS(1);
          int next = table[-entry + bit];
          if (next >= 0) {
            symbol = next;
            break;
          }
          entry = next;
        }
      }
      if (symbol < TB_LITERALS) {
        *out++ = uint8_t(symbol);
        continue;
      }
      // The symbols after the literals combine two choices: the quotient picks one of the file's
      // distances, the remainder the length code.
      int d = symbol - TB_LITERALS;
      int length_code = d % TB_LENGTH_CODES;
      int distance = -info->distances[d / TB_LENGTH_CODES];
      int length = TbLengthBase(length_code);
      int extra = TbLengthExtraBits(length_code);
      // The window is sure of 17 bits at this point, so longer fields are read in two parts: 18
      // extra bits are 16 shifted left by 2, then 2 more.
      if (extra > 16) {
        length += int(window >> 16) << (extra - 16);
        TB_DROP_BITS(16);
        extra -= 16;
      }
      if (extra) {
        length += int(window >> (32 - extra));
        TB_DROP_BITS(extra);
      }
      // A match may reach back only over bytes already produced in this block; with one byte out,
      // a distance of 2 is refused.
      if (distance <= 0 || distance > out - output) {
        broken = 1;
        goto leave;
      }
      source = out - distance;
      // Short matches copy a fixed 4 bytes and step on by the real length; later output covers the
      // surplus. Neither this nor the next case looks at end, so writes can pass it by up to 15
      // bytes and the output buffer needs spare room.
      if (length <= 4) {
        CopyMatch(out, source, 4);
        out += length;
        continue;
      }
      if (length <= 16) {
        CopyMatch(out, source, length);
        out += length;
        continue;
      }
      // With 30 bytes of room and a match of 100, 30 are copied now and 70 stay pending for the
      // next call.
      pending = length;
    }
  long_copy : {
    // Long matches stop at end; the rest waits for a later call.
    int now = end - out < pending ? int(end - out) : pending;
    CopyMatch(out, source, now);
    out += now;
    source += now;
    pending -= now;
  }
  }
#undef TB_DROP_BITS
leave:
  // Both exits save the state, which is what lets the next call resume in the middle of the stream
  // or of a match.
  block->out_pos = out;
  block->match_src = source;
  block->pending = pending;
  block->window = window;
  block->bit_count = count;
  block->in_pos = in;
  return broken ? TbErrorCode(CHECK_BROKEN_STREAM, TB_BROKEN_DATA) : 0;
}
