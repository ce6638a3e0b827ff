/*
 * Builds move lists by masking attack sets with a set of wanted target squares and writing one
 * move word per remaining bit at a pointer that each step advances and hands on. Captures aims at
 * enemy men and NonCaptures at empty squares, and they split the promotions: queens in the first,
 * the other three pieces in the second. A caller therefore needs both for a full list. Evasions
 * covers both kinds alone, narrowing the targets to the checker and the squares between it and the
 * king. Men are read from tree->position, but castling rights and the en passant square from
 * status[ply], so ply must belong to the position on the board.
 */
#include "board/movgen.h"

#include "board/attacks.h"
#include "board/init.h"

// A side has at most 16 men: 15 others at 27 moves (a queen's most) and a
// king with 8 steps and 2 castlings give 415 moves, within one ply's share of
// MAX_MOVES. A board with more men (never accepted by the set-up) gets no
// moves rather than a list that overruns.
static_assert(15 * 27 + 10 <= MAX_MOVES);
static inline bool TooManyMen(const Position &p, int side) {
  return __builtin_popcountll(p.bitboards[side][0]) > 16;
}

// White walks its sets highest square first, black lowest first.
template <int side>
static inline int NextSquare(uint64_t &set) {
  // The set must not be empty, since both bit scans are undefined for 0; every caller loops on the
  // set itself. The bit found is removed from the caller's variable, which is what ends those
  // loops.
  int sq;
  if constexpr (side == white)
    sq = 63 - __builtin_clzll(set);
  else
    sq = __builtin_ctzll(set);
  set ^= uint64_t(1) << sq;
  return sq;
}

// Strips the colour sign from the board code. An empty square gives 0, so the same call fills the
// captured field for captures and quiet moves alike.
static inline int TypeOn(const Position &p, int sq) {
  int code = p.board[sq];
  return code < 0 ? -code : code;
}

// Bits pushed past the last rank drop out of the word, so no mask is needed.
template <int side>
static inline uint64_t Forward(uint64_t set, int ranks) {
  if constexpr (side == white)
    return set << (8 * ranks);
  else
    return set >> (8 * ranks);
}

// Moves of the knights, bishops, rooks, queens and king of side into targets.
template <int side>
static inline int *GeneratePieceMoves(const Position &p, uint64_t all, uint64_t targets,
                                      int *list) {
  // The loop order, knight to king, is part of the fixed move order. Targets alone decides between
  // captures and quiet moves; sliders still need all, the full occupancy, to stop at the first
  // man.
  for (uint64_t men = p.bitboards[side][knight]; men;) {
    int from = NextSquare<side>(men);
    for (uint64_t to_set = knight_attack[from] & targets; to_set;) {
      int to = NextSquare<side>(to_set);
      *list++ = MakeMoveWord(from, to, knight, TypeOn(p, to));
    }
  }
  for (uint64_t men = p.bitboards[side][bishop]; men;) {
    int from = NextSquare<side>(men);
    for (uint64_t to_set = AttacksBishop(from, all) & targets; to_set;) {
      int to = NextSquare<side>(to_set);
      *list++ = MakeMoveWord(from, to, bishop, TypeOn(p, to));
    }
  }
  for (uint64_t men = p.bitboards[side][rook]; men;) {
    int from = NextSquare<side>(men);
    for (uint64_t to_set = AttacksRook(from, all) & targets; to_set;) {
      int to = NextSquare<side>(to_set);
      *list++ = MakeMoveWord(from, to, rook, TypeOn(p, to));
    }
  }
  for (uint64_t men = p.bitboards[side][queen]; men;) {
    int from = NextSquare<side>(men);
    for (uint64_t to_set = AttacksQueen(from, all) & targets; to_set;) {
      int to = NextSquare<side>(to_set);
      *list++ = MakeMoveWord(from, to, queen, TypeOn(p, to));
    }
  }
  int from = p.king_square[side];
  for (uint64_t to_set = king_attack[from] & targets; to_set;) {
    int to = NextSquare<side>(to_set);
    *list++ = MakeMoveWord(from, to, king, TypeOn(p, to));
  }
  return list;
}

