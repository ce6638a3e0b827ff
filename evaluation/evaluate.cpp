/*
 * Turns a position into a static score for the search. Evaluate sums material first, then the pawn
 * structure from the pawn hash entry, whose passed files, open files and king shields the passer,
 * rook and king terms read. The piece terms gather closeness to the enemy king in tree->tropism,
 * so they must run before EvaluateKings, and the endgame, attack_material and all_pawns fields
 * must be set before them. Two tests against alpha and beta let the costly terms be skipped when
 * they cannot matter. Poor winning chances, opposite bishops and the fifty-move count shrink or
 * clamp the sum near the end.
 */
#include "evaluation/evaluate.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>

#include "board/attacks.h"
#include "board/boolean.h"
#include "board/init.h"
#include "common/gamestate.h"
#include "evaluation/pawnhash.h"
#include "evaluation/terms.h"

// Every score here is built from white's view in 32-bit ints; divisions are
// plain "/" so that they truncate toward zero and a position and its mirror
// image get scores of the same size.

namespace {

// Black is 0 and white 1; the loops from black to white and tests such as wtm == s rely on it.
constexpr int enemy_of(int side) { return side ^ 1; }
constexpr int Sign(int side) { return side == white ? 1 : -1; }
constexpr int Forward(int side) { return side == white ? 8 : -8; }
// Ranks counted from the side's own first rank (0) to its promotion rank (7).
constexpr int RelativeRank(int side, int rank) { return side == white ? rank : 7 - rank; }

// The number of king moves between two squares: a1 to c8 is max(2, 7) = 7.
inline int Distance(int a, int b) {
  return std::max(std::abs(File(a) - File(b)), std::abs(Rank(a) - Rank(b)));
}

// sq must lie in 0 to 63, as a shift by 64 is undefined. Callers that step off a square have to
// stay on the board.
constexpr BITBOARD Bit(int sq) { return BITBOARD(1) << sq; }

constexpr BITBOARD FileBits(int file) { return BITBOARD(0x0101010101010101) << file; }

constexpr BITBOARD RankBits(int rank) { return BITBOARD(0xff) << (8 * rank); }

// Files a..b (inclusive) as one set.
constexpr BITBOARD FilesBits(int first, int last) {
  BITBOARD set = 0;
  for (int f = first; f <= last; f++) set |= FileBits(f);
  return set;
}

constexpr BITBOARD queen_side_4 = FilesBits(0, 3);  // files a-d
constexpr BITBOARD king_side_4 = FilesBits(4, 7);   // files e-h
constexpr BITBOARD files_a_c = FilesBits(0, 2);
constexpr BITBOARD files_f_h = FilesBits(5, 7);

// File byte of a set: bit f when the set holds any square of file f.
inline int FileByte(BITBOARD set) {
  // The upper ranks are folded onto the first in three halvings. Pawns on a2 and c7 give bits 0
  // and 2, so 5.
  set |= set >> 32;
  set |= set >> 16;
  set |= set >> 8;
  return static_cast<int>(set & 0xff);
}

// Most advanced pawn of side in the set (64 when the set is empty).
inline int MostAdvanced(int side, BITBOARD pawns) {
  // 64 is no square and must not reach Bit or a table, so callers first make sure that the set
  // holds a pawn.
  if (!pawns) return 64;
  return side == white ? MSB(pawns) : LSB(pawns);
}

// Bishop rings (edge, next ring, inner ring, centre) and rook file groups
// (a/h, b/g, c/f, d/e): fixed geometry the mobility weights apply to.
constexpr std::array<BITBOARD, 4> BuildRings() {
  std::array<BITBOARD, 4> rings{};
  for (int sq = 0; sq < 64; sq++) {
    int f = File(sq), r = Rank(sq);
    // The ring is the distance to the nearest edge: c4 has file 2 and rank 3, which puts it in
    // ring 2.
    int ring = std::min(std::min(f, 7 - f), std::min(r, 7 - r));
    rings[ring] |= Bit(sq);
  }
  return rings;
}
constexpr std::array<BITBOARD, 4> bishop_rings = BuildRings();
constexpr std::array<BITBOARD, 4> rook_file_groups = {
    FileBits(0) | FileBits(7), FileBits(1) | FileBits(6), FileBits(2) | FileBits(5),
    FileBits(3) | FileBits(4)};

// Indexed by the queen's distance to its own king and taken off the enemy's tropism: a queen next
// to the king lowers it by 2, one six squares away raises it by 1.
constexpr int queen_near_own_king[8] = {2, 2, 2, 1, 0, 0, -1, -1};

// Nearest enemy pawn to a king's first rank: white [0,0,3,2,1,0,0,0].
constexpr int pawn_storm[2][8] = {{0, 0, 0, 1, 2, 3, 0, 0}, {0, 0, 3, 2, 1, 0, 0, 0}};

// The square of a white-side description, for side.
constexpr int SideSquare(int side, int white_square) {
  // Flipping with 56 mirrors the rank and keeps the file: E4 is 28, and 28 ^ 56 = 36 is E5.
  return side == white ? white_square : white_square ^ 56;
}

inline int PawnFiles(const SearchTree *tree, int side) {
  return FileByte(tree->position.bitboards[side][pawn]);
}

}  // namespace

// Knights gain and rooks lose worth as pawns fill the board. With 16 pawns a single knight adds 16
// and a rook nothing; with no pawns the knight costs 16 and a rook adds 32.
int EvaluateMaterialDynamic(SearchTree *tree, int side) {
  const Position &p = tree->position;
  int all_pawns = p.pawns[white] + p.pawns[black];
  int score = 0;
  if (p.TotalKnights[side] == 1)
    score += 2 * all_pawns - 16;
  else if (p.TotalKnights[side] > 1)
    score += 2 * all_pawns - 27;
  if (p.TotalBishops[side] > 1) score += 13;
  if (p.TotalQueens[side])
    score += p.TotalKnights[white] + p.TotalKnights[black] + p.TotalBishops[white] +
             p.TotalBishops[black] + all_pawns;
  score += p.TotalRooks[side] * (32 - 2 * all_pawns);
  return score;
}

// Penalises the side with fewer piece units when majors or minors are unbalanced, from white's
// view. A gap of exactly 2 units, such as a rook at 5 against a minor at 3, is left out, and equal
// units give 0.
static int BadTrade(const Position &p) {
  int major_w = p.TotalRooks[white] + 2 * p.TotalQueens[white];
  int major_b = p.TotalRooks[black] + 2 * p.TotalQueens[black];
  int minor_w = p.TotalKnights[white] + p.TotalBishops[white];
  int minor_b = p.TotalKnights[black] + p.TotalBishops[black];
  int units_w = p.pieces[white], units_b = p.pieces[black];
  if ((major_w != major_b || minor_w != minor_b) && std::abs(units_w - units_b) != 2) {
    if (units_w > units_b) return bad_trade;
    if (units_b > units_w) return -bad_trade;
  }
  return 0;
}

int EvaluateMaterial(SearchTree *tree) {
  return tree->position.material_evaluation + EvaluateMaterialDynamic(tree, white) -
         EvaluateMaterialDynamic(tree, black) + BadTrade(tree->position);
}

/* Pawn structure */

