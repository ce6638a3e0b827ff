// The compressed table file as both its reader (tbdecode.cpp) and the table
// maker see it: banner, header layout, block and symbol constants, and the
// header checksum. All multi-byte integers in a file are big-endian.
//
// Layout: banner (64 bytes) | header size H (4) | unused (2) | log2 of the
// block size b (1) | distance count (1) | block count n (4) | format tag (4)
// | eight unused bytes per block | bit section 1 | bit section 2 | anything
// | checksum of bytes 0 .. H-5 (4) | the blocks, back to back.
// Bit sections are read most significant bit first. Section 1: n + 1 fields
// of b bits (the stored length of every block, then the decoded size of the
// last one; 0 stands for 2^b) and the 24 match distances, b bits each.
// Section 2 starts on the next byte and codes the 1024 code lengths.
#pragma once

#include <cstddef>
#include <cstdint>

// 58 characters of text, carriage return, line feed and four zero bytes;
// compared byte for byte over all 64.
inline constexpr char TB_BANNER[] =
    "Ostrel endgame table file: 8192-byte blocks, LZ + Huffman.\r\n\0\0\0";
inline constexpr int TB_BANNER_BYTES = 64;
static_assert(sizeof(TB_BANNER) == TB_BANNER_BYTES, "the banner fills 64 bytes");

// Byte offsets of the fixed header fields.
inline constexpr int TB_HEADER_SIZE_AT = 64;     // u32: H, checksum included
inline constexpr int TB_BLOCK_LOG2_AT = 70;      // u8: b
inline constexpr int TB_DISTANCE_COUNT_AT = 71;  // u8: must be TB_DISTANCE_COUNT
inline constexpr int TB_BLOCK_COUNT_AT = 72;     // u32: n
inline constexpr int TB_FORMAT_TAG_AT = 76;      // u32: must be TB_FORMAT_TAG
inline constexpr int TB_FIXED_HEADER_BYTES = 80;
inline constexpr int TB_PER_BLOCK_BYTES = 8;  // after the fixed header, never read
inline constexpr int TB_MIN_HEADER_BYTES = 84;
inline constexpr uint32_t TB_FORMAT_TAG = 0x004001F5;
inline constexpr int TB_MAX_BLOCK_LOG2 = 16;

// Tables are cut into blocks of 8192 bytes (4096 two-byte entries).
inline constexpr int TB_BLOCK_LOG2 = 13;
inline constexpr int TB_BLOCK_BYTES = 1 << TB_BLOCK_LOG2;
// A split side keeps 2^31 bytes, 2^18 blocks, per extent file.
inline constexpr int TB_EXTENT_BLOCK_LOG2 = 18;
inline constexpr uint64_t TB_EXTENT_BYTES = uint64_t(1) << 31;
inline constexpr int TB_MAX_EXTENTS = 18;
// Block offsets are kept as a 32-bit checkpoint per 16 blocks and a 16-bit
// distance from the nearer checkpoint per block.
inline constexpr int TB_CHECKPOINT_BLOCKS = 16;
inline constexpr uint32_t TB_MAX_OFFSET_DELTA = 0xFFFF;

// Symbols: 0-255 literals; 256 + 32 * distance number + length code matches.
inline constexpr int TB_DISTANCE_COUNT = 24;
inline constexpr int TB_LITERALS = 256;
inline constexpr int TB_LENGTH_CODES = 32;
inline constexpr int TB_SYMBOLS = TB_LITERALS + TB_DISTANCE_COUNT * TB_LENGTH_CODES;  // 1024
inline constexpr int TB_DECODE_BITS = 13;  // first-level width of the symbol table
inline constexpr int TB_MAX_CODE_LENGTH = 31;
// The code lengths of more than 128 symbols are coded with two codes of
// 64 auxiliary symbols each (A: lengths 0-31 and repeats, B: run counts).
inline constexpr int TB_AUX_SYMBOLS = 128;
inline constexpr int TB_AUX_DECODE_BITS = 8;

// Length codes 0-14 are the lengths 1-15; code c from 15 on is followed by
// k = c - 14 extra bits x and means 14 + 2^k + x (16 up to 262,157).
inline constexpr int TB_SHORT_LENGTH_CODES = 15;
inline constexpr int TbLengthExtraBits(int code) {
  return code < TB_SHORT_LENGTH_CODES ? 0 : code - 14;
}
inline constexpr int TbLengthBase(int code) {
  return code < TB_SHORT_LENGTH_CODES ? code + 1 : 14 + (1 << (code - 14));
}
inline constexpr int TB_MAX_MATCH_LENGTH = 262157;

// The header checksum: a reflected CRC over 0xEDB88320 with the register at
// 0, every byte complemented on the way in and no final inversion.
void CRC32_init();
// The checksum of length bytes; start is ignored (the register starts at 0).
uint32_t CRC32(const uint8_t *data, size_t length, uint32_t start);
