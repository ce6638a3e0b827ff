#include "tablebases/maker/tbsolve.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>

namespace {

inline constexpr int PAWN = 1, KNIGHT = 2, BISHOP = 3, ROOK = 4, QUEEN = 5, KING = 6;

// A placement packs six bits per man; bit 30 marks a state reached by a
// double step that the side to move may answer en passant, and bit 31 says
// which of the mover's opponent's pawns made it (its first or second pawn).
inline constexpr uint32_t EP_STATE = 1u << 30;
inline constexpr uint32_t EP_SECOND = 1u << 31;
inline constexpr uint32_t NO_REP = 0xFFFFFFFFu;  // never a valid placement: men overlap

// Per-index flags of the working tables.
inline constexpr uint8_t LEGAL = 1;
inline constexpr uint8_t RESOLVED = 2;
inline constexpr uint8_t CANDIDATE = 4;

inline constexpr int8_t NO_EXIT = 127;  // no move leaves the set
inline constexpr int MAX_PLIES = 251;   // win in 126 moves, the longest the bytes hold

struct Step {
  int df, dr;
};
constexpr Step knight_steps[8] = {{1, 2}, {2, 1}, {2, -1}, {1, -2}, {-1, -2}, {-2, -1}, {-2, 1}, {-1, 2}};
constexpr Step king_steps[8] = {{1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1}};

constexpr int FileOf(int sq) { return sq & 7; }
constexpr int RankOf(int sq) { return sq >> 3; }
inline int Offset(int sq, Step s) {
  int f = FileOf(sq) + s.df, r = RankOf(sq) + s.dr;
  return (f < 0 || f > 7 || r < 0 || r > 7) ? -1 : r * 8 + f;
}

int Distance(int a, int b) {
  return std::max(std::abs(FileOf(a) - FileOf(b)), std::abs(RankOf(a) - RankOf(b)));
}

// Does a man of this type and colour on from attack target, with occupied
// (a bit per square) blocking sliders?
bool Attacks(int type, int color, int from, int target, uint64_t occupied) {
  int df = FileOf(target) - FileOf(from), dr = RankOf(target) - RankOf(from);
  switch (type) {
    case PAWN:
      return std::abs(df) == 1 && dr == (color == MAKER_WHITE ? 1 : -1);
    case KNIGHT:
      return (std::abs(df) == 1 && std::abs(dr) == 2) || (std::abs(df) == 2 && std::abs(dr) == 1);
    case KING:
      return from != target && std::abs(df) <= 1 && std::abs(dr) <= 1;
    default:
      break;
  }
  bool straight = df == 0 || dr == 0, diagonal = std::abs(df) == std::abs(dr);
  if (from == target) return false;
  if (!((type == ROOK || type == QUEEN) && straight) && !((type == BISHOP || type == QUEEN) && diagonal))
    return false;
  int step = (dr > 0 ? 8 : dr < 0 ? -8 : 0) + (df > 0 ? 1 : df < 0 ? -1 : 0);
  for (int sq = from + step; sq != target; sq += step)
    if (occupied >> sq & 1) return false;
  return true;
}

// The working state of one set being solved.
struct Solver {
  MakerSet set;
  const PieceSetMember *member;
  const MakerLibrary *library;
  std::vector<uint32_t> rep[2];
  std::vector<int8_t> value[2];
  std::vector<int8_t> exit_best[2];
  std::vector<uint8_t> flags[2];
  int max_exit_plies;
};

uint64_t Occupancy(const Solver &s, const MakerPosition &p, int skip = -1) {
  uint64_t occupied = 0;
  for (int i = 0; i < s.set.men; i++)
    if (i != skip) occupied |= uint64_t(1) << p.sq[i];
  return occupied;
}

// Is the king of colour attacked by a man of the other colour (a man on
// the square "captured" counts as gone)?
bool InCheck(const Solver &s, const MakerPosition &p, int color, int captured = -1) {
  uint64_t occupied = Occupancy(s, p, captured);
  int k = p.sq[s.set.king[color]];
  for (int i = 0; i < s.set.men; i++)
    if (i != captured && s.set.color[i] != color && Attacks(s.set.type[i], s.set.color[i], p.sq[i], k, occupied))
      return true;
  return false;
}

int TableOf(const Solver &s, int wtm) { return s.set.tables == 1 ? 0 : (wtm ? 0 : 1); }

uint64_t IndexOf(const Solver &s, const MakerPosition &p) {
  int32_t lists[2][16];
  for (int i = 0; i < s.set.men; i++) lists[s.set.color[i]][s.set.slot[i]] = p.sq[i];
  // Men of one kind stand in consecutive slots, highest square first.
  for (int i = 1; i < s.set.men; i++)
    for (int j = i; j > 0 && s.set.type[j] == s.set.type[j - 1] && s.set.color[j] == s.set.color[j - 1]; j--) {
      int32_t *list = lists[s.set.color[j]];
      int hi = s.set.slot[j - 1], lo = s.set.slot[j];
      if (list[hi] < list[lo]) std::swap(list[hi], list[lo]);
    }
  const int32_t *white = lists[MAKER_WHITE], *black = lists[MAKER_BLACK];
  IndexCalculator fn = p.wtm ? s.member->index_wtm : s.member->index_btm;
  return fn(white, black, p.ep < 0 ? TB_NO_EP : p.ep, 0);
}

// The man of the side not to move that made the double step of an
// en passant state, from the pawn selector bit.
int EpPawn(const Solver &s, int wtm, bool second) {
  int seen = 0;
  for (int i = 0; i < s.set.men; i++)
    if (s.set.type[i] == PAWN && s.set.color[i] != wtm && seen++ == (second ? 1 : 0)) return i;
  return -1;
}

uint32_t Pack(const Solver &s, const MakerPosition &p) {
  uint32_t packed = 0;
  for (int i = 0; i < s.set.men; i++) packed |= uint32_t(p.sq[i]) << (6 * i);
  if (p.ep >= 0) {
    packed |= EP_STATE;
    int pushed = p.ep + (p.wtm ? -8 : 8);
    int first = EpPawn(s, p.wtm, false);
    if (p.sq[first] != pushed) packed |= EP_SECOND;
  }
  return packed;
}

MakerPosition Unpack(const Solver &s, uint32_t packed, int wtm) {
  MakerPosition p{};
  for (int i = 0; i < s.set.men; i++) p.sq[i] = packed >> (6 * i) & 63;
  p.wtm = wtm;
  p.ep = -1;
  if (packed & EP_STATE) {
    int pawn = EpPawn(s, wtm, (packed & EP_SECOND) != 0);
    p.ep = p.sq[pawn] + (wtm ? 8 : -8);
  }
  return p;
}

// Would a double step of pawn man to its square give the side to move an
// en passant capture (a pawn of the side to move beside it)?
bool DoubleStepGivesEp(const Solver &s, const MakerPosition &p, int man) {
  if (!s.set.en_passant) return false;
  int sq = p.sq[man];
  for (int i = 0; i < s.set.men; i++)
    if (s.set.type[i] == PAWN && s.set.color[i] != s.set.color[man] && RankOf(p.sq[i]) == RankOf(sq) &&
        std::abs(FileOf(p.sq[i]) - FileOf(sq)) == 1)
      return true;
  return false;
}

// Calls visit for the plain state of placement p (side p.wtm to move) and
// for each of its en passant states: the opponent's pawn on its fourth rank
// with a mover's pawn beside it, both squares behind it empty, and the
// position before that double step legal.
template <typename Visit>
void ForEachStateOf(const Solver &s, MakerPosition p, Visit visit) {
  p.ep = -1;
  visit(p);
  if (!s.set.en_passant) return;
  int them = p.wtm ? MAKER_BLACK : MAKER_WHITE;
  uint64_t occupied = Occupancy(s, p);
  for (int i = 0; i < s.set.men; i++) {
    if (s.set.type[i] != PAWN || s.set.color[i] != them) continue;
    int sq = p.sq[i], fourth = them == MAKER_WHITE ? 3 : 4, back = them == MAKER_WHITE ? -8 : 8;
    if (RankOf(sq) != fourth || !DoubleStepGivesEp(s, p, i)) continue;
    if (occupied >> (sq + back) & 1 || occupied >> (sq + 2 * back) & 1) continue;
    MakerPosition before = p;
    before.sq[i] = sq + 2 * back;
    if (InCheck(s, before, p.wtm)) continue;
    MakerPosition q = p;
    q.ep = sq + back;
    visit(q);
  }
}

// Every legal move of p. visit(successor, leaves) gets the position after
// the move; leaves is true when the move captures or promotes, and then
// removed names the captured man (-1 none) and promoted the new type (0 none).
template <typename Visit>
bool ForEachMove(const Solver &s, const MakerPosition &p, Visit visit) {
  int us = p.wtm ? MAKER_WHITE : MAKER_BLACK;
  uint64_t occupied = Occupancy(s, p);
  int owner[64];
  std::fill(owner, owner + 64, -1);
  for (int i = 0; i < s.set.men; i++) owner[p.sq[i]] = i;
  // Plays man i to square to, capturing the man on captured; false stops.
  auto play = [&](int i, int to, int captured, int promoted) {
    MakerPosition q = p;
    q.sq[i] = to;
    q.wtm = !p.wtm;
    q.ep = -1;
    // The king of the mover must not stand attacked afterwards.
    uint64_t after = (occupied & ~(uint64_t(1) << p.sq[i])) | uint64_t(1) << to;
    if (captured >= 0 && p.sq[captured] != to) after &= ~(uint64_t(1) << p.sq[captured]);
    int k = s.set.type[i] == KING ? to : p.sq[s.set.king[us]];
    for (int j = 0; j < s.set.men; j++)
      if (j != captured && s.set.color[j] != us && Attacks(s.set.type[j], s.set.color[j], q.sq[j], k, after))
        return true;
    return visit(q, i, captured, promoted);
  };
  for (int i = 0; i < s.set.men; i++) {
    if (s.set.color[i] != us) continue;
    int from = p.sq[i], type = s.set.type[i];
    if (type == PAWN) {
      int up = us == MAKER_WHITE ? 8 : -8, last = us == MAKER_WHITE ? 7 : 0, start = us == MAKER_WHITE ? 1 : 6;
      int to = from + up;
      const int promotions[4] = {QUEEN, ROOK, BISHOP, KNIGHT};
      if (!(occupied >> to & 1)) {
        if (RankOf(to) == last) {
          for (int t : promotions)
            if (!play(i, to, -1, t)) return false;
        } else {
          if (!play(i, to, -1, 0)) return false;
          if (RankOf(from) == start && !(occupied >> (to + up) & 1))
            if (!play(i, to + up, -1, 0)) return false;
        }
      }
      for (int side = -1; side <= 1; side += 2) {
        if (FileOf(from) + side < 0 || FileOf(from) + side > 7) continue;
        int target = to + side;
        int victim = owner[target];
        if (victim >= 0 && s.set.color[victim] != us) {
          if (RankOf(target) == last) {
            for (int t : promotions)
              if (!play(i, target, victim, t)) return false;
          } else if (!play(i, target, victim, 0)) {
            return false;
          }
        } else if (target == p.ep) {
          if (!play(i, target, owner[p.ep - up], 0)) return false;
        }
      }
      continue;
    }
    if (type == KNIGHT || type == KING) {
      const Step *steps = type == KNIGHT ? knight_steps : king_steps;
      for (int d = 0; d < 8; d++) {
        int to = Offset(from, steps[d]);
        if (to < 0) continue;
        int victim = owner[to];
        if (victim >= 0 && s.set.color[victim] == us) continue;
        if (!play(i, to, victim, 0)) return false;
      }
      continue;
    }
    for (int d = 0; d < 8; d++) {
      bool diagonal = d & 1;
      if ((diagonal && type == ROOK) || (!diagonal && type == BISHOP)) continue;
      for (int to = Offset(from, king_steps[d]); to >= 0; to = Offset(to, king_steps[d])) {
        int victim = owner[to];
        if (victim >= 0 && s.set.color[victim] == us) break;
        if (!play(i, to, victim, 0)) return false;
        if (victim >= 0) break;
      }
    }
  }
  return true;
}

// The byte of a move that leaves the set, from the mover's view.
int8_t ExitValue(const Solver &s, const MakerPosition &q, int captured, int moved, int promoted) {
  MakerMan men[MAKER_MAX_MEN];
  int count = 0;
  for (int i = 0; i < s.set.men; i++) {
    if (i == captured) continue;
    men[count++] = {s.set.color[i], i == moved && promoted ? promoted : s.set.type[i], q.sq[i]};
  }
  int8_t b = ProbeMadeTables(*s.library, men, count, q.wtm, -1);
  if (b == 0) return 0;
  if (b > 0) return LossByte(127 - b);  // they win in n: we lose in n
  return WinByte(b + 126 + 1);          // they lose in n: we win in n + 1
}

int PliesOf(int8_t b) { return b > 0 ? 2 * (127 - b) - 1 : 2 * (b + 126); }
int8_t ByteOfPlies(int plies) { return plies & 1 ? WinByte((plies + 1) / 2) : LossByte(plies / 2); }

// Finds every legal placement of each table with the side to move's king in
// its canonical region (the calculators map every other placement to one of
// these) and keeps one representative per index.
void EnumeratePositions(Solver &s, MakerStats *stats) {
  for (int t = 0; t < s.set.tables; t++) {
    int wtm = t == 0 ? 1 : 0;
    int mover_king = s.set.king[wtm ? MAKER_WHITE : MAKER_BLACK];
    uint64_t entries = s.member->entries[t];
    s.rep[t].assign(entries, NO_REP);
    s.flags[t].assign(entries, 0);
    MakerPosition p{};
    p.wtm = wtm;
    p.ep = -1;
    // Places man i and the ones after it.
    auto place = [&](auto &self, int i, uint64_t occupied) -> void {
      if (i >= s.set.men || i >= MAKER_MAX_MEN) {
        if (Distance(p.sq[s.set.king[0]], p.sq[s.set.king[1]]) < 2) return;
        if (InCheck(s, p, wtm ? MAKER_BLACK : MAKER_WHITE)) return;
        ForEachStateOf(s, p, [&](const MakerPosition &q) {
          uint64_t index = IndexOf(s, q);
          if (index >= entries) {
            stats->out_of_range++;
            return;
          }
          if (s.rep[t][index] == NO_REP) s.rep[t][index] = Pack(s, q);
          s.flags[t][index] = LEGAL;
        });
        return;
      }
      for (int sq = 0; sq < 64; sq++) {
        if (occupied >> sq & 1) continue;
        if (s.set.type[i] == PAWN && (sq < 8 || sq >= 56)) continue;
        if (i == mover_king) {
          int f = FileOf(sq), r = RankOf(sq);
          if (f > 3) continue;
          if (!s.set.pawns && (r > f)) continue;
        }
        p.sq[i] = sq;
        self(self, i + 1, occupied | uint64_t(1) << sq);
      }
    };
    place(place, 0, 0);
    stats->legal[t] = std::count(s.flags[t].begin(), s.flags[t].end(), LEGAL);
    stats->unreached[t] = entries - stats->legal[t];
  }
}

// Values every move that leaves the set, finds mates and stalemates; the
// mates are the first frontier.
void ValueExits(Solver &s, std::vector<uint64_t> *mates) {
  s.max_exit_plies = 0;
  for (int t = 0; t < s.set.tables; t++) {
    uint64_t entries = s.member->entries[t];
    s.value[t].assign(entries, 0);
    s.exit_best[t].assign(entries, NO_EXIT);
    for (uint64_t index = 0; index < entries; index++) {
      if (!(s.flags[t][index] & LEGAL)) continue;
      MakerPosition p = Unpack(s, s.rep[t][index], t == 0 ? 1 : 0);
      int moves = 0;
      int8_t best = NO_EXIT;
      ForEachMove(s, p, [&](const MakerPosition &q, int moved, int captured, int promoted) {
        moves++;
        if (captured < 0 && !promoted) return true;
        int8_t v = ExitValue(s, q, captured, moved, promoted);
        if (best == NO_EXIT || v > best) best = v;
        return true;
      });
      if (moves == 0) {
        bool mated = InCheck(s, p, p.wtm ? MAKER_WHITE : MAKER_BLACK);
        s.value[t][index] = mated ? LossByte(0) : MAKER_DRAW;
        s.flags[t][index] |= RESOLVED;
        if (mated) mates->push_back(uint64_t(t) << 63 | index);
        continue;
      }
      s.exit_best[t][index] = best;
      if (best != NO_EXIT && best != 0) s.max_exit_plies = std::max(s.max_exit_plies, PliesOf(best));
    }
  }
}

bool OnLongDiagonal(int sq) { return FileOf(sq) == RankOf(sq) || FileOf(sq) == 7 - RankOf(sq); }

// The distinct images of p under the board's symmetries that keep the
// rules: mirroring the files, and with no pawns also the ranks and the
// diagonal.
int SymmetricImages(const Solver &s, const MakerPosition &p, MakerPosition *images) {
  int count = 0;
  for (int k = 0; k < (s.set.pawns ? 2 : 8); k++) {
    auto map = [k](int sq) {
      int f = FileOf(sq), r = RankOf(sq);
      if (k & 1) f = 7 - f;
      if (k & 2) r = 7 - r;
      if (k & 4) std::swap(f, r);
      return r * 8 + f;
    };
    MakerPosition q = p;
    for (int i = 0; i < s.set.men; i++) q.sq[i] = map(p.sq[i]);
    if (p.ep >= 0) q.ep = map(p.ep);
    bool seen = false;
    for (int j = 0; j < count && !seen; j++)
      seen = std::equal(q.sq, q.sq + s.set.men, images[j].sq) && q.ep == images[j].ep;
    if (!seen) images[count++] = q;
  }
  return count;
}

// Calls visit(table, index) for every state from which the side that has
// just moved in p could have reached p without leaving the set.
template <typename Visit>
void ForEachPredecessor(const Solver &s, const MakerPosition &p, Visit visit) {
  int them = p.wtm ? MAKER_BLACK : MAKER_WHITE;  // the side that moved
  uint64_t occupied = Occupancy(s, p);
  auto offer = [&](const MakerPosition &before) {
    // The side now to move must not have been left in check.
    if (InCheck(s, before, p.wtm ? MAKER_WHITE : MAKER_BLACK)) return;
    // The calculators may tell a pawnless position whose side to move has
    // its king on a long diagonal from its mirror image, so each image is a
    // state of its own.
    MakerPosition images[8];
    int count = 1;
    images[0] = before;
    if (!s.set.pawns && OnLongDiagonal(before.sq[s.set.king[before.wtm ? MAKER_WHITE : MAKER_BLACK]]))
      count = SymmetricImages(s, before, images);
    for (int k = 0; k < count; k++)
      ForEachStateOf(s, images[k], [&](const MakerPosition &state) {
        uint64_t index = IndexOf(s, state);
        int t = TableOf(s, state.wtm);
        if (index < s.member->entries[t]) visit(t, index);
      });
  };
  MakerPosition before = p;
  before.wtm = !p.wtm;
  before.ep = -1;
  if (p.ep >= 0) {
    // Only the double step itself leads here.
    int pushed = p.ep + (p.wtm ? -8 : 8);
    for (int i = 0; i < s.set.men; i++)
      if (p.sq[i] == pushed) before.sq[i] = p.ep + (p.wtm ? 8 : -8);
    offer(before);
    return;
  }
  for (int i = 0; i < s.set.men; i++) {
    if (s.set.color[i] != them) continue;
    int at = p.sq[i], type = s.set.type[i];
    auto from = [&](int sq) {
      before.sq[i] = sq;
      offer(before);
      before.sq[i] = at;
    };
    if (type == PAWN) {
      int down = them == MAKER_WHITE ? -8 : 8, second = them == MAKER_WHITE ? 1 : 6;
      int sq = at + down;
      if (occupied >> sq & 1) continue;
      if (RankOf(sq) != (them == MAKER_WHITE ? 0 : 7)) from(sq);
      if (RankOf(sq + down) == second && !(occupied >> (sq + down) & 1) && !DoubleStepGivesEp(s, p, i))
        from(sq + down);
      continue;
    }
    if (type == KNIGHT || type == KING) {
      const Step *steps = type == KNIGHT ? knight_steps : king_steps;
      for (int d = 0; d < 8; d++) {
        int sq = Offset(at, steps[d]);
        if (sq >= 0 && !(occupied >> sq & 1)) from(sq);
      }
      continue;
    }
    for (int d = 0; d < 8; d++) {
      bool diagonal = d & 1;
      if ((diagonal && type == ROOK) || (!diagonal && type == BISHOP)) continue;
      for (int sq = Offset(at, king_steps[d]); sq >= 0 && !(occupied >> sq & 1); sq = Offset(sq, king_steps[d]))
        from(sq);
    }
  }
}

// Is every move of the unresolved state a win for the opponent (in the set
// or out of it, the latter no longer than plies - 1)?
bool AllMovesLose(const Solver &s, int t, uint64_t index, int plies) {
  int8_t exit = s.exit_best[t][index];
  if (exit != NO_EXIT && (exit >= 0 || PliesOf(exit) > plies)) return false;
  MakerPosition p = Unpack(s, s.rep[t][index], t == 0 ? 1 : 0);
  return ForEachMove(s, p, [&](const MakerPosition &q, int, int captured, int promoted) {
    if (captured >= 0 || promoted) return true;
    int u = TableOf(s, q.wtm);
    uint64_t i = IndexOf(s, q);
    return (s.flags[u][i] & RESOLVED) && s.value[u][i] > 0;
  });
}

// Resolves wins in odd plies and losses in even plies, one ply at a time,
// from the states resolved one ply before and the moves that leave the set.
int Retrograde(Solver &s, std::vector<uint64_t> frontier) {
  // States whose best move out of the set is a win or a loss, by its plies.
  std::vector<std::pair<int, uint64_t>> exits;
  for (int t = 0; t < s.set.tables; t++)
    for (uint64_t index = 0; index < s.member->entries[t]; index++) {
      int8_t e = s.exit_best[t][index];
      if ((s.flags[t][index] & (LEGAL | RESOLVED)) == LEGAL && e != NO_EXIT && e != 0)
        exits.push_back({PliesOf(e), uint64_t(t) << 63 | index});
    }
  std::sort(exits.begin(), exits.end());
  size_t next_exit = 0;
  constexpr uint64_t INDEX_MASK = ~(uint64_t(1) << 63);
  int plies = 1;
  std::vector<uint64_t> resolved, candidates;
  for (; plies <= MAX_PLIES + 1 && (!frontier.empty() || next_exit < exits.size()); plies++) {
    int8_t now = ByteOfPlies(plies);
    bool wins = plies & 1;
    resolved.clear();
    candidates.clear();
    // A win for the state; a loss candidate, checked once all are known.
    auto reach = [&](int u, uint64_t i) {
      uint8_t &f = s.flags[u][i];
      if ((f & (LEGAL | RESOLVED | CANDIDATE)) != LEGAL) return;
      if (wins) {
        s.value[u][i] = now;
        f |= RESOLVED;
        resolved.push_back(uint64_t(u) << 63 | i);
      } else {
        f |= CANDIDATE;
        candidates.push_back(uint64_t(u) << 63 | i);
      }
    };
    for (uint64_t state : frontier) {
      int t = int(state >> 63);
      ForEachPredecessor(s, Unpack(s, s.rep[t][state & INDEX_MASK], t == 0 ? 1 : 0), reach);
    }
    for (; next_exit < exits.size() && exits[next_exit].first <= plies; next_exit++) {
      uint64_t state = exits[next_exit].second;
      if (exits[next_exit].first == plies) reach(int(state >> 63), state & INDEX_MASK);
    }
    for (uint64_t state : candidates) {
      int t = int(state >> 63);
      uint64_t index = state & INDEX_MASK;
      s.flags[t][index] &= ~CANDIDATE;
      if (AllMovesLose(s, t, index, plies)) {
        s.value[t][index] = now;
        s.flags[t][index] |= RESOLVED;
        resolved.push_back(state);
      }
    }
    frontier.swap(resolved);
  }
  return plies;
}

// The name of the men's material, with colours as on the board or exchanged.
void MaterialName(const MakerMan *men, int count, bool swap, char *name) {
  for (int side = 0; side < 2; side++) {
    int color = (side == 0) != swap ? MAKER_WHITE : MAKER_BLACK;
    *name++ = 'k';
    for (int type = QUEEN; type >= PAWN; type--)
      for (int i = 0; i < count; i++)
        if (men[i].color == color && men[i].type == type) *name++ = "?pnbrqk"[type];
  }
  *name = 0;
}

}  // namespace