int EvaluatePawns(SearchTree *tree, int side) {
  const Position &p = tree->position;
  // The entry must come reset as ProbePawns leaves it, since the counts and file sets are added to
  // here, not assigned. Both sides write into the same entry.
  PawnHashEntry &entry = tree->pawn_entry;
  const int enemy = enemy_of(side);
  const int dir = Forward(side);
  const int seventh = side == white ? 6 : 1;
  const BITBOARD own = p.bitboards[side][pawn];
  const BITBOARD theirs = p.bitboards[enemy][pawn];
  const BITBOARD both = own | theirs;

  // 1. The advance area: squares own pawns can reach without being outnumbered.
  BITBOARD area = 0;
  // Clearing the lowest bit with set & (set - 1) walks through the pawns from the lowest square
  // up.
  for (BITBOARD set = own; set; set &= set - 1) {
    int s = LSB(set);
    entry.pawn_files[side] |= 1 << File(s);
    // The pawn's own square belongs to the area. Since the walk ends on reaching the seventh rank
    // without adding it, the area holds no square there.
    while (Rank(s) != seventh) {
      area |= Bit(s);
      int next = s + dir;
      if (both & Bit(next)) break;
      // The squares a side's pawn on next would attack are those from which an enemy pawn attacks
      // next. With white on e4 and black on d6, e5 is attacked once and undefended, so the walk
      // stops; a white pawn on d4 evens the count and e5 is added.
      if (PopCnt(pawn_attack[side][next] & theirs) > PopCnt(pawn_attack[enemy][next] & own)) break;
      s = next;
    }
  }

  // 2. Each pawn, lowest square first.
  int sum = 0;
  for (BITBOARD set = own; set; set &= set - 1) {
    const int sq = LSB(set);
    const int f = File(sq);
    const BITBOARD defenders_of_sq = pawn_attack[enemy][sq];  // squares that defend sq
    // Counts defended pawns, white up and black down, around the starting value 64 that Evaluate
    // takes off again.
    if (defenders_of_sq & own) entry.pawn_balance += side == white ? 1 : -1;
    // Both sides clear their files here, so open_files means files without pawns only after both
    // calls.
    entry.open_files &= ~(1 << f);
    sum += pawn_square[side][sq];

    // An isolated pawn is counted as weak and skips the doubled and duo terms below.
    if (!(adjacent_files[sq] & own)) {
      entry.weak_pawns[side]++;
    } else {
      bool backward = true;
      // The squares ahead on this file that own pawns can reach. One of them defended at least as
      // often as attacked is enough to save the pawn from being backward.
      BITBOARD ahead = FileBits(f) & passed_pawn_mask[side][sq] & area;
      for (; ahead; ahead &= ahead - 1) {
        int t = LSB(ahead);
        int defended = PopCnt(pawn_attack[enemy][t] & own);
        int attacked = PopCnt(pawn_attack[side][t] & theirs);
        if (defended > 0 && defended >= attacked) {
          backward = false;
          break;
        }
      }
      // A backward pawn is still not weak if an own pawn stands on, or can advance to, a square
      // that defends it.
      if (backward && !(area & defenders_of_sq)) entry.weak_pawns[side]++;
      int on_file = PopCnt(own & FileBits(f));
      // Charged once per pawn, so two pawns on a file that both have neighbours cost
      // doubled_pawn[2] twice.
      if (on_file > 1) sum -= doubled_pawn[on_file];
      if (squares_beside[sq] & own) sum += pawn_duo;
    }

    // No enemy pawn stands in the passed-pawn mask. The result is one bit per file, so two such
    // pawns on a file share a bit.
    if (!(passed_pawn_mask[side][sq] & theirs)) {
      entry.passed[side] |= 1 << f;
      if (pawn_protection_mask[side][sq] & own) entry.protected_passers |= side == white ? 1 : 2;
    } else {
      if (!(FileBits(f) & theirs) && (adjacent_files[sq] & own) &&
          !(pawn_attack[side][sq] & theirs)) {
        // Starting with 0 supporters against 1 attacker makes a pawn that cannot take a single
        // step fail the test after the loop.
        int s = sq, supporters = 0, attackers = 1;
        // Walks forward to the first square an enemy pawn attacks. White e4 and d4 against d6: e5
        // has attacker d6 and supporter d4, so 1 >= 1, and no enemy pawn remains ahead from e6,
        // which makes e a candidate file.
        while (Rank(s) != seventh && !(both & Bit(s + dir))) {
          supporters = PopCnt(area & pawn_attack[enemy][s]);
          attackers = PopCnt(pawn_attack[side][s] & theirs);
          if (attackers > 0) break;
          s += dir;
        }
        if (supporters >= attackers && !(passed_pawn_mask[side][s + dir] & theirs))
          entry.candidates[side] |= 1 << f;
      }
      if (!(entry.candidates[side] & (1 << f))) {
        bool majority;
        // Looking toward the centre keeps the file numbers on the board: f + 3 is at most 6 here,
        // and f - 3 at least 1 in the other branch.
        if (f <= 3)
          majority = (own & FileBits(f + 1)) && (own & FileBits(f + 2)) &&
                     !(theirs & (FileBits(f) | FileBits(f + 2) | FileBits(f + 3))) &&
                     PopCnt(theirs & FileBits(f + 1)) <= 2;
        else
          majority = (own & FileBits(f - 1)) && (own & FileBits(f - 2)) &&
                     !(theirs & (FileBits(f) | FileBits(f - 2) | FileBits(f - 3))) &&
                     PopCnt(theirs & FileBits(f - 1)) <= 2;
        if (majority) entry.candidates[side] |= 1 << f;
      }
    }

    // Hidden passer: blocked on the sixth, but a neighbour behind can break through.
    if (RelativeRank(side, Rank(sq)) == 5 && (theirs & Bit(sq + dir))) {
      // A white pawn on b6 blocked by b7 is hidden when a white pawn stands on c5 and black has no
      // pawn on c6 or c7.
      bool hidden = false;
      // The file tests here and for the other neighbour keep the helper from wrapping round to the
      // opposite edge.
      if (f < 7) {
        int helper = sq - dir + 1;
        hidden = (own & Bit(helper)) && !(theirs & (Bit(helper + dir) | Bit(helper + 2 * dir)));
      }
      if (!hidden && f > 0) {
        int helper = sq - dir - 1;
        hidden = (own & Bit(helper)) && !(theirs & (Bit(helper + dir) | Bit(helper + 2 * dir)));
      }
      if (hidden) entry.pawn_flags2[side] |= 1 << f;
    }
  }

  // 3. Islands and weak pawns.
  sum -= pawn_island_penalty[std::min<int>(pawn_islands[entry.pawn_files[side]], 4)];
  // The count is capped to stay inside the penalty table; more than 8 weak pawns cost the same as
  // 8.
  sum -= pawn_weak[std::min<int>(entry.weak_pawns[side], 8)];

  // 4. Shield badness of a king of side on each file, summed per king position.
  int badness[8];
  for (int f = 0; f < 8; f++) {
    BITBOARD file = FileBits(f);
    if (!(both & file)) {
      // A file without pawns takes its full value here and skips both the storm and the shelter
      // part.
      badness[f] = king_safe_open_file[f];
      continue;
    }
    int v;
    if (theirs & file) {
      int nearest = MostAdvanced(enemy, theirs & file);  // nearest to side's first rank
      // For a white king a black pawn on g3 has rank 2 and costs 3, the worst case; the black row
      // is the mirror image.
      v = pawn_storm[side][Rank(nearest)];
    } else {
      v = king_safe_half_open_file[f] / 2;
    }
    // The own-pawn part: none costs the half-open value, one on its starting rank nothing, one a
    // step ahead 1, and any farther up 2.
    if (!(own & file))
      v += king_safe_half_open_file[f];
    else if (own & file & RankBits(side == white ? 1 : 6))
      v += 0;
    else if (own & file & RankBits(side == white ? 2 : 5))
      v += 1;
    else
      v += 2;
    badness[f] = v;
  }
  // The first index is the king's place: 0 for files f-h, 1 for d-f, 2 for c-e and 3 for a-c.
  // EvaluateKings picks its group by these numbers.
  entry.king_shield[0][side] = static_cast<uint8_t>(badness[5] + badness[6] + badness[7]);
  entry.king_shield[1][side] = static_cast<uint8_t>(badness[3] + badness[4] + badness[5]);
  entry.king_shield[2][side] = static_cast<uint8_t>(badness[2] + badness[3] + badness[4]);
  entry.king_shield[3][side] = static_cast<uint8_t>(badness[0] + badness[1] + badness[2]);
  return sum;
}

