// Board conventions shared by every subsystem: squares, colours, piece
// types, the move word, scores, and the position record.
#pragma once

#include <cstdint>

using BITBOARD = uint64_t;

// Colour-indexed arrays are [black, white]; wtm is 1 when white is to move.
enum Colour : int { black = 0, white = 1 };
inline constexpr int Flip(int colour) { return colour ^ 1; }

enum PieceType : int { empty = 0, pawn = 1, knight = 2, bishop = 3, rook = 4, queen = 5, king = 6 };

// Squares: a1 = 0, h1 = 7, a8 = 56, h8 = 63.
// clang-format off
enum Square : int {
  A1, B1, C1, D1, E1, F1, G1, H1,
  A2, B2, C2, D2, E2, F2, G2, H2,
  A3, B3, C3, D3, E3, F3, G3, H3,
  A4, B4, C4, D4, E4, F4, G4, H4,
  A5, B5, C5, D5, E5, F5, G5, H5,
  A6, B6, C6, D6, E6, F6, G6, H6,
  A7, B7, C7, D7, E7, F7, G7, H7,
  A8, B8, C8, D8, E8, F8, G8, H8
};
// clang-format on
inline constexpr int File(int square) { return square & 7; }
inline constexpr int Rank(int square) { return square >> 3; }
inline constexpr int SquareAt(int rank, int file) { return rank * 8 + file; }

// Move word: from 0-5, to 6-11, piece 12-14, captured 15-17, promote 18-20.
// The word 0 is "no move" and also the null move.
inline constexpr int From(uint32_t move) { return move & 63; }
inline constexpr int To(uint32_t move) { return (move >> 6) & 63; }
inline constexpr int Piece(uint32_t move) { return (move >> 12) & 7; }
inline constexpr int Captured(uint32_t move) { return (move >> 15) & 7; }
inline constexpr int Promote(uint32_t move) { return (move >> 18) & 7; }
inline constexpr int CaptureOrPromote(uint32_t move) { return (move >> 15) & 63; }
inline constexpr int MakeMoveWord(int from, int to, int piece, int captured = 0, int promote = 0) {
  return from | (to << 6) | (piece << 12) | (captured << 15) | (promote << 18);
}
// The five fields together: two words name the same move when they agree here.
inline constexpr uint32_t MOVE_FIELDS = 0x1fffff;

// Scores are centipawns from the side to move's view; a side mated at ply p
// scores p - MATE, and anything beyond MATE - 300 in size is a mate score.
inline constexpr int MATE = 32768;
inline constexpr int MATE_BOUND = 32468;

// Depths are quarter plies.
inline constexpr int PLY = 4;
inline constexpr int MAXPLY = 65;  // per-ply arrays: plies 0..64
inline constexpr int STATUSPLY =
    67;  // plies 65 and 66 are scratch plies for move text and draw claims

// The board of one search block: bitboards, the square array, and the counts,
// material and keys derived from them. Plain data, copied whole.
struct Position {
  BITBOARD bitboards[2][7];  // [colour][type]; type 0 is the colour's occupied set
  BITBOARD rooks_queens;     // both colours
  BITBOARD bishops_queens;   // both colours
  BITBOARD hash_key;         // without the side to move
  BITBOARD pawn_hash_key;
  int32_t material_evaluation;  // white minus black, kings excluded
  int32_t king_square[2];       // [black_king, white_king]
  int8_t board[64];             // +type white, -type black, 0 empty
  int8_t pieces[2];             // piece units [black_pieces, white_pieces]: N,B 3, R 5, Q 9
  int8_t pawns[2];              // [black_pawns, white_pawns]
  int8_t TotalAllPieces;        // every man on the board, kings and pawns included
  int8_t TotalKnights[2];
  int8_t TotalBishops[2];
  int8_t TotalRooks[2];
  int8_t TotalQueens[2];
};

// Per-ply state that a move changes besides the board.
struct PlyStatus {
  uint8_t ep_square;  // 0 = none
  int8_t castle[2];   // bit 1 king side, bit 2 queen side; -p: castled at ply p
  uint8_t fifty_moves;
};
