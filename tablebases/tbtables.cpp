// The enumeration and offset tables of the index calculators, built once.
#include "tablebases/tbtables.h"

#include <cstring>

#include "tablebases/tbindex.h"
#include "tablebases/tbmemory.h"

int8_t (*tb_squares_table[TB_MAN_KINDS])[64];
uint8_t tb_squares_count[TB_MAN_KINDS][64];
TbEnumeration tb_enumeration[2];
size_t tb_enumeration_bytes;

namespace {

bool enumerations_built = false;

using KingPairs = std::array<std::array<int16_t, 64>, 64>;

// The tables live for the whole process; a refused allocation ends it.
void *PvEnumerationMalloc(size_t bytes) {
  tb_enumeration_bytes += bytes;
  return PvMalloc(bytes);
}

// Whether the square closes to the kind: the man there would give the key
// king a check that nothing can block.
bool FClosedSquare(int kind, int key, int s) {
  if (s == key) return true;
  int df = (s & 7) - (key & 7), dr = (s >> 3) - (key >> 3);
  int adf = df < 0 ? -df : df, adr = dr < 0 ? -dr : dr;
  switch (kind) {
    case 0:
      return false;
    case 1:
      return (s + 7 == key && (s & 7) != 0) || (s + 9 == key && (s & 7) != 7);
    case 2:
      return (adf == 1 && adr == 2) || (adf == 2 && adr == 1);
    case 3:
      return adf == 1 && adr == 1;
    case 4:
      return adf + adr == 1;
    default:
      return adf <= 1 && adr <= 1;
  }
}

void VInitSquaresTable(int kind, int8_t (*table)[64], uint8_t *counts) {
  std::memset(table, TB_CLOSED_SQUARE, 64 * 64);
  int low = kind <= 1 ? 8 : 0, high = kind <= 1 ? 55 : 63;
  for (int key = 0; key < 64; key++) {
    int count = 0;
    for (int s = low; s <= high; s++) {
      if (FClosedSquare(kind, key, s)) continue;
      table[key][s] = static_cast<int8_t>(count++);
    }
    counts[key] = static_cast<uint8_t>(count);
  }
}

// Squares open to one man of the kind once the pivot king's square is gone.
int64_t IOpenSquares(const uint8_t *counts, const int8_t (*squares)[64], int pivot, int key) {
  return counts[key] - (squares[key][pivot] != TB_CLOSED_SQUARE);
}

// Block starts of up to three enumerated men over every king pair. Kinds are
// taken as equal when they share their tables: like men count as a
// combination, not a product. Absent men have no counts.
void VInitOffsets(int32_t *offsets, const KingPairs &king_pairs, const uint8_t *counts_k,
                  const int8_t (*squares_k)[64], const uint8_t *counts_l,
                  const int8_t (*squares_l)[64], const uint8_t *counts_t,
                  const int8_t (*squares_t)[64], int32_t *total) {
  int64_t sum = 0;
  for (int pivot = 0; pivot < 64; pivot++) {
    for (int key = 0; key < 64; key++) {
      int pair = king_pairs[pivot][key];
      if (pair == TB_NO_KING_PAIR) continue;
      offsets[pair] = static_cast<int32_t>(sum);
      int64_t a = IOpenSquares(counts_k, squares_k, pivot, key), size = a;
      if (counts_t != nullptr) {
        int64_t b = IOpenSquares(counts_l, squares_l, pivot, key);
        int64_t c = IOpenSquares(counts_t, squares_t, pivot, key);
        bool kl = counts_k == counts_l, lt = counts_l == counts_t;
        if (kl && lt)
          size = a * (a - 1) * (a - 2) / 6;
        else if (kl)
          size = a * (a - 1) / 2 * c;
        else if (lt)
          size = a * (b * (b - 1) / 2);
        else
          size = a * b * c;
      } else if (counts_l != nullptr) {
        int64_t b = IOpenSquares(counts_l, squares_l, pivot, key);
        size = counts_k == counts_l ? a * (a - 1) / 2 : a * b;
      }
      sum += size;
    }
  }
  *total = static_cast<int32_t>(sum);
}

void VInitSingle(int32_t *offsets, const KingPairs &king_pairs, const uint8_t *counts_k,
                 const int8_t (*squares_k)[64], int32_t *total) {
  VInitOffsets(offsets, king_pairs, counts_k, squares_k, nullptr, nullptr, nullptr, nullptr, total);
}

void VInitPair(int32_t *offsets, const KingPairs &king_pairs, const uint8_t *counts_k,
               const int8_t (*squares_k)[64], const uint8_t *counts_l,
               const int8_t (*squares_l)[64], int32_t *total) {
  VInitOffsets(offsets, king_pairs, counts_k, squares_k, counts_l, squares_l, nullptr, nullptr,
               total);
}

void VInitTriple(int32_t *offsets, const KingPairs &king_pairs, const uint8_t *counts_k,
                 const int8_t (*squares_k)[64], const uint8_t *counts_l,
                 const int8_t (*squares_l)[64], const uint8_t *counts_t,
                 const int8_t (*squares_t)[64], int32_t *total) {
  VInitOffsets(offsets, king_pairs, counts_k, squares_k, counts_l, squares_l, counts_t, squares_t,
               total);
}

// One class's blocks for the kinds given (one, two or three of them).
void VInitBlocks(TbBlocks &blocks, int men, int k, int l, int t, const KingPairs &king_pairs,
                 int pair_count) {
  const uint8_t(*c)[64] = tb_squares_count;
  int8_t(*const *q)[64] = tb_squares_table;
  blocks.offsets = static_cast<int32_t *>(PvEnumerationMalloc(pair_count * sizeof(int32_t)));
  if (men == 1)
    VInitSingle(blocks.offsets, king_pairs, c[k], q[k], &blocks.total);
  else if (men == 2)
    VInitPair(blocks.offsets, king_pairs, c[k], q[k], c[l], q[l], &blocks.total);
  else
    VInitTriple(blocks.offsets, king_pairs, c[k], q[k], c[l], q[l], c[t], q[t], &blocks.total);
}

}  // namespace