// Probes the block copy and the table; on a miss evaluates both sides,
// adds the race flags and stores the entry.
static void ProbePawns(SearchTree *tree) {
  const uint64_t key = tree->position.pawn_hash_key;
  PawnHashEntry &entry = tree->pawn_entry;
  // Key 0 (no pawns) is also the mark of a cleared entry, so it never hits:
  // a cleared entry's facts would be taken for the pawnless position's.
  if (key != 0 && entry.key == key) return;
  if (key != 0 && PawnHashRead(key, &entry)) return;

  // EvaluatePawns adds to the fields, so what another position left in them has to go. The open
  // files start with all eight bits set.
  std::memset(&entry, 0, sizeof(entry));
  entry.key = key;
  entry.open_files = 255;
  entry.pawn_balance = 64;
  entry.score = EvaluatePawns(tree, white) - EvaluatePawns(tree, black);

  // The outside flags are set when just one side has an edge. White's passer bits are 1 and 2,
  // black's 4 and 8; the candidates use the same pattern from 16 up, and a value below 2 takes the
  // weaker bit.
  int a = outside_passer_edges[entry.passed[white]][entry.pawn_files[black]];
  int b = outside_passer_edges[entry.passed[black]][entry.pawn_files[white]];
  if (a && !b) entry.race_flags |= a < 2 ? 1 : 2;
  if (!a && b) entry.race_flags |= b < 2 ? 4 : 8;
  a = outside_candidate_edges[entry.candidates[white]][entry.pawn_files[black]];
  b = outside_candidate_edges[entry.candidates[black]][entry.pawn_files[white]];
  if (a && !b) entry.race_flags |= a < 2 ? 16 : 32;
  if (!a && b) entry.race_flags |= b < 2 ? 64 : 128;
  // A position without pawns is not stored, so its entry is worked out again at every probe.
  if (key != 0) PawnHashWrite(entry);
}

/* Passed pawns and races */

// Passed files of side that really hold a pawn of side: an entry that does
// not belong to this position must not send a scan past the board.
static int PassedFiles(const SearchTree *tree, int side) {
  return tree->pawn_entry.passed[side] & PawnFiles(tree, side);
}

int EvaluatePassedPawns(SearchTree *tree, int side) {
  const Position &p = tree->position;
  const PawnHashEntry &entry = tree->pawn_entry;
  const int enemy = enemy_of(side);
  const int passed = PassedFiles(tree, side);
  const BITBOARD own = p.bitboards[side][pawn];
  int score = 0;

  // 1. The most advanced pawn of each passed file.
  for (int files = passed; files; files &= files - 1) {
    int f = lsb_8bit[files];
    // PassedFiles leaves in files that hold an own pawn, so this cannot return 64.
    int sq = MostAdvanced(side, own & FileBits(f));
    int r = Rank(sq);
    score += passed_pawn_value[side][r];
    // Any enemy man directly ahead counts as a blocker. A pawn does not stand on its last rank, so
    // the step stays on the board.
    if (p.bitboards[enemy][0] & Bit(sq + Forward(side))) score -= blockading_passed_pawn[side][r];
    int k = p.king_square[side];
    // The king helps from a neighbouring file, level with the pawn or ahead of it, and in endgames
    // alone.
    if (tree->endgame && std::abs(File(k) - f) == 1 && Sign(side) * (Rank(k) - r) >= 0)
      score += supported_passer[side][r];
  }
  // 2. Hidden passers.
  score += popcnt_8bit[entry.pawn_flags2[side]] * hidden_passed;
  // 3. Connected passers, pair by pair.
  int remaining = passed;
  for (int pair = first_pair_8bit[remaining]; pair > 0; pair = first_pair_8bit[remaining]) {
    // Only the left file of the pair is cleared, so its right file can still pair up with the file
    // after it.
    remaining &= ~(1 << (pair - 1));
    int r1 = Rank(MostAdvanced(side, own & FileBits(pair - 1)));
    int r2 = Rank(MostAdvanced(side, own & FileBits(pair)));
    // The less advanced pawn sets the value: passers on the fourth and sixth ranks count as a pair
    // on the fourth.
    int r = side == white ? std::min(r1, r2) : std::max(r1, r2);
    score += connected_passed[side][r];
  }
  // 4. Outside passers and candidates.
  const int flags = entry.race_flags;
  // These are the race_flags bits that ProbePawns sets, the stronger one being twice the weaker.
  const int passer1 = side == white ? 1 : 4, passer2 = passer1 * 2;
  const int candidate1 = side == white ? 16 : 64, candidate2 = candidate1 * 2;
  // Without pieces of its own, a side gets nothing for the weaker flags while the enemy has a
  // protected passer. The stronger flags are not affected.
  const bool excused = (entry.protected_passers & (side == white ? 2 : 1)) && p.pieces[side] == 0;
  if (flags & passer2)
    score += 2 * outside_passed;
  else if ((flags & passer1) && !excused)
    score += outside_passed;
  if (flags & candidate2)
    score += outside_passed;
  else if ((flags & candidate1) && !excused)
    score += outside_passed / 2;
  // 5. Passers far apart against a side without pieces.
  if (p.pieces[enemy] == 0) {
    int t = split_8bit[passed];
    if (t > 0) score += (t - 1) * split_passed;
  }
  return score;
}

