// The compressed table files: header check, block offsets, Huffman tables
// and the block decoder. Every call answers an error code: 0 success, else
// check * 256 + kind, and callers branch on the kind only.
#pragma once

#include <cstdint>
#include <cstdio>

#include "tablebases/tbformat.h"

// Error kinds (the low byte of a code).
inline constexpr int TB_READ_ERROR = 2;
inline constexpr int TB_OUT_OF_MEMORY = 5;
inline constexpr int TB_BROKEN_DATA = 6;
inline constexpr int TB_BAD_ARGUMENT = 7;
inline constexpr int TbErrorCode(int check, int kind) { return check * 256 + kind; }
inline constexpr int TbErrorKind(int code) { return code & 0xFF; }
inline constexpr int TbErrorCheck(int code) { return code >> 8; }

// Bytes of decoding information and decode blocks allocated so far (shown
// by "egtb"); the tablebase initialisation sets it to 0.
extern uint64_t tb_memory_bytes;

inline constexpr int TB_DECODE_TABLE_SIZE = (1 << TB_DECODE_BITS) + 2 * TB_SYMBOLS;

// Decoding information of one compressed file (one extent).
struct comp_file_info {
  int16_t decode_table[TB_DECODE_TABLE_SIZE];
  int32_t distances[TB_DISTANCE_COUNT];  // negated: added to the output position
  // checkpoints[k] is the offset of block 16k, the last entry the end of the
  // data; deltas[i] counts from the nearer checkpoint (see calculate_offset).
  uint64_t *checkpoints;
  uint16_t *deltas;
  int block_size;
  int last_block_size;
  int block_count;
};

// Bytes the text of the format counts for one comp_file_info of n blocks.
inline constexpr uint64_t TbFileInfoBytes(uint64_t n) { return 4 * (n / 16) + 2 * n + 20634; }

// The decoder may read four bytes past the stored data; the input buffer
// carries zeros there. Output may run 15 bytes past the block's end.
inline constexpr int TB_INPUT_PAD = 8;
inline constexpr int TB_OUTPUT_SPARE = 36;
inline constexpr uint32_t TB_BLOCK_MAGIC = 0x79A3F29D;
inline constexpr int TB_DECODE_BLOCK_BYTES = 8256;  // counted per decode block

// Work area of one block decode.
struct comp_block {
  uint8_t *output;
  uint8_t *input;
  int block_size;
  int stored_length;
  uint8_t *out_pos;
  const uint8_t *match_src;
  int pending;
  uint32_t window;
  int bit_count;
  const uint8_t *in_pos;
  uint32_t magic;
  uint8_t buffer[TB_BLOCK_BYTES + TB_INPUT_PAD];
};

// Reads and checks the header of file (positioned at its start), builds its
// decoding information into *out (null on any error). The file's size bounds
// every field before anything is allocated.
int comp_open_file(comp_file_info **out, FILE *file);
// Releases what comp_open_file built; null is ignored.
void comp_close_file(comp_file_info *info);
// File offset of block i, 0 <= i <= block_count (block_count: the end).
uint64_t calculate_offset(const comp_file_info *info, int i);

// A bit reader: the next bits at the top of window, count = valid bits - 16;
// end bounds the bytes it may take (the data's end plus four).
struct TbBitReader {
  uint32_t window;
  int count;
  const uint8_t *pos;
  const uint8_t *end;
  bool overrun;
};
// Reads count code lengths into lengths.
int huffman_read_length(TbBitReader *reader, uint8_t *lengths, int count);
// Builds the decoding table of count symbols with a first level of bits bits
// ((1 << bits) + 2 * count entries).
int huffman_decode_create(int16_t *table, const uint8_t *lengths, int count, int bits);

int comp_alloc_block(comp_block **out);
void comp_free_block(comp_block *block);
int comp_init_block(comp_block *block, int size, uint8_t *output);
// Reads block i of file into the block's input (a stored block straight to output).
int comp_read_block(comp_block *block, const comp_file_info *info, FILE *file, int i);
// Decodes the block read last until size bytes of output exist.
int comp_decode_and_check_crc(comp_block *block, const comp_file_info *info, int size);
// Runs the decoder until out_pos reaches end; 0, or a broken-data code.
int do_decode(const comp_file_info *info, comp_block *block, uint8_t *end);
