/*
 * Plays a move on the position in place and updates hash keys, bitboards, counts and material
 * along with it, so nothing is rebuilt from the board. MakeMove picks the Make instance for the
 * side to move. Make saves the old keys under ply, moves the man, removes any man taken and writes
 * the new status to ply + 1, leaving that of ply as it was. MakeMoveRoot plays at ply 0 and then
 * copies the result down as the next root.
 */
#include "board/make.h"

#include <cstddef>
#include <cstring>

#include "board/init.h"
#include "board/validate.h"

// The one-word store at the end of Make relies on these offsets, with ep_square in the lowest byte
// of a little-endian word.
static_assert(sizeof(PlyStatus) == 4 && offsetof(PlyStatus, ep_square) == 0 &&
              offsetof(PlyStatus, castle) == 1 && offsetof(PlyStatus, fifty_moves) == 3);

template <int wtm>
static void Make(SearchTree *tree, int ply, int move) {
  constexpr int enemy = wtm ^ 1;
  constexpr int offset =
      wtm == white ? -8 : 8;  // to the pawn taken en passant / the square passed over
  constexpr int queen_corner = wtm == white ? A1 : A8;
  constexpr int king_corner = wtm == white ? H1 : H8;
  constexpr int enemy_queen_corner = wtm == white ? A8 : A1;
  constexpr int enemy_king_corner = wtm == white ? H8 : H1;
  Position &p = tree->position;
  // 1. Remember the position for the repetition test. The list is bounded:
  // when a long run of reversible moves fills it, only the newest half is
  // kept (the fifty-move window never reaches further back).
  int &index = tree->repetition_index[wtm];
  if (index >= REPETITION_SIZE) {
    constexpr int keep = REPETITION_SIZE / 2;
    for (int i = 0; i < keep; i++)
      tree->repetition_list[wtm][i] = tree->repetition_list[wtm][index - keep + i];
    index = keep;
  }
  tree->repetition_list[wtm][index++] = p.hash_key;
  // 2. The new status is built in locals and stored once at the end.
  const PlyStatus &old_status = tree->status[ply];
  int ep_square = old_status.ep_square;
  int fifty_moves = old_status.fifty_moves;
  int castle = old_status.castle[wtm];
  int enemy_castle = old_status.castle[enemy];
  tree->saved_hash_key[ply] = p.hash_key;
  tree->saved_pawn_hash_key[ply] = p.pawn_hash_key;
  // 3. Clear the en passant square.
  if (ep_square) {
    p.hash_key ^= enpassant_random[ep_square];
    ep_square = 0;
  }
  // 4. The count is a byte: it stops at 255 rather than wrap to 0, which
  // would read as a capture or pawn move.
  if (fifty_moves < 255) fifty_moves++;
  // 5. Move the man.
  int from = From(move), to = To(move), piece = Piece(move), captured = Captured(move),
      promote = Promote(move);
  uint64_t bits = square_bit[from] | square_bit[to];
  // Read before board[to] is overwritten, as the pawn case needs it to tell en passant from a
  // normal capture.
  bool to_was_empty = p.board[to] == 0;
  // XOR clears from and sets to in one step, which works only if the man is on from and no man of
  // his own colour is on to.
  p.bitboards[wtm][piece] ^= bits;
  p.bitboards[wtm][0] ^= bits;
  p.hash_key ^= piece_random[wtm][piece][from] ^ piece_random[wtm][piece][to];
  p.board[from] = 0;
  p.board[to] = board_code[wtm][piece];
  // 6. By the moving piece.
  switch (piece) {
    case pawn:
      p.pawn_hash_key ^= piece_random[wtm][pawn][from] ^ piece_random[wtm][pawn][to];
      fifty_moves = 0;
      if (captured == pawn && to_was_empty) {
        // White taking on d6 from e5 finds the pawn on d5, 43 - 8 = 35. captured is then cleared
        // so that step 7 doesn't try to remove a man on to.
        int e = to + offset;
        p.bitboards[enemy][pawn] &= square_clear[e];
        p.bitboards[enemy][0] &= square_clear[e];
        p.hash_key ^= piece_random[enemy][pawn][e];
        p.pawn_hash_key ^= piece_random[enemy][pawn][e];
        p.board[e] = 0;
        p.material_evaluation -= SignedValue<enemy>(pawn);
        p.pawns[enemy]--;
        p.TotalAllPieces--;
        captured = 0;
      }
      if (promote) {
        // Step 5 already put the pawn on the last rank, so it is taken off there again and
        // replaced. In pawn_hash_key the two terms for to cancel, leaving just the loss of the
        // pawn on from. The colour set needs no change, as to is still occupied.
        p.pawns[wtm]--;
        p.material_evaluation -= SignedValue<wtm>(pawn);
        p.bitboards[wtm][pawn] &= square_clear[to];
        p.pawn_hash_key ^= piece_random[wtm][pawn][to];
        p.hash_key ^= piece_random[wtm][pawn][to] ^ piece_random[wtm][promote][to];
        p.board[to] = board_code[wtm][promote];
        p.bitboards[wtm][promote] |= square_bit[to];
        switch (promote) {
          case knight:
            p.TotalKnights[wtm]++;
            break;
          case bishop:
            p.bishops_queens |= square_bit[to];
            p.TotalBishops[wtm]++;
            break;
          case rook:
            p.rooks_queens |= square_bit[to];
            p.TotalRooks[wtm]++;
            break;
          case queen:
            p.bishops_queens |= square_bit[to];
            p.rooks_queens |= square_bit[to];
            p.TotalQueens[wtm]++;
            break;
        }
        p.pieces[wtm] += piece_units[promote];
        p.material_evaluation += SignedValue<wtm>(promote);
      } else if (to - from == 16 || from - to == 16) {
        // The square is recorded only when an enemy pawn stands beside the landing square, so a
        // double step without one hashes like the same position reached another way. e2-e4 stores
        // 28 - 8 = 20, which is e3.
        if (ep_neighbors[to] & p.bitboards[enemy][pawn]) {
          ep_square = to + offset;
          p.hash_key ^= enpassant_random[ep_square];
        }
      }
      break;
    case knight:
      break;
    // Not a toggle: to may already be in the combined set (a man taken there).
    case bishop:
      p.bishops_queens = (p.bishops_queens & square_clear[from]) | square_bit[to];
      break;
    case queen:
      p.bishops_queens = (p.bishops_queens & square_clear[from]) | square_bit[to];
      p.rooks_queens = (p.rooks_queens & square_clear[from]) | square_bit[to];
      break;
    case rook:
      p.rooks_queens = (p.rooks_queens & square_clear[from]) | square_bit[to];
      if (castle > 0) {
        // The key gains the mark of a lost right, as in SetChessBitBoards. Testing the bit first
        // keeps the mark from being XORed twice, which would remove it.
        if (from == queen_corner && (castle & 2)) {
          castle &= ~2;
          p.hash_key ^= castle_random[wtm][1];
        } else if (from == king_corner && (castle & 1)) {
          castle &= ~1;
          p.hash_key ^= castle_random[wtm][0];
        }
      }
      break;
    case king:
      p.king_square[wtm] = to;
      if (castle > 0) {
        if (castle & 2) p.hash_key ^= castle_random[wtm][1];
        if (castle & 1) p.hash_key ^= castle_random[wtm][0];
        if (to - from == 2 || from - to == 2) {
          // A negative value records the ply at which castling was played and counts as no rights
          // in the > 0 tests. At ply 0 it is plain 0.
          castle = -ply;
          int rook_from, rook_to;
          ToggleCastlingRook<wtm>(p, to, &rook_from, &rook_to);
          p.hash_key ^= piece_random[wtm][rook][rook_from] ^ piece_random[wtm][rook][rook_to];
          p.board[rook_from] = 0;
          p.board[rook_to] = board_code[wtm][rook];
        } else {
          castle = 0;
        }
      }
      break;
  }
  // 7. The man taken.
  if (captured) {
    fifty_moves = 0;
    p.TotalAllPieces--;
    p.hash_key ^= piece_random[enemy][captured][to];
    p.bitboards[enemy][captured] &= square_clear[to];
    p.bitboards[enemy][0] &= square_clear[to];
    p.material_evaluation -= SignedValue<enemy>(captured);
    // The man now standing on to, promotion included. The combined sets have no colour, so the bit
    // must stay if he slides that way himself: a pawn that takes a rook and becomes a queen keeps
    // it in rooks_queens.
    int now = promote ? promote : piece;
    switch (captured) {
      case pawn:
        p.pawn_hash_key ^= piece_random[enemy][pawn][to];
        p.pawns[enemy]--;
        break;
      case knight:
        p.pieces[enemy] -= 3;
        p.TotalKnights[enemy]--;
        break;
      case bishop:
        if (now != bishop && now != queen) p.bishops_queens &= square_clear[to];
        p.pieces[enemy] -= 3;
        p.TotalBishops[enemy]--;
        break;
      case rook:
        if (now != rook && now != queen) p.rooks_queens &= square_clear[to];
        if (enemy_castle > 0) {
          if (to == enemy_queen_corner && (enemy_castle & 2)) {
            enemy_castle &= ~2;
            p.hash_key ^= castle_random[enemy][1];
          } else if (to == enemy_king_corner && (enemy_castle & 1)) {
            enemy_castle &= ~1;
            p.hash_key ^= castle_random[enemy][0];
          }
        }
        p.pieces[enemy] -= 5;
        p.TotalRooks[enemy]--;
        break;
      case queen:
        if (now != bishop && now != queen) p.bishops_queens &= square_clear[to];
        if (now != rook && now != queen) p.rooks_queens &= square_clear[to];
        p.pieces[enemy] -= 9;
        p.TotalQueens[enemy]--;
        break;
      case king:
        break;
    }
  }
  // One 32-bit store: byte stores here that a later wider load meets stall.
  const int castle_of[2] = {wtm == black ? castle : enemy_castle,
                            wtm == white ? castle : enemy_castle};
  // Without the uint8_t cast a negative castle would spread ones over the bytes above: -5 has to
  // go in as 0xfb.
  uint32_t word = uint32_t(ep_square) | uint32_t(uint8_t(castle_of[black])) << 8 |
                  uint32_t(uint8_t(castle_of[white])) << 16 | uint32_t(fifty_moves) << 24;
  memcpy(&tree->status[ply + 1], &word, sizeof(word));
}

void MakeMove(SearchTree *tree, int ply, int move, int wtm) {
  if (wtm)
    Make<white>(tree, ply, move);
  else
    Make<black>(tree, ply, move);
#ifndef NDEBUG
  // Debug builds check every position the search reaches.
  ValidatePosition(tree, ply + 1, move, "MakeMove");
#endif
}

void MakeMoveRoot(SearchTree *tree, int move, int wtm) {
  MakeMove(tree, 0, move, wtm);
  // A count of 0 means a capture or pawn move, after which no earlier position can come back, so
  // both lists start afresh.
  if (tree->status[1].fifty_moves == 0)
    tree->repetition_index[black] = tree->repetition_index[white] = 0;
  // A negative value refers to a ply of the line being played and has no meaning at a new root; 0
  // still says no rights.
  for (int colour = black; colour <= white; colour++)
    if (tree->status[1].castle[colour] < 0) tree->status[1].castle[colour] = 0;
  tree->status[0] = tree->status[1];
}
