#include "tablebases/maker/tbsolve.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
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
inline constexpr uint8_t NEVER_LOST = 8;  // a move draws or wins: no loss, however long
inline constexpr uint8_t BLOCKED = 16;    // blocker names the move last found unresolved

inline constexpr int8_t NO_EXIT = 127;  // no move leaves the set
inline constexpr int MAX_PLIES = 251;   // win in 126 moves; a loss holds at most 125

struct Step {
  int df, dr;
};
constexpr Step knight_steps[8] = {{1, 2},   {2, 1},   {2, -1}, {1, -2},
                                  {-1, -2}, {-2, -1}, {-2, 1}, {-1, 2}};
constexpr Step king_steps[8] = {{1, 0},  {1, 1},   {0, 1},  {-1, 1},
                                {-1, 0}, {-1, -1}, {0, -1}, {1, -1}};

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
  if (!((type == ROOK || type == QUEEN) && straight) &&
      !((type == BISHOP || type == QUEEN) && diagonal))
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
  std::vector<uint32_t> blocker[2];  // BlockerKey of the successor that kept a loss open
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
    if (i != captured && s.set.color[i] != color &&
        Attacks(s.set.type[i], s.set.color[i], p.sq[i], k, occupied))
      return true;
  return false;
}

int TableOf(const Solver &s, int wtm) { return s.set.tables == 1 ? 0 : (wtm ? 0 : 1); }

uint64_t IndexOf(const Solver &s, const MakerPosition &p) {
  int32_t lists[2][16];
  for (int i = 0; i < s.set.men; i++) lists[s.set.color[i]][s.set.slot[i]] = p.sq[i];
  // Men of one kind stand in consecutive slots, highest square first.
  for (int i = 1; i < s.set.men; i++)
    for (int j = i;
         j > 0 && s.set.type[j] == s.set.type[j - 1] && s.set.color[j] == s.set.color[j - 1]; j--) {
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
    if (s.set.type[i] == PAWN && s.set.color[i] != s.set.color[man] &&
        RankOf(p.sq[i]) == RankOf(sq) && std::abs(FileOf(p.sq[i]) - FileOf(sq)) == 1)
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

// Every legal move of p: visit(successor, moved, captured, promoted) gets
// the position after the move, the man moved, the man captured (-1 none)
// and the type promoted to (0 none); a false answer stops the walk.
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
    // A double step beside an enemy pawn leads to the en passant state.
    if (s.set.type[i] == PAWN && std::abs(to - p.sq[i]) == 16 && DoubleStepGivesEp(s, q, i))
      q.ep = (to + p.sq[i]) / 2;
    // The king of the mover must not stand attacked afterwards.
    uint64_t after = (occupied & ~(uint64_t(1) << p.sq[i])) | uint64_t(1) << to;
    if (captured >= 0 && p.sq[captured] != to) after &= ~(uint64_t(1) << p.sq[captured]);
    int k = s.set.type[i] == KING ? to : p.sq[s.set.king[us]];
    for (int j = 0; j < s.set.men; j++)
      if (j != captured && s.set.color[j] != us &&
          Attacks(s.set.type[j], s.set.color[j], q.sq[j], k, after))
        return true;
    return visit(q, i, captured, promoted);
  };
  for (int i = 0; i < s.set.men; i++) {
    if (s.set.color[i] != us) continue;
    int from = p.sq[i], type = s.set.type[i];
    if (type == PAWN) {
      int up = us == MAKER_WHITE ? 8 : -8, last = us == MAKER_WHITE ? 7 : 0,
          start = us == MAKER_WHITE ? 1 : 6;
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
  for (int i = 0; i < s.set.men && i < MAKER_MAX_MEN; i++) {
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
    s.blocker[t].assign(entries, 0);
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
      if (best != NO_EXIT && best >= 0) s.flags[t][index] |= NEVER_LOST;
      if (best != NO_EXIT && best != 0)
        s.max_exit_plies = std::max(s.max_exit_plies, PliesOf(best));
    }
  }
}

// The calculators bring a pawnless position's mover's king into the a1-d1-d4
// triangle and, with both kings then on the diagonal, keep the position and
// its mirror image in the diagonal apart. Sets mirror with that image, or
// answers false when the position has no such twin.
bool DiagonalTwin(const Solver &s, const MakerPosition &p, MakerPosition *mirror) {
  if (s.set.pawns) return false;
  int mover = p.sq[s.set.king[p.wtm ? MAKER_WHITE : MAKER_BLACK]];
  int other = p.sq[s.set.king[p.wtm ? MAKER_BLACK : MAKER_WHITE]];
  int q = (FileOf(mover) > 3 ? 7 : 0) | (RankOf(mover) > 3 ? 56 : 0);
  auto on_diagonal = [](int sq) { return FileOf(sq) == RankOf(sq); };
  if (!on_diagonal(mover ^ q) || !on_diagonal(other ^ q)) return false;
  *mirror = p;
  for (int i = 0; i < s.set.men; i++) {
    int sq = p.sq[i] ^ q;
    mirror->sq[i] = FileOf(sq) * 8 + RankOf(sq);
  }
  return true;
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
    // A diagonal twin is a state of its own.
    MakerPosition images[2];
    images[0] = before;
    int count = DiagonalTwin(s, before, &images[1]) ? 2 : 1;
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
      if (RankOf(sq + down) == second && !(occupied >> (sq + down) & 1) &&
          !DoubleStepGivesEp(s, p, i))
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
      for (int sq = Offset(at, king_steps[d]); sq >= 0 && !(occupied >> sq & 1);
           sq = Offset(sq, king_steps[d]))
        from(sq);
    }
  }
}

