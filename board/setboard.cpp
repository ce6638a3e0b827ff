#include "board/setboard.h"

#include <cstdio>
#include <cstring>

#include "board/attacks.h"
#include "board/boolean.h"
#include "board/init.h"
#include "common/console.h"
#include "common/gamestate.h"

static const char *Field(int count, char fields[][WORD_SIZE], int i) {
  return i < count ? fields[i] : "";
}

// 1. The placement field into board; 0 after "more than 8 squares".
static int ReadPlacement(const char *text, int8_t *board) {
  static const char codes[] = "kqrbnp*PNBRQK*12345678/";
  static const int8_t values[] = {-6, -5, -4, -3, -2, -1, 0, 1, 2, 3, 4, 5, 6, 0};
  static const int rank_starts[8] = {56, 48, 40, 32, 24, 16, 8, 0};
  int rank = 0, square = 56, filled = 0;
  for (const char *c = text; *c; c++) {
    const char *match = strchr(codes, *c);
    if (!match) break;
    int index = int(match - codes);
    if (index < 14) {
      if (filled >= 8) {
        PrintDirect("more than 8 squares on one rank\n");
        return 0;
      }
      board[square++] = values[index];
      filled++;
    } else if (index < 22) {
      int skip = index - 13;
      if (filled + skip > 8) {
        PrintDirect("more than 8 squares on one rank\n");
        return 0;
      }
      square += skip;
      filled += skip;
    } else {
      if (rank == 7) break;
      square = rank_starts[++rank];
      filled = 0;
    }
  }
  return 1;
}

int SetBoard(PlyStatus *status, int count, char fields[][WORD_SIZE], int special) {
  SearchTree *tree = shared->block[0];
  int8_t board[64] = {0};
  int error = 0;
  // 1. Piece placement.
  if (!ReadPlacement(Field(count, fields, 0), board)) error = 1;
  // 2. Side to move.
  const char *side_text = Field(count, fields, 1);
  int side = black;
  if (side_text[0] == 'w')
    side = white;
  else if (side_text[0] != 'b') {
    PrintDirect("side to move is bad\n");
    error = 1;
  }
  // 3. Castling rights.
  int castle[2] = {0, 0};
  const char *castle_text = Field(count, fields, 2);
  if (count > 2 && castle_text[0] != '-')
    for (const char *c = castle_text; *c; c++) {
      if (*c == 'K')
        castle[white] |= 1;
      else if (*c == 'Q')
        castle[white] |= 2;
      else if (*c == 'k')
        castle[black] |= 1;
      else if (*c == 'q')
        castle[black] |= 2;
      else {
        PrintDirect("castling status is bad.\n");
        error = 1;
      }
    }
  // 4. En passant square.
  int ep = 0;
  const char *ep_text = Field(count, fields, 3);
  if (count > 3 && ep_text[0] && ep_text[0] != '-') {
    if (ep_text[0] >= 'a' && ep_text[0] <= 'h' && ep_text[1] >= '1' && ep_text[1] <= '8')
      ep = SquareAt(ep_text[1] - '1', ep_text[0] - 'a');
    else {
      PrintDirect("enpassant status is bad.\n");
      error = 1;
    }
  }
  // 5. Copy the board and the rights.
  for (int sq = 0; sq < 64; sq++) tree->position.board[sq] = board[sq];
  status->castle[black] = castle[black];
  status->castle[white] = castle[white];
  status->ep_square = 0;
  // 6. The square passed over lies on the 6th rank only with white to move,
  // on the 3rd only with black; the double step that passed it leaves its
  // pawn in front of it and both the square and the one behind it empty. A
  // capture onto an occupied square would corrupt the board.
  if (ep) {
    const int needed_rank = side == white ? 5 : 2;
    const int ahead = side == white ? -8 : 8;
    const int pawn_code = side == white ? -pawn : pawn;
    if (Rank(ep) != needed_rank) {
      PrintDirect("enpassant status is bad (must be on the %s rank with %s to move).\n",
                  side == white ? "6th" : "3rd", side == white ? "white" : "black");
      error = 1;
      ep = 0;
    } else if (board[ep + ahead] != pawn_code || board[ep] || board[ep - ahead]) {
      PrintDirect("enpassant status is bad (no double pawn step can have passed %c%c).\n",
                  'a' + File(ep), '1' + Rank(ep));
      error = 1;
      ep = 0;
    } else {
      status->ep_square = ep;
    }
  }
  // 7. Fifty-move count.
  status->fifty_moves = 0;
  // 8. Every right needs its king and its rook at home.
  struct Home {
    int colour, right, square, code;
  };
  // clang-format off
  static const Home homes[6] = {{white, 3, E1,  king}, {white, 2, A1,  rook}, {white, 1, H1,  rook},
                                {black, 3, E8, -king}, {black, 2, A8, -rook}, {black, 1, H8, -rook}};
  // clang-format on
  for (const Home &home : homes)
    if ((castle[home.colour] & home.right) && board[home.square] != home.code) {
      PrintDirect("ERROR-- castling status does not match board position\n");
      error = 1;
      break;
    }
  // 9. Keep the square only when a pawn named below stands by it.
  if (status->ep_square) {
    int sq = status->ep_square;
    auto holds = [&](int s, int code) { return s >= 0 && s < 64 && board[s] == code; };
    int keep = side == white ? holds(sq + 8, -pawn) || holds(sq - 7, pawn) || holds(sq - 9, pawn)
                             : holds(sq - 8, pawn) || holds(sq + 7, -pawn) || holds(sq + 9, -pawn);
    if (!keep) status->ep_square = 0;
  }
  // 10. Bitboards and the side to move.
  SetChessBitBoards(status);
  wtm = side;
  // 11. A bad string or position falls back to the start, in the status
  // that was handed in: the book builder sets up games in ply 1's.
  if (error || InvalidPosition(tree)) {
    Print(DISPLAY_ALWAYS, "bad string = \"%s\"\n",
          special ? initial_position : Field(count, fields, 0));
    // The fallback is the normal array, never a stored start: that would
    // keep an earlier set-up, or read the same bad text again. The stored
    // text is left to the caller.
    char kept[INITIAL_POSITION_SIZE];
    snprintf(kept, sizeof(kept), "%s", initial_position);
    initial_position[0] = 0;
    InitializeChessBoard(status);
    snprintf(initial_position, sizeof(initial_position), "%s", kept);
    Print(DISPLAY_ALWAYS, "Illegal position, using normal initial chess position\n");
    return 0;
  }
  // 12. A good position: fresh game state.
  if (log_file) DisplayChessBoard(log_file, tree->position);
  tree->repetition_index[black] = tree->repetition_index[white] = 0;
  status->fifty_moves = 0;
  if (!special) {
    last_mate_score = 0;
    for (int ply = 0; ply < MAXPLY; ply++) tree->killers[ply].move1 = tree->killers[ply].move2 = 0;
    for (int colour = black; colour <= white; colour++)
      for (int i = 0; i < REPETITION_SIZE; i++) tree->repetition_list[colour][i] = 0;
    last_pv.pathl = 0;
    last_pv.depth = 0;
    tree->pv[0].pathl = 0;
    tree->pv[0].depth = 0;
    shared->moves_out_of_book = 0;
  }
  return 1;
}

