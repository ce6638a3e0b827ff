/*
 * Tests whether a move word fits the current position, at two levels of cost. ValidMove looks only
 * at the squares, the status of the ply and, for castling, attacks; it does not ask whether
 * another move leaves the king in check. VerifyMove generates the moves, plays them and looks for
 * a legal one equal to the word given.
 */
#include "board/validmove.h"

#include "board/attacks.h"
#include "board/make.h"
#include "board/movgen.h"
#include "board/unmake.h"

// 3. The man on to must be what the move says it takes, never an own man
// and never a king.
static int CaptureRule(const Position &p, int wtm, int to, int captured) {
  // Board codes are positive for white and negative for black: when white takes a queen (5), to
  // must hold -5.
  int code = p.board[to];
  if (captured == 0) return code == 0;
  if (captured == king) return 0;
  return code == (wtm ? -captured : captured);
}

int ValidMove(SearchTree *tree, int ply, int wtm, int move) {
  const Position &p = tree->position;
  int from = From(move), to = To(move), piece = Piece(move), captured = Captured(move);
  // 1. The mover stands on its from square.
  if (piece == 0 || p.board[from] != (wtm ? piece : -piece)) return 0;
  uint64_t all = Occupied(p);
  int distance = from > to ? from - to : to - from;
  int enemy = wtm ^ 1;
  switch (piece) {
    case pawn:
      // A pawn word names no colour: one stored for the other side would
      // move this pawn backwards.
      if (wtm ? to < from : to > from) return 0;
      if (distance == 8) return p.board[to] == 0;
      // Both squares must be empty: for white going from 12 to 28, these are 28 and 20.
      if (distance == 16) return p.board[to] == 0 && p.board[wtm ? to - 8 : to + 8] == 0;
      if (captured == 0) return 0;
      if (p.board[to]) return CaptureRule(p, wtm, to, captured);
      // With to empty this can only be en passant, so the pawn is looked for behind to and the
      // square must match this ply's status.
      return captured == pawn && p.board[wtm ? to - 8 : to + 8] == (wtm ? -pawn : pawn) &&
             to == tree->status[ply].ep_square;
    case knight:
      return CaptureRule(p, wtm, to, captured);
    case bishop:
    case rook:
    case queen:
      // squares_between leaves out both ends; the man on to is judged by CaptureRule.
      if (squares_between[from][to] & all) return 0;
      return CaptureRule(p, wtm, to, captured);
    case king:
      if (distance != 2) return CaptureRule(p, wtm, to, captured);
      {
        int castle = tree->status[ply].castle[wtm];
        int e = wtm ? E1 : E8;
        if (castle <= 0 || from != e) return 0;
        // Three squares must be empty, but only the king's own path of e, e - 1 and e - 2 must be
        // free from attack; the rook alone crosses e - 3.
        if (to == e - 2)
          return (castle & 2) &&
                 !(all & (square_bit[e - 1] | square_bit[e - 2] | square_bit[e - 3])) &&
                 !Attacked(tree, e - 2, enemy) && !Attacked(tree, e - 1, enemy) &&
                 !Attacked(tree, e, enemy);
        if (to == e + 2)
          return (castle & 1) && !(all & (square_bit[e + 1] | square_bit[e + 2])) &&
                 !Attacked(tree, e, enemy) && !Attacked(tree, e + 1, enemy) &&
                 !Attacked(tree, e + 2, enemy);
        return 0;
      }
  }
  return 0;
}

int VerifyMove(SearchTree *tree, int ply, int wtm, int move) {
  if (move == 0) return 0;
  // Working on a copy at ply 65 leaves the status of the caller's ply alone.
  tree->status[65] = tree->status[ply];
  int moves[MAX_MOVES];
  int *end = GenerateCaptures(tree, 65, wtm, moves);
  end = GenerateNonCaptures(tree, 65, wtm, end);
  for (int *m = moves; m < end; m++) {
    MakeMove(tree, 65, *m, wtm);
    // The king square is read after the move is made, so a king move is tested on its new square.
    int legal = !Attacked(tree, tree->position.king_square[wtm], wtm ^ 1);
    UnmakeMove(tree, 65, *m, wtm);
    // The comparison waits until the move is taken back, so the position is restored on either
    // return.
    if (legal && *m == move) return 1;
  }
  return 0;
}
