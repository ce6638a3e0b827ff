// The kit's current position: set, read and count it, and put the start
// position on it.
#include <cstring>

#include "epd/epdkit.h"

// Puts two squares in each byte; the mask keeps a code inside its own nibble, so it cannot spill
// into its neighbour's. A white rook (3) on a1 and a white knight (1) on b1 give byte 0 the value
// 3 | 1 << 4 = 0x13.
void EPDPackBoard(const int16_t board[64], uint8_t packed[32]) {
  for (int square = 0; square < 64; square += 2)
    packed[square / 2] =
        static_cast<uint8_t>((board[square] & 15) | ((board[square + 1] & 15) << 4));
}

void EPDSetKings() {
  EPDEnvironment &env = epd_kit.kit_env;
  // Cleared first, so that a colour without a king ends with -1 and not with an old square.
  env.white_king = env.black_king = EPD_NO_SQUARE;
  // With several kings of a colour the highest square wins.
  for (int16_t square = 0; square < 64; square++) {
    if (epd_kit.kit_board[square] == EPD_WK) env.white_king = square;
    if (epd_kit.kit_board[square] == EPD_BK) env.black_king = square;
  }
}

// Nothing is validated here; EPDIsLegal judges the position afterwards. The move list and the
// stacks stay as they are, so a list generated earlier still describes the old position.
void EPDSetCurrentPosition(const int16_t board[64], int16_t active_colour, int16_t castling,
                           int16_t ep_square, int16_t halfmove_clock, int16_t fullmove_number) {
  memcpy(epd_kit.kit_board, board, sizeof(epd_kit.kit_board));
  EPDEnvironment &env = epd_kit.kit_env;
  env.active_colour = active_colour;
  env.castling = castling;
  env.ep_square = ep_square;
  env.halfmove_clock = halfmove_clock;
  env.fullmove_number = fullmove_number;
  // Has to follow the copy, as it reads the new board.
  EPDSetKings();
}

void EPDInitArray() {
  // clang-format off
  static constexpr int16_t back_rank[8] = {EPD_WR, EPD_WN, EPD_WB, EPD_WQ, EPD_WK, EPD_WB, EPD_WN, EPD_WR};
  // clang-format on
  for (int16_t &code : epd_kit.kit_board) code = EPD_VACANT;
  for (int file = 0; file < 8; file++) {
    epd_kit.kit_board[file] = back_rank[file];
    epd_kit.kit_board[8 + file] = EPD_WP;
    epd_kit.kit_board[48 + file] = EPD_BP;
    // Adding 6 turns a white code into the black one of the same kind: EPD_WR 3 becomes EPD_BR 9.
    epd_kit.kit_board[56 + file] = back_rank[file] + 6;
  }
  EPDEnvironment &env = epd_kit.kit_env;
  env.active_colour = EPD_WHITE;
  env.castling = EPD_CASTLE_ALL;
  env.ep_square = EPD_NO_SQUARE;
  env.halfmove_clock = 0;
  env.fullmove_number = 1;
  EPDSetKings();
}

const int16_t *EPDFetchBoard() {
  memcpy(epd_kit.board_copy, epd_kit.kit_board, sizeof(epd_kit.board_copy));
  return epd_kit.board_copy;
}

// square must be 0-63: there is no range check, and EPD_NO_SQUARE would index before the board.
int16_t EPDFetchCP(int16_t square) { return epd_kit.kit_board[square]; }
int16_t EPDFetchACTC() { return epd_kit.kit_env.active_colour; }
int16_t EPDFetchCAST() { return epd_kit.kit_env.castling; }
int16_t EPDFetchEPSQ() { return epd_kit.kit_env.ep_square; }
int16_t EPDFetchHMVC() { return epd_kit.kit_env.halfmove_clock; }
int16_t EPDFetchFMVN() { return epd_kit.kit_env.fullmove_number; }

// Counts afresh on each call; the figures are not kept up to date as moves are executed.
void EPDCensus() {
  memset(epd_kit.census_colour, 0, sizeof(epd_kit.census_colour));
  memset(epd_kit.census_piece, 0, sizeof(epd_kit.census_piece));
  for (int16_t code : epd_kit.kit_board) {
    // Only men count; a code outside 0-11 never stands on a kit board.
    if (code < EPD_WP || code > EPD_BK) continue;
    epd_kit.census_colour[cp_colour[code]]++;
    epd_kit.census_piece[cp_colour[code]][cp_piece[code]]++;
  }
}