// Pawn captures onto targets, towards the a-file first; a last-rank target
// gives one move per promotion piece listed (or none listed: a plain capture).
template <int side>
static inline int *GeneratePawnCaptures(const Position &p, uint64_t pawns, uint64_t targets,
                                        const int *promotions, int promotion_count, int *list) {
  // With a1 = 0 and eight squares to a rank, a white pawn on e4 (28) takes towards the a-file on
  // d5 (35), a step of 7; a black pawn on e5 (36) reaches d4 (27), a step of -9.
  constexpr int toward_a = side == white ? 7 : -9;
  constexpr int toward_h = side == white ? 9 : -7;
  constexpr uint64_t last_rank = side == white ? 0xff00000000000000ull : 0xffull;
  uint64_t sets[2];
  if constexpr (side == white) {
    // The file masks stop wrap-around: without them a white pawn on a4 (24) shifted by 7 would
    // land on h4 (31).
    sets[0] = ((pawns & not_file_a) << 7) & targets;
    sets[1] = ((pawns & not_file_h) << 9) & targets;
  } else {
    sets[0] = ((pawns & not_file_a) >> 9) & targets;
    sets[1] = ((pawns & not_file_h) >> 7) & targets;
  }
  const int steps[2] = {toward_a, toward_h};
  for (int i = 0; i < 2; i++)
    for (uint64_t to_set = sets[i]; to_set;) {
      int to = NextSquare<side>(to_set);
      // The whole pawn set was shifted at once, so the origin is recovered by taking the step back
      // off the target.
      int from = to - steps[i];
      // An empty target can only be the en passant square, where the man taken is a pawn standing
      // elsewhere; TypeOn would give 0 here.
      int captured = p.board[to] ? TypeOn(p, to) : pawn;
      if (square_bit[to] & last_rank)
        for (int k = 0; k < promotion_count; k++)
          *list++ = MakeMoveWord(from, to, pawn, captured, promotions[k]);
      else
        *list++ = MakeMoveWord(from, to, pawn, captured);
    }
  return list;
}

// Captures uses the first list, NonCaptures the second and Evasions the third, so no promotion is
// produced twice across a pair of calls.
static const int queen_only[1] = {queen};
static const int under_promotions[3] = {rook, bishop, knight};
static const int all_promotions[4] = {queen, rook, bishop, knight};

template <int side>
static int *Captures(SearchTree *tree, int ply, int *list) {
  const Position &p = tree->position;
  // Returning list unchanged reads as zero moves to the caller.
  if (TooManyMen(p, side)) return list;
  constexpr int enemy = side ^ 1;
  uint64_t all = p.bitboards[white][0] | p.bitboards[black][0];
  uint64_t enemy_men = p.bitboards[enemy][0];
  list = GeneratePieceMoves<side>(p, all, enemy_men, list);
  uint64_t pawns = p.bitboards[side][pawn];
  constexpr uint64_t seventh = side == white ? 0x00ff000000000000ull : 0xff00ull;
  // Queen promotions by push: lowest square first for both colours.
  for (uint64_t to_set = Forward<side>(pawns & seventh, 1) & ~all; to_set;) {
    int to = __builtin_ctzll(to_set);
    to_set &= to_set - 1;
    *list++ = MakeMoveWord(side == white ? to - 8 : to + 8, to, pawn, 0, queen);
  }
  uint64_t targets = enemy_men;
  // 0 means no en passant square; it is also a1, which no double step can pass over.
  int ep = tree->status[ply].ep_square;
  if (ep) targets |= square_bit[ep];
  return GeneratePawnCaptures<side>(p, pawns, targets, queen_only, 1, list);
}