int EvaluatePassedPawnRaces(SearchTree *tree, int wtm) {
  const Position &p = tree->position;
  // 8 means that no passer gets through; a real count is at most 6, so it can serve as the mark.
  int best[2] = {8, 8};
  int flag[2] = {0, 0};
  for (int s = black; s <= white; s++) {
    const int enemy = enemy_of(s);
    const int sign = Sign(s);
    const int king = p.king_square[s];
    const int enemy_king = p.king_square[enemy];
    const BITBOARD own = p.bitboards[s][pawn];

    // 1. King and pawns against a bare king, won by rule.
    if (own && !p.bitboards[enemy][pawn] && p.pieces[white] == 0 && p.pieces[black] == 0) {
      for (BITBOARD set = own; set; set &= set - 1) {
        int sq = LSB(set);
        // The rules below need the king on a rank ahead of the pawn.
        if (sign * Rank(king) <= sign * Rank(sq)) continue;
        int f = File(sq);
        // A rook pawn asks for the king on the neighbouring file and nearer to the promotion
        // corner than the enemy king.
        if ((f == 0 && File(king) == 1) || (f == 7 && File(king) == 6)) {
          int corner = SquareAt(s == white ? 7 : 0, f);
          if (Distance(king, corner) < Distance(enemy_king, corner)) return sign * pawn_can_promote;
        } else if (f != 0 && f != 7) {
          // For the other files it is enough to be nearer to the pawn and either two ranks ahead
          // of it or on the sixth rank.
          if (Distance(king, sq) < Distance(enemy_king, sq) &&
              (sign * (Rank(king) - Rank(sq)) >= 2 || RelativeRank(s, Rank(king)) == 5))
            return sign * pawn_can_promote;
          if (Rank(king) == Rank(sq) + sign) {
            int rd = std::abs(Rank(king) - Rank(enemy_king));
            // Even gaps in both directions count whoever is to move: kings on e4 and e6 with the
            // pawn on e3 have gaps 0 and 2.
            int fd = std::abs(File(king) - File(enemy_king));
            if (rd < 2 || wtm == s || (fd % 2 == 0 && rd % 2 == 0)) return sign * pawn_can_promote;
          }
        }
      }
    }

    // 2. Passers the enemy king cannot catch, counted in moves to promotion.
    const int passed = PassedFiles(tree, s);
    if (p.pieces[enemy] == 0 && passed) {
      const int promotion = s == white ? 7 : 0;
      int last = 64;
      for (int files = passed; files; files &= files - 1) {
        int f = lsb_8bit[files];
        int q = MostAdvanced(s, own & FileBits(f));
        last = q;
        // A king inside the pawn's square catches it, so this pawn does not count. The mask
        // depends on who moves.
        if (square_rule_mask[s][wtm][q] & Bit(enemy_king)) continue;
        int r = Rank(q);
        int d = std::abs(promotion - r);
        // The own king in front costs one move to step aside. On the edge files 100 leaves best at
        // 8, as if there were no runner.
        if (File(king) == f && sign * (Rank(king) - r) > 0) d = (f == 0 || f == 7) ? 100 : d + 1;
        // The double step saves a move: a pawn on e2 needs 7 - 1 = 6 single steps but 5 moves.
        if (RelativeRank(s, r) == 1) d -= 1;
        best[s] = std::min(best[s], d);
      }
      // Asks the square rule for the last passer looked at, with either side to move. A difference
      // means that the move itself decides, and the flag is kept for the king that chases.
      bool in_now = square_rule_mask[s][wtm][last] & Bit(enemy_king);
      bool in_next = square_rule_mask[s][!wtm][last] & Bit(enemy_king);
      flag[enemy] = in_now != in_next ? 1 : 0;
    }
  }

  // 3. Decision.
  const int w = best[white], b = best[black];
  if (w == 8 && b == 8) return 0;
  // When the move matters for both kings, the race is left undecided.
  if (flag[black] && flag[white]) return 0;
  // Fewer moves score more: promotion in 3 adds 50 - 30 = 20 to pawn_can_promote.
  if (w < 8 && b == 8) return pawn_can_promote + 50 - 10 * w;
  if (b < 8 && w == 8) return -(pawn_can_promote + 50 - 10 * b);
  if (w < b && flag[white] == 1 && flag[black] == 0) return pawn_can_promote + 50 - 10 * w;
  if (b < w && flag[black] == 1 && flag[white] == 0) return -(pawn_can_promote + 50 - 10 * b);
  return 0;
}

/* Pieces and mobility */

// Distance of a slider to the enemy king: 1 when its attacks touch a square
// next to the king.
static int SliderDistance(BITBOARD attacks, int sq, int enemy_king) {
  // A bishop or rook that bears on the king's surroundings counts as near, wherever it stands.
  return (attacks & king_attack[enemy_king]) ? 1 : Distance(sq, enemy_king);
}

int EvaluateKnights(SearchTree *tree, int side) {
  const Position &p = tree->position;
  const int enemy = enemy_of(side);
  const int enemy_king = p.king_square[enemy];
  const BITBOARD theirs = p.bitboards[enemy][pawn];
  int score = 0;
  for (BITBOARD set = p.bitboards[side][knight]; set; set &= set - 1) {
    int sq = LSB(set);
    int table = knight_square[sq];
    score += table;
    if (table < -29) {
      // Mobility of a knight on a very poor square; squares held by own men do not count.
      int m = PopCnt(knight_attack[sq] & ~p.bitboards[side][0]);
      int pawns, k;
      if (File(sq) == 0) {
        pawns = PopCnt(theirs & queen_side_4);
        // A king on the other half of the board raises the factor from 2 to 3.
        k = File(enemy_king) >= 4 ? 3 : 2;
      } else {
        pawns = PopCnt(theirs & king_side_4);
        k = File(enemy_king) <= 3 ? 3 : 2;
      }
      // The product is divided as a whole: 1 free square, 2 pawns and factor 2 give 4 * 3 * 2 / 5
      // = 4, so the score drops by 4 - 2 = 2.
      score = score - (5 - m) * (pawns + 1) * k / 5 + 2;
    } else {
      int v = knight_outpost[side][sq];
      // An outpost needs an own pawn as guard and no enemy pawn in the mask for its square.
      if (v && !(outpost_guard_mask[enemy][sq] & theirs) &&
          (pawn_attack[enemy][sq] & p.bitboards[side][pawn]))
        score += v;
    }
    if (tree->attack_material[side]) {
      int d = Distance(sq, enemy_king);
      // Runs from +5 next to the king to -7 at distance 7. The tropism is added apart, for
      // EvaluateKings to read.
      score += 7 - 2 * d;
      tree->tropism[side] += knight_king_tropism[d];
    }
  }
  return score;
}

int EvaluateBishops(SearchTree *tree, int side) {
  const Position &p = tree->position;
  const int enemy = enemy_of(side);
  const int enemy_king = p.king_square[enemy];
  const BITBOARD theirs = p.bitboards[enemy][pawn];
  // Trapped bishop squares with the pawn that shuts them in, white's view.
  static constexpr int trap[4][2] = {{A7, B6}, {B8, C7}, {H7, G6}, {G8, F7}};
  // Own queens and bishops are taken out so that a bishop's line runs on through them; everything
  // else still blocks.
  const BITBOARD look_through =
      Occupied(p) & ~(p.bitboards[side][queen] | p.bitboards[side][bishop]);
  int score = 0;
  for (BITBOARD set = p.bitboards[side][bishop]; set; set &= set - 1) {
    int sq = LSB(set);
    // The squares are mirrored for black: a bishop on a7 shut in by b6 becomes one on a2 shut in
    // by b3.
    for (const auto &t : trap)
      if (sq == SideSquare(side, t[0]) && (theirs & Bit(SideSquare(side, t[1]))))
        score -= bishop_trapped;
    if (tree->attack_material[side]) {
      int d = SliderDistance(AttacksBishop(sq, look_through), sq, enemy_king);
      score += 7 - 2 * d;
      tree->tropism[side] += bishop_king_tropism[d];
    }
  }
  return score;
}

