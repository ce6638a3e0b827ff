// Positions of a piece set as the tablebase tests see them: the men of the
// set's two sides on the board, the square lists the probe would hand a
// calculator, and an independent legality test (distinct squares, kings
// apart, pawns on ranks 2-7, the side not to move not in check, an en
// passant square only right after the double step it allows).
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tablebases/tbindex.h"

struct TbTestMan {
  int list;  // 0 the set's first side (its pawns move up), 1 the second
  int type;  // 1 pawn ... 5 queen, 6 king
  int square;
};

struct TbTestPosition {
  int count = 0;
  TbTestMan men[8];
  int ep = TB_NO_EP;
};

inline int TbTypeOfLetter(char c) {
  switch (c) {
    case 'p':
    case 'P':
      return 1;
    case 'n':
    case 'N':
      return 2;
    case 'b':
    case 'B':
      return 3;
    case 'r':
    case 'R':
      return 4;
    case 'q':
    case 'Q':
      return 5;
    default:
      return 6;
  }
}

inline int TbSquareOf(const char *text) { return (text[0] - 'a') + 8 * (text[1] - '1'); }

// The men of a set in name order: both kings first, then the first side's
// men and the second side's, each strongest first.
inline TbTestPosition TbSetMen(const char *name) {
  TbTestPosition p;
  p.men[p.count++] = {0, 6, 0};
  p.men[p.count++] = {1, 6, 0};
  int list = 0;
  for (const char *c = name + 1; *c; c++) {
    if (*c == 'k') {
      list = 1;
      continue;
    }
    p.men[p.count++] = {list, TbTypeOfLetter(*c), 0};
  }
  return p;
}

// "Ke1 Qd4 Pe2" for each list, as on the board.
inline TbTestPosition TbParsePosition(const char *first, const char *second,
                                      const char *ep = nullptr) {
  TbTestPosition p;
  const char *texts[2] = {first, second};
  for (int list = 0; list < 2; list++) {
    for (const char *c = texts[list]; *c;) {
      if (*c == ' ') {
        c++;
        continue;
      }
      p.men[p.count++] = {list, TbTypeOfLetter(c[0]), TbSquareOf(c + 1)};
      c += 3;
    }
  }
  if (ep != nullptr) p.ep = TbSquareOf(ep);
  return p;
}

// As the probe fills them: each kind from its first slot, highest square
// first; unused slots hold a value no calculator may read.
inline void TbFillLists(const TbTestPosition &p, int32_t *first, int32_t *second) {
  int32_t *lists[2] = {first, second};
  for (int i = 0; i < 16; i++) first[i] = second[i] = -1000;
  int used[2][7] = {};
  for (int i = 0; i < p.count && i < 8; i++) {
    const TbTestMan &m = p.men[i];
    int32_t *list = lists[m.list];
    int base = m.type == 6 ? TB_KING_SLOT : (m.type - 1) * 3, slot = base + used[m.list][m.type]++;
    // Keep the kind's squares in descending order.
    for (; slot > base && list[slot - 1] < m.square; slot--) list[slot] = list[slot - 1];
    list[slot] = m.square;
  }
}

inline bool TbAttacks(int type, int list, int from, int target, uint64_t occupied) {
  int df = (target & 7) - (from & 7), dr = (target >> 3) - (from >> 3);
  int adf = std::abs(df), adr = std::abs(dr);
  switch (type) {
    case 1:
      return adf == 1 && dr == (list == 0 ? 1 : -1);
    case 2:
      return (adf == 1 && adr == 2) || (adf == 2 && adr == 1);
    case 6:
      return adf <= 1 && adr <= 1 && (adf | adr);
    default:
      break;
  }
  bool diagonal = adf == adr && adf != 0, straight = (adf == 0) != (adr == 0);
  if (!((type != 4 && diagonal) || (type != 3 && straight))) return false;
  int step = (dr > 0 ? 8 : dr < 0 ? -8 : 0) + (df > 0 ? 1 : df < 0 ? -1 : 0);
  for (int s = from + step; s != target; s += step) {
    if (occupied & (uint64_t{1} << s)) return false;
  }
  return true;
}

inline int TbKingOf(const TbTestPosition &p, int list) {
  for (int i = 0; i < p.count; i++) {
    if (p.men[i].type == 6 && p.men[i].list == list) return p.men[i].square;
  }
  return -1;
}