template <int side>
static int *NonCaptures(SearchTree *tree, int ply, int *list) {
  const Position &p = tree->position;
  if (TooManyMen(p, side)) return list;
  constexpr int enemy = side ^ 1;
  uint64_t all = p.bitboards[white][0] | p.bitboards[black][0];
  uint64_t empty_squares = ~all;
  int castle = tree->status[ply].castle[side];
  if (castle > 0) {
    constexpr int e = side == white ? E1 : E8;
    // Castling is tested in full here: the king may not start on, cross or land on an attacked
    // square. The cheap occupancy test comes first, so the attack lookups run only when the path
    // is clear.
    if ((castle & 1) && !(all & (square_bit[e + 1] | square_bit[e + 2])) &&
        !Attacked(tree, e, enemy) && !Attacked(tree, e + 1, enemy) && !Attacked(tree, e + 2, enemy))
      *list++ = MakeMoveWord(e, e + 2, king);
    // The b-file square must be empty for the rook to pass but may be attacked, since the king
    // never touches it. That is why e - 3 appears only in the occupancy test.
    if ((castle & 2) && !(all & (square_bit[e - 1] | square_bit[e - 2] | square_bit[e - 3])) &&
        !Attacked(tree, e, enemy) && !Attacked(tree, e - 1, enemy) && !Attacked(tree, e - 2, enemy))
      *list++ = MakeMoveWord(e, e - 2, king);
  }
  list = GeneratePieceMoves<side>(p, all, empty_squares, list);
  uint64_t pawns = p.bitboards[side][pawn];
  constexpr int back = side == white ? -8 : 8;
  constexpr uint64_t third = side == white ? 0x0000000000ff0000ull : 0x0000ff0000000000ull;
  constexpr uint64_t last_rank = side == white ? 0xff00000000000000ull : 0xffull;
  uint64_t single = Forward<side>(pawns, 1) & empty_squares;
  // Pawns whose single step reached their third rank started at home, so stepping that set again
  // gives the double moves with both squares known to be empty. A pawn from e2 (12) passes e3 (20)
  // to e4 (28), and 28 + 2 * -8 gives 12 back.
  for (uint64_t to_set = Forward<side>(single & third, 1) & empty_squares; to_set;) {
    int to = NextSquare<side>(to_set);
    *list++ = MakeMoveWord(to + 2 * back, to, pawn);
  }
  for (uint64_t to_set = single; to_set;) {
    int to = NextSquare<side>(to_set);
    if (square_bit[to] & last_rank)
      for (int k = 0; k < 3; k++)
        *list++ = MakeMoveWord(to + back, to, pawn, 0, under_promotions[k]);
    else
      *list++ = MakeMoveWord(to + back, to, pawn);
  }
  // Only last-rank targets are passed, as other pawn captures and the queen promotions belong to
  // Captures.
  return GeneratePawnCaptures<side>(p, pawns, p.bitboards[enemy][0] & last_rank, under_promotions,
                                    3, list);
}

