// The tables every index calculator reads: fixed reflections, diagonal tests
// and king-pair numberings (compile-time facts), and the enumeration and
// offset tables that VInitEnumerations builds once per process.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

inline constexpr int TB_PAWNFUL_PAIRS = 1806;     // pivot king on files a-d
inline constexpr int TB_PAWNLESS_PAIRS = 462;     // pivot king in the a1-d1-d4 triangle
inline constexpr int16_t TB_NO_KING_PAIR = 4000;  // kings touching, or pivot outside its region
inline constexpr int8_t TB_CLOSED_SQUARE = -1;    // square a man of that kind may not stand on
inline constexpr int TB_MAN_KINDS =
    6;  // 0 pawn, 1 pawn that may not attack the key king, 2-5 N B R Q

namespace tb_detail {
constexpr int File(int s) { return s & 7; }
constexpr int Rank(int s) { return s >> 3; }
constexpr bool KingsApart(int a, int b) {
  int df = File(a) - File(b), dr = Rank(a) - Rank(b);
  return (df > 1 || df < -1 || dr > 1 || dr < -1);
}
template <typename F>
constexpr std::array<int, 64> MakeSquareTable(F value) {
  std::array<int, 64> t{};
  for (int s = 0; s < 64; s++) t[s] = value(s);
  return t;
}
template <typename F>
constexpr std::array<uint8_t, 64> MakeSquareFlags(F value) {
  std::array<uint8_t, 64> t{};
  for (int s = 0; s < 64; s++) t[s] = value(s) ? 1 : 0;
  return t;
}
constexpr bool InTriangle(int s) { return File(s) <= 3 && Rank(s) <= File(s); }
// Pairs are numbered in ascending order of the pivot's square, then of the
// other king's: the offset tables rely on exactly this order.
constexpr std::array<std::array<int16_t, 64>, 64> MakeKingPairs(bool pawns) {
  std::array<std::array<int16_t, 64>, 64> t{};
  int16_t next = 0;
  for (int a = 0; a < 64; a++) {
    for (int b = 0; b < 64; b++) {
      bool region = pawns ? File(a) <= 3 : InTriangle(a);
      if (!pawns && File(a) == Rank(a) && File(b) < Rank(b)) region = false;
      t[a][b] = region && KingsApart(a, b) ? next++ : TB_NO_KING_PAIR;
    }
  }
  return t;
}
}  // namespace tb_detail

// XOR that brings a square into the a1-d4 quarter.
inline constexpr std::array<int, 64> tb_reflect_pawnless = tb_detail::MakeSquareTable(
    [](int s) { return (tb_detail::File(s) > 3 ? 7 : 0) | (tb_detail::Rank(s) > 3 ? 56 : 0); });
inline constexpr std::array<uint8_t, 64> tb_in_triangle =
    tb_detail::MakeSquareFlags([](int s) { return tb_detail::InTriangle(s); });
inline constexpr std::array<uint8_t, 64> tb_off_diagonal =
    tb_detail::MakeSquareFlags([](int s) { return tb_detail::File(s) != tb_detail::Rank(s); });
inline constexpr std::array<uint8_t, 64> tb_below_diagonal =
    tb_detail::MakeSquareFlags([](int s) { return tb_detail::File(s) >= tb_detail::Rank(s); });
inline constexpr std::array<int, 64> tb_transpose =
    tb_detail::MakeSquareTable([](int s) { return tb_detail::File(s) * 8 + tb_detail::Rank(s); });
// XOR that mirrors files e-h onto d-a.
inline constexpr std::array<int, 64> tb_reflect_pawns =
    tb_detail::MakeSquareTable([](int s) { return tb_detail::File(s) > 3 ? 7 : 0; });
inline constexpr int tb_rank_flip[2] = {0, 56};
inline constexpr std::array<std::array<int16_t, 64>, 64> tb_king_pair_pawnless =
    tb_detail::MakeKingPairs(false);
inline constexpr std::array<std::array<int16_t, 64>, 64> tb_king_pair_pawns =
    tb_detail::MakeKingPairs(true);

// Built by VInitEnumerations (tbindex.h) and read-only afterwards.
// tb_squares_table[kind][key king][square]: the square's running number among
// the squares open to that kind, or TB_CLOSED_SQUARE.
extern int8_t (*tb_squares_table[TB_MAN_KINDS])[64];
extern uint8_t tb_squares_count[TB_MAN_KINDS][64];

// The positions of up to three enumerated men over every king pair: the start
// of each pair's block, by pair number, and the sum of the blocks over all
// pairs, the first index after the last block.
struct TbBlocks {
  int32_t *offsets;
  int32_t total;
};
// One class of sets, by the kinds of its men in non-increasing order.
struct TbEnumeration {
  TbBlocks single[TB_MAN_KINDS];
  TbBlocks pair[TB_MAN_KINDS][TB_MAN_KINDS];
  TbBlocks triple[TB_MAN_KINDS][TB_MAN_KINDS][TB_MAN_KINDS];
};
// The classes: sets without pawns number their king pairs in the triangle
// (TB_PAWNLESS_PAIRS) and enumerate only kinds 2-5; sets with pawns number
// them on files a-d (TB_PAWNFUL_PAIRS), kind 0 combining only with itself.
inline constexpr int TB_CLASS_PAWNLESS = 0;
inline constexpr int TB_CLASS_PAWNFUL = 1;
extern TbEnumeration tb_enumeration[2];

// Bytes that VInitEnumerations allocated (the square and offset tables).
extern size_t tb_enumeration_bytes;
