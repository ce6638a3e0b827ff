/*
 * Takes a move back on the position in place: the two keys come from copies saved per ply, while
 * sets, board codes, counts and material are reversed from the fields of the move word. UnmakeMove
 * turns the run-time side into a template argument, so Unmake has its side and pawn direction as
 * constants. The ply must be the one the move was made at, because the saved keys and the en
 * passant and castling status are read there.
 */
#include "board/unmake.h"

#include "board/init.h"
#include "board/make.h"
#include "board/validate.h"

template <int wtm>
static void Unmake(SearchTree *tree, int ply, int move) {
  constexpr int enemy = wtm ^ 1;
  constexpr int offset = wtm == white ? -8 : 8;
  Position &p = tree->position;
  // 1. Restore the keys and drop the repetition entry.
  p.hash_key = tree->saved_hash_key[ply];
  p.pawn_hash_key = tree->saved_pawn_hash_key[ply];
  // Lowering the count is what drops the entry; the test keeps the index from going below zero.
  if (tree->repetition_index[wtm] > 0) tree->repetition_index[wtm]--;
  // 2. Move the man back.
  int from = From(move), to = To(move), piece = Piece(move), captured = Captured(move),
      promote = Promote(move);
  uint64_t bits = square_bit[from] | square_bit[to];
  p.bitboards[wtm][piece] ^= bits;
  p.bitboards[wtm][0] ^= bits;
  p.board[to] = 0;
  p.board[from] = board_code[wtm][piece];
  // 3. By the moving piece.
  switch (piece) {
    case pawn:
      // The ep square was empty, so the pawn taken stood one rank behind it: for white with to 43,
      // e is 43 - 8 = 35.
      if (captured == pawn && tree->status[ply].ep_square == to) {
        int e = to + offset;
        p.bitboards[enemy][pawn] |= square_bit[e];
        p.bitboards[enemy][0] |= square_bit[e];
        p.board[e] = board_code[enemy][pawn];
        p.material_evaluation += SignedValue<enemy>(pawn);
        p.pawns[enemy]++;
        p.TotalAllPieces++;
        // Cleared so that step 5 does not put a second pawn on to.
        captured = 0;
      }
      if (promote) {
        // Step 2 toggled the pawn set at to back on; the pawn is not there.
        p.bitboards[wtm][pawn] ^= square_bit[to];
        p.bitboards[wtm][promote] &= square_clear[to];
        p.pawns[wtm]++;
        p.material_evaluation += SignedValue<wtm>(pawn) - SignedValue<wtm>(promote);
        p.pieces[wtm] -= piece_units[promote];
        // This must run before step 5. If a pawn took a rook on to and became a queen, to leaves
        // rooks_queens here and is set again when the rook returns; in the other order the rook
        // would be lost from that set.
        switch (promote) {
          case knight:
            p.TotalKnights[wtm]--;
            break;
          case bishop:
            p.bishops_queens &= square_clear[to];
            p.TotalBishops[wtm]--;
            break;
          case rook:
            p.rooks_queens &= square_clear[to];
            p.TotalRooks[wtm]--;
            break;
          case queen:
            p.bishops_queens &= square_clear[to];
            p.rooks_queens &= square_clear[to];
            p.TotalQueens[wtm]--;
            break;
        }
      }
      break;
    case knight:
      break;
    case bishop:
      p.bishops_queens ^= bits;
      break;
    case rook:
      p.rooks_queens ^= bits;
      break;
    case queen:
      p.bishops_queens ^= bits;
      p.rooks_queens ^= bits;
      break;
    case king:
      p.king_square[wtm] = from;
      if (to - from == 2 || from - to == 2) {
        // A two-file king move castled only when the side held a right
        // then; otherwise MakeMove moved no rook.
        if (tree->status[ply].castle[wtm] > 0) {
          // ToggleCastlingRook reports the rook's squares through the two pointers; the board
          // codes are put right here.
          int rook_from, rook_to;
          ToggleCastlingRook<wtm>(p, to, &rook_from, &rook_to);
          p.board[rook_to] = 0;
          p.board[rook_from] = board_code[wtm][rook];
        }
      }
      break;
  }
  // 5. The man taken returns.
  if (captured) {
    p.bitboards[enemy][captured] |= square_bit[to];
    p.bitboards[enemy][0] |= square_bit[to];
    p.board[to] = board_code[enemy][captured];
    p.material_evaluation += SignedValue<enemy>(captured);
    p.TotalAllPieces++;
    switch (captured) {
      case pawn:
        p.pawns[enemy]++;
        break;
      case knight:
        p.pieces[enemy] += 3;
        p.TotalKnights[enemy]++;
        break;
      case bishop:
        p.bishops_queens |= square_bit[to];
        p.pieces[enemy] += 3;
        p.TotalBishops[enemy]++;
        break;
      case rook:
        p.rooks_queens |= square_bit[to];
        p.pieces[enemy] += 5;
        p.TotalRooks[enemy]++;
        break;
      case queen:
        p.bishops_queens |= square_bit[to];
        p.rooks_queens |= square_bit[to];
        p.pieces[enemy] += 9;
        p.TotalQueens[enemy]++;
        break;
      case king:
        break;
    }
  }
}

void UnmakeMove(SearchTree *tree, int ply, int move, int wtm) {
  if (wtm)
    Unmake<white>(tree, ply, move);
  else
    Unmake<black>(tree, ply, move);
#ifndef NDEBUG
  // The position is again the one status[ply] describes, which the key check relies on.
  ValidatePosition(tree, ply, move, "UnmakeMove");
#endif
}
