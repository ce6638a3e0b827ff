// The tablebase index calculators: the enumeration tables, worked positions
// with known indices, every slot's range against its entries, and
// exhaustive property checks over the sets of three and four men.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <unordered_map>
#include <utility>
#include <vector>

#include "tablebases/tbindex.h"
#include "tablebases/tbsets.h"
#include "tablebases/tbtables.h"
#include "tests/unit/tb_positions.h"

namespace {

struct TbIndexTest : ::testing::Test {
  static void SetUpTestSuite() { VInitEnumerations(); }
};

TEST_F(TbIndexTest, EnumerationTablesHaveTheirKnownSizes) {
  size_t bytes = tb_enumeration_bytes;
  VInitEnumerations();
  EXPECT_EQ(tb_enumeration_bytes, bytes) << "a second call builds nothing";
  EXPECT_EQ(bytes, 506400u);
  const TbEnumeration &pawns = tb_enumeration[TB_CLASS_PAWNFUL];
  const TbEnumeration &pawnless = tb_enumeration[TB_CLASS_PAWNLESS];
  EXPECT_EQ(pawns.single[1].total, 81664);
  EXPECT_EQ(pawns.single[0].total, 84012);
  EXPECT_EQ(pawnless.single[2].total, 26282);
  EXPECT_EQ(pawns.pair[1][1].total, 1806671);
  EXPECT_EQ(pawns.pair[4][1].total, 4779624);
  EXPECT_EQ(pawns.pair[5][5].total, 2732826);
  EXPECT_EQ(pawns.triple[1][1][1].total, 26061704);
  EXPECT_EQ(pawns.triple[5][5][5].total, 48822000);
  EXPECT_EQ(pawns.triple[4][3][2].total, 354930000);
  EXPECT_EQ(pawnless.pair[5][5].total, 699072);
  EXPECT_EQ(pawnless.triple[5][5][5].total, 12489057);
}

TEST_F(TbIndexTest, KingPairsAndSquareNumbers) {
  const int a1 = 0, c1 = 2, a3 = 16, b2 = 9, d4 = 27, h8 = 63, a8 = 56, g7 = 54, h7 = 55, b7 = 49;
  EXPECT_EQ(tb_king_pair_pawnless[a1][c1], 0);
  EXPECT_EQ(tb_king_pair_pawnless[a1][a3], TB_NO_KING_PAIR);
  EXPECT_EQ(tb_king_pair_pawns[a1][c1], 0);
  EXPECT_EQ(tb_king_pair_pawns[a1][a3], 12);
  EXPECT_EQ(tb_king_pair_pawns[a1][b2], TB_NO_KING_PAIR);
  EXPECT_EQ(tb_king_pair_pawnless[a1][b2], TB_NO_KING_PAIR);
  EXPECT_EQ(tb_king_pair_pawnless[d4][h8], TB_PAWNLESS_PAIRS - 1);
  EXPECT_EQ(tb_squares_table[1][h8][g7], TB_CLOSED_SQUARE);
  EXPECT_NE(tb_squares_table[1][h8][h7], TB_CLOSED_SQUARE);
  EXPECT_EQ(tb_squares_table[1][a8][b7], TB_CLOSED_SQUARE);
  // Open squares per kind for the key king on a1, b1, d4, e4, h8, a8.
  const int keys[6] = {0, 1, 27, 28, 63, 56};
  const int counts[6][6] = {{48, 48, 47, 47, 48, 48}, {48, 48, 45, 45, 47, 47},
                            {61, 60, 55, 55, 61, 61}, {62, 61, 59, 59, 62, 62},
                            {61, 60, 59, 59, 61, 61}, {60, 58, 55, 55, 60, 60}};
  for (int kind = 0; kind < TB_MAN_KINDS; kind++) {
    for (int i = 0; i < 6; i++) {
      EXPECT_EQ(tb_squares_count[kind][keys[i]], counts[kind][i]) << kind << " " << i;
    }
  }
}

struct TbWorkedCase {
  const char *set;
  int side;  // whose function: 0 white to move, 1 black to move
  const char *first;
  const char *second;
  const char *ep;
  int invert;
  uint64_t index;
};

// Positions whose indices the table files were written with.
// clang-format off
const TbWorkedCase tb_worked_cases[] = {
    {"kqpknn", 0, "Ke1 Qd4 Pe2", "Ke8 Nb8 Ng8", nullptr, 0, 1029702747},
    {"kqpknn", 0, "Kd1 Qe4 Pd2", "Kd8 Ng8 Nb8", nullptr, 0, 1029702747},
    {"kqpknn", 0, "Ke8 Qd5 Pe7", "Ke1 Nb1 Ng1", nullptr, 1, 1029702747},
    {"kqnknp", 1, "Kc1 Qh1 Nf3", "Kb8 Nd5 Pa7", nullptr, 0, 1031054506},
    {"kqpkrp", 0, "Kg1 Qa1 Pe5", "Kh8 Rc8 Pd5", nullptr, 0, 771769144},
    {"kqpkrp", 0, "Kg1 Qa1 Pe5", "Kh8 Rc8 Pd5", "d6", 0, 12576478644},
    {"kqpkrp", 0, "Kg1 Qa1 Pc5", "Kh8 Rc8 Pd5", "d6", 0, 12576478638},
    {"kqnkrp", 1, "Kh1 Qg1 Nh8", "Kd1 Rf1 Ph2", nullptr, 0, 16919868905},
    {"kqpkbn", 1, "Kh8 Qe8 Ph7", "Kd8 Bg8 Nf8", nullptr, 0, 17168385455},
    {"kbnnkn", 0, "Kg2 Bc4 Nb8 Nf1", "Ke6 Na1", nullptr, 0, 1235398160},
    {"knnnkn", 0, "Kd4 Ne8 Nf8 Ng8", "Kh8 Nd8", nullptr, 0, 795687392},
    {"kpppkp", 0, "Kd8 Pf5 Pf7 Ph7", "Kh8 Pg5", "g6", 0, 1196695342},
    {"knppkp", 0, "Kg5 Nc3 Pd4 Pb4", "Ka1 Pe4", "e3", 1, 4761092837},
    {"knppkp", 0, "Kg5 Nc3 Pd4 Pb4", "Ka1 Pe4", nullptr, 1, 2070466743},
    {"knnnkn", 1, "Kc1 Nd1 Ne1 Nf1", "Ka1 Nb1", nullptr, 0, 0},
    {"kbnnkn", 1, "Kh8 Bf8 Ne8 Nd8", "Kd4 Ng8", nullptr, 0, 2837667539},
    {"kbnnkn", 1, "Ka1 Bc1 Nd1 Ne1", "Ke5 Nb1", nullptr, 0, 2837667539},
    {"krbnkn", 1, "Kh8 Rf8 Be8 Nd8", "Kd4 Ng8", nullptr, 0, 5675335079},
    {"knnnkb", 1, "Ka4 Nh1 Nh2 Nh3", "Kb2 Bg7", nullptr, 0, 440653289},
    {"knnnkb", 1, "Kd1 Na8 Nb8 Nc8", "Kb2 Bg7", nullptr, 0, 440653289},
    {"kbbnkn", 1, "Kc1 Bd1 Be1 Nh8", "Ka1 Nb1", nullptr, 0, 60},
    {"kbbnkn", 1, "Kc1 Be1 Bf1 Nd1", "Ka1 Nb1", nullptr, 0, 0},
    {"kbnnkn", 1, "Kc1 Bh8 Nd1 Ne1", "Ka1 Nb1", nullptr, 0, 106200},
    {"knnnkn", 1, "Kb3 Ne4 Nf5 Ng6", "Ka1 Nh8", nullptr, 0, 14669649},
    {"knnnkn", 1, "Kc3 Ne4 Nf5 Ng6", "Ka1 Nh8", nullptr, 0, 26862405},
    {"knnnkn", 1, "Kd3 Ne2 Nf3 Ng4", "Kb1 Nh1", nullptr, 0, 94260898},
    {"knnnkn", 1, "Kc4 Nb5 Nc6 Nd7", "Ka2 Na8", nullptr, 0, 94260898},
    {"kpppkp", 1, "Ke1 Pa2 Pb2 Pd4", "Ka8 Pe4", "d3", 0, 1345054307},
    {"kpppkp", 1, "Ke1 Pa2 Pb2 Pd4", "Ka8 Pc4", "d3", 0, 1345054313},
    {"kpppkp", 1, "Ke1 Pa2 Pb2 Pd4", "Ka8 Pe4", nullptr, 0, 42046464},
    {"kpppkp", 1, "Ke8 Pa7 Pb7 Pd5", "Ka1 Pe5", "d6", 1, 1345054307},
    {"knppkp", 1, "Ke1 Ng1 Pa2 Pd4", "Ka8 Pc4", "d3", 0, 5263787857},
    {"kpppkn", 1, "Ke1 Pa2 Pb2 Pc2", "Ka8 Nb8", nullptr, 0, 1552592736},
    {"kpppkn", 1, "Kd1 Ph2 Pg2 Pf2", "Kh8 Ng8", nullptr, 0, 1552592736},
    {"knnnkp", 1, "Ke1 Nb1 Nc1 Nd1", "Kh8 Ph7", nullptr, 0, 90658829},
};
// clang-format on

TEST_F(TbIndexTest, WorkedPositionsGiveTheirIndices) {
  for (const TbWorkedCase &c : tb_worked_cases) {
    int set = TbSetNumber(c.set);
    ASSERT_NE(set, 0) << c.set;
    TbTestPosition p = TbParsePosition(c.first, c.second, c.ep);
    EXPECT_EQ(TbIndexOf(set, c.side, p, c.invert), c.index)
        << c.set << " side " << c.side << ": " << c.first << " / " << c.second;
  }
}

// Positions whose indices the text gives as a formula of the tables.
TEST_F(TbIndexTest, IndicesComposedFromTheTables) {
  const int a1 = 0, a8 = 56, h8 = 63;
  // The pawn on a2 is number 0 of its table keyed by a8, and a1 is no pawn
  // square: the index is the block start of the king pair.
  EXPECT_EQ(
      TbIndexOf(TbSetNumber("kpk"), 0, TbParsePosition("Ka1 Pa2", "Ka8")),
      uint64_t(tb_enumeration[TB_CLASS_PAWNFUL].single[1].offsets[tb_king_pair_pawns[a1][a8]]));
  // Black to move: the half turn brings the black king to a1, the white king
  // to h8 and the knight to g8, 62 less the king below it.
  EXPECT_EQ(TbIndexOf(TbSetNumber("knk"), 1, TbParsePosition("Ka1 Nb1", "Kh8")),
            uint64_t(tb_king_pair_pawnless[a1][h8]) * 62 + 61);
  // The d5 pawn (the lower square) takes toward the h-file, code 3 + 7; f5 is
  // the other pawn, numbered among the 44 squares the capture leaves.
  uint64_t start = uint64_t(tb_enumeration[TB_CLASS_PAWNFUL].pair[1][1].total) * 46;
  uint64_t index =
      TbIndexOf(TbSetNumber("kppkp"), 0, TbParsePosition("Ka1 Pd5 Pf5", "Kh8 Pe5", "e6"));
  ASSERT_GE(index, start);
  EXPECT_EQ((index - start) % 14, 10u);
  EXPECT_EQ((index - start) / 14 % 44, 37u - 8 - 2);  // d5 and e5 below f5
  EXPECT_EQ((index - start) / 616, uint64_t(tb_king_pair_pawns[a1][h8]));
}

// Sets up to two men against two whose tables end before their calculator's
// range, by side: the last indices belong only to positions that cannot
// occur. A symmetric set's black side is its white side.
// clang-format off
const char *const tb_short_sides[2][80] = {
    {"krk", "kqk", "krkp", "kqkp", "kbnk", "krpk", "krrk", "kqpk", "kqrk", "kqqk", "kbnpk", "kbnnk",
     "kbbnk", "krppk", "krnnk", "krbnk", "krbbk", "krrpk", "krrrk", "kqppk", "kqnnk", "kqbnk",
     "kqbbk", "kqrpk", "kqrnk", "kqrbk", "kqrrk", "kqqpk", "kqqrk", "kqqqk", "kppkp", "krpkp",
     "kqpkp", "kbnkp", "kbnkn", "kbnkb", "kbnkr", "kbnkq", "krrkp", "kqrkp", "kqrkn", "kqrkb",
     "kqrkr", "kqrkq", "kqqkp", "kbnknn", "kqrknn", "kqrkbb", "kqrkrr", "kbnkbn", "kqrkqr",
     "kqrkbn", "kqrkrn", "kqrkrb", "kqrkqn", "kqrkqb", "kbnkpp", "kbnknp", "kbnkbp", "krrkpp",
     "kppkpp", "krpkpp", "kqpkpp", "kqrkpp", "kqrknp", "kqrkbp", "kqrkrp", "kqrkqp", "kqqkpp",
     nullptr},
    {"kppkr", "kppkq", "kbbkbn", "krrkbn", "kqqkbn", "kqqkqr", "kbnkbn", "kqrkqr", "krnkbn",
     "krbkbn", "kqnkbn", "kqbkbn", "kqrkbn", "krpkbn", "krnkrp", "krbkrp", "krrkrp", "kppkpp",
     "kqpkbn", "kqnkrp", "kqnkqp", "kqbkrp", "kqbkqp", "kqrkrp", "kqrkqp", "kqqkrp", "kqqkqp",
     nullptr},
};
// clang-format on

bool FListed(const char *const *names, const char *name) {
  for (; *names != nullptr; names++) {
    if (std::string(*names) == name) return true;
  }
  return false;
}

TEST_F(TbIndexTest, FullRangeCoversEntries) {
  for (int set = 1; set < TB_SET_COUNT; set++) {
    const PieceSetMember &m = piece_set_members[set];
    for (int side = 0; side < 2; side++) {
      uint64_t range = IndFullRange(set, side);
      EXPECT_GE(range, m.entries[side]) << m.name << " side " << side;
      // Of three against one only two black-to-move tables are short.
      bool short_side = set < TB_FIRST_K3VK1
                            ? FListed(tb_short_sides[side], m.name)
                            : std::string(m.name) == "kpppkr" || std::string(m.name) == "kpppkq";
      if (set < TB_FIRST_K3VK1 || side == 1) {
        EXPECT_EQ(range != m.entries[side], short_side)
            << m.name << " side " << side << ": range " << range << " entries " << m.entries[side];
      }
    }
  }
}

// Every legal position of a set with the side to move's king in its
// normalised region (files a-d with pawns; the a1-d1-d4 triangle without,
// the other king on or below the diagonal when it stands on it).
template <typename Visit>
void VisitCanonicalPositions(int set, int side, Visit visit) {
  TbTestPosition p = TbSetMen(piece_set_members[set].name);
  bool pawnful = std::string(piece_set_members[set].name).find('p') != std::string::npos;
  TbTestMan &mover_king = p.men[side], &other_king = p.men[1 - side];
  for (int k = 0; k < 64; k++) {
    if (pawnful ? (k & 7) > 3 : !tb_in_triangle[k]) continue;
    mover_king.square = k;
    for (int s = 0; s < 64; s++) {
      if (!pawnful && (k & 7) == (k >> 3) && (s & 7) < (s >> 3)) continue;
      if (s == k) continue;
      other_king.square = s;
      TbVisitPlacements(p, side, 2, visit);
    }
  }
}

// One of the position's images that must share its index, chosen by n:
// for a set with pawns the left-right mirror or the upside-down board with
// the invert flag; without pawns any of the eight symmetries, unless both
// kings share a long diagonal (then its mirror image in that diagonal is a
// position of its own), or the position with two like men's slots swapped.
uint64_t TbImageIndex(int set, int side, const TbTestPosition &p, bool pawnful, unsigned n) {
  if (n % 5 == 4) {
    TbTestPosition swapped = p;
    for (int i = 2; i + 1 < p.count; i++) {
      if (p.men[i].type == p.men[i + 1].type && p.men[i].list == p.men[i + 1].list) {
        std::swap(swapped.men[i].square, swapped.men[i + 1].square);
        break;
      }
    }
    return TbIndexOf(set, side, swapped);
  }
  if (pawnful) {
    if (n % 2) return TbIndexOf(set, side, TbMapSquares(p, 7, false));
    return TbIndexOf(set, side, TbMapSquares(p, 56, false), 1);
  }
  int a = TbKingOf(p, 0), b = TbKingOf(p, 1);
  bool shared_diagonal = ((a & 7) - (a >> 3) == 0 && (b & 7) - (b >> 3) == 0) ||
                         ((a & 7) + (a >> 3) == 7 && (b & 7) + (b >> 3) == 7);
  static const int masks[4] = {0, 7, 56, 63};
  if (shared_diagonal) return TbIndexOf(set, side, TbMapSquares(p, 63, false));
  return TbIndexOf(set, side, TbMapSquares(p, masks[n % 4], (n / 4) % 2));
}

// A symmetric set keeps one table: black to move reads the entry of the
// colour-exchanged position with white to move (turned upside down when the
// set has pawns, so that the new white side's pawns move up).
bool FSharesWhiteEntry(int set, int side, const TbTestPosition &p, bool pawnful, uint64_t index) {
  if (side == 0 || !(piece_set_members[set].flags & TB_SYMMETRIC)) return true;
  TbTestPosition exchanged = pawnful ? TbMapSquares(p, 56, false) : p;
  for (int i = 0; i < exchanged.count; i++) exchanged.men[i].list ^= 1;
  return TbIndexOf(set, 0, exchanged) == index;
}

struct TbSmallSetTest : ::testing::TestWithParam<int> {
  static void SetUpTestSuite() { VInitEnumerations(); }
};

// Every legal position of the set lies below the entries; distinct positions
// in the normalised region never share an index; the largest index of a
// legal position is the last entry; images share their position's index.
TEST_P(TbSmallSetTest, LegalPositionsFillTheTableExactly) {
  int set = GetParam();
  const PieceSetMember &m = piece_set_members[set];
  bool pawnful = std::string(m.name).find('p') != std::string::npos;
  for (int side = 0; side < 2; side++) {
    std::vector<bool> seen(m.entries[side]);
    uint64_t largest = 0, positions = 0, out_of_range = 0, shared = 0, image_faults = 0;
    unsigned n = 0;
    VisitCanonicalPositions(set, side, [&](const TbTestPosition &p) {
      uint64_t index = TbIndexOf(set, side, p);
      positions++;
      if (index >= m.entries[side]) {
        out_of_range++;
        return;
      }
      if (seen[index]) shared++;
      seen[index] = true;
      if (index > largest) largest = index;
      if (TbImageIndex(set, side, p, pawnful, n++) != index) image_faults++;
      if (!FSharesWhiteEntry(set, side, p, pawnful, index)) image_faults++;
    });
    EXPECT_GT(positions, 0u);
    EXPECT_EQ(out_of_range, 0u) << m.name << " side " << side;
    EXPECT_EQ(shared, 0u) << m.name << " side " << side;
    EXPECT_EQ(image_faults, 0u) << m.name << " side " << side;
    EXPECT_EQ(largest + 1, m.entries[side]) << m.name << " side " << side;
  }
}

#ifdef NDEBUG
INSTANTIATE_TEST_SUITE_P(AllSets, TbSmallSetTest, ::testing::Range(1, TB_FIRST_K2VK1));
#else
// Unoptimised sanitizer builds take a few of each shape.
INSTANTIATE_TEST_SUITE_P(SomeSets, TbSmallSetTest, ::testing::Values(1, 2, 3, 4, 5, 30));
#endif

// The largest index of a legal position whose kings form the last king pair
// (of the regular region or, in a set with pawns on both sides, of the en
// passant region), plus one: what the table's entries must be.
uint64_t TbLastPairEnd(int set, int side) {
  const PieceSetMember &m = piece_set_members[set];
  bool pawnful = std::string(m.name).find('p') != std::string::npos;
  // Canonical squares of the last pair: d4-h8 without pawns; d8-h8 with
  // pawns, d1-h1 when the side's group is looked up upside down.
  const int kings[2][2] = {{pawnful ? 59 : 27, 63}, {3, 7}};
  uint64_t end = 0;
  for (int k = 0; k < (pawnful ? 2 : 1); k++) {
    TbTestPosition p = TbSetMen(m.name);
    p.men[side].square = kings[k][0];
    p.men[1 - side].square = kings[k][1];
    TbVisitPlacements(p, side, 2, [&](const TbTestPosition &q) {
      end = std::max(end, TbIndexOf(set, side, q) + 1);
    });
  }
  return end;
}

void ExpectLastPairEndsTables(int first, int last) {
  VInitEnumerations();
  for (int set = first; set <= last; set++) {
    const PieceSetMember &m = piece_set_members[set];
    for (int side = 0; side < 2; side++) {
      uint64_t end = TbLastPairEnd(set, side);
      EXPECT_EQ(end, m.entries[side])
          << "entries " << set << " " << side << " " << end << " " << m.name;
    }
  }
}

TEST(TbTableEndTest, LastKingPairOfFiveMenEndsTheTable) {
#ifdef NDEBUG
  ExpectLastPairEndsTables(TB_FIRST_K2VK1, TB_FIRST_K2VK2 - 1);
#else
  ExpectLastPairEndsTables(TB_FIRST_K2VK1, TB_FIRST_K2VK1 + 3);
#endif
}

struct TbSixMenEndTest : ::testing::TestWithParam<std::pair<int, int>> {};

#ifdef NDEBUG
// A second or so each: six-man sets of every class, with and without pawns,
// with en passant regions, the mirrored group, a symmetric set with pawns and
// tables shorter than their range on either side.
struct TbSomeSixMenEndTest : ::testing::TestWithParam<int> {};

TEST_P(TbSomeSixMenEndTest, LastKingPairEndsTheTable) {
  ExpectLastPairEndsTables(GetParam(), GetParam());
}

INSTANTIATE_TEST_SUITE_P(Sets, TbSomeSixMenEndTest,
                         ::testing::Values(146, 201, 256, 266, 346, 351, 411));
#endif

// Some minutes: `make tb-check`.
TEST_P(TbSixMenEndTest, DISABLED_LastKingPairEndsTheTable) {
  ExpectLastPairEndsTables(GetParam().first, GetParam().second - 1);
}

INSTANTIATE_TEST_SUITE_P(Sets, TbSixMenEndTest,
                         ::testing::Values(std::pair{TB_FIRST_K2VK2, 201}, std::pair{201, 237},
                                           std::pair{237, TB_FIRST_K3VK1},
                                           std::pair{TB_FIRST_K3VK1, 306},
                                           std::pair{306, TB_FIRST_K3VK1_PAWNS},
                                           std::pair{TB_FIRST_K3VK1_PAWNS, 381},
                                           std::pair{381, 411}, std::pair{411, TB_SET_COUNT}));

struct TbRandom {
  uint64_t state;
  uint64_t Next() {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  }
  int Square(int low, int high) { return low + static_cast<int>(Next() % (high - low + 1)); }
};

bool FHasPawn(const TbTestPosition &p, int list) {
  for (int i = 2; i < p.count; i++) {
    if (p.men[i].type == 1 && p.men[i].list == list) return true;
  }
  return false;
}

// A random legal position of the set with the side to move; with_ep asks
// for one in which the side to move may take en passant.
TbTestPosition TbRandomPosition(int set, int side, bool with_ep, TbRandom &random) {
  TbTestPosition p = TbSetMen(piece_set_members[set].name);
  for (;;) {
    for (int i = 0; i < p.count; i++) {
      p.men[i].square = p.men[i].type == 1 ? random.Square(8, 55) : random.Square(0, 63);
    }
    p.ep = TB_NO_EP;
    if (with_ep) {
      // The first pawn of each side: the other side's has just moved two
      // squares, the mover's stands beside it.
      int captured = -1, capturer = -1;
      for (int i = 2; i < p.count; i++) {
        if (p.men[i].type != 1) continue;
        if (p.men[i].list == side && capturer < 0) capturer = i;
        if (p.men[i].list != side && captured < 0) captured = i;
      }
      int file = random.Square(0, 7), rank = side == 0 ? 4 : 3;
      int beside = file == 0 ? 1 : file == 7 ? 6 : file + (random.Next() & 1 ? 1 : -1);
      p.men[captured].square = rank * 8 + file;
      p.men[capturer].square = rank * 8 + beside;
      p.ep = p.men[captured].square + (side == 0 ? 8 : -8);
    }
    if (TbLegal(p, side)) return p;
  }
}

// The position's squares in a fixed order, the least over its images: two
// positions with one index must agree on it.
uint64_t TbCanonicalKey(const TbTestPosition &p, bool pawnful) {
  uint64_t best = ~uint64_t{0};
  for (int image = 0; image < (pawnful ? 2 : 8); image++) {
    static const int masks[4] = {0, 7, 56, 63};
    TbTestPosition q = TbMapSquares(p, masks[image % 4], image >= 4);
    // Like men sorted so that their order in the men list does not count.
    for (int i = 2; i + 1 < q.count; i++) {
      for (int j = i + 1;
           j < q.count && q.men[j].type == q.men[i].type && q.men[j].list == q.men[i].list; j++) {
        if (q.men[j].square < q.men[i].square) std::swap(q.men[i].square, q.men[j].square);
      }
    }
    uint64_t key = q.ep == TB_NO_EP ? 0 : q.ep + 1;
    for (int i = 0; i < q.count; i++) key = key * 64 + q.men[i].square;
    best = std::min(best, key);
  }
  return best;
}

struct TbSampledSetTest : ::testing::TestWithParam<std::pair<int, int>> {
  static void SetUpTestSuite() { VInitEnumerations(); }
};

// Random legal positions of each set of five and six men: below the entries,
// the same index from the run-time descriptor, images share it, and two of
// them share an index only when they are images of one position.
TEST_P(TbSampledSetTest, RandomLegalPositionsKeepTheProperties) {
#ifdef NDEBUG
  const int samples = 6000;
#else
  const int samples = 300;
#endif
  for (int set = GetParam().first; set < GetParam().second; set++) {
    const PieceSetMember &m = piece_set_members[set];
    bool pawnful = std::string(m.name).find('p') != std::string::npos;
    for (int side = 0; side < 2; side++) {
      TbRandom random{0x9e3779b97f4a7c15ull * (2 * set + side + 1)};
      TbTestPosition men = TbSetMen(m.name);
      bool ep_set = FHasPawn(men, 0) && FHasPawn(men, 1);
      std::unordered_map<uint64_t, uint64_t> keys;
      int faults = 0;
      for (int n = 0; n < samples && faults < 5; n++) {
        TbTestPosition p = TbRandomPosition(set, side, ep_set && n % 4 == 3, random);
        int32_t first[16], second[16];
        TbFillLists(p, first, second);
        uint64_t index = TbIndexOf(set, side, p);
        bool ok = index < m.entries[side] &&
                  IndComposeIndex(set, side, first, second, p.ep, 0) == index &&
                  TbImageIndex(set, side, p, pawnful, n) == index &&
                  FSharesWhiteEntry(set, side, p, pawnful, index);
        auto [it, fresh] = keys.emplace(index, TbCanonicalKey(p, pawnful));
        ok = ok && (fresh || it->second == TbCanonicalKey(p, pawnful));
        if (!ok) {
          faults++;
          ADD_FAILURE() << m.name << " side " << side << " sample " << n << " index " << index
                        << " entries " << m.entries[side];
        }
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Classes, TbSampledSetTest,
                         ::testing::Values(std::pair{TB_FIRST_K2VK1, TB_FIRST_K3VK},
                                           std::pair{TB_FIRST_K3VK, TB_FIRST_K2VK2},
                                           std::pair{TB_FIRST_K2VK2, 206},
                                           std::pair{206, TB_FIRST_K3VK1},
                                           std::pair{TB_FIRST_K3VK1, TB_FIRST_K3VK1_PAWNS},
                                           std::pair{TB_FIRST_K3VK1_PAWNS, 393},
                                           std::pair{393, TB_SET_COUNT}));

// Indices per second on one thread over random legal positions of several
// classes, through the registered calculators and through the run-time
// descriptor: `make tb-bench`. Some 2 MB of square lists, so that the figure
// is the calculators' and not the memory's, as in a probe whose lists were
// just filled.
TEST(TbIndexBenchmark, DISABLED_IndicesPerSecond) {
  VInitEnumerations();
  struct Call {
    int set, side;
    int32_t first[16], second[16];
    int32_t ep;
  };
  std::vector<Call> calls;
  TbRandom random{12345};
  const int sets[] = {1, 12, 25, 36, 56, 116, 147, 186, 203, 239, 245, 267, 336, 347, 400, 430};
  for (int set : sets) {
    for (int side = 0; side < 2; side++) {
      TbTestPosition men = TbSetMen(piece_set_members[set].name);
      bool ep_set = FHasPawn(men, 0) && FHasPawn(men, 1);
      for (int n = 0; n < 512; n++) {
        TbTestPosition p = TbRandomPosition(set, side, ep_set && n % 16 == 15, random);
        Call c{set, side, {}, {}, p.ep};
        TbFillLists(p, c.first, c.second);
        calls.push_back(c);
      }
    }
  }
  for (size_t i = calls.size() - 1; i > 0; i--) std::swap(calls[i], calls[random.Next() % (i + 1)]);
  for (int generic = 0; generic < 2; generic++) {
    uint64_t sum = 0, count = 0;
    auto start = std::chrono::steady_clock::now();
    for (int round = 0; round < 800; round++) {
      for (const Call &c : calls) {
        const PieceSetMember &m = piece_set_members[c.set];
        sum += generic ? IndComposeIndex(c.set, c.side, c.first, c.second, c.ep, 0)
                       : (c.side ? m.index_btm : m.index_wtm)(c.first, c.second, c.ep, 0);
      }
      count += calls.size();
    }
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%s: %.1f M indices per second (checksum %llu)\n",
                generic ? "run-time descriptor" : "registered calculators", count / seconds / 1e6,
                static_cast<unsigned long long>(sum));
  }
}

struct TbImpossibleCase {
  const char *set;
  int side;
  const char *first;
  const char *second;
  const char *ep;
};

// Input no table numbers: two men on one square, kings touching, a pawn on
// rank 1 or 8, an enumerated man giving contact check, en passant squares
// without their double step or capturer.
// clang-format off
const TbImpossibleCase tb_impossible_cases[] = {
    {"kqk", 0, "Ka1 Qh8", "Kh8", nullptr},
    {"kbnk", 0, "Ka1 Bc3 Nc3", "Kh8", nullptr},
    {"krk", 0, "Kd4 Ra8", "Ke5", nullptr},
    {"kpk", 0, "Ka1 Pe8", "Kh8", nullptr},
    {"kpk", 1, "Ka1 Pe1", "Kh8", nullptr},
    {"knk", 0, "Ka1 Nf7", "Kh8", nullptr},
    {"kpk", 0, "Ka1 Pg7", "Kh8", nullptr},
    {"kqkq", 1, "Ka1 Qc3", "Kh8 Qb2", nullptr},
    {"kpkp", 0, "Ka1 Pe5", "Kh8 Pd5", "d3"},
    {"kpkp", 0, "Ka1 Pe5", "Kh8 Pb5", "d6"},
    {"kpkp", 0, "Ka1 Pe5", "Kh8 Pd5", "e6"},
    {"kpkp", 0, "Ka1 Pa5", "Kh8 Ph5", "h6"},
    {"kpkp", 0, "Ka1 Pe5", "Kd7 Pd5", "d6"},
    {"kppkpp", 1, "Ka1 Pe4 Pe2", "Kh8 Pd4 Pd2", "e3"},
    {"kpppkp", 1, "Ke1 Pa2 Pb2 Pd4", "Ka8 Pf4", "d3"},
    {"kqpkqp", 1, "Kg1 Qa1 Pe4", "Kh8 Qc8 Pb4", "e3"},
};
// clang-format on

TEST_F(TbIndexTest, ImpossiblePositionsLieBeyondTheTable) {
  for (const TbImpossibleCase &c : tb_impossible_cases) {
    int set = TbSetNumber(c.set);
    ASSERT_NE(set, 0) << c.set;
    TbTestPosition p = TbParsePosition(c.first, c.second, c.ep);
    EXPECT_GE(TbIndexOf(set, c.side, p), piece_set_members[set].entries[c.side])
        << c.set << " side " << c.side << ": " << c.first << " / " << c.second;
  }
}

// Every calculator with squares and en passant squares off the board or on
// top of each other: no read outside a table (the sanitizer build watches),
// and an index inside the table only for a position its tables can number.
TEST_F(TbIndexTest, GarbageInputStaysInsideTheTables) {
  TbRandom random{77};
#ifdef NDEBUG
  const int rounds = 400;
#else
  const int rounds = 40;
#endif
  for (int set = 1; set < TB_SET_COUNT; set++) {
    const PieceSetMember &m = piece_set_members[set];
    TbTestPosition men = TbSetMen(m.name);
    for (int side = 0; side < 2; side++) {
      for (int n = 0; n < rounds; n++) {
        int32_t first[16], second[16];
        for (int i = 0; i < 16; i++) {
          first[i] = random.Square(-3, 66);
          second[i] = random.Square(-3, 66);
        }
        int32_t ep = n % 3 == 0 ? TB_NO_EP : random.Square(-70, 200);
        int32_t invert = random.Square(0, 1);
        uint64_t index = (side ? m.index_btm : m.index_wtm)(first, second, ep, invert);
        if (index >= m.entries[side]) continue;
        // Inside the table: the men's squares form a position.
        TbTestPosition p = men;
        int used[2][7] = {};
        for (int i = 0; i < p.count; i++) {
          TbTestMan &man = p.men[i];
          int base = man.type == 6 ? TB_KING_SLOT : (man.type - 1) * 3;
          int slot = base + used[man.list][man.type]++;
          man.square = man.list ? second[slot] : first[slot];
        }
        uint64_t occupied = 0;
        bool sound = true;
        for (int i = 0; i < p.count; i++) {
          int s = p.men[i].square;
          sound &= s >= 0 && s < 64 && !(occupied & (uint64_t{1} << (s & 63)));
          sound &= p.men[i].type != 1 || (s >= 8 && s < 56);
          occupied |= uint64_t{1} << (s & 63);
        }
        int a = TbKingOf(p, 0), b = TbKingOf(p, 1);
        sound &= std::abs((a & 7) - (b & 7)) > 1 || std::abs((a >> 3) - (b >> 3)) > 1;
        EXPECT_TRUE(sound) << m.name << " side " << side << " index " << index;
      }
    }
  }
}

}  // namespace
