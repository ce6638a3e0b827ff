// The EPD kit's inside: its module state and its fixed tables, shared by
// the kit's files and read by its tests. Outside the kit use epd/epd.h.
#pragma once

#include "epd/epd.h"

// Everything the kit changes, in one record. EPDInit gives it its start-up
// values; EPDTerm frees what hangs from it.
struct EPDKit {
  // The current position.
  int16_t kit_board[64];
  EPDEnvironment kit_env;
  // Executed moves on record; both stacks hold exactly this many entries.
  int16_t kit_ply;

  // The move tree: the lists of all plies stacked from entry 0.
  EPDMove *move_tree;
  EPDMove *tree_top;
  // The current move list.
  EPDMove *list_first;
  int16_t list_count;
  EPDMove *list_current;

  EPDListState *ply_stack;
  EPDListState *ply_stack_top;
  EPDEnvironment *env_stack;
  EPDEnvironment *env_stack_top;

  // Result buffers of the fetch operations.
  int16_t census_colour[2];
  int16_t census_piece[2][6];
  int16_t board_copy[64];
  EPDMove move_copy;

  // The tokens of the last command line.
  TKN *token_head;
  TKN *token_tail;

  // The game list.
  GAM *game_head;
  GAM *game_tail;

  // The host's opener of a walk's output (null: the kit's own), and what
  // ended the last walk.
  EPDOutputOpener output_opener;
  EPDWalkResult walk_result;
};

extern EPDKit epd_kit;

// Fixed facts of the board and its codes.
// clang-format off
inline constexpr char colour_chars[2] = {'w', 'b'};
inline constexpr char piece_chars[6] = {'P', 'N', 'B', 'R', 'Q', 'K'};
inline constexpr char rank_chars[8] = {'1', '2', '3', '4', '5', '6', '7', '8'};
inline constexpr char file_chars[8] = {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'};
// Piece kind reached by each special kind, -1 for none.
inline constexpr int16_t promotion_piece[8] = {-1, -1, -1, -1, 1, 2, 3, 4};
inline constexpr int16_t cp_colour[16] = {0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 2, 3, 3, 3};
inline constexpr int16_t cp_piece[16] = {0, 1, 2, 3, 4, 5, 0, 1, 2, 3, 4, 5, 6, 7, 7, 7};
inline constexpr int16_t colour_piece_cp[2][6] = {{0, 1, 2, 3, 4, 5}, {6, 7, 8, 9, 10, 11}};
inline constexpr int16_t other_colour[2] = {1, 0};
// Directions 0-3 orthogonal (E N W S), 4-7 diagonal (NE NW SW SE), 8-15 knight jumps.
inline constexpr int16_t sq_step[16] =
    {1, 8, -1, -8, 9, 7, -9, -7, 10, 17, 15, 6, -10, -17, -15, -6};
inline constexpr int16_t bordered_step[16] =
    {1, 16, -1, -16, 17, 15, -17, -15, 18, 33, 31, 14, -18, -33, -31, -14};
// clang-format on

// The 16 x 16 on-board mask: four border rows and columns around the real
// board keep every king step and knight jump from a real square inside it.
inline constexpr int BorderedIndex(int square) { return (square / 8 + 4) * 16 + square % 8 + 4; }
struct EPDBorderedBoard {
  int16_t cell[256];
  constexpr EPDBorderedBoard() : cell() {
    for (int16_t &c : cell) c = EPD_BORDER;
    for (int square = 0; square < 64; square++) cell[BorderedIndex(square)] = EPD_VACANT;
  }
  constexpr int16_t operator[](int index) const { return cell[index]; }
};
inline constexpr EPDBorderedBoard bordered_board;

// The kit's lists (operations, operands, games, played moves, tokens): head
// and tail pointers, and nodes with prev and next. Unlinking mends the
// neighbours or the ends and leaves the node's own links as they were.
template <typename Node>
inline void EPDListAppend(Node *&head, Node *&tail, Node *node) {
  node->prev = tail;
  node->next = nullptr;
  if (tail == nullptr)
    head = node;
  else
    tail->next = node;
  tail = node;
}

template <typename Node>
inline void EPDListUnlink(Node *&head, Node *&tail, Node *node) {
  if (node->prev == nullptr)
    head = node->next;
  else
    node->prev->next = node->next;
  if (node->next == nullptr)
    tail = node->prev;
  else
    node->next->prev = node->prev;
}

// The packed board of a record or a played move.
inline int16_t PackedSquare(const uint8_t packed[32], int square) {
  return (square & 1) ? packed[square / 2] >> 4 : packed[square / 2] & 15;
}
void EPDPackBoard(const int16_t board[64], uint8_t packed[32]);

// Room to execute one more move and generate the flagged legal moves after
// it (which executes and generates once more): walks driven by outside text
// stop here instead of running into the fatal limits.
bool EPDRoomForAnotherPly();