void FillSquareLists(const MakerMan *men, int count, int32_t *white, int32_t *black) {
  static constexpr int first_slot[7] = {0, TB_PAWN_SLOT, TB_KNIGHT_SLOT, TB_BISHOP_SLOT, TB_ROOK_SLOT,
                                        TB_QUEEN_SLOT, TB_KING_SLOT};
  for (int i = 0; i < 16; i++) white[i] = black[i] = 0;
  for (int color = 0; color < 2; color++) {
    int32_t *list = color == MAKER_WHITE ? white : black;
    for (int type = PAWN; type <= KING; type++) {
      int squares[MAKER_MAX_MEN], n = 0;
      for (int i = 0; i < count; i++)
        if (men[i].color == color && men[i].type == type && n < MAKER_MAX_MEN) squares[n++] = men[i].sq;
      for (int a = 1; a < n; a++)
        for (int b = a; b > 0 && squares[b - 1] < squares[b]; b--) std::swap(squares[b - 1], squares[b]);
      for (int i = 0; i < n && i < 3; i++) list[first_slot[type] + i] = squares[i];
    }
  }
}

int FindMakerSet(const char *name) {
  // The registry's names, built once and only read afterwards.
  static const std::unordered_map<std::string, int> ids = [] {
    std::unordered_map<std::string, int> m;
    for (int id = 1; id < TB_SET_COUNT; id++)
      m[std::string(piece_set_members[id].name, strnlen(piece_set_members[id].name, sizeof piece_set_members[id].name))] = id;
    return m;
  }();
  auto found = ids.find(name);
  return found == ids.end() ? 0 : found->second;
}