int InvalidPosition(SearchTree *tree) {
  const Position &p = tree->position;
  int error = 0;
  for (int colour = white; colour >= black; colour--) {
    const char *name = colour == white ? "white" : "black";
    const uint64_t *sets = p.bitboards[colour];
    int pawns = PopCnt(sets[pawn]), knights = PopCnt(sets[knight]), bishops = PopCnt(sets[bishop]);
    int rooks = PopCnt(sets[rook]), queens = PopCnt(sets[queen]), kings = PopCnt(sets[king]);
    if (pawns > 8) {
      Print(DISPLAY_ALWAYS, "illegal position, too many %s pawns\n", name);
      error = 1;
    }
    if (pawns + knights > 10) {
      Print(DISPLAY_ALWAYS, "illegal position, too many %s knights\n", name);
      error = 1;
    }
    if (pawns + bishops > 10) {
      Print(DISPLAY_ALWAYS, "illegal position, too many %s bishops\n", name);
      error = 1;
    }
    if (pawns + rooks > 10) {
      Print(DISPLAY_ALWAYS, "illegal position, too many %s rooks\n", name);
      error = 1;
    }
    if (pawns + queens > 10) {
      Print(DISPLAY_ALWAYS, "illegal position, too many %s queens\n", name);
      error = 1;
    }
    if (kings == 0) {
      Print(DISPLAY_ALWAYS, "illegal position, no %s king\n", name);
      error = 1;
    }
    // Everything after the set-up keeps one square per king.
    if (kings > 1) {
      Print(DISPLAY_ALWAYS, "illegal position, too many %s kings\n", name);
      error = 1;
    }
    if (pawns + knights + bishops + rooks + queens > 15) {
      Print(DISPLAY_ALWAYS, "illegal position, too many %s pieces\n", name);
      error = 1;
    }
    if (sets[pawn] & (rank_mask[0] | rank_mask[7])) {
      Print(DISPLAY_ALWAYS, "illegal position, %s pawns on first/eighth rank(s)\n", name);
      error = 1;
    }
  }
  if (error) return 1;
  if (Attacked(tree, p.king_square[wtm ^ 1], wtm)) {
    Print(DISPLAY_ALWAYS, "ERROR side not on move is in check!\n");
    return 1;
  }
  return 0;
}