// Is every move of the unresolved state a win for the opponent (in the set
// or out of it, the latter no longer than plies - 1)?
// A successor as a blocker: its table in the top bit, its index below (an
// 8-bit table in one file has fewer than 2^31 entries).
uint32_t BlockerKey(int t, uint64_t index) { return uint32_t(index) | uint32_t(t) << 31; }

// Is every move of the unresolved state a win for the opponent (in the set
// or out of it, the latter no longer than plies - 1)? When not, notes the
// successor that is still open, or that the state can never be lost.
bool AllMovesLose(Solver &s, int t, uint64_t index, int plies) {
  int8_t exit = s.exit_best[t][index];
  if (exit != NO_EXIT && PliesOf(exit) > plies) return false;
  MakerPosition p = Unpack(s, s.rep[t][index], t == 0 ? 1 : 0);
  uint8_t &flags = s.flags[t][index];
  return ForEachMove(s, p, [&](const MakerPosition &q, int, int captured, int promoted) {
    if (captured >= 0 || promoted) return true;
    int u = TableOf(s, q.wtm);
    uint64_t i = IndexOf(s, q);
    if (i >= s.member->entries[u]) return false;  // no index: never counted as a loss
    if (!(s.flags[u][i] & RESOLVED)) {
      s.blocker[t][index] = BlockerKey(u, i);
      flags |= BLOCKED;
      return false;
    }
    if (s.value[u][i] <= 0) flags |= NEVER_LOST;
    return s.value[u][i] > 0;
  });
}