bool DescribeMakerSet(int id, MakerSet *set, char *why, size_t why_size) {
  if (id < 1 || id >= TB_SET_COUNT) {
    std::snprintf(why, why_size, "no set %d", id);
    return false;
  }
  const PieceSetMember &member = piece_set_members[id];
  if (member.flags & (TB_16BIT | TB_SPLIT)) {
    std::snprintf(why, why_size, "%s has %s entries; the maker makes 8-bit sets in one file", member.name,
                  member.flags & TB_16BIT ? "16-bit" : "split");
    return false;
  }
  *set = {};
  set->id = id;
  int color = MAKER_WHITE, kings = 0;
  for (const char *c = member.name; *c && c < member.name + sizeof member.name; c++) {
    const char *kinds = "pnbrqk";
    const char *at = std::strchr(kinds, *c);
    if (!at) {
      std::snprintf(why, why_size, "bad set name %.8s", member.name);
      return false;
    }
    int type = int(at - kinds) + 1;
    if (type == KING && kings++ == 1) color = MAKER_BLACK;
    if (set->men == MAKER_MAX_MEN) {
      std::snprintf(why, why_size, "%s has more than %d men; the maker makes sets of up to %d", member.name,
                    MAKER_MAX_MEN, MAKER_MAX_MEN);
      return false;
    }
    if (type == KING) set->king[color] = set->men;
    set->color[set->men] = color;
    set->type[set->men] = type;
    set->men++;
  }
  static constexpr int first_slot[7] = {0, TB_PAWN_SLOT, TB_KNIGHT_SLOT, TB_BISHOP_SLOT, TB_ROOK_SLOT,
                                        TB_QUEEN_SLOT, TB_KING_SLOT};
  for (int i = 0; i < set->men; i++) {
    set->slot[i] = first_slot[set->type[i]];
    for (int j = 0; j < i; j++) set->slot[i] += set->type[j] == set->type[i] && set->color[j] == set->color[i];
  }
  bool pawn[2] = {false, false};
  for (int i = 0; i < set->men; i++)
    if (set->type[i] == PAWN) pawn[set->color[i]] = true;
  set->pawns = pawn[0] || pawn[1];
  set->en_passant = pawn[0] && pawn[1];
  set->tables = member.flags & TB_SYMMETRIC ? 1 : 2;
  return true;
}