// Whether the position can occur with the given list's side to move.
inline bool TbLegal(const TbTestPosition &p, int mover) {
  uint64_t occupied = 0;
  for (int i = 0; i < p.count; i++) {
    const TbTestMan &m = p.men[i];
    if (m.square < 0 || m.square > 63) return false;
    if (m.type == 1 && (m.square < 8 || m.square > 55)) return false;
    uint64_t bit = uint64_t{1} << m.square;
    if (occupied & bit) return false;
    occupied |= bit;
  }
  int other_king = TbKingOf(p, 1 - mover);
  for (int i = 0; i < p.count; i++) {
    const TbTestMan &m = p.men[i];
    if (m.list == mover && TbAttacks(m.type, m.list, m.square, other_king, occupied)) return false;
  }
  if (p.ep == TB_NO_EP) return true;
  // The other side's pawn has just gone from start over e to captured.
  int up = mover == 0 ? 8 : -8, e = p.ep;
  if (e < 0 || e > 63 || (e >> 3) != (mover == 0 ? 5 : 2)) return false;
  int captured = e - up, start = e + up;
  if (occupied & ((uint64_t{1} << e) | (uint64_t{1} << start))) return false;
  bool pawn_there = false, capturer = false;
  for (int i = 0; i < p.count; i++) {
    const TbTestMan &m = p.men[i];
    if (m.type != 1) continue;
    if (m.list != mover && m.square == captured) pawn_there = true;
    if (m.list == mover && (m.square >> 3) == (captured >> 3) &&
        std::abs((m.square & 7) - (captured & 7)) == 1) {
      capturer = true;
    }
  }
  return pawn_there && capturer;
}

inline TbTestPosition TbMapSquares(TbTestPosition p, int xor_mask, bool transpose) {
  for (int i = 0; i < p.count; i++) {
    int s = p.men[i].square ^ xor_mask;
    p.men[i].square = transpose ? (s & 7) * 8 + (s >> 3) : s;
  }
  if (p.ep != TB_NO_EP) {
    int s = p.ep ^ xor_mask;
    p.ep = transpose ? (s & 7) * 8 + (s >> 3) : s;
  }
  return p;
}

// The index that the set's registered calculator gives the position.
inline uint64_t TbIndexOf(int set, int side, const TbTestPosition &p, int invert = 0) {
  int32_t first[16], second[16];
  TbFillLists(p, first, second);
  const PieceSetMember &m = piece_set_members[set];
  return (side == 0 ? m.index_wtm : m.index_btm)(first, second, p.ep, invert);
}

inline int TbSetNumber(const std::string &name) {
  for (int set = 1; set < TB_SET_COUNT; set++) {
    if (name == piece_set_members[set].name) return set;
  }
  return 0;
}

// Every placement of men first.. of p on the squares the kings and the men
// before them leave (like men in ascending order, so one placement per
// position; pawns on ranks 2-7); visit(p) sees each legal position with the
// side to move, without an en passant square and with each one it allows.
template <typename Visit>
void TbVisitPlacements(TbTestPosition &p, int side, int first, Visit &&visit) {
  if (first >= p.count || first >= 8) {
    p.ep = TB_NO_EP;
    if (TbLegal(p, side)) visit(p);
    // Behind the other side's pawns on the fourth or fifth rank.
    for (int j = 2; j < p.count && j < 8; j++) {
      const TbTestMan &m = p.men[j];
      if (m.type != 1 || m.list == side || (m.square >> 3) != (side == 0 ? 4 : 3)) continue;
      p.ep = m.square + (side == 0 ? 8 : -8);
      if (TbLegal(p, side)) visit(p);
    }
    p.ep = TB_NO_EP;
    return;
  }
  TbTestMan &man = p.men[first];
  const TbTestMan &previous = p.men[first - 1];
  bool like = first > 2 && previous.type == man.type && previous.list == man.list;
  int low = man.type == 1 ? 8 : 0, high = man.type == 1 ? 55 : 63;
  for (int s = like ? std::max(low, previous.square + 1) : low; s <= high; s++) {
    bool taken = false;
    for (int j = 0; j < first; j++) taken |= p.men[j].square == s;
    if (taken) continue;
    man.square = s;
    TbVisitPlacements(p, side, first + 1, visit);
  }
}
