// Executing and retracting moves on the current position, the legal move
// list with its check, mate, stalemate and disambiguation flags, and the
// legality test of whole positions.
#include <initializer_list>

#include "epd/epdkit.h"

namespace {

// Home squares of the kings and rooks, which the castling bits follow.
constexpr int16_t E1 = 4, H1 = 7, A1 = 0, E8 = 60, H8 = 63, A8 = 56;

// Moves the castling king and rook to their new squares, or back home.
void PlaceCastling(int16_t colour, bool king_side, bool undo) {
  int16_t *board = epd_kit.kit_board;
  // First square of the colour's back rank. Black castling queen side has base 56: the king goes
  // from 60 to 58 and the rook from 56 to 59.
  const int base = colour == EPD_WHITE ? 0 : 56;
  const int16_t king = colour_piece_cp[colour][EPD_KING];
  const int16_t rook = colour_piece_cp[colour][EPD_ROOK];
  const int rook_home = base + (king_side ? 7 : 0);
  const int king_to = base + (king_side ? 6 : 2), rook_to = base + (king_side ? 5 : 3);
  // The four squares are distinct, so the order of the writes does not matter. Undoing can simply
  // vacate the target squares, because castling passes over empty ones.
  board[base + 4] = undo ? king : EPD_VACANT;
  board[rook_home] = undo ? rook : EPD_VACANT;
  board[king_to] = undo ? EPD_VACANT : king;
  board[rook_to] = undo ? EPD_VACANT : rook;
}

}  // namespace

// Plays a move for the side to move without refusing an illegal one: it only marks it, and the
// caller looks at the flag. Flags are added and never cleared, and they outlast EPDRetract, which
// is how the list passes below collect their results.
void EPDExecute(EPDMove *move) {
  // Tested before either stack is pushed; a move at ply 511 is already fatal.
  if (epd_kit.kit_ply >= EPD_STACK_SIZE - 1) EPDFatal("EPDExecute: played move history overflow");
  EPDEnvironment &env = epd_kit.kit_env;
  *epd_kit.env_stack_top++ = env;
  *epd_kit.ply_stack_top++ = {epd_kit.list_count, epd_kit.list_first, epd_kit.list_current};
  move->flags |= EPD_FLAG_EXECUTED;

  // Change the board by the move's special kind.
  int16_t *board = epd_kit.kit_board;
  // The mover's colour, kept because active_colour changes sides before the later steps that need
  // it.
  const int16_t colour = env.active_colour;
  const int16_t from = move->from, to = move->to;
  switch (move->special) {
    case EPD_SPECIAL_NONE:
      board[from] = EPD_VACANT;
      board[to] = move->moving;
      break;
    case EPD_SPECIAL_EN_PASSANT:
      board[from] = EPD_VACANT;
      board[to] = move->moving;
      // The captured pawn is not on the target square: a white pawn going from e5 (36) to d6 (43)
      // removes the one on d5 (35).
      board[colour == EPD_WHITE ? to - 8 : to + 8] = EPD_VACANT;
      break;
    case EPD_SPECIAL_CASTLE_KING:
      PlaceCastling(colour, true, false);
      break;
    case EPD_SPECIAL_CASTLE_QUEEN:
      PlaceCastling(colour, false, false);
      break;
    case EPD_SPECIAL_PROMOTE_KNIGHT:
    case EPD_SPECIAL_PROMOTE_BISHOP:
    case EPD_SPECIAL_PROMOTE_ROOK:
    case EPD_SPECIAL_PROMOTE_QUEEN:
      board[from] = EPD_VACANT;
      board[to] = colour_piece_cp[colour][promotion_piece[move->special]];
      break;
    default:
      EPDSwitchFault("EPDExecute");
  }

  env.active_colour = other_colour[colour];

  // Castling rights go with a king or rook leaving home or a rook taken there.
  if (env.castling != 0) {
    // One move can cost both sides a right: a rook going from h1 to take on h8 clears
    // EPD_CASTLE_WK through from and EPD_CASTLE_BK through to.
    auto touches = [from, to](int16_t home) { return from == home || to == home; };
    if (from == E1 || touches(H1)) env.castling &= ~EPD_CASTLE_WK;
    if (from == E1 || touches(A1)) env.castling &= ~EPD_CASTLE_WQ;
    if (from == E8 || touches(H8)) env.castling &= ~EPD_CASTLE_BK;
    if (from == E8 || touches(A8)) env.castling &= ~EPD_CASTLE_BQ;
  }

  // The square a double step passed, whether or not a pawn could take there.
  if (move->moving == EPD_WP && from / 8 == 1 && to / 8 == 3)
    env.ep_square = static_cast<int16_t>(from + 8);
  else if (move->moving == EPD_BP && from / 8 == 6 && to / 8 == 4)
    env.ep_square = static_cast<int16_t>(from - 8);
  else
    env.ep_square = EPD_NO_SQUARE;

  // An en passant capture has captured vacant, but resets the clock as a pawn move; so does a
  // promotion, whose moving is the pawn.
  if (move->captured != EPD_VACANT || cp_piece[move->moving] == EPD_PAWN)
    env.halfmove_clock = 0;
  else
    env.halfmove_clock++;
  // The side has already changed, so White to move here means that Black has just played.
  if (env.active_colour == EPD_WHITE) env.fullmove_number++;

  // Must come before the attack tests, which use these squares. PlaceCastling does not read to, so
  // a castling move has to carry the king's target square there for this.
  if (move->moving == EPD_WK) env.white_king = to;
  if (move->moving == EPD_BK) env.black_king = to;

  const int16_t own_king = colour == EPD_WHITE ? env.white_king : env.black_king;
  const int16_t their_king = colour == EPD_WHITE ? env.black_king : env.white_king;
  if (EPDAttack(colour, their_king)) move->flags |= EPD_FLAG_CHECK;
  if (EPDAttack(env.active_colour, own_king)) move->flags |= EPD_FLAG_ILLEGAL;
  epd_kit.kit_ply++;
}