int EvaluateRooks(SearchTree *tree, int side) {
  const Position &p = tree->position;
  const PawnHashEntry &entry = tree->pawn_entry;
  const int enemy = enemy_of(side);
  const int enemy_king = p.king_square[enemy];
  const int open = entry.open_files;
  const int open_count = popcnt_8bit[open];
  const int seventh = side == white ? 6 : 1, eighth = side == white ? 7 : 0;
  const BITBOARD occupied = Occupied(p);
  const BITBOARD look_through = occupied & ~(p.bitboards[side][queen] | p.bitboards[side][rook]);
  const int white_passed = PassedFiles(tree, white);
  const int black_passed = PassedFiles(tree, black);
  int score = 0;
  for (BITBOARD set = p.bitboards[side][rook]; set; set &= set - 1) {
    int sq = LSB(set);
    int f = File(sq), r = Rank(sq);
    // Taken with the real occupancy, unlike look_through, because a man between really stops the
    // rook from moving along the rank.
    BITBOARD on_rank = AttacksRook(sq, occupied) & RankBits(r);
    if (open & (1 << f)) {
      score += rook_open_file[open_count][f];
    } else {
      // The penalty needs an open file on the board that the rook cannot reach along its rank.
      if (open_count > 0 && !(FileByte(on_rank) & open)) score -= rook_reaches_open_file;
      if (!(p.bitboards[side][pawn] & FileBits(f))) score += rook_half_open_file;
    }
    // This and the next test ignore whose rook it is: standing behind a passer pays whether it
    // supports an own pawn or chases an enemy one. PassedFiles makes sure the file holds a pawn
    // for MSB and LSB.
    if ((white_passed & (1 << f)) && sq < MSB(p.bitboards[white][pawn] & FileBits(f)))
      score += rook_behind_passed_pawn;
    if ((black_passed & (1 << f)) && sq > LSB(p.bitboards[black][pawn] & FileBits(f)))
      score += rook_behind_passed_pawn;
    // The seventh rank counts while there is something to attack: enemy pawns on it or the enemy
    // king on the last rank.
    if (r == seventh && ((p.bitboards[enemy][pawn] & RankBits(r)) || Rank(enemy_king) == eighth)) {
      score += rook_on_7th;
      // Both rooks of a connected pair see each other, so both earn this.
      if (on_rank & p.bitboards[side][rook]) score += rook_connected_7th;
    }
    if (tree->attack_material[side]) {
      int d = SliderDistance(AttacksRook(sq, look_through), sq, enemy_king);
      score += 7 - 2 * d;
      tree->tropism[side] += rook_king_tropism[d];
    }
  }
  return score;
}

int EvaluateQueens(SearchTree *tree, int side) {
  const Position &p = tree->position;
  const int enemy = enemy_of(side);
  const int enemy_king = p.king_square[enemy];
  const int seventh = side == white ? 6 : 1, eighth = side == white ? 7 : 0;
  const BITBOARD occupied = Occupied(p);
  int score = 0;
  for (BITBOARD set = p.bitboards[side][queen]; set; set &= set - 1) {
    int sq = LSB(set);
    int f = File(sq), r = Rank(sq);
    score += queen_square[sq];
    // Unlike a rook, the queen gets no bonus on the seventh without an own rook in sight along the
    // rank.
    if (r == seventh && ((p.bitboards[enemy][pawn] & RankBits(r)) || Rank(enemy_king) == eighth) &&
        (AttacksRook(sq, occupied) & RankBits(r) & p.bitboards[side][rook]))
      score += queen_rook_on_7th;
    // With five or more own pawns, a queen on the two edge files costs points when the enemy king
    // is on the far three files.
    if (p.pawns[side] > 4 &&
        ((f <= 1 && File(enemy_king) >= 5) || (f >= 6 && File(enemy_king) <= 2)))
      score -= queen_offside;
    if (tree->attack_material[side]) {
      int d = Distance(sq, enemy_king);
      score += 7 - 2 * d;
      tree->tropism[side] += queen_king_tropism[d];
    }
    // Done even without attack material. It lowers the pressure the enemy has gathered against
    // this side's king when the queen is close by, which is why queens must come before kings.
    tree->tropism[enemy] -= queen_near_own_king[Distance(sq, p.king_square[side])];
  }
  return score;
}

int EvaluateMobility(SearchTree *tree, int side) {
  const Position &p = tree->position;
  const int enemy = enemy_of(side);
  const BITBOARD occupied = Occupied(p);
  const BITBOARD own_queens = p.bitboards[side][queen];
  const BITBOARD own_rooks = p.bitboards[side][rook];

  int bishops = 0;
  {
    const BITBOARD occ = occupied & ~own_queens;
    const BITBOARD targets =
        p.bitboards[enemy][king] | p.bitboards[enemy][rook] | p.bitboards[enemy][queen];
    // Own men do not count as reachable squares, except queens, which the bishop looks through.
    const BITBOARD blocked = p.bitboards[side][0] & ~own_queens;
    int count = 0, s1 = 0, s2 = 0, rest = 0;
    for (BITBOARD set = p.bitboards[side][bishop]; set; set &= set - 1) {
      int sq = LSB(set);
      BITBOARD a = AttacksBishop(sq, occ);
      // The bishop's own square is counted too, so its place adds a ring weight even when it is
      // shut in.
      BITBOARD reach = (a & ~blocked) | Bit(sq);
      int s = 4 * PopCnt(a & targets) + 3 * PopCnt(a & own_queens);
      for (int ring = 0; ring < 4; ring++)
        s += bishop_mobility_rings[ring] * PopCnt(bishop_rings[ring] & reach);
      // The first two scores are kept apart because a pair is rated by their product; further
      // bishops are simply added.
      if (count == 0)
        s1 = s;
      else if (count == 1)
        s2 = s;
      else
        rest += s - 16;
      count++;
    }
    if (count == 1)
      bishops = s1 - 16;
    else if (count > 1)
      bishops = s1 + s2 - 32 + int(std::min<int64_t>(int64_t(s1) * s2 / 16 + 8, 70)) + rest;
  }

  int rooks = 0;
  {
    // Own rooks and queens are looked through, so doubled rooks keep their range along the file.
    const BITBOARD occ = occupied & ~(own_queens | own_rooks);
    const BITBOARD targets = p.bitboards[enemy][king] | p.bitboards[enemy][queen];
    const BITBOARD blocked = p.bitboards[side][0] & ~(own_queens | own_rooks);
    for (BITBOARD set = own_rooks; set; set &= set - 1) {
      int sq = LSB(set);
      BITBOARD a = AttacksRook(sq, occ);
      BITBOARD reach = (a & ~blocked) | Bit(sq);
      int s = 4 * PopCnt(a & targets) + 3 * PopCnt(a & (own_rooks | own_queens));
      for (int group = 0; group < 4; group++)
        s += rook_mobility_files[group] * PopCnt(rook_file_groups[group] & reach);
      rooks += s - 16;
    }
  }
  // Multiplying before dividing keeps the fraction: a rook sum of 25 gives 150 / 10 = 15.
  return bishops + rooks * 6 / 10;
}

/* King safety and development */

// Own rooks a king on its first rank shuts in, white's view: a1..c1, f1..h1.
static BITBOARD TrappedRookSquares(int side, int king_sq) {
  // Indexed by the king's file: a king on c1 shuts in a rook on a1, b1 or a2, while the d and e
  // files hold nothing in. The caller checks that the king is on its first rank.
  static constexpr BITBOARD by_file[8] = {
      Bit(A2), Bit(A1) | Bit(A2),           Bit(A1) | Bit(B1) | Bit(A2), 0,
      0,       Bit(G1) | Bit(H1) | Bit(H2), Bit(H1) | Bit(H2),           Bit(H2)};
  BITBOARD squares = by_file[File(king_sq)];
  // A rank is one byte, so reversing the bytes mirrors the set from white's side to black's.
  if (side == black) squares = __builtin_bswap64(squares);
  return squares;
}