// Resolves wins in odd plies and losses in even plies, one ply at a time.
// A win is found from the losses of the ply before (a move into one) or a
// move out of the set; a loss by checking every move of a state whose
// blocker, the successor that was still open at its last check, is now
// resolved.
// False when a line is longer than the bytes hold.
bool Retrograde(Solver &s, std::vector<uint64_t> losses) {
  // States whose best move out of the set wins, by its plies.
  std::vector<std::pair<int, uint64_t>> exit_wins;
  for (int t = 0; t < s.set.tables; t++)
    for (uint64_t index = 0; index < s.member->entries[t]; index++) {
      int8_t e = s.exit_best[t][index];
      if ((s.flags[t][index] & (LEGAL | RESOLVED)) == LEGAL && e != NO_EXIT && e > 0)
        exit_wins.push_back({PliesOf(e), uint64_t(t) << 63 | index});
    }
  std::sort(exit_wins.begin(), exit_wins.end());
  size_t next_exit = 0;
  constexpr uint64_t INDEX_MASK = ~(uint64_t(1) << 63);
  int quiet = 0;
  for (int plies = 1; plies <= MAX_PLIES; plies++) {
    int8_t now = ByteOfPlies(plies);
    uint64_t found = 0;
    if (plies & 1) {
      auto win = [&](int u, uint64_t i) {
        uint8_t &f = s.flags[u][i];
        if ((f & (LEGAL | RESOLVED)) != LEGAL) return;
        s.value[u][i] = now;
        f |= RESOLVED;
        found++;
      };
      for (uint64_t state : losses) {
        int t = int(state >> 63);
        ForEachPredecessor(s, Unpack(s, s.rep[t][state & INDEX_MASK], t == 0 ? 1 : 0), win);
      }
      for (; next_exit < exit_wins.size() && exit_wins[next_exit].first <= plies; next_exit++) {
        uint64_t state = exit_wins[next_exit].second;
        win(int(state >> 63), state & INDEX_MASK);
      }
      losses.clear();
    } else {
      for (int t = 0; t < s.set.tables; t++)
        for (uint64_t index = 0; index < s.member->entries[t]; index++) {
          uint8_t f = s.flags[t][index];
          if ((f & (LEGAL | RESOLVED | NEVER_LOST)) != LEGAL) continue;
          if (f & BLOCKED) {
            uint32_t b = s.blocker[t][index];
            if (!(s.flags[b >> 31][b & 0x7FFFFFFF] & RESOLVED)) continue;
          }
          if (!AllMovesLose(s, t, index, plies)) continue;
          s.value[t][index] = now;
          s.flags[t][index] |= RESOLVED;
          losses.push_back(uint64_t(t) << 63 | index);
          found++;
        }
    }
    quiet = found ? 0 : quiet + 1;
    if (quiet >= 2 && next_exit == exit_wins.size() && plies > s.max_exit_plies) return true;
  }
  return false;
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
  static constexpr int first_slot[7] = {
      0, TB_PAWN_SLOT, TB_KNIGHT_SLOT, TB_BISHOP_SLOT, TB_ROOK_SLOT, TB_QUEEN_SLOT, TB_KING_SLOT};
  for (int i = 0; i < 16; i++) white[i] = black[i] = 0;
  for (int color = 0; color < 2; color++) {
    int32_t *list = color == MAKER_WHITE ? white : black;
    for (int type = PAWN; type <= KING; type++) {
      int squares[MAKER_MAX_MEN], n = 0;
      for (int i = 0; i < count; i++)
        if (men[i].color == color && men[i].type == type && n < MAKER_MAX_MEN)
          squares[n++] = men[i].sq;
      for (int a = 1; a < n; a++)
        for (int b = a; b > 0 && squares[b - 1] < squares[b]; b--)
          std::swap(squares[b - 1], squares[b]);
      for (int i = 0; i < n && i < 3; i++) list[first_slot[type] + i] = squares[i];
    }
  }
}

