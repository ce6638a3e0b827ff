/*
 * Recomputes the redundant fields of a position and compares them with the stored ones. The piece
 * sets serve as the reference for the occupied sets, the sliding sets, material and counts; sets
 * and board codes are then checked against each other in both directions, and the keys are rebuilt
 * from the board. Mismatches are gathered in one error flag rather than ending the check at once,
 * so a single run prints all it finds before the program exits. The ply must be the one whose
 * status belongs to the position as it stands, since castling rights and the en passant square
 * enter the key.
 */
#include "board/validate.h"

#include <cinttypes>

#include "board/boolean.h"
#include "board/init.h"
#include "common/console.h"

// Indexed by man type, pawn 1 to king 6; the empty slot 0 keeps the names in step with the types.
static const char *const type_names[7] = {"", "pawn", "knight", "bishop", "rook", "queen", "king"};

// Compares a stored set with the union recomputed from its parts.
static int CheckSet(uint64_t good, uint64_t stored, const char *message) {
  // The result is 1 on a mismatch so that callers can OR it into their error flag.
  if (good == stored) return 0;
  Print(DISPLAY_GENERAL, "%s", message);
  Display2BitBoards(good, stored);
  return 1;
}

void ValidatePosition(SearchTree *tree, int ply, int move, const char *caller) {
  const Position &p = tree->position;
  const uint64_t(*sets)[7] = p.bitboards;
  int error = 0;
  // 1-4. Occupied sets against the piece sets.
  uint64_t occupied[2];
  for (int colour = black; colour <= white; colour++) {
    occupied[colour] = 0;
    for (int type = pawn; type <= king; type++) occupied[colour] |= sets[colour][type];
  }
  error |= CheckSet(occupied[white], sets[white][0], "ERROR white occupied squares is bad!\n");
  error |= CheckSet(occupied[black], sets[black][0], "ERROR black occupied squares is bad!\n");
  error |=
      CheckSet(sets[white][bishop] | sets[white][queen] | sets[black][bishop] | sets[black][queen],
               p.bishops_queens, "ERROR bishops_queens is bad!\n");
  error |= CheckSet(sets[white][rook] | sets[white][queen] | sets[black][rook] | sets[black][queen],
                    p.rooks_queens, "ERROR rooks_queens is bad!\n");
  // 5. No square in two piece sets.
  uint64_t union_of_sets = 0, xor_of_sets = 0;
  for (int colour = black; colour <= white; colour++)
    for (int type = pawn; type <= king; type++) {
      // A square held by two sets stays in the union but cancels out in the xor, so the two
      // results differ there.
      union_of_sets |= sets[colour][type];
      xor_of_sets ^= sets[colour][type];
    }
  if (union_of_sets != xor_of_sets) {
    Print(DISPLAY_GENERAL, "ERROR two pieces on same square\n");
    error = 1;
  }
  // 6. Material against the piece counts.
  int material = 0;
  // The sum is white minus black, so an extra black pawn lowers it by one pawn value. Kings are
  // left out, and so the loop ends at queen.
  for (int type = pawn; type <= queen; type++)
    material += *material_value[type] * (PopCnt(sets[white][type]) - PopCnt(sets[black][type]));
  if (material != p.material_evaluation) {
    Print(DISPLAY_GENERAL, "ERROR  material_evaluation is wrong, good=%d, bad=%d\n", material,
          p.material_evaluation);
    error = 1;
  }
  // 7-18. Piece units, counts and the combined sets.
  auto units = [&](int colour) {
    // A full starting set gives 3*2 + 3*2 + 5*2 + 9 = 31; pawns are counted apart in p.pawns.
    return 3 * PopCnt(sets[colour][knight]) + 3 * PopCnt(sets[colour][bishop]) +
           5 * PopCnt(sets[colour][rook]) + 9 * PopCnt(sets[colour][queen]);
  };
  // Captures error by reference, so a mismatch here also leads to the exit at the end. Each format
  // must take two ints, the recomputed value first.
  auto check_count = [&](int good, int stored, const char *format) {
    if (good == stored) return;
    Print(DISPLAY_GENERAL, format, good, stored);
    error = 1;
  };
  check_count(units(white), p.pieces[white], "ERROR  white_pieces is wrong, good=%d, bad=%d\n");
  check_count(PopCnt(sets[white][knight]), p.TotalKnights[white],
              "ERROR  TotalKnights(white) is wrong, good=%d, bad=%d\n");
  check_count(PopCnt(sets[black][knight]), p.TotalKnights[black],
              "ERROR  TotalKnights(black) is wrong, good=%d, bad=%d\n");
  check_count(PopCnt(sets[white][bishop]), p.TotalBishops[white],
              "ERROR  TotalBishops(white) is wrong, good=%d, bad=%d\n");
  check_count(PopCnt(sets[black][bishop]), p.TotalBishops[black],
              "ERROR  TotalBishops(black) is wrong, good=%d, bad=%d\n");
  check_count(PopCnt(sets[white][rook]), p.TotalRooks[white],
              "ERROR  TotalRooks(white) is wrong, good=%d, bad=%d\n");
  check_count(PopCnt(sets[black][rook]), p.TotalRooks[black],
              "ERROR  TotalRooks(black) is wrong, good=%d, bad=%d\n");
  check_count(PopCnt(sets[white][queen]), p.TotalQueens[white],
              "ERROR  TotalQueens(white) is wrong, good=%d, bad=%d\n");
  check_count(PopCnt(sets[black][queen]), p.TotalQueens[black],
              "ERROR  TotalQueens(black) is wrong, good=%d, bad=%d\n");
  check_count(PopCnt(sets[white][pawn]), p.pawns[white],
              "ERROR  white_pawns is wrong, good=%d, bad=%d\n");
  check_count(units(black), p.pieces[black], "ERROR  black_pieces is wrong, good=%d, bad=%d\n");
  check_count(PopCnt(sets[black][pawn]), p.pawns[black],
              "ERROR  black_pawns is wrong, good=%d, bad=%d\n");
  // 19-30. Every man of every set stands on the board as its code.
  for (int type = pawn; type <= king; type++)
    for (int colour = white; colour >= black; colour--) {
      int code = board_code[colour][type];
      // men & (men - 1) removes the lowest set bit, so each pass handles one man: 12 (binary 1100)
      // becomes 8 (1000).
      for (uint64_t men = sets[colour][type]; men; men &= men - 1) {
        int sq = LSB(men);
        if (p.board[sq] != code) {
          Print(DISPLAY_GENERAL, "ERROR!  board[%d]=%d, should be %d\n", sq, p.board[sq], code);
          error = 1;
        }
        // The stored king square is a third copy of the king's place, besides its set and the
        // board code.
        if (type == king && p.king_square[colour] != sq) {
          Print(DISPLAY_GENERAL, "ERROR!  %s_king is %d, should be %d\n",
                colour == white ? "white" : "black", p.king_square[colour], sq);
          error = 1;
        }
      }
    }
  // 31. Every code on the board stands in its set.
  for (int sq = 0; sq < 64; sq++) {
    int code = p.board[sq];
    if (code == 0) continue;
    int colour = code > 0 ? white : black;
    int type = code > 0 ? code : -code;
    // A code beyond king would index past the seven sets and names. It does not go unnoticed: the
    // comparisons of sets with the board, or of empty squares, report it.
    if (type > king) continue;
    if (!(sets[colour][type] & square_bit[sq])) {
      Print(DISPLAY_GENERAL, "ERROR!  %c_%s/board[%d] don't agree!\n", colour == white ? 'w' : 'b',
            type_names[type], sq);
      error = 1;
    }
  }
  // 32. Empty squares hold nothing on the board.
  for (int sq = 0; sq < 64; sq++)
    if (!((sets[white][0] | sets[black][0]) & square_bit[sq]) && p.board[sq] != 0) {
      Print(DISPLAY_GENERAL, "ERROR!  board[%d]=%d, should be 0\n", sq, p.board[sq]);
      error = 1;
    }
  // 33. The count of all men.
  int men = PopCnt(sets[white][0] | sets[black][0]);
  // Kings count here too, so the starting position gives 32.
  if (men != p.TotalAllPieces) {
    Print(DISPLAY_GENERAL, "ERROR!  TotalAllPieces is wrong, correct=%d  bad=%d\n", men,
          p.TotalAllPieces);
    error = 1;
  }
  // 34-35. Both keys from scratch.
  uint64_t key = 0, pawn_key = 0;
  for (int sq = 0; sq < 64; sq++) {
    int code = p.board[sq];
    // Codes out of range are skipped to keep the piece_random index valid; they have been reported
    // above.
    if (code == 0 || code > king || code < -king) continue;
    int colour = code > 0 ? white : black;
    int type = code > 0 ? code : -code;
    key ^= piece_random[colour][type][sq];
    // The pawn key takes in pawns of both colours and nothing else: no castling rights and no en
    // passant square.
    if (type == pawn) pawn_key ^= piece_random[colour][pawn][sq];
  }
  const PlyStatus &status = tree->status[ply];
  // Square 0 stands for no en passant square; it lies on the first rank, where no such capture can
  // end.
  if (status.ep_square) key ^= enpassant_random[status.ep_square];
  for (int colour = black; colour <= white; colour++) {
    // The key holds a random number for each right that is missing, not for each one held. With
    // castle 1 only the [colour][1] number goes in; with 3 neither does. The test for > 0 comes
    // first because a negative value could still have these bits set, yet means no right.
    if (!(status.castle[colour] > 0 && (status.castle[colour] & 1)))
      key ^= castle_random[colour][0];
    if (!(status.castle[colour] > 0 && (status.castle[colour] & 2)))
      key ^= castle_random[colour][1];
  }
  if (key != p.hash_key) {
    Print(DISPLAY_GENERAL, "ERROR!  hash_key is bad.\n");
    error = 1;
  }
  if (pawn_key != p.pawn_hash_key) {
    Print(DISPLAY_GENERAL, "ERROR!  pawn_hash_key is bad.\n");
    error = 1;
  }
  // The normal way out. Past this point the move and caller arguments matter, as they serve only
  // the report.
  if (!error) return;
  Print(DISPLAY_ALWAYS, "processor id: cpu-%d\n", tree->thread_id);
  Print(DISPLAY_ALWAYS, "current move:\n");
  DisplayChessMove("move=", move);
  DisplayChessBoard(stdout, p);
  Print(DISPLAY_ALWAYS, "called from %s, ply=%d\n", caller, ply);
  Print(DISPLAY_ALWAYS, "node=%" PRIu64 "\n", tree->nodes_searched);
  Print(DISPLAY_ALWAYS, "active path:\n");
  OstrelExit(1);
}