// Reads the tropism gathered by the enemy's pieces and writes it back clamped. An endgame with
// pawns uses a square table instead of king safety, and a middlegame leaves before the pawn-ending
// part.
int EvaluateKings(SearchTree *tree, int ply, int side) {
  const Position &p = tree->position;
  const int enemy = enemy_of(side);
  const int k = p.king_square[side];
  const BITBOARD all_pawns = tree->all_pawns;
  int score = 0;

  if (tree->endgame && all_pawns) {
    // 1. Endgame with pawns: the king heads for the pawns' wing.
    if (!(all_pawns & king_side_4))
      score = king_table_qside[side][k];
    else if (!(all_pawns & queen_side_4))
      score = king_table_kside[side][k];
    else
      score = king_table_normal[side][k];
  } else {
    // 2. A rook shut in by its own uncastled king.
    if (RelativeRank(side, Rank(k)) == 0 && (TrappedRookSquares(side, k) & p.bitboards[side][rook]))
      score = -rook_trapped;
    // 3. King safety against attacking material.
    if (tree->attack_material[enemy]) {
      if (shared->trojan_check && side == shared->root_wtm && File(k) >= 4 &&
          !(all_pawns & FileBits(7)) && p.TotalRooks[enemy] && p.TotalQueens[enemy])
        score -= king_safety_trojan_horse;
      const uint8_t(&shield)[4][2] = tree->pawn_entry.king_shield;
      int castle = tree->status[ply].castle[side];
      int i;
      if (castle <= 0) {
        // A king without castling rights is judged by where it stands: f-h, e, d, or a-c.
        int f = File(k);
        int group = f >= 5 ? 0 : f == 4 ? 1 : f == 3 ? 2 : 3;
        i = shield[group][side];
      } else {
        // A king that may still castle is rated by the best shelter within its reach: staying, or
        // the wing the right allows, with 3 for both and 1 for the king's side.
        if (castle == 3)
          i = std::min({shield[1][side], shield[0][side], shield[3][side]});
        else if (castle == 1)
          i = std::min(shield[1][side], shield[0][side]);
        else
          i = std::min(shield[1][side], shield[3][side]);
        // However good the shelter, the king is not there yet, so the value is at least 3.
        i = std::max(i, 3);
      }
      i = std::min(i, 15);
      int t = tree->tropism[enemy];
      // An enemy pawn next to the king, or one rank further ahead, adds 3. The rank test keeps the
      // square in front on the board.
      if (RelativeRank(side, Rank(k)) <= 1 &&
          ((king_attack[k] | king_attack[k + Forward(side)]) & p.bitboards[enemy][pawn]))
        t += 3;
      // Both indexes into king_safety are held to 0 to 15; queens near their own king may have
      // pushed the sum below zero.
      t = std::clamp(t, 0, 15);
      tree->tropism[enemy] = t;
      // The linear part still counts with no tropism: a shield of 4 costs 24 against a queen and
      // 20 without one.
      score -= king_safety[i][t] + i * (p.TotalQueens[enemy] ? 6 : 5);
    }
    if (!tree->endgame) return score;
  }

  // 5. Pure pawn ending on one wing: the king goes for undefended enemy pawns.
  if (p.pieces[white] == 0 && p.pieces[black] == 0 &&
      (!(all_pawns & queen_side_4) || !(all_pawns & king_side_4))) {
    const BITBOARD theirs = p.bitboards[enemy][pawn];
    int d = 7;
    for (BITBOARD set = theirs; set; set &= set - 1) {
      int sq = LSB(set);
      // An enemy pawn guarded by another is no target, so the nearest loose one sets d; with none
      // d stays 7.
      if (!(pawn_attack[side][sq] & theirs)) d = std::min(d, Distance(k, sq));
    }
    // An enemy protected passer ties the king down, so the bonus is dropped.
    if (!(tree->pawn_entry.protected_passers & (enemy == white ? 1 : 2))) score += won_kp_ending[d];
  }
  return score;
}

// Compares castling rights at this node with those at ply 1, the root. The result is a penalty or
// zero.
int EvaluateDevelopment(SearchTree *tree, int ply, int side) {
  const Position &p = tree->position;
  const int enemy = enemy_of(side);
  const BITBOARD own_pawns = p.bitboards[side][pawn];
  const BITBOARD minors = p.bitboards[side][knight] | p.bitboards[side][bishop];
  int v = 0;
  // Blames a minor piece on c3 that blocks the c2 pawn behind a d4 pawn when there is no pawn on
  // e4; black is mirrored.
  if (!(own_pawns & Bit(SideSquare(side, E4))) && (own_pawns & Bit(SideSquare(side, D4))) &&
      (own_pawns & Bit(SideSquare(side, C2))) && (minors & Bit(SideSquare(side, C3))))
    v = -development_thematic;
  const int root = tree->status[1].castle[side];
  if (root <= 0) return v;
  const int now = tree->status[ply].castle[side];
  // Unchanged rights mean that the king has not castled yet.
  if (now == root) {
    v -= development_not_castled;
  } else {
    int m = p.TotalQueens[enemy] ? 3 : 1;
    // Losing all rights costs in full, three times as much against a queen, and losing one of two
    // costs half. A negative value, which is not a loss, costs nothing.
    if (now == 0)
      v -= m * development_losing_castle;
    else if (now > 0)
      v -= m * development_losing_castle / 2;
  }
  return v;
}

int EvaluateAll(SearchTree *tree, int side) {
  const Position &p = tree->position;
  const BITBOARD occupied = Occupied(p);
  int score = 0;
  if (!tree->endgame) {
    static constexpr BITBOARD centre_home = Bit(D2) | Bit(E2) | Bit(D7) | Bit(E7);
    const BITBOARD own_pawns = p.bitboards[side][pawn];
    // A cheap test first: with no pawn on d2, e2, d7 or e7 neither side can have a blocked centre
    // pawn.
    if (tree->all_pawns & centre_home) {
      if ((own_pawns & Bit(SideSquare(side, D2))) && (occupied & Bit(SideSquare(side, D3))))
        score -= development_blocked_center_pawn;
      if ((own_pawns & Bit(SideSquare(side, E2))) && (occupied & Bit(SideSquare(side, E3))))
        score -= development_blocked_center_pawn;
    }
    const BITBOARD knights = p.bitboards[side][knight], rooks = p.bitboards[side][rook];
    // A knight and rook both still at home on the same wing cost 12, separately for each wing.
    if ((knights & Bit(SideSquare(side, B1))) && (rooks & Bit(SideSquare(side, A1)))) score -= 12;
    if ((knights & Bit(SideSquare(side, G1))) && (rooks & Bit(SideSquare(side, H1)))) score -= 12;
  }
  // With pawns on both wings, long-range pieces earn a bonus.
  if ((tree->all_pawns & files_a_c) && (tree->all_pawns & files_f_h) &&
      (p.TotalBishops[side] || p.TotalRooks[side]))
    score += bishop_over_knight_endgame;
  return score;
}