// Undoes the latest execution only, so moves must be retracted in reverse order. The saved
// environment brings back side, castling, clocks and king squares at once; just the board has to
// be worked back from the move.
void EPDRetract(EPDMove *move) {
  epd_kit.kit_ply--;
  epd_kit.kit_env = *--epd_kit.env_stack_top;
  // Brings back the list that was current before the move, so a list generated in between, such as
  // the replies in EPDMLScanMate, is dropped.
  const EPDListState state = *--epd_kit.ply_stack_top;
  epd_kit.list_count = state.count;
  epd_kit.list_first = state.first;
  epd_kit.list_current = state.current;

  int16_t *board = epd_kit.kit_board;
  // Read after the environment is restored, so this is again the colour that made the move.
  const int16_t colour = epd_kit.kit_env.active_colour;
  switch (move->special) {
    // captured is vacant for this kind, so the taken pawn is put back from the mover's colour.
    case EPD_SPECIAL_EN_PASSANT:
      board[move->to] = EPD_VACANT;
      board[move->from] = move->moving;
      if (colour == EPD_WHITE)
        board[move->to - 8] = EPD_BP;
      else
        board[move->to + 8] = EPD_WP;
      break;
    case EPD_SPECIAL_CASTLE_KING:
      PlaceCastling(colour, true, true);
      break;
    case EPD_SPECIAL_CASTLE_QUEEN:
      PlaceCastling(colour, false, true);
      break;
    // Also covers promotions: moving is the pawn, so the promoted piece disappears from the target
    // and the pawn returns to its from square.
    default:
      board[move->to] = move->captured;
      board[move->from] = move->moving;
      break;
  }
}

// Finds the move through the list_current saved at its execution. That is why list_current is set
// to a move before EPDExecute is called on it. At least one move must be on the stack.
void EPDRetractUpdate() { EPDRetract(epd_kit.ply_stack_top[-1].current); }

void EPDRetractAll() {
  while (epd_kit.kit_ply > 0) EPDRetractUpdate();
}

// Forgets the history but keeps the position reached: board and environment are untouched, and the
// moves played so far can no longer be retracted.
void EPDCollapse() {
  if (epd_kit.kit_ply == 0) return;
  epd_kit.tree_top = epd_kit.move_tree;
  epd_kit.env_stack_top = epd_kit.env_stack;
  epd_kit.ply_stack_top = epd_kit.ply_stack;
  epd_kit.kit_ply = 0;
}

