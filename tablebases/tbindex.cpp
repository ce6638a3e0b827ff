// The index calculators of all 440 sets. Each set and side has a descriptor
// derived at compile time from the set's name and class; one routine
// composes an index from a descriptor, and each calculator is that routine
// specialised to its descriptor.
#include "tablebases/tbindex.h"

#include <bit>

#include "tablebases/tbsets.h"
#include "tablebases/tbtables.h"

namespace {

constexpr int TB_MAX_MEN = 6;
constexpr int TB_KING_TYPE = 6;
constexpr int TB_EP_CODES = 14;  // capture toward the a-file by files b-h, toward the h-file by a-g
// Whose list a man is read from: the side to move's or the other side's.
constexpr uint8_t TB_MOVER = 0;
constexpr uint8_t TB_OTHER = 1;
constexpr uint8_t TB_KINGS = 3;  // men 0 and 1 as a mask

struct TbMan {
  uint8_t owner;
  uint8_t slot;
  uint8_t type;  // 1 pawn ... 5 queen, 6 king
};

// Enumerated men, by their kinds in non-increasing order.
enum TbGroupShape : uint8_t {
  GROUP_NONE,  // the king pair alone
  GROUP_ONE,
  GROUP_TWO_SAME,  // combination number of the pair
  GROUP_TWO_DIFF,  // stronger man the more significant digit
  GROUP_THREE_SAME,
  GROUP_PAIR_SINGLE,  // the pair is always the more significant digit
  GROUP_SINGLE_PAIR,
  GROUP_THREE_DIFF,
};

struct TbGroup {
  uint8_t count;
  uint8_t shape;
  uint8_t men[3];  // man numbers
  uint8_t kinds[3];
};

// Like men of one side counted by their squares among those that remain when
// the excluded men are taken away: pieces over the board, pawns over ranks 2-7.
struct TbUnit {
  uint8_t count;
  uint8_t men[3];
  uint8_t pawn;
  uint8_t excluded;  // mask of man numbers
  uint32_t radix;    // combinations of count men over the remaining squares
};

struct TbSlot {
  uint8_t pawnful;
  uint8_t side;    // 1: the side to move's men are in the second list
  uint8_t mirror;  // 56: the group and the kings are looked up upside down
  uint8_t men_count;
  TbMan men[TB_MAX_MEN];  // 0 the side to move's king, 1 the other king
  uint8_t pawns;          // mask of every pawn
  TbGroup group;
  uint8_t unit_count;
  TbUnit units[3];  // most significant first
  // En passant region, in sets with pawns on both sides.
  uint8_t en_passant;
  uint8_t mover_pawn_count;
  uint8_t mover_pawns[3];
  uint8_t other_pawn_count;
  uint8_t other_pawns[3];
  TbGroup mover_pieces;  // numbered with their own offsets, or the king pair
  uint8_t other_unit_count;
  TbUnit other_units[2];  // the other side's pieces; excluded holds the higher ones only
};

constexpr int TypeOfLetter(char c) {
  switch (c) {
    case 'p':
      return 1;
    case 'n':
      return 2;
    case 'b':
      return 3;
    case 'r':
      return 4;
    default:
      return 5;
  }
}

constexpr uint64_t Choose(int n, int k) {
  uint64_t r = 1;
  for (int i = 0; i < k; i++) r = r * (n - i) / (i + 1);
  return r;
}

constexpr uint8_t MaskOf(const uint8_t *men, int count) {
  uint8_t mask = 0;
  for (int i = 0; i < count; i++) mask |= 1 << men[i];
  return mask;
}

constexpr TbGroup MakeGroup(const uint8_t *men, const uint8_t *kinds, int count) {
  TbGroup g{};
  g.count = count;
  for (int i = 0; i < count; i++) g.men[i] = men[i], g.kinds[i] = kinds[i];
  if (count == 0)
    g.shape = GROUP_NONE;
  else if (count == 1)
    g.shape = GROUP_ONE;
  else if (count == 2)
    g.shape = kinds[0] == kinds[1] ? GROUP_TWO_SAME : GROUP_TWO_DIFF;
  else if (kinds[0] == kinds[2])
    g.shape = GROUP_THREE_SAME;
  else if (kinds[0] == kinds[1])
    g.shape = GROUP_PAIR_SINGLE;
  else if (kinds[1] == kinds[2])
    g.shape = GROUP_SINGLE_PAIR;
  else
    g.shape = GROUP_THREE_DIFF;
  return g;
}

// Splits men (consecutive like men of one side) into units.
constexpr int SplitUnits(const TbSlot &d, const uint8_t *men, int count, TbUnit *units) {
  int n = 0;
  for (int i = 0; i < count; i++) {
    if (n > 0 && d.men[units[n - 1].men[0]].type == d.men[men[i]].type &&
        d.men[units[n - 1].men[0]].owner == d.men[men[i]].owner) {
      TbUnit &u = units[n - 1];
      u.men[u.count++] = men[i];
    } else {
      units[n] = TbUnit{};
      units[n].count = 1;
      units[n].men[0] = men[i];
      units[n].pawn = d.men[men[i]].type == 1;
      n++;
    }
  }
  return n;
}

constexpr uint8_t UnitMask(const TbUnit &u) { return MaskOf(u.men, u.count); }

constexpr void SetRadix(TbUnit &u, int excluded_squares) {
  u.radix = static_cast<uint32_t>(Choose((u.pawn ? 48 : 64) - excluded_squares, u.count));
}

// The descriptor of one set and side, from the set's name and class.
constexpr TbSlot MakeTbSlot(int set, int side) {
  TbSlot d{};
  const char *name = tb_set_rows[set].name;
  int second_king = 1;
  while (name[second_king] != 'k') second_king++;
  const char *halves[2] = {name + 1, name + second_king + 1};
  int lengths[2] = {second_king - 1, 0};
  while (halves[1][lengths[1]] != '\0') lengths[1]++;
  const char *mover = halves[side], *other = halves[1 - side];
  int mover_length = lengths[side], other_length = lengths[1 - side];

  d.side = side;
  d.men[0] = TbMan{TB_MOVER, TB_KING_SLOT, TB_KING_TYPE};
  d.men[1] = TbMan{TB_OTHER, TB_KING_SLOT, TB_KING_TYPE};
  int n = 2;
  for (int owner = 0; owner < 2; owner++) {
    const char *men = owner == TB_MOVER ? mover : other;
    int length = owner == TB_MOVER ? mover_length : other_length;
    int used[7] = {};
    for (int i = 0; i < length; i++) {
      int type = TypeOfLetter(men[i]);
      d.men[n++] =
          TbMan{static_cast<uint8_t>(owner), static_cast<uint8_t>((type - 1) * 3 + used[type]++),
                static_cast<uint8_t>(type)};
    }
  }
  d.men_count = n;
  for (int i = 2; i < n; i++) {
    if (d.men[i].type == 1) d.pawns |= 1 << i, d.pawnful = 1;
  }

  // Enumerated group: the side to move's men, or when it has none the other
  // side's pawns as plain pawns.
  uint8_t group[3] = {}, kinds[3] = {}, counted[4] = {};
  int group_count = 0, counted_count = 0;
  for (int i = 2; i < n; i++) {
    const TbMan &m = d.men[i];
    if (mover_length > 0 ? m.owner == TB_MOVER : m.type == 1) {
      group[group_count] = i;
      kinds[group_count++] = mover_length > 0 ? m.type : 0;
    } else {
      counted[counted_count++] = i;
    }
  }
  d.group = MakeGroup(group, kinds, group_count);
  uint8_t group_mask = MaskOf(group, group_count);
  if (side == 1 && (group_mask & d.pawns)) d.mirror = 56;

  // Counted units: pieces strongest first, then pawns, each later piece unit
  // leaving out the earlier ones; a pair with a single leaves out the single
  // (but not in the black-to-move sets of three pieces against a pawn); in
  // two against two with pawns a pawn comes first, and of two pieces the
  // weaker comes first and the stronger leaves it out.
  TbUnit all[4] = {};
  int all_count = SplitUnits(d, counted, counted_count, all);
  TbUnit pieces[3] = {}, pawn_units[1] = {};
  int piece_count = 0, pawn_count = 0;
  for (int i = 0; i < all_count; i++) {
    if (all[i].pawn)
      pawn_units[pawn_count++] = all[i];
    else
      pieces[piece_count++] = all[i];
  }
  bool two_against_two = set >= TB_FIRST_K2VK2 && set < TB_FIRST_K3VK1;
  bool single_leaves_out_pair =
      set >= TB_FIRST_K3VK1_PAWNS && side == 1 && pawn_count == 0 && d.men[2].type == 1;
  uint8_t base_piece = TB_KINGS | group_mask | d.pawns, base_pawn = group_mask & d.pawns;
  if (two_against_two && d.pawnful && piece_count == 2) {
    d.units[0] = pieces[1];
    d.units[1] = pieces[0];
    d.units[1].excluded = UnitMask(pieces[1]);
    d.unit_count = 2;
  } else if (two_against_two && piece_count == 1 && pawn_count == 1) {
    d.units[0] = pawn_units[0];
    d.units[1] = pieces[0];
    d.unit_count = 2;
  } else {
    bool pair_and_single = piece_count == 2 && pieces[0].count != pieces[1].count;
    for (int i = 0; i < piece_count; i++) {
      for (int j = 0; j < i; j++) pieces[i].excluded |= UnitMask(pieces[j]);
    }
    if (pair_and_single && !single_leaves_out_pair) {
      int pair = pieces[0].count == 2 ? 0 : 1;
      pieces[pair].excluded = UnitMask(pieces[1 - pair]);
      pieces[1 - pair].excluded = 0;
    }
    for (int i = 0; i < piece_count; i++) d.units[d.unit_count++] = pieces[i];
    for (int i = 0; i < pawn_count; i++) d.units[d.unit_count++] = pawn_units[i];
  }
  for (int i = 0; i < d.unit_count; i++) {
    TbUnit &u = d.units[i];
    u.excluded |= u.pawn ? base_pawn : base_piece;
    SetRadix(u, std::popcount(static_cast<unsigned>(u.excluded)));
  }

  // En passant: the side to move's pawn takes the other side's pawn that has
  // just made its double step.
  for (int i = 2; i < n; i++) {
    if (d.men[i].type != 1) continue;
    if (d.men[i].owner == TB_MOVER)
      d.mover_pawns[d.mover_pawn_count++] = i;
    else
      d.other_pawns[d.other_pawn_count++] = i;
  }
  d.en_passant = d.mover_pawn_count > 0 && d.other_pawn_count > 0;
  if (d.en_passant) {
    uint8_t pieces_men[3] = {}, piece_kinds[3] = {}, other_men[3] = {};
    int mover_pieces = 0, other_count = 0;
    for (int i = 2; i < n; i++) {
      if (d.men[i].type == 1) continue;
      if (d.men[i].owner == TB_MOVER) {
        pieces_men[mover_pieces] = i;
        piece_kinds[mover_pieces++] = d.men[i].type;
      } else {
        other_men[other_count++] = i;
      }
    }
    d.mover_pieces = MakeGroup(pieces_men, piece_kinds, mover_pieces);
    d.other_unit_count = SplitUnits(d, other_men, other_count, d.other_units);
    // Both kings, every pawn, the mover's pieces, the en passant square and
    // the captured pawn's start square; then the higher pieces.
    int base = 2 + d.mover_pawn_count + d.other_pawn_count + mover_pieces + 2;
    for (int i = 0; i < d.other_unit_count; i++) {
      for (int j = 0; j < i; j++) d.other_units[i].excluded |= UnitMask(d.other_units[j]);
      SetRadix(d.other_units[i],
               base + std::popcount(static_cast<unsigned>(d.other_units[i].excluded)));
    }
  }
  return d;
}

constexpr std::array<std::array<TbSlot, 2>, TB_SET_COUNT> MakeTbSlots() {
  std::array<std::array<TbSlot, 2>, TB_SET_COUNT> slots{};
  for (int set = 1; set < TB_SET_COUNT; set++) {
    slots[set][0] = MakeTbSlot(set, 0);
    slots[set][1] = MakeTbSlot(set, 1);
  }
  return slots;
}

constexpr std::array<std::array<TbSlot, 2>, TB_SET_COUNT> tb_slots = MakeTbSlots();

constexpr bool FUsesMirroredWhiteFunction(int set) {
  return (tb_set_rows[set].flags & TB_SYMMETRIC) && tb_slots[set][0].pawnful;
}

inline uint64_t BbSquare(int s) { return uint64_t{1} << s; }

inline int ICountBelow(uint64_t set, int s) { return std::popcount(set & (BbSquare(s) - 1)); }

inline void VSortPair(int &a, int &b) {
  if (a > b) {
    int t = a;
    a = b;
    b = t;
  }
}

// Combination number of count values: the rank of the set of values among all
// sets of that size, whatever their order.
inline uint64_t IndCombination(int *v, int count) {
  if (count == 1) return v[0];
  if (count == 2) {
    VSortPair(v[0], v[1]);
    return v[0] + uint64_t(v[1]) * (v[1] - 1) / 2;
  }
  VSortPair(v[0], v[1]);
  VSortPair(v[1], v[2]);
  VSortPair(v[0], v[1]);
  return v[0] + uint64_t(v[1]) * (v[1] - 1) / 2 + uint64_t(v[2]) * (v[2] - 1) * (v[2] - 2) / 6;
}

inline uint64_t IndPairNumber(int a, int b) {
  VSortPair(a, b);
  return a + uint64_t(b) * (b - 1) / 2;
}

// The blocks of a group of one to three men in its class.
inline const TbBlocks &GroupBlocks(const TbGroup &g, bool pawnful) {
  const TbEnumeration &e = tb_enumeration[pawnful ? TB_CLASS_PAWNFUL : TB_CLASS_PAWNLESS];
  const uint8_t *k = g.kinds;
  switch (g.count) {
    case 1:
      return e.single[k[0]];
    case 2:
      return e.pair[k[0]][k[1]];
    default:
      return e.triple[k[0]][k[1]][k[2]];
  }
}

inline const int32_t *PiGroupOffsets(const TbGroup &g, bool pawnful) {
  return GroupBlocks(g, pawnful).offsets;
}

uint64_t IndGroupTotal(const TbGroup &g, bool pawnful) {
  if (g.count == 0) return pawnful ? TB_PAWNFUL_PAIRS : TB_PAWNLESS_PAIRS;
  return GroupBlocks(g, pawnful).total;
}

// The king pair's block start plus the men's local number; false when a man
// stands on a square closed to its kind. mirror turns the group's squares.
[[gnu::always_inline]] inline bool FGroupIndex(const TbGroup &g, bool pawnful, const int *sq,
                                               int mirror, int pivot, int key, int pair,
                                               uint64_t *index) {
  if (g.count == 0) {
    *index = pair;
    return true;
  }
  int n[3] = {}, z[3] = {};
  for (int i = 0; i < g.count; i++) {
    int kind = g.kinds[i], s = sq[g.men[i]] ^ mirror;
    int raw = tb_squares_table[kind][key][s];
    if (raw < 0) return false;
    int pivot_open = tb_squares_table[kind][key][pivot] != TB_CLOSED_SQUARE;
    n[i] = raw - (pivot_open & (pivot < s));
    z[i] = tb_squares_count[kind][key] - pivot_open;
  }
  uint64_t local;
  switch (g.shape) {
    case GROUP_ONE:
      local = n[0];
      break;
    case GROUP_TWO_SAME:
      local = IndPairNumber(n[0], n[1]);
      break;
    case GROUP_TWO_DIFF:
      local = uint64_t(n[0]) * z[1] + n[1];
      break;
    case GROUP_THREE_SAME:
      local = IndCombination(n, 3);
      break;
    case GROUP_PAIR_SINGLE:
      local = IndPairNumber(n[0], n[1]) * z[2] + n[2];
      break;
    case GROUP_SINGLE_PAIR:
      local = IndPairNumber(n[1], n[2]) * z[0] + n[0];
      break;
    default:
      local = (uint64_t(n[0]) * z[1] + n[1]) * z[2] + n[2];
      break;
  }
  *index = PiGroupOffsets(g, pawnful)[pair] + local;
  return true;
}

inline uint64_t BbMenSet(const TbSlot &d, const int *sq, uint8_t mask) {
  uint64_t set = 0;
  for (int i = 0; i < d.men_count; i++) {
    if (mask & (1 << i)) set |= BbSquare(sq[i]);
  }
  return set;
}

// The unit's men as one mixed-radix digit.
[[gnu::always_inline]] inline uint64_t IndUnitValue(const TbUnit &u, const int *sq,
                                                    uint64_t excluded) {
  int v[3] = {};
  for (int i = 0; i < u.count; i++) {
    int s = sq[u.men[i]];
    v[i] = s - (u.pawn ? 8 : 0) - ICountBelow(excluded, s);
  }
  return IndCombination(v, u.count);
}

uint64_t IndRegularTotal(const TbSlot &d) {
  uint64_t total = IndGroupTotal(d.group, d.pawnful);
  for (int i = 0; i < d.unit_count; i++) total *= d.units[i].radix;
  return total;
}

// Index values of the en passant region per value of the mover's pieces.
uint64_t IndEnPassantRadix(const TbSlot &d) {
  uint64_t radix = TB_EP_CODES * Choose(44, d.mover_pawn_count - 1) *
                   Choose(48 - (d.mover_pawn_count + 3), d.other_pawn_count - 1);
  for (int i = 0; i < d.other_unit_count; i++) radix *= d.other_units[i].radix;
  return radix;
}

// A position in which the side to move may take en passant: after the
// regular region, numbered by the mover's pieces (or the king pair), the
// other side's pieces, its other pawn, the mover's other pawns and the
// capture code. Squares are the canonical ones, never the group's mirror.
[[gnu::noinline]] uint64_t IndEnPassant(const TbSlot &d, const int *sq, uint64_t occupied, int e) {
  int up = d.side ? -8 : 8;  // the mover's pawns' direction
  int captured = e - up, start = e + up;
  if ((e >> 3) != (d.side ? 2 : 5) || (occupied & (BbSquare(e) | BbSquare(start)))) {
    return TB_INDEX_NONE;
  }
  int captured_man = -1;
  for (int i = 0; i < d.other_pawn_count; i++) {
    if (sq[d.other_pawns[i]] == captured) captured_man = d.other_pawns[i];
  }
  // Of two capturers the one on the lower square takes.
  int capturer = -1, code = 0;
  for (int i = 0; i < d.mover_pawn_count; i++) {
    int q = sq[d.mover_pawns[i]], file = q & 7;
    bool toward_a = q + up - 1 == e && file != 0, toward_h = q + up + 1 == e && file != 7;
    if ((toward_a || toward_h) && (capturer < 0 || q < sq[capturer])) {
      capturer = d.mover_pawns[i];
      code = toward_a ? file - 1 : file + 7;
    }
  }
  if (captured_man < 0 || capturer < 0) return TB_INDEX_NONE;
  int pair = tb_king_pair_pawns[sq[0]][sq[1]];
  uint64_t index;
  if (pair == TB_NO_KING_PAIR ||
      !FGroupIndex(d.mover_pieces, true, sq, 0, sq[0], sq[1], pair, &index)) {
    return TB_INDEX_NONE;
  }
  uint64_t capture_squares = BbSquare(captured) | BbSquare(e) | BbSquare(start);
  uint64_t pieces_left_out = BbSquare(sq[0]) | BbSquare(sq[1]) | BbMenSet(d, sq, d.pawns) |
                             BbMenSet(d, sq, MaskOf(d.mover_pieces.men, d.mover_pieces.count)) |
                             BbSquare(e) | BbSquare(start);
  for (int i = 0; i < d.other_unit_count; i++) {
    const TbUnit &u = d.other_units[i];
    index = index * u.radix + IndUnitValue(u, sq, pieces_left_out | BbMenSet(d, sq, u.excluded));
  }
  if (d.other_pawn_count > 1) {
    TbUnit u{};
    u.pawn = 1;
    for (int i = 0; i < d.other_pawn_count; i++) {
      if (d.other_pawns[i] != captured_man) u.men[u.count++] = d.other_pawns[i];
    }
    uint64_t left_out =
        BbMenSet(d, sq, MaskOf(d.mover_pawns, d.mover_pawn_count)) | capture_squares;
    index = index * Choose(48 - (d.mover_pawn_count + 3), u.count) + IndUnitValue(u, sq, left_out);
  }
  if (d.mover_pawn_count > 1) {
    TbUnit u{};
    u.pawn = 1;
    for (int i = 0; i < d.mover_pawn_count; i++) {
      if (d.mover_pawns[i] != capturer) u.men[u.count++] = d.mover_pawns[i];
    }
    index =
        index * Choose(44, u.count) + IndUnitValue(u, sq, capture_squares | BbSquare(sq[capturer]));
  }
  return IndRegularTotal(d) + index * TB_EP_CODES + code;
}

// Canonical squares, the king pair, the group and the counted units.
[[gnu::always_inline]] inline uint64_t IndComposeSlot(const TbSlot &d, const int32_t *first,
                                                      const int32_t *second, int32_t ep_square,
                                                      int32_t invert) {
  const int32_t *lists[2] = {d.side ? second : first, d.side ? first : second};
  int sq[TB_MAX_MEN] = {};
  uint32_t outside = 0;
  for (int i = 0; i < d.men_count; i++) {
    sq[i] = lists[d.men[i].owner][d.men[i].slot];
    outside |= static_cast<uint32_t>(sq[i]);
  }
  if (outside & ~63u) return TB_INDEX_NONE;

  // The side to move's king goes to files a-d (with pawns, the board also
  // upside down when the lists were exchanged) or into the triangle.
  int flip =
      d.pawnful ? tb_reflect_pawns[sq[0]] ^ tb_rank_flip[invert & 1] : tb_reflect_pawnless[sq[0]];
  for (int i = 0; i < d.men_count; i++) sq[i] ^= flip;
  if (!d.pawnful &&
      !(tb_in_triangle[sq[0]] & (tb_off_diagonal[sq[0]] | tb_below_diagonal[sq[1]]))) {
    for (int i = 0; i < d.men_count; i++) sq[i] = tb_transpose[sq[i]];
  }
  uint64_t occupied = 0;
  for (int i = 0; i < d.men_count; i++) occupied |= BbSquare(sq[i]);
  if (std::popcount(occupied) != d.men_count) return TB_INDEX_NONE;
  for (int i = 2; i < d.men_count; i++) {
    if ((d.pawns & (1 << i)) && (sq[i] < 8 || sq[i] > 55)) return TB_INDEX_NONE;
  }
  if (d.en_passant && ep_square != TB_NO_EP) {
    if (static_cast<uint32_t>(ep_square) > 63) return TB_INDEX_NONE;
    return IndEnPassant(d, sq, occupied, ep_square ^ flip);
  }

  int pivot = sq[0] ^ d.mirror, key = sq[1] ^ d.mirror;
  int pair = d.pawnful ? tb_king_pair_pawns[pivot][key] : tb_king_pair_pawnless[pivot][key];
  uint64_t index;
  if (pair == TB_NO_KING_PAIR ||
      !FGroupIndex(d.group, d.pawnful, sq, d.mirror, pivot, key, pair, &index)) {
    return TB_INDEX_NONE;
  }
  for (int i = 0; i < d.unit_count; i++) {
    const TbUnit &u = d.units[i];
    index = index * u.radix + IndUnitValue(u, sq, BbMenSet(d, sq, u.excluded));
  }
  return index;
}

template <int SET>
uint64_t IndCalcW(const int32_t *first, const int32_t *second, int32_t ep_square, int32_t invert) {
  static constexpr TbSlot slot = tb_slots[SET][0];
  return IndComposeSlot(slot, first, second, ep_square, invert);
}

template <int SET>
uint64_t IndCalcB(const int32_t *first, const int32_t *second, int32_t ep_square, int32_t invert) {
  static constexpr TbSlot slot = tb_slots[SET][1];
  return IndComposeSlot(slot, first, second, ep_square, invert);
}

// Black to move in a symmetric set with pawns: the colour-exchanged position
// with white to move, read from the one table.
template <int SET>
uint64_t IndCalcBF(const int32_t *first, const int32_t *second, int32_t ep_square, int32_t invert) {
  return IndCalcW<SET>(second, first, ep_square, invert ? 0 : 1);
}

template <int SET>
constexpr PieceSetMember MakeMember() {
  PieceSetMember m{};
  m.id = SET;
  m.flags = tb_set_rows[SET].flags;
  if constexpr (SET > 0) {
    m.index_wtm = &IndCalcW<SET>;
    m.index_btm = FUsesMirroredWhiteFunction(SET) ? &IndCalcBF<SET> : &IndCalcB<SET>;
  }
  for (int i = 0; i < 7 && tb_set_rows[SET].name[i] != '\0'; i++)
    m.name[i] = tb_set_rows[SET].name[i];
  m.entries[0] = tb_set_rows[SET].entries[0];
  m.entries[1] = tb_set_rows[SET].entries[1];
  return m;
}

template <size_t... SETS>
constexpr std::array<PieceSetMember, TB_SET_COUNT> MakeMembers(std::index_sequence<SETS...>) {
  return {MakeMember<SETS>()...};
}

}  // namespace

const std::array<PieceSetMember, TB_SET_COUNT> piece_set_members =
    MakeMembers(std::make_index_sequence<TB_SET_COUNT>());

uint64_t IndFullRange(int set, int side) {
  if (set <= 0 || set >= TB_SET_COUNT) return 0;
  if (side == 1 && FUsesMirroredWhiteFunction(set)) side = 0;
  const TbSlot &d = tb_slots[set][side];
  uint64_t range = IndRegularTotal(d);
  if (d.en_passant) range += IndGroupTotal(d.mover_pieces, true) * IndEnPassantRadix(d);
  return range;
}

uint64_t IndComposeIndex(int set, int side, const int32_t *first, const int32_t *second,
                         int32_t ep_square, int32_t invert) {
  if (set <= 0 || set >= TB_SET_COUNT) return TB_INDEX_NONE;
  if (side == 1 && FUsesMirroredWhiteFunction(set)) {
    return IndComposeSlot(tb_slots[set][0], second, first, ep_square, invert ? 0 : 1);
  }
  return IndComposeSlot(tb_slots[set][side], first, second, ep_square, invert);
}