/* Winning chances and mates */

// clang-format off
static constexpr int edge_display[64] = {
  200, 180, 160, 140, 140, 160, 180, 200,
  180, 160, 140, 120, 120, 140, 160, 180,
  160, 140, 120, 100, 100, 120, 140, 160,
  140, 120, 100, 100, 100, 100, 120, 140,
  140, 120, 100, 100, 100, 100, 120, 140,
  160, 140, 120, 100, 100, 120, 140, 160,
  180, 160, 140, 120, 120, 140, 160, 180,
  200, 180, 160, 140, 140, 160, 180, 200};
// A light-squared bishop's corners (a8, h1) hold 99.
static constexpr int bishop_knight_light_display[64] = {
   99,  90,  80,  70,  60,  50,  40,  30,
   90,  80,  70,  60,  50,  40,  30,  40,
   80,  70,  60,  50,  40,  30,  40,  50,
   70,  60,  50,  40,  30,  40,  50,  60,
   60,  50,  40,  30,  40,  50,  60,  70,
   50,  40,  30,  40,  50,  60,  70,  80,
   40,  30,  40,  50,  60,  70,  80,  90,
   30,  40,  50,  60,  70,  80,  90,  99};
// clang-format on

// Tables above are shown rank 8 first; look a square up in them.
static int DisplayAt(const int *table, int sq) { return table[(7 - Rank(sq)) * 8 + File(sq)]; }

// a1 gives 0 and is dark.
static bool IsDark(int sq) { return (File(sq) + Rank(sq)) % 2 == 0; }

// Returns 0 when side cannot be expected to win, else 1. It judges one side, so Evaluate calls it
// for both.
int EvaluateWinningChances(SearchTree *tree, int side) {
  const Position &p = tree->position;
  const int enemy = enemy_of(side);
  const int u = p.pieces[side], ue = p.pieces[enemy];
  const int pawns = p.pawns[side], enemy_pawns = p.pawns[enemy];
  const int king = p.king_square[side], enemy_king = p.king_square[enemy];
  const BITBOARD own = p.bitboards[side][pawn];

  if (pawns == 0) {
    // 1 and 3: pieces without pawns.
    if (u - ue <= 3 && (interior_mask & Bit(enemy_king) || u <= 3)) return 0;
    // Six units are two minors. Against one minor, just two bishops against a knight get through;
    // two knights fail against a bare king, but not when the enemy still has a pawn.
    if (u == 6) {
      if (ue == 3 && (p.TotalKnights[side] || !p.TotalKnights[enemy])) return 0;
      if (!p.TotalBishops[side] && ue == 0 && enemy_pawns == 0) return 0;
    }
    return 1;
  }
  // 2. A lone pawn against pieces.
  if (u == 0 && pawns == 1 && ue > 0) return 0;

  // 4. Rook pawns the enemy king can stop in the corner.
  const BITBOARD a_file = FileBits(0), h_file = FileBits(7);
  // Three units without a knight are a single bishop.
  const bool lone_bishop = u == 3 && !p.TotalKnights[side];
  const bool one_rook_file = u == 0 && (!(own & a_file) || !(own & h_file));
  if (!(own & ~(a_file | h_file)) && (lone_bishop || one_rook_file)) {
    bool skip = false;
    if (lone_bishop) {
      const BITBOARD dark = dark_squares;
      bool light = !(p.bitboards[side][bishop] & dark);
      if (p.TotalBishops[enemy]) light = light || (p.bitboards[enemy][bishop] & dark);
      // A light-squared bishop covers a8 and h1, so white's good pawn is on the a-file and black's
      // on the h-file; a dark one swaps them.
      BITBOARD good = (side == white) == light ? a_file : h_file;
      skip = own & good;
    }
    if (!skip) {
      // q is the promotion corner if the pawns stand on one edge file.
      int q = -1;
      if ((own & a_file) && !(own & h_file)) q = SquareAt(side == white ? 7 : 0, 0);
      if ((own & h_file) && !(own & a_file)) q = SquareAt(side == white ? 7 : 0, 7);
      if (q >= 0) {
        // The game's side to move (the global wtm), not the node's: the race
        // is judged once for the whole search, so every node of it gives the
        // same ending the same verdict.
        const int game_wtm = wtm;
        const int to_move = side == game_wtm ? 1 : 0;
        // The enemy king's distance to the corner, less one if it is to move. At 1 or below it is
        // already in time.
        int far = Distance(enemy_king, q) - (1 - to_move);
        if (far <= 1) return 0;
        int home = Distance(king, q) - to_move;
        int lead = Distance(MostAdvanced(side, own & FileBits(File(q))), q);
        // White king e5 and pawn a4, black king d7 to move: far is 3 - 1 = 2, home 4 and lead 4.
        // The enemy king arrives first, so white cannot win.
        if (far < home && far < lead - to_move) return 0;
      }
    }
  }
  // 5. Rook and pawn against rook.
  if (pawns == 1 && enemy_pawns == 0 && u == 5 && ue == 5) {
    const int sq = LSB(own);
    const int sign = Sign(side);
    // The enemy king must be off the pawn's path, and the own king beside the pawn and not behind
    // it.
    bool enemy_not_in_front =
        std::abs(File(enemy_king) - File(sq)) > 1 || sign * (Rank(enemy_king) - Rank(sq)) <= 0;
    bool king_supports =
        std::abs(File(king) - File(sq)) <= 1 && sign * (Rank(king) - Rank(sq)) >= 0;
    return enemy_not_in_front && king_supports ? 1 : 0;
  }
  return 1;
}

// Rewards driving the bare king to the edge. A bishop and knight need a corner of the bishop's
// colour, so they have their own table and no king-distance part.
int EvaluateMate(SearchTree *tree, int side) {
  const Position &p = tree->position;
  const int enemy = enemy_of(side);
  const int enemy_king = p.king_square[enemy];
  if (p.pieces[enemy] == 0 && p.pieces[side] == 6 && p.TotalBishops[side] == 1) {
    int sq = enemy_king;
    // The dark-squared table is the light one mirrored left to right.
    if (p.bitboards[side][bishop] & dark_squares) sq ^= 7;
    return DisplayAt(bishop_knight_light_display, sq);
  }
  // The own king adds to the score below distance 3 and takes from it beyond.
  return -king_king_tropism * (Distance(p.king_square[side], enemy_king) - 3) +
         DisplayAt(edge_display, enemy_king);
}

/* The driver */

// Whatever the terms, a static score stays a plain score: the search reads
// anything beyond MATE_BOUND as a mate, and its window cannot widen past one.
static int NonMateScore(int s, int wtm) {
  // s is white's score, and it is turned to the mover's view before the clamp.
  return std::clamp(wtm ? s : -s, -MATE_BOUND, MATE_BOUND);
}