// Generates no moves, so the current list does not belong to the start position until a generator
// call follows.
void EPDReset() {
  EPDCollapse();
  EPDInitArray();
}

// Executes the list's own entry, not the caller's move, so the pointer saved for EPDRetractUpdate
// leads into the list. Flags set by the execution do not reach the caller's copy.
void EPDExecuteUpdate(const EPDMove *move) {
  EPDMove *entry = EPDFindMove(move);
  if (entry == nullptr) EPDFatal("EPDExecuteUpdate: can't find move");
  epd_kit.list_current = entry;
  EPDExecute(entry);
}

// Tries every move once, leaving the position as it was and the check and illegal flags on the
// list entries.
void EPDMLExec() {
  for (int16_t i = 0; i < epd_kit.list_count; i++) {
    EPDMove *move = &epd_kit.list_first[i];
    epd_kit.list_current = move;
    EPDExecute(move);
    EPDRetract(move);
  }
}

// Swaps illegal moves behind the legal ones and shortens the count. With legal a, b and illegal X,
// Y, the list a X b Y becomes a Y b X, then a b Y X, and the count drops from 4 to 2. The order of
// the legal moves may change.
void EPDMLPolice() {
  EPDMove *list = epd_kit.list_first;
  int16_t removed = 0;
  for (int16_t i = 0; i < epd_kit.list_count - removed;) {
    if (list[i].flags & EPD_FLAG_ILLEGAL) {
      // The last move still listed takes its place, and is tested in turn.
      const int16_t last = static_cast<int16_t>(epd_kit.list_count - removed - 1);
      const EPDMove illegal = list[i];
      list[i] = list[last];
      list[last] = illegal;
      removed++;
    } else {
      i++;
    }
  }
  epd_kit.list_count = static_cast<int16_t>(epd_kit.list_count - removed);
}

// Runs after EPDMLPolice, so a pinned piece that cannot legally reach the square forces no extra
// letter or digit on the other.
void EPDMLDisambiguate() {
  EPDMove *list = epd_kit.list_first;
  for (int16_t i = 0; i < epd_kit.list_count; i++) {
    EPDMove &move = list[i];
    const int16_t kind = cp_piece[move.moving];
    if (kind == EPD_PAWN || kind == EPD_KING) continue;
    int n = 0, same_rank = 0, same_file = 0;
    for (int16_t j = 0; j < epd_kit.list_count; j++) {
      const EPDMove &other = list[j];
      if (j == i || other.moving != move.moving || other.to != move.to) continue;
      n++;
      if (other.from / 8 == move.from / 8) same_rank++;
      if (other.from % 8 == move.from % 8) same_file++;
    }
    if (n == 0) continue;
    // The file when it tells the moves apart, the rank when only the rank
    // does, both when neither alone does.
    if (same_rank > 0) {
      move.flags |= EPD_FLAG_NEED_FILE;
      if (same_file > 0) move.flags |= EPD_FLAG_NEED_RANK;
    } else {
      move.flags |= same_file > 0 ? EPD_FLAG_NEED_RANK : EPD_FLAG_NEED_FILE;
    }
  }
}

// Looks one reply deep after each move and stops at the first legal reply. It expects a policed
// list, with illegal moves already gone.
void EPDMLScanMate() {
  for (int16_t i = 0; i < epd_kit.list_count; i++) {
    EPDMove *move = &epd_kit.list_first[i];
    epd_kit.list_current = move;
    EPDExecute(move);
    EPDGeneratePL();
    bool any_legal = false;
    for (int16_t r = 0; r < epd_kit.list_count && !any_legal; r++) {
      EPDMove *reply = &epd_kit.list_first[r];
      epd_kit.list_current = reply;
      EPDExecute(reply);
      EPDRetract(reply);
      any_legal = (reply->flags & EPD_FLAG_ILLEGAL) == 0;
    }
    // Has to be asked before the move is retracted, while the side to move is still the one that
    // must reply.
    const bool in_check = EPDTestAKIC() != 0;
    // Also makes the outer list current again, which the loop's count and list_first depend on.
    EPDRetract(move);
    if (any_legal) continue;
    if (in_check)
      move->flags |= EPD_FLAG_MATE;
    else
      move->flags |= EPD_FLAG_DRAW | EPD_FLAG_STALEMATE;
  }
}

