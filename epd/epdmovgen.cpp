// The kit's move generator: a square-by-square scan of the board in a fixed
// order, stepping through the bordered mask to stay on the board; and the
// square-attack test with the king-in-check tests built on it.
#include "epd/epdkit.h"

namespace {

// The most moves one man can add to a list (a queen in the open, a pawn
// with its promotions, a king with both castlings).
constexpr int MAX_MOVES_OF_ONE_MAN = 28;

inline bool OnBoard(int bordered) { return bordered_board[bordered] == EPD_VACANT; }

inline void AddMove(int16_t from, int16_t to, int16_t moving, int16_t special) {
  EPDMove *move = epd_kit.tree_top++;
  move->flags = 0;
  move->from = from;
  move->to = to;
  move->moving = moving;
  move->captured = epd_kit.kit_board[to];
  move->special = special;
}

// A push or a capture by a pawn; a move to the last rank comes four times.
inline void AddPawnMove(int16_t from, int16_t to, int16_t moving, bool promotes) {
  if (!promotes) {
    AddMove(from, to, moving, EPD_SPECIAL_NONE);
    return;
  }
  for (int16_t special = EPD_SPECIAL_PROMOTE_KNIGHT; special <= EPD_SPECIAL_PROMOTE_QUEEN;
       special++)
    AddMove(from, to, moving, special);
}

// Pawn moves of colour; forward is +8 for white and -8 for black, and the
// two captures run towards the a-file first.
void GeneratePawn(int16_t square, int16_t code, int16_t colour) {
  const int16_t *board = epd_kit.kit_board;
  const int rank = square / 8, file = square % 8;
  const int forward = colour == EPD_WHITE ? 8 : -8;
  const int start_rank = colour == EPD_WHITE ? 1 : 6;
  const int last_but_one = colour == EPD_WHITE ? 6 : 1;
  const int ep_rank = colour == EPD_WHITE ? 4 : 3;
  // A pawn on its own last rank has nowhere to go (never in a legal position).
  if (rank == (colour == EPD_WHITE ? 7 : 0)) return;
  const bool promotes = rank == last_but_one;
  const int16_t ahead = static_cast<int16_t>(square + forward);
  if (board[ahead] == EPD_VACANT) {
    AddPawnMove(square, ahead, code, promotes);
    if (rank == start_rank && board[ahead + forward] == EPD_VACANT)
      AddMove(square, static_cast<int16_t>(ahead + forward), code, EPD_SPECIAL_NONE);
  }
  const int16_t other = other_colour[colour];
  const int16_t left = static_cast<int16_t>(ahead - 1), right = static_cast<int16_t>(ahead + 1);
  if (file != 0 && cp_colour[board[left]] == other) AddPawnMove(square, left, code, promotes);
  if (file != 7 && cp_colour[board[right]] == other) AddPawnMove(square, right, code, promotes);
  const int16_t ep = epd_kit.kit_env.ep_square;
  if (rank == ep_rank && ep != EPD_NO_SQUARE) {
    if (file != 0 && left == ep) AddMove(square, left, code, EPD_SPECIAL_EN_PASSANT);
    if (file != 7 && right == ep) AddMove(square, right, code, EPD_SPECIAL_EN_PASSANT);
  }
}

// Single steps in directions first..last (knight jumps, king steps).
void GenerateSteps(int16_t square, int16_t code, int16_t colour, int first, int last) {
  const int bordered = BorderedIndex(square);
  for (int d = first; d <= last; d++) {
    if (!OnBoard(bordered + bordered_step[d])) continue;
    const int16_t to = static_cast<int16_t>(square + sq_step[d]);
    if (cp_colour[epd_kit.kit_board[to]] != colour) AddMove(square, to, code, EPD_SPECIAL_NONE);
  }
}

// Rays in directions first..last, each ending at the first man met.
void GenerateRays(int16_t square, int16_t code, int16_t colour, int first, int last) {
  const int16_t other = other_colour[colour];
  for (int d = first; d <= last; d++) {
    int bordered = BorderedIndex(square) + bordered_step[d];
    int16_t to = static_cast<int16_t>(square + sq_step[d]);
    for (; OnBoard(bordered); bordered += bordered_step[d], to += sq_step[d]) {
      const int16_t target = epd_kit.kit_board[to];
      if (target == EPD_VACANT) {
        AddMove(square, to, code, EPD_SPECIAL_NONE);
        continue;
      }
      if (cp_colour[target] == other) AddMove(square, to, code, EPD_SPECIAL_NONE);
      break;
    }
  }
}

// Castling from the king's square; the castling bits vouch for the king and
// rook on their home squares. b1 (b8) need only be vacant.
void GenerateCastling(int16_t square, int16_t code, int16_t colour) {
  const int16_t *board = epd_kit.kit_board;
  const int16_t castling = epd_kit.kit_env.castling;
  const int16_t other = other_colour[colour];
  const int base = colour == EPD_WHITE ? 0 : 56;  // a1 or a8
  const int16_t king_side = colour == EPD_WHITE ? EPD_CASTLE_WK : EPD_CASTLE_BK;
  const int16_t queen_side = colour == EPD_WHITE ? EPD_CASTLE_WQ : EPD_CASTLE_BQ;
  auto safe = [other](int at) { return !EPDAttack(other, static_cast<int16_t>(at)); };
  auto vacant = [board](int at) { return board[at] == EPD_VACANT; };
  if ((castling & king_side) && safe(base + 4) && vacant(base + 5) && safe(base + 5) &&
      vacant(base + 6) && safe(base + 6))
    AddMove(square, static_cast<int16_t>(base + 6), code, EPD_SPECIAL_CASTLE_KING);
  if ((castling & queen_side) && safe(base + 4) && vacant(base + 3) && safe(base + 3) &&
      vacant(base + 2) && safe(base + 2) && vacant(base + 1))
    AddMove(square, static_cast<int16_t>(base + 2), code, EPD_SPECIAL_CASTLE_QUEEN);
}

}  // namespace