// alpha, beta and the result are in the view of the side to move, while s stays in white's until
// NonMateScore. The parameter wtm is this node's mover.
int Evaluate(SearchTree *tree, int ply, int wtm, int alpha, int beta) {
  Position &p = tree->position;
  const int units_w = p.pieces[white], units_b = p.pieces[black];
  const int units = units_w + units_b;
  const int draw = shared->draw_score[white];

  // 1. Endgame and attack-material flags.
  tree->endgame = units_w < 15 || units_b < 15;
  for (int side = black; side <= white; side++)
    tree->attack_material[side] = (p.TotalQueens[side] && p.pieces[side] > 13) ||
                                  (p.TotalRooks[side] > 1 && p.pieces[side] > 15);
  tree->evaluation_count++;

  // 2-3. Side to move and material.
  int s = wtm ? wtm_bonus : -wtm_bonus;
  s += EvaluateMaterial(tree);

  // 4. Who can still win.
  const int major_w = p.TotalRooks[white] + 2 * p.TotalQueens[white];
  const int major_b = p.TotalRooks[black] + 2 * p.TotalQueens[black];
  const int minor_w = p.TotalKnights[white] + p.TotalBishops[white];
  const int minor_b = p.TotalKnights[black] + p.TotalBishops[black];
  // Bit 1 says that white can still win, bit 2 that black can.
  int can_win = 3;
  if (units_w < 13 && units_b < 13) {
    const BITBOARD b_to_g = FilesBits(1, 6);
    bool test = true;
    if (units_w == 0 && units_b == 0 && (p.bitboards[white][pawn] & b_to_g) &&
        (p.bitboards[black][pawn] & b_to_g)) {
      // In a pure pawn ending where both have a pawn on b to g, both are taken to have chances
      // without a test.
      test = false;
    } else if (major_w != major_b && major_w - major_b == minor_b - minor_w) {
      // Here a surplus in majors is matched by an equal deficit in minors, as with rook against
      // knight. Only a side with pawns keeps its chance.
      can_win = (p.pawns[white] ? 1 : 0) + (p.pawns[black] ? 2 : 0);
      test = can_win != 0;
    }
    if (test) {
      if (!EvaluateWinningChances(tree, white)) can_win &= ~1;
      if (!EvaluateWinningChances(tree, black)) can_win &= ~2;
    }
  }

  // 5. Every pawn on the board.
  tree->all_pawns = p.bitboards[white][pawn] | p.bitboards[black][pawn];

  // 6. Bare pieces: only the mating term counts.
  if (!tree->all_pawns && (units_w > 3 || units_b > 3)) {
    if (p.material_evaluation > 0)
      s += EvaluateMate(tree, white);
    else if (p.material_evaluation < 0)
      s -= EvaluateMate(tree, black);
    // An advantage for a side that cannot win shrinks to a quarter: 120 becomes 30. This path
    // returns before the pawn entry is probed.
    if (s > draw && !(can_win & 1)) s = s / 4;
    if (s < draw && !(can_win & 2)) s = s / 4;
    return NonMateScore(s, wtm);
  }

  // 7. Pawn structure.
  ProbePawns(tree);
  const PawnHashEntry &entry = tree->pawn_entry;
  s += entry.score;
  // Defended pawns matter more as pieces leave: at 62 units the weight is 0, with none on the
  // board it is 310 / 62 = 5 for each.
  s += (310 - 5 * units) * (entry.pawn_balance - 64) / 62;

  // 8. Passed pawns and races.
  if (entry.passed[white] || entry.passed[black] || entry.race_flags) {
    // The weight grows from 20 / 86 with 42 units or more to 62 / 86 without pieces.
    s += (62 - std::min(units, 42)) *
         (EvaluatePassedPawns(tree, white) - EvaluatePassedPawns(tree, black)) / 86;
    if ((units_w == 0 && entry.passed[black]) || (units_b == 0 && entry.passed[white]))
      s += EvaluatePassedPawnRaces(tree, wtm);
  }

  // 9. Castling against the root.
  const int scale = std::min(units, 62);
  if (tree->status[1].castle[white]) s += scale * EvaluateDevelopment(tree, ply, white) / 62;
  if (tree->status[1].castle[black]) s -= scale * EvaluateDevelopment(tree, ply, black) / 62;

  // 10. Fresh tropism.
  tree->tropism[black] = tree->tropism[white] = 0;

  // 11-12. Pieces, kings and mobility, lazily when either side can win.
  const int all_queens = p.TotalQueens[white] + p.TotalQueens[black];
  const int all_minors_rooks = minor_w + minor_b + p.TotalRooks[white] + p.TotalRooks[black];
  bool lazy_ok = true;
  if (can_win == 3) {
    // The window belongs to the mover, so s is turned round before the comparison.
    int v = wtm ? s : -s;
    // Two queens and twelve other pieces give 300 + 16 + 48 = 364. If the score is that far
    // outside the window, the terms below are skipped.
    int margin = 300 + 8 * all_queens + 4 * all_minors_rooks;
    lazy_ok = v - margin < beta && v + margin > alpha;
  }
  if (lazy_ok) {
    s += EvaluateAll(tree, white) - EvaluateAll(tree, black);
    s += EvaluateKnights(tree, white) - EvaluateKnights(tree, black);
    s += EvaluateBishops(tree, white) - EvaluateBishops(tree, black);
    s += EvaluateRooks(tree, white) - EvaluateRooks(tree, black);
    s += EvaluateQueens(tree, white) - EvaluateQueens(tree, black);
    // Kings last: they read the tropism the pieces gathered.
    s += EvaluateKings(tree, ply, white) - EvaluateKings(tree, ply, black);
    bool mobility = true;
    if (can_win == 3) {
      const int n =
          p.TotalBishops[white] + p.TotalBishops[black] + p.TotalRooks[white] + p.TotalRooks[black];
      // Mobility covers bishops and rooks alone, so without them there is nothing to add.
      if (n > 0) {
        int margin = 16 * n + 12;
        bool pair = p.TotalBishops[white] > 1 || p.TotalBishops[black] > 1;
        // The product term for a bishop pair can be large, so the margin widens, and more so when
        // the counts differ.
        if (pair) margin += p.TotalBishops[white] == p.TotalBishops[black] ? 32 : 64;
        int v = wtm ? s : -s;
        mobility = v - margin < beta && v + margin > alpha;
      } else {
        mobility = false;
      }
    }
    if (mobility) s += EvaluateMobility(tree, white) - EvaluateMobility(tree, black);
  }

  // 13. Opposite-coloured bishops.
  if (units_w < 9 && units_b < 9 && p.TotalBishops[white] == 1 && p.TotalBishops[black] == 1 &&
      IsDark(LSB(p.bitboards[white][bishop])) != IsDark(LSB(p.bitboards[black][bishop]))) {
    bool halved = false;
    if (units_w == 3 && units_b == 3 &&
        ((p.pawns[white] < 4 && p.pawns[black] < 4) ||
         std::abs(p.pawns[white] - p.pawns[black]) <= 1)) {
      // With bare opposite bishops and few or nearly equal pawns, the whole score is halved.
      s = s / 2;
      halved = true;
    }
    // Otherwise, with equal units, just the part above material is halved: material 300 and score
    // 400 give 350.
    if (!halved && units_w == units_b) s = p.material_evaluation + (s - p.material_evaluation) / 2;
  }

  // 14. Clamps toward the draw score.
  if (can_win == 1)
    s = std::max(s, draw);
  else if (can_win == 2)
    s = std::min(s, draw);
  else if (can_win == 0)
    s = draw;

  // 15. Fifty-move scaling.
  const int fifty = tree->status[ply].fifty_moves;
  // At 81 the factor is 20 / 20, at 91 it is 10 / 20 and at 100 just 1 / 20, so the score fades
  // toward the draw value as the limit nears.
  if (fifty > 80) s = (101 - fifty) * s / 20 + draw;

  return NonMateScore(s, wtm);
}