int FindMakerSet(const char *name) {
  // The registry's names, built once and only read afterwards.
  static const std::unordered_map<std::string, int> ids = [] {
    std::unordered_map<std::string, int> m;
    for (int id = 1; id < TB_SET_COUNT; id++)
      m[std::string(piece_set_members[id].name,
                    strnlen(piece_set_members[id].name, sizeof piece_set_members[id].name))] = id;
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
    std::snprintf(why, why_size, "%s has %s entries; the maker makes 8-bit sets in one file",
                  member.name, member.flags & TB_16BIT ? "16-bit" : "split");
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
      std::snprintf(why, why_size, "%s has more than %d men; the maker makes sets of up to %d",
                    member.name, MAKER_MAX_MEN, MAKER_MAX_MEN);
      return false;
    }
    if (type == KING) set->king[color] = set->men;
    set->color[set->men] = color;
    set->type[set->men] = type;
    set->men++;
  }
  static constexpr int first_slot[7] = {
      0, TB_PAWN_SLOT, TB_KNIGHT_SLOT, TB_BISHOP_SLOT, TB_ROOK_SLOT, TB_QUEEN_SLOT, TB_KING_SLOT};
  for (int i = 0; i < set->men; i++) {
    set->slot[i] = first_slot[set->type[i]];
    for (int j = 0; j < i; j++)
      set->slot[i] += set->type[j] == set->type[i] && set->color[j] == set->color[i];
  }
  bool pawn[2] = {false, false};
  for (int i = 0; i < set->men; i++)
    if (set->type[i] == PAWN) pawn[set->color[i]] = true;
  set->pawns = pawn[0] || pawn[1];
  set->en_passant = pawn[0] && pawn[1];
  set->tables = member.flags & TB_SYMMETRIC ? 1 : 2;
  if (member.entries[0] > 0x7FFFFFFF || member.entries[1] > 0x7FFFFFFF) {
    std::snprintf(why, why_size, "%s has more than 2^31 entries a side", member.name);
    return false;
  }
  return true;
}

int8_t ProbeMadeTables(const MakerLibrary &library, const MakerMan *men, int count, int wtm,
                       int ep) {
  char names[2][16];
  MaterialName(men, count, false, names[0]);
  MaterialName(men, count, true, names[1]);
  if (std::strcmp(names[0], "kk") == 0) return 0;
  for (int swap = 0; swap < 2; swap++) {
    int id = FindMakerSet(names[swap]);
    if (!id) continue;
    const MakerTable &found = library.tables[id];
    if (!found.made) return 127;
    const PieceSetMember &member = piece_set_members[id];
    int32_t white[16], black[16];
    FillSquareLists(men, count, white, black);
    int side = (wtm != 0) == (swap == 0) ? 0 : 1;
    IndexCalculator fn = side == 0 ? member.index_wtm : member.index_btm;
    uint64_t index = swap == 0 ? fn(white, black, ep < 0 ? TB_NO_EP : ep, 0)
                               : fn(black, white, ep < 0 ? TB_NO_EP : ep, 1);
    int table = member.flags & TB_SYMMETRIC ? 0 : side;
    const std::vector<int8_t> &values = found.values[table];
    return index < values.size() ? values[index] : 127;
  }
  return 127;
}