void VInitEnumerations() {
  if (enumerations_built) return;
  enumerations_built = true;
  for (int kind = 0; kind < TB_MAN_KINDS; kind++) {
    tb_squares_table[kind] = static_cast<int8_t(*)[64]>(PvEnumerationMalloc(64 * 64));
    VInitSquaresTable(kind, tb_squares_table[kind], tb_squares_count[kind]);
  }
  // Kind 0 combines only with itself; pawnless tables exist only for N to Q.
  TbEnumeration &pawns = tb_enumeration[TB_CLASS_PAWNFUL];
  TbEnumeration &pawnless = tb_enumeration[TB_CLASS_PAWNLESS];
  const KingPairs &pawn_pairs = tb_king_pair_pawns, &pawnless_pairs = tb_king_pair_pawnless;
  auto build = [&](int men, int k, int l, int t, TbBlocks &with_pawns, TbBlocks &without_pawns) {
    int smallest = men == 1 ? k : men == 2 ? l : t;
    if (smallest >= 2) VInitBlocks(without_pawns, men, k, l, t, pawnless_pairs, TB_PAWNLESS_PAIRS);
    VInitBlocks(with_pawns, men, k, l, t, pawn_pairs, TB_PAWNFUL_PAIRS);
  };
  for (int k = 0; k < TB_MAN_KINDS; k++) {
    build(1, k, 0, 0, pawns.single[k], pawnless.single[k]);
    for (int l = k == 0 ? 0 : 1; l <= k; l++) {
      build(2, k, l, 0, pawns.pair[k][l], pawnless.pair[k][l]);
      for (int t = k == 0 ? 0 : 1; t <= l; t++)
        build(3, k, l, t, pawns.triple[k][l][t], pawnless.triple[k][l][t]);
    }
  }
}
