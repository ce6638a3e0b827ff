// Bit scans and population counts over 64-bit sets.
#pragma once

#include <cstdint>

// Index of the highest set bit; 16 for an empty set (as the word-table scan gives).
inline int MSB(uint64_t set) { return set ? 63 - __builtin_clzll(set) : 16; }
// Index of the lowest set bit; 64 for an empty set, so square_bit[LSB(0)] is 0.
inline int LSB(uint64_t set) { return set ? __builtin_ctzll(set) : 64; }
inline int PopCnt(uint64_t set) { return __builtin_popcountll(set); }