namespace {

// The sets one capture or one promotion (with or without a capture) away
// from id; false with a reason when one has no set.
bool FindSubEndings(const MakerSet &set, std::vector<int> *subs, char *why, size_t why_size) {
  for (int i = 0; i < set.men; i++) {
    if (set.type[i] == KING) continue;
    for (int promoted = 0; promoted <= QUEEN; promoted++) {
      if (promoted == PAWN || (promoted && set.type[i] != PAWN)) continue;
      for (int captured = -1; captured < set.men; captured++) {
        if (captured >= 0 &&
            (captured == i || set.type[captured] == KING || set.color[captured] == set.color[i]))
          continue;
        if (!promoted && captured >= 0) continue;
        MakerMan men[MAKER_MAX_MEN];
        int count = 0;
        for (int j = 0; j < set.men; j++) {
          if ((!promoted && j == i) || j == captured) continue;
          men[count++] = {set.color[j], j == i ? promoted : set.type[j], 0};
        }
        char name[2][16];
        MaterialName(men, count, false, name[0]);
        MaterialName(men, count, true, name[1]);
        if (std::strcmp(name[0], "kk") == 0) continue;
        int sub = FindMakerSet(name[0]);
        if (!sub) sub = FindMakerSet(name[1]);
        if (!sub) {
          std::snprintf(why, why_size, "no set for %s, a sub-ending of %s", name[0],
                        piece_set_members[set.id].name);
          return false;
        }
        if (std::find(subs->begin(), subs->end(), sub) == subs->end()) subs->push_back(sub);
      }
    }
  }
  return true;
}

// Solves id, whose sub-endings are made, into its slot of library.
bool SolveOne(MakerLibrary *library, int id, char *why, size_t why_size) {
  Solver s{};
  if (!DescribeMakerSet(id, &s.set, why, why_size)) return false;
  s.member = &piece_set_members[id];
  s.library = library;
  auto start = std::chrono::steady_clock::now();
  MakerStats stats{};
  EnumeratePositions(s, &stats);
  if (stats.out_of_range) {
    std::snprintf(why, why_size, "%s: %llu legal positions are indexed beyond the table's entries",
                  s.member->name, (unsigned long long)stats.out_of_range);
    return false;
  }
  std::vector<uint64_t> mates;
  ValueExits(s, &mates);
  if (!Retrograde(s, std::move(mates))) {
    std::snprintf(why, why_size, "%s has a line longer than the bytes hold", s.member->name);
    return false;
  }
  MakerTable &table = library->tables[id];
  table.longest_win = 0;
  for (int t = 0; t < s.set.tables; t++) {
    // Representative, flags, values, best exit, blocker.
    stats.work_bytes += s.member->entries[t] * 11;
    table.values[t] = std::move(s.value[t]);
    for (int8_t b : table.values[t])
      if (b > 0) table.longest_win = std::max(table.longest_win, 127 - b);
  }
  stats.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  table.stats = stats;
  if (library->verbose)
    std::fprintf(stderr,
                 "tbmake: %s solved in %.2f s, longest win %d moves, %llu + %llu legal indices\n",
                 s.member->name, stats.seconds, table.longest_win,
                 (unsigned long long)stats.legal[0], (unsigned long long)stats.legal[1]);
  return true;
}

}  // namespace

const MakerTable *SolveSet(MakerLibrary *library, int id, char *why, size_t why_size) {
  return SolveSets(library, {id}, 1, why, why_size) ? &library->tables[id] : nullptr;
}

bool SolveSets(MakerLibrary *library, const std::vector<int> &ids, int threads, char *why,
               size_t why_size) {
  // Every set needed, with the sub-endings each waits for.
  std::vector<int> order;
  std::vector<std::vector<int>> subs(TB_SET_COUNT);
  std::vector<bool> seen(TB_SET_COUNT);
  std::vector<int> stack(ids.begin(), ids.end());
  while (!stack.empty()) {
    int id = stack.back();
    stack.pop_back();
    if (id < 1 || id >= TB_SET_COUNT || seen[id]) continue;
    seen[id] = true;
    MakerSet set;
    if (!DescribeMakerSet(id, &set, why, why_size) ||
        !FindSubEndings(set, &subs[id], why, why_size))
      return false;
    order.push_back(id);
    for (int sub : subs[id]) stack.push_back(sub);
  }
  std::mutex lock;
  std::vector<bool> taken(TB_SET_COUNT);
  for (int id = 0; id < TB_SET_COUNT; id++) taken[id] = library->tables[id].made;
  bool failed = false;
  // Takes the next set whose sub-endings are made, until none is left.
  auto work = [&] {
    char reason[256] = "";
    std::unique_lock<std::mutex> held(lock);
    for (;;) {
      int next = 0;
      bool waiting = false;
      for (int id : order) {
        if (taken[id]) continue;
        bool ready = true;
        for (int sub : subs[id]) ready = ready && library->tables[sub].made;
        if (ready) {
          next = id;
          break;
        }
        waiting = true;
      }
      if (failed || (!next && !waiting)) return;
      if (!next) {
        held.unlock();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        held.lock();
        continue;
      }
      taken[next] = true;
      held.unlock();
      bool ok = SolveOne(library, next, reason, sizeof reason);
      held.lock();
      if (!ok && !failed) {
        failed = true;
        std::snprintf(why, why_size, "%s", reason);
      }
      library->tables[next].made = ok;
    }
  };
  std::vector<std::thread> helpers;
  for (int i = 1; i < threads; i++) helpers.emplace_back(work);
  work();
  for (std::thread &t : helpers) t.join();
  return !failed;
}