int8_t ProbeMadeTables(const MakerLibrary &library, const MakerMan *men, int count, int wtm, int ep) {
  char names[2][16];
  MaterialName(men, count, false, names[0]);
  MaterialName(men, count, true, names[1]);
  if (std::strcmp(names[0], "kk") == 0) return 0;
  for (int swap = 0; swap < 2; swap++) {
    int id = FindMakerSet(names[swap]);
    if (!id) continue;
    auto found = library.tables.find(id);
    if (found == library.tables.end()) return 127;
    const PieceSetMember &member = piece_set_members[id];
    int32_t white[16], black[16];
    FillSquareLists(men, count, white, black);
    int side = (wtm != 0) == (swap == 0) ? 0 : 1;
    IndexCalculator fn = side == 0 ? member.index_wtm : member.index_btm;
    uint64_t index = swap == 0 ? fn(white, black, ep < 0 ? TB_NO_EP : ep, 0)
                               : fn(black, white, ep < 0 ? TB_NO_EP : ep, 1);
    int table = member.flags & TB_SYMMETRIC ? 0 : side;
    const std::vector<int8_t> &values = found->second.values[table];
    return index < values.size() ? values[index] : 127;
  }
  return 127;
}

const MakerTable *SolveSet(MakerLibrary *library, int id, char *why, size_t why_size) {
  auto done = library->tables.find(id);
  if (done != library->tables.end()) return &done->second;
  Solver s{};
  if (!DescribeMakerSet(id, &s.set, why, why_size)) return nullptr;
  s.member = &piece_set_members[id];
  s.library = library;
  // The sub-endings first: every set one capture or one promotion (with or
  // without a capture) away.
  for (int i = 0; i < s.set.men; i++) {
    if (s.set.type[i] == KING) continue;
    for (int promoted = 0; promoted <= QUEEN; promoted++) {
      if (promoted == PAWN || (promoted && s.set.type[i] != PAWN)) continue;
      for (int captured = -1; captured < s.set.men; captured++) {
        if (captured >= 0 && (captured == i || s.set.type[captured] == KING ||
                              s.set.color[captured] == s.set.color[i]))
          continue;
        if (!promoted && captured >= 0) continue;
        MakerMan men[MAKER_MAX_MEN];
        int count = 0;
        for (int j = 0; j < s.set.men; j++) {
          if ((!promoted && j == i) || j == captured) continue;
          men[count++] = {s.set.color[j], j == i ? promoted : s.set.type[j], 0};
        }
        char name[2][16];
        MaterialName(men, count, false, name[0]);
        MaterialName(men, count, true, name[1]);
        if (std::strcmp(name[0], "kk") == 0) continue;
        int sub_id = FindMakerSet(name[0]);
        if (!sub_id) sub_id = FindMakerSet(name[1]);
        if (!sub_id) {
          std::snprintf(why, why_size, "no set for %s, a sub-ending of %s", name[0], s.member->name);
          return nullptr;
        }
        if (!SolveSet(library, sub_id, why, why_size)) return nullptr;
      }
    }
  }
  auto start = std::chrono::steady_clock::now();
  MakerStats stats{};
  EnumeratePositions(s, &stats);
  if (stats.out_of_range) {
    std::snprintf(why, why_size, "%s: %llu legal positions are indexed beyond the table's entries", s.member->name,
                  (unsigned long long)stats.out_of_range);
    return nullptr;
  }
  std::vector<uint64_t> mates;
  ValueExits(s, &mates);
  int plies = Retrograde(s, std::move(mates));
  if (plies > MAX_PLIES) {
    std::snprintf(why, why_size, "%s has a line longer than the bytes hold", s.member->name);
    return nullptr;
  }
  MakerTable &table = library->tables[id];
  table.id = id;
  table.longest_win = 0;
  size_t bytes = 0;
  for (int t = 0; t < s.set.tables; t++) {
    bytes += s.member->entries[t] * 7;
    table.values[t] = std::move(s.value[t]);
    for (int8_t b : table.values[t])
      if (b > 0) table.longest_win = std::max(table.longest_win, 127 - b);
  }
  stats.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  stats.peak_bytes = std::max(library->stats.peak_bytes, bytes);
  library->stats = stats;
  if (library->verbose)
    std::fprintf(stderr, "tbmake: %s solved in %.2f s, longest win %d moves, %llu + %llu legal indices\n",
                 s.member->name, stats.seconds, table.longest_win, (unsigned long long)stats.legal[0],
                 (unsigned long long)stats.legal[1]);
  return &table;
}