template <int side>
static int *Evasions(SearchTree *tree, int ply, int *list) {
  const Position &p = tree->position;
  if (TooManyMen(p, side)) return list;
  constexpr int enemy = side ^ 1;
  const uint64_t all = p.bitboards[white][0] | p.bitboards[black][0];
  const uint64_t own = p.bitboards[side][0];
  const uint64_t enemy_men = p.bitboards[enemy][0];
  // Attack lookups from the king's square work in reverse: a man gives check if a man of its kind
  // standing on k would attack it. For pawns this needs the table of side's own colour.
  const int k = p.king_square[side];
  // 1. Checkers and their lines.
  uint64_t checkers =
      ((pawn_attack[side][k] & p.bitboards[enemy][pawn]) |
       (knight_attack[k] & p.bitboards[enemy][knight]) |
       (AttacksBishop(k, all) & p.bishops_queens) | (AttacksRook(k, all) & p.rooks_queens) |
       (king_attack[k] & p.bitboards[enemy][king])) &
      enemy_men;
  int checker_count = __builtin_popcountll(checkers);
  int lines[2] = {0, 0};
  // Stays -1 when nothing gives check; step 3 then returns before it can be used as an index.
  int checker = -1;
  {
    uint64_t rest = checkers;
    for (int i = 0; i < 2 && rest; i++) {
      int sq = __builtin_ctzll(rest);
      rest &= rest - 1;
      if (i == 0) checker = sq;
      // Keeps the direction from checker to king for step 2. A pawn does not attack on beyond the
      // king, so it gets 0 instead of a direction that would forbid the square behind.
      lines[i] = TypeOn(p, sq) == pawn ? 0 : line_direction[sq][k];
    }
  }
  // 2. King moves.
  for (uint64_t to_set = king_attack[k] & ~own; to_set;) {
    int to = NextSquare<side>(to_set);
    if (pawn_attack[side][to] & p.bitboards[enemy][pawn]) continue;
    if (knight_attack[to] & p.bitboards[enemy][knight]) continue;
    if (king_attack[to] & p.bitboards[enemy][king]) continue;
    if (AttacksBishop(to, all) & p.bishops_queens & enemy_men) continue;
    if (AttacksRook(to, all) & p.rooks_queens & enemy_men) continue;
    // The king is still in all and hides the squares behind it from a slider. With a rook on e8
    // and the king on e4, e3 looks free, but the step e4-e3 continues the direction e8-e4 and is
    // dropped.
    int direction = line_direction[k][to];
    if (direction == lines[0] || direction == lines[1]) continue;
    *list++ = MakeMoveWord(k, to, king, TypeOn(p, to));
  }
  // 3. Only the king can answer a double check.
  if (checker_count != 1) return list;
  // 4. Targets: take the checker or block its line.
  int checker_type = TypeOn(p, checker);
  uint64_t targets = square_bit[checker];
  // Knight and pawn checks cannot be blocked, leaving capture as the only target.
  if (checker_type != knight && checker_type != pawn) targets |= squares_between[checker][k];
  // 5. Unpinned pieces.
  for (int type = knight; type <= queen; type++)
    for (uint64_t men = p.bitboards[side][type]; men;) {
      int from = NextSquare<side>(men);
      // A pinned man can never help: its pin line and the checking line meet only at the king, so
      // it cannot reach a target without leaving the pin.
      if (PinnedOnKing(tree, side, from)) continue;
      uint64_t attacks = type == knight   ? knight_attack[from]
                         : type == bishop ? AttacksBishop(from, all)
                         : type == rook   ? AttacksRook(from, all)
                                          : AttacksQueen(from, all);
      for (uint64_t to_set = attacks & targets; to_set;) {
        int to = NextSquare<side>(to_set);
        *list++ = MakeMoveWord(from, to, type, TypeOn(p, to));
      }
    }
  // 6. Pawn interpositions.
  uint64_t pawns = 0;
  for (uint64_t men = p.bitboards[side][pawn]; men;) {
    int from = __builtin_ctzll(men);
    men &= men - 1;
    if (!PinnedOnKing(tree, side, from)) pawns |= square_bit[from];
  }
  constexpr int back = side == white ? -8 : 8;
  constexpr uint64_t third = side == white ? 0x0000000000ff0000ull : 0x0000ff0000000000ull;
  constexpr uint64_t last_rank = side == white ? 0xff00000000000000ull : 0xffull;
  const uint64_t empty_squares = ~all;
  uint64_t single = Forward<side>(pawns, 1) & empty_squares;
  // Targets is applied only to the final square. Masking single first would lose a block on e4 by
  // a pawn from e2, because e3 need not be a target.
  for (uint64_t to_set = Forward<side>(single & third, 1) & empty_squares & targets; to_set;) {
    int to = NextSquare<side>(to_set);
    *list++ = MakeMoveWord(to + 2 * back, to, pawn);
  }
  for (uint64_t to_set = single & targets; to_set;) {
    int to = NextSquare<side>(to_set);
    if (square_bit[to] & last_rank)
      for (int i = 0; i < 4; i++) *list++ = MakeMoveWord(to + back, to, pawn, 0, all_promotions[i]);
    else
      *list++ = MakeMoveWord(to + back, to, pawn);
  }
  // 7. Pawn captures of the checker (or onto the en passant square).
  uint64_t capture_targets = targets & enemy_men;
  int ep = tree->status[ply].ep_square;
  if (ep) {
    // Here the capturing pawn lands on the checking line and blocks it.
    if (targets & square_bit[ep]) capture_targets |= square_bit[ep];
    // Here the checker is the pawn that just made the double step. It stands one rank behind the
    // en passant square as side sees it: for white, ep d6 (43) and checker d5 (35). The capture
    // removes it without landing on its square.
    if (checker == ep + back) capture_targets |= square_bit[ep];
  }
  return GeneratePawnCaptures<side>(p, pawns, capture_targets, all_promotions, 4, list);
}

// Any nonzero wtm selects the white instance; the colour is then a compile-time constant
// throughout.
int *GenerateCaptures(SearchTree *tree, int ply, int wtm, int *list) {
  return wtm ? Captures<white>(tree, ply, list) : Captures<black>(tree, ply, list);
}

int *GenerateNonCaptures(SearchTree *tree, int ply, int wtm, int *list) {
  return wtm ? NonCaptures<white>(tree, ply, list) : NonCaptures<black>(tree, ply, list);
}

int *GenerateCheckEvasions(SearchTree *tree, int ply, int wtm, int *list) {
  return wtm ? Evasions<white>(tree, ply, list) : Evasions<black>(tree, ply, list);
}
