// Every made 4-man table checked position by position against the rules,
// independently of how the maker computed it: moves come from the engine's
// attack tables, each stored value must be the best of its successors'
// values (mates and stalemates where the rules put them), indices of no
// legal position hold 0, and two legal positions share an index only when
// one is a symmetric image of the other (with the calculators' own tests of
// their images, the cover of every index the maker writes).
#include <algorithm>
#include <string>
#include <unordered_map>
#include <vector>

#include "board/attacks.h"
#include "board/init.h"
#include "tests/tables/made_tables.h"

namespace {

void InitializeAttackTables() {
  static bool done = [] {
    InitializeBoardTables();
    return true;
  }();
  (void)done;
}

// A position as a list of men (colour 1 white, type 1-6, square).
struct Man {
  int color, type, sq;
};
struct Board {
  Man men[6];
  int count;
  int wtm;
  int ep;  // -1 none
};

uint64_t Bit(int sq) { return uint64_t(1) << sq; }

uint64_t Occupancy(const Board &b) {
  uint64_t o = 0;
  for (int i = 0; i < b.count; i++) o |= Bit(b.men[i].sq);
  return o;
}

uint64_t AttacksOf(const Man &m, uint64_t occupied) {
  switch (m.type) {
    case 1:
      return pawn_attack[m.color][m.sq];
    case 2:
      return knight_attack[m.sq];
    case 3:
      return AttacksBishop(m.sq, occupied);
    case 4:
      return AttacksRook(m.sq, occupied);
    case 5:
      return AttacksQueen(m.sq, occupied);
    default:
      return king_attack[m.sq];
  }
}

bool KingAttacked(const Board &b, int color) {
  uint64_t occupied = Occupancy(b);
  int king = -1;
  for (int i = 0; i < b.count; i++)
    if (b.men[i].color == color && b.men[i].type == 6) king = b.men[i].sq;
  for (int i = 0; i < b.count; i++)
    if (b.men[i].color != color && (AttacksOf(b.men[i], occupied) & Bit(king))) return true;
  return false;
}

std::string NameOf(const Board &b, bool swap) {
  std::string name;
  for (int side = 0; side < 2; side++) {
    int color = (side == 0) != swap ? 1 : 0;
    name += 'k';
    for (int type = 5; type >= 1; type--)
      for (int i = 0; i < b.count; i++)
        if (b.men[i].color == color && b.men[i].type == type) name += "?pnbrq"[type];
  }
  return name;
}

void Lists(const Board &b, bool swap, int32_t *first, int32_t *second) {
  const int slot[7] = {
      0, TB_PAWN_SLOT, TB_KNIGHT_SLOT, TB_BISHOP_SLOT, TB_ROOK_SLOT, TB_QUEEN_SLOT, TB_KING_SLOT};
  std::fill(first, first + 16, 0);
  std::fill(second, second + 16, 0);
  int used[2][7] = {};
  for (int i = 0; i < b.count; i++) {
    const Man &m = b.men[i];
    int32_t *list = (m.color == 1) != swap ? first : second;
    // Highest square first within a kind.
    int at = slot[m.type] + used[m.color][m.type]++;
    list[at] = m.sq;
    for (; at > slot[m.type] && list[at - 1] < list[at]; at--) std::swap(list[at - 1], list[at]);
  }
}

// The registry set of a material (men counted per colour and kind), and
// whether its colours are exchanged; found once per material.
struct SetRef {
  int id;
  bool swap;
};
SetRef FindSetOf(const Board &b) {
  static std::unordered_map<uint32_t, SetRef> found;
  uint32_t code = 0;
  for (int i = 0; i < b.count; i++)
    if (b.men[i].type != 6) code += uint32_t(1) << (3 * (b.men[i].color * 5 + b.men[i].type - 1));
  auto at = found.find(code);
  if (at != found.end()) return at->second;
  SetRef ref{0, false};
  if (NameOf(b, false) != "kk")
    for (int swap = 0; swap < 2 && !ref.id; swap++)
      if (int id = FindMakerSet(NameOf(b, swap == 1).c_str())) ref = {id, swap == 1};
  found[code] = ref;
  return ref;
}

// The stored byte of a position as the probe finds it, from the side to
// move's view; 0 for bare kings.
int Lookup(const Board &b) {
  SetRef ref = FindSetOf(b);
  if (!ref.id) return NameOf(b, false) == "kk" ? 0 : 1000;
  int32_t first[16], second[16];
  Lists(b, ref.swap, first, second);
  int wtm = ref.swap ? !b.wtm : b.wtm;
  const PieceSetMember &m = piece_set_members[ref.id];
  int ep = b.ep < 0 ? TB_NO_EP : b.ep;
  uint64_t index = (wtm ? m.index_wtm : m.index_btm)(first, second, ep, ref.swap);
  const auto &values = MadeTable(ref.id).values[m.flags & TB_SYMMETRIC ? 0 : (wtm ? 0 : 1)];
  return index < values.size() ? values[index] : 1000;
}

// The mover's byte after a move to a position valued succ for the opponent.
int Back(int succ) {
  if (succ == 0) return 0;
  if (succ > 0) return -126 + (127 - succ);
  return 127 - (succ + 126 + 1);
}

// The best byte over every legal move of b, and whether it has one.
int BestOfMoves(const Board &b, int *moves) {
  int us = b.wtm, best = -1000;
  *moves = 0;
  uint64_t occupied = Occupancy(b), own = 0;
  for (int i = 0; i < b.count; i++)
    if (b.men[i].color == us) own |= Bit(b.men[i].sq);
  auto play = [&](int i, int to, int promote, int captured_sq, bool double_step) {
    Board n{};
    n.wtm = !us;
    n.ep = -1;
    for (int j = 0; j < b.count; j++) {
      if (b.men[j].sq == captured_sq) continue;
      Man m = b.men[j];
      if (j == i) {
        m.sq = to;
        if (promote) m.type = promote;
      }
      n.men[n.count++] = m;
    }
    if (KingAttacked(n, us)) return;
    if (double_step) {
      // En passant only where a pawn of the side now to move stands beside.
      for (int j = 0; j < n.count; j++)
        if (n.men[j].color != us && n.men[j].type == 1 && n.men[j].sq / 8 == to / 8 &&
            std::abs(n.men[j].sq % 8 - to % 8) == 1)
          n.ep = (b.men[i].sq + to) / 2;
    }
    ++*moves;
    best = std::max(best, Back(Lookup(n)));
  };
  for (int i = 0; i < b.count; i++) {
    const Man &m = b.men[i];
    if (m.color != us) continue;
    if (m.type == 1) {
      int up = us ? 8 : -8, to = m.sq + up;
      bool last = to / 8 == (us ? 7 : 0);
      uint64_t targets = pawn_attack[us][m.sq] & (occupied & ~own);
      if (b.ep >= 0 && (pawn_attack[us][m.sq] & Bit(b.ep))) play(i, b.ep, 0, b.ep - up, false);
      if (!(occupied & Bit(to))) {
        if (last) {
          for (int p = 2; p <= 5; p++) play(i, to, p, -1, false);
        } else {
          play(i, to, 0, -1, false);
          if (m.sq / 8 == (us ? 1 : 6) && !(occupied & Bit(to + up))) play(i, to + up, 0, -1, true);
        }
      }
      for (; targets; targets &= targets - 1) {
        int t = __builtin_ctzll(targets);
        if (last) {
          for (int p = 2; p <= 5; p++) play(i, t, p, t, false);
        } else {
          play(i, t, 0, t, false);
        }
      }
      continue;
    }
    for (uint64_t targets = AttacksOf(m, occupied) & ~own; targets; targets &= targets - 1) {
      int t = __builtin_ctzll(targets);
      play(i, t, 0, (occupied & Bit(t)) ? t : -1, false);
    }
  }
  return best;
}

// The key of a position up to the symmetries the set allows: the least
// packing over the board's images (and the colour exchange for symmetric
// sets), men of one kind in square order.
uint64_t Canonical(const Board &b, bool pawns, bool symmetric) {
  uint64_t best = ~uint64_t(0);
  for (int swap = 0; swap < (symmetric ? 2 : 1); swap++)
    for (int k = 0; k < (pawns ? 2 : 8); k++) {
      int men[6];
      for (int i = 0; i < b.count; i++) {
        int f = b.men[i].sq % 8, r = b.men[i].sq / 8;
        if (k & 1) f = 7 - f;
        if (k & 2) r = 7 - r;
        if (k & 4) std::swap(f, r);
        int color = swap ? !b.men[i].color : b.men[i].color;
        men[i] = (color * 8 + b.men[i].type) << 6 | (r * 8 + f);
        for (int j = i; j > 0 && men[j - 1] > men[j]; j--) std::swap(men[j - 1], men[j]);
      }
      uint64_t key = uint64_t(swap ? !b.wtm : b.wtm);
      for (int i = 0; i < b.count; i++) key = key << 6 | uint64_t(men[i] & 63);
      if (b.ep >= 0) {
        int f = b.ep % 8;
        if (k & 1) f = 7 - f;
        key = key << 4 | uint64_t(8 + f);
      }
      best = std::min(best, key);
    }
  return best;
}

std::string Describe(const Board &b) {
  std::string text;
  for (int i = 0; i < b.count; i++) {
    const Man &m = b.men[i];
    text += std::string(1, m.color ? 'W' : 'B') + "?PNBRQK"[m.type] + char('a' + m.sq % 8) +
            char('1' + m.sq / 8) + " ";
  }
  text += b.wtm ? "wtm" : "btm";
  if (b.ep >= 0) text += std::string(" ep ") + char('a' + b.ep % 8) + char('1' + b.ep / 8);
  return text;
}

struct Verdict {
  uint64_t legal = 0, wrong = 0, unreached_nonzero = 0, collisions = 0, out_of_range = 0;
  std::string first_fault;
};

// Every placement of set id's men with wtm to move whose mover's king is in
// the calculators' region, en passant states included, each legal one once
// per index.
void VerifyTable(int id, int wtm, Verdict *v) {
  const PieceSetMember &m = piece_set_members[id];
  bool symmetric = m.flags & TB_SYMMETRIC;
  int table = symmetric ? 0 : (wtm ? 0 : 1);
  const std::vector<int8_t> &values = MadeTable(id).values[table];
  std::vector<uint64_t> key(values.size(), 0);
  std::vector<Man> men;
  int color = 1, kings = 0;
  bool pawns = false;
  for (const char *c = m.name; *c; c++) {
    int type = int(std::string("pnbrqk").find(*c)) + 1;
    if (type == 6 && kings++ == 1) color = 0;
    pawns = pawns || type == 1;
    men.push_back({color, type, 0});
  }
  Board b{};
  b.count = int(men.size());
  b.wtm = wtm;
  auto check = [&](const Board &pos) {
    int32_t first[16], second[16];
    Lists(pos, false, first, second);
    uint64_t index =
        (wtm ? m.index_wtm : m.index_btm)(first, second, pos.ep < 0 ? TB_NO_EP : pos.ep, 0);
    if (index >= values.size()) {
      if (v->out_of_range++ == 0) v->first_fault = "indexed out of range: " + Describe(pos);
      return;
    }
    uint64_t k = Canonical(pos, pawns, symmetric);
    if (key[index]) {
      if (key[index] != k) v->collisions++;
      return;
    }
    key[index] = k;
    v->legal++;
    int moves;
    int best = BestOfMoves(pos, &moves);
    if (!moves) best = KingAttacked(pos, wtm) ? -126 : 0;
    if (values[index] != best && v->wrong++ == 0)
      v->first_fault = std::string(m.name) + (wtm ? " wtm" : " btm") + " index " +
                       std::to_string(index) + " (" + Describe(pos) + "): stored " +
                       std::to_string(values[index]) + ", best of moves " + std::to_string(best);
  };
  auto place = [&](auto &self, int i, uint64_t occupied) -> void {
    if (i >= b.count || i >= 6) {
      int wk = 0, bk = 0;
      for (int j = 0; j < b.count; j++)
        if (b.men[j].type == 6) (b.men[j].color ? wk : bk) = b.men[j].sq;
      if (king_attack[wk] & Bit(bk)) return;
      if (KingAttacked(b, !wtm)) return;
      b.ep = -1;
      check(b);
      // En passant states: the opponent's pawn just made a double step
      // (the position before it legal) beside a pawn of the side to move.
      for (int j = 0; j < b.count; j++) {
        const Man &p = b.men[j];
        if (p.type != 1 || p.color == wtm || p.sq / 8 != (wtm ? 4 : 3)) continue;
        int back = wtm ? 8 : -8;
        if (occupied & (Bit(p.sq + back) | Bit(p.sq + 2 * back))) continue;
        bool beside = false;
        for (int q = 0; q < b.count; q++)
          beside =
              beside || (b.men[q].type == 1 && b.men[q].color == wtm &&
                         b.men[q].sq / 8 == p.sq / 8 && std::abs(b.men[q].sq % 8 - p.sq % 8) == 1);
        if (!beside) continue;
        Board before = b;
        before.men[j].sq = p.sq + 2 * back;
        if (KingAttacked(before, wtm)) continue;
        Board ep = b;
        ep.ep = p.sq + back;
        check(ep);
      }
      return;
    }
    for (int sq = 0; sq < 64; sq++) {
      if (occupied & Bit(sq)) continue;
      if (men[i].type == 1 && (sq < 8 || sq >= 56)) continue;
      // The mover's king in the region the calculators bring it to (files
      // a-d, without pawns the a1-d1-d4 triangle); the index tests check
      // that every other placement shares the index of one of these.
      if (men[i].type == 6 && men[i].color == wtm && (sq % 8 > 3 || (!pawns && sq / 8 > sq % 8)))
        continue;
      b.men[i] = men[i];
      b.men[i].sq = sq;
      self(self, i + 1, occupied | Bit(sq));
    }
  };
  place(place, 0, 0);
  for (size_t i = 0; i < values.size(); i++)
    if (!key[i] && values[i] != 0) v->unreached_nonzero++;
}

class MadeTableVerification : public ::testing::TestWithParam<int> {};

}  // namespace

TEST_P(MadeTableVerification, EveryValueIsTheBestOfItsMoves) {
  InitializeAttackTables();
  int id = GetParam();
  MakeTable(piece_set_members[id].name);
  for (int wtm = 1; wtm >= 0; wtm--) {
    Verdict v;
    VerifyTable(id, wtm, &v);
    SCOPED_TRACE(std::string(piece_set_members[id].name) +
                 (wtm ? " white to move" : " black to move"));
    EXPECT_EQ(v.wrong, 0u) << v.first_fault;
    EXPECT_EQ(v.out_of_range, 0u) << v.first_fault;
    EXPECT_EQ(v.collisions, 0u);
    EXPECT_EQ(v.unreached_nonzero, 0u);
    EXPECT_GT(v.legal, 0u);
  }
}

INSTANTIATE_TEST_SUITE_P(FourMen, MadeTableVerification, ::testing::Range(6, 36),
                         [](const ::testing::TestParamInfo<int> &info) {
                           return std::string(piece_set_members[info.param].name);
                         });

TEST(MadeTables, PublishedLongestWins) {
  EXPECT_EQ(MakeTable("kqk").longest_win, 10);
  EXPECT_EQ(MakeTable("krk").longest_win, 16);
}
