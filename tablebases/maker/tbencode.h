// The table maker's compressor: a table's bytes as a compressed table file
// (tablebases/tbformat.h), 8192-byte blocks each coded on its own with
// matches at 24 per-file distances and one Huffman code per file, or stored
// where coding does not pay.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// What the compressor did, for the progress line and the tests.
struct EncodeStats {
  int blocks;
  int stored_blocks;
  size_t file_bytes;
};

// The whole file for size bytes of data; false with a reason in why when
// the format cannot hold them.
bool EncodeTableFile(const uint8_t *data, size_t size, std::vector<uint8_t> *file,
                     EncodeStats *stats, char *why, size_t why_size);

// Code lengths (at most limit bits) of a complete prefix code for counts:
// zero for unused symbols, and never a lone symbol (a second one is added).
void BuildCodeLengths(const uint64_t *counts, int count, int limit, uint8_t *lengths);