// The order is fixed: the trial execution sets the illegal flags that EPDMLPolice reads, and
// disambiguation needs the shortened list.
void EPDGenClean() {
  EPDGeneratePL();
  EPDMLExec();
  EPDMLPolice();
  EPDMLDisambiguate();
}

// Costs a reply generation for each legal move; EPDGenClean alone is enough where mate and
// stalemate flags are not needed.
void EPDGenMoves() {
  EPDGenClean();
  EPDMLScanMate();
}

int16_t EPDIsLegal() {
  const EPDEnvironment &env = epd_kit.kit_env;
  const int16_t *board = epd_kit.kit_board;
  // A side to move and an en passant square the generator can work with.
  if (env.active_colour != EPD_WHITE && env.active_colour != EPD_BLACK) return 0;
  if (env.ep_square < EPD_NO_SQUARE || env.ep_square > 63) return 0;

  EPDCensus();
  const auto &count = epd_kit.census_piece;
  for (int colour = 0; colour < 2; colour++)
    if (count[colour][EPD_PAWN] > 8) return 0;

  // Men beyond the first set can only come from promotions.
  for (int colour = 0; colour < 2; colour++) {
    // Each missing pawn allows one extra man. Six pawns, three knights and two queens leave 2 - 1
    // - 1 = 0 and pass; a third queen gives -1 and fails.
    int spare = 8 - count[colour][EPD_PAWN];
    for (int16_t kind : {EPD_KNIGHT, EPD_BISHOP, EPD_ROOK})
      if (count[colour][kind] > 2) spare -= count[colour][kind] - 2;
    if (count[colour][EPD_QUEEN] > 1) spare -= count[colour][EPD_QUEEN] - 1;
    if (spare < 0) return 0;
  }

  if (count[EPD_WHITE][EPD_KING] != 1 || count[EPD_BLACK][EPD_KING] != 1) return 0;

  for (int file = 0; file < 8; file++)
    for (int square : {file, 56 + file})
      if (board[square] == EPD_WP || board[square] == EPD_BP) return 0;

  const int16_t castling = env.castling;
  // PlaceCastling writes king and rook without looking at what stands on the squares, so a right
  // is accepted only with both men at home.
  if ((castling & EPD_CASTLE_WK) && (board[E1] != EPD_WK || board[H1] != EPD_WR)) return 0;
  if ((castling & EPD_CASTLE_WQ) && (board[E1] != EPD_WK || board[A1] != EPD_WR)) return 0;
  if ((castling & EPD_CASTLE_BK) && (board[E8] != EPD_BK || board[H8] != EPD_BR)) return 0;
  if ((castling & EPD_CASTLE_BQ) && (board[E8] != EPD_BK || board[A8] != EPD_BR)) return 0;

  // The en passant square lies behind a pawn that has just made its double step.
  const int16_t ep = env.ep_square;
  if (ep != EPD_NO_SQUARE) {
    if (env.active_colour == EPD_WHITE) {
      // After Black's e7-e5 the square is e6 (44): the pawn stands on 36, and 44 and 52 are empty.
      // The rank test comes first and keeps both neighbouring indices on the board.
      if (ep / 8 != 5 || board[ep - 8] != EPD_BP || board[ep] != EPD_VACANT ||
          board[ep + 8] != EPD_VACANT)
        return 0;
    } else {
      if (ep / 8 != 2 || board[ep + 8] != EPD_WP || board[ep] != EPD_VACANT ||
          board[ep - 8] != EPD_VACANT)
        return 0;
    }
  }

  // The side that has just moved may not have left its king attacked. Exactly one king each was
  // established above, so there is a king to test.
  if (EPDTestPKIC()) return 0;
  return 1;
}

// Tells whether one more move can be played and EPDGenMoves then run, which executes two further
// plies. Ply 508 is the last accepted: the executions start at 508, 509 and 510, and EPDExecute
// refuses 511. The current list must also end at least 768 entries before the end of the move
// tree.
bool EPDRoomForAnotherPly() {
  const EPDMove *end = epd_kit.list_first + epd_kit.list_count;
  return epd_kit.kit_ply + 2 < EPD_STACK_SIZE - 1 &&
         end + 3 * EPD_MOVE_TREE_MARGIN <= epd_kit.move_tree + EPD_MOVE_TREE_SIZE;
}