void EPDGeneratePL() {
  EPDMove *start = epd_kit.move_tree;
  if (epd_kit.kit_ply > 0) {
    const EPDListState &newest = epd_kit.ply_stack_top[-1];
    start = newest.first + newest.count;
  }
  EPDMove *const limit = epd_kit.move_tree + EPD_MOVE_TREE_SIZE;
  if (start >= limit - EPD_MOVE_TREE_MARGIN)
    EPDFatal("EPDGeneratePL: move tree size safety limit exceeded");
  epd_kit.list_first = epd_kit.tree_top = epd_kit.list_current = start;

  const int16_t colour = epd_kit.kit_env.active_colour;
  for (int16_t square = 0; square < 64; square++) {
    const int16_t code = epd_kit.kit_board[square];
    if (cp_colour[code] != colour) continue;
    // A board beyond any legal position (dozens of queens) could outrun the
    // margin; stop before a man's moves could pass the end of the tree.
    if (epd_kit.tree_top + MAX_MOVES_OF_ONE_MAN > limit)
      EPDFatal("EPDGeneratePL: move tree size safety limit exceeded");
    switch (cp_piece[code]) {
      case EPD_PAWN:
        GeneratePawn(square, code, colour);
        break;
      case EPD_KNIGHT:
        GenerateSteps(square, code, colour, 8, 15);
        break;
      case EPD_BISHOP:
        GenerateRays(square, code, colour, 4, 7);
        break;
      case EPD_ROOK:
        GenerateRays(square, code, colour, 0, 3);
        break;
      case EPD_QUEEN:
        GenerateRays(square, code, colour, 0, 7);
        break;
      case EPD_KING:
        GenerateSteps(square, code, colour, 0, 7);
        GenerateCastling(square, code, colour);
        break;
    }
  }
  epd_kit.list_count = static_cast<int16_t>(epd_kit.tree_top - start);
}

int16_t EPDAttack(int16_t colour, int16_t square) {
  // A missing king has the square -1: nothing attacks it.
  if (square < 0 || square > 63) return 0;
  const int16_t *board = epd_kit.kit_board;
  const int bordered = BorderedIndex(square);
  // Pawns: a white attacker stands one rank below, a black one above.
  if (colour == EPD_WHITE) {
    if (OnBoard(bordered - 15) && board[square - 7] == EPD_WP) return 1;
    if (OnBoard(bordered - 17) && board[square - 9] == EPD_WP) return 1;
  } else {
    if (OnBoard(bordered + 17) && board[square + 9] == EPD_BP) return 1;
    if (OnBoard(bordered + 15) && board[square + 7] == EPD_BP) return 1;
  }
  const int16_t knight = colour_piece_cp[colour][EPD_KNIGHT];
  for (int d = 8; d < 16; d++)
    if (OnBoard(bordered + bordered_step[d]) && board[square + sq_step[d]] == knight) return 1;
  const int16_t queen = colour_piece_cp[colour][EPD_QUEEN];
  for (int d = 0; d < 8; d++) {
    const int16_t slider = colour_piece_cp[colour][d < 4 ? EPD_ROOK : EPD_BISHOP];
    int b = bordered + bordered_step[d];
    int to = square + sq_step[d];
    while (OnBoard(b) && board[to] == EPD_VACANT) b += bordered_step[d], to += sq_step[d];
    if (OnBoard(b) && (board[to] == slider || board[to] == queen)) return 1;
  }
  const int16_t king = colour_piece_cp[colour][EPD_KING];
  for (int d = 0; d < 8; d++)
    if (OnBoard(bordered + bordered_step[d]) && board[square + sq_step[d]] == king) return 1;
  return 0;
}

int16_t EPDWhiteAttacks(int16_t square) { return EPDAttack(EPD_WHITE, square); }
int16_t EPDBlackAttacks(int16_t square) { return EPDAttack(EPD_BLACK, square); }

int16_t EPDTestAKIC() {
  const EPDEnvironment &env = epd_kit.kit_env;
  return env.active_colour == EPD_WHITE ? EPDBlackAttacks(env.white_king)
                                        : EPDWhiteAttacks(env.black_king);
}

int16_t EPDTestPKIC() {
  const EPDEnvironment &env = epd_kit.kit_env;
  return env.active_colour == EPD_BLACK ? EPDBlackAttacks(env.white_king)
                                        : EPDWhiteAttacks(env.black_king);
}

int16_t EPDFetchMoveCount() { return epd_kit.list_count; }

EPDMove *EPDFetchMove(int16_t index) {
  epd_kit.move_copy = epd_kit.list_first[index];
  return &epd_kit.move_copy;
}

int16_t EPDSameMoveRef(const EPDMove *a, const EPDMove *b) {
  return a->to == b->to && a->from == b->from && a->moving == b->moving &&
         a->captured == b->captured && a->special == b->special;
}

EPDMove *EPDFindMove(const EPDMove *move) {
  for (int16_t i = 0; i < epd_kit.list_count; i++)
    if (EPDSameMoveRef(&epd_kit.list_first[i], move)) return &epd_kit.list_first[i];
  return nullptr;
}

void EPDSetMoveFlags(EPDMove *move) {
  const EPDMove *found = EPDFindMove(move);
  if (found != nullptr) move->flags = found->flags;
}
