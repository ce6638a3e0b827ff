#include "interface/edit.h"

#include <cstdio>
#include <cstring>

#include "board/init.h"
#include "board/setboard.h"
#include "interface/init.h"
#include "interface/option.h"
#include "interface/utility.h"

// The standard array of the first rank, a1 to h1 (white's signs).
static constexpr int kBackRank[8] = {rook, knight, bishop, queen, king, bishop, knight, rook};

// Square index of a file letter and a rank digit, -1 when either is off the
// board; they are checked one by one so that "i1" cannot wrap onto a2.
static int EditSquare(char file, char rank) {
  if (file < 'a' || file > 'h' || rank < '1' || rank > '8') return -1;
  return (file - 'a') + 8 * (rank - '1');
}

// Rights from the placement: with the four home ranks full only the exact
// standard array may castle; otherwise each king on its home square castles
// towards a rook on its corner.
static void EditCastlingRights(const int8_t *board, PlyStatus *status) {
  int full = 1;
  for (int rank : {0, 1, 6, 7})
    for (int file = 0; file < 8; file++)
      if (board[SquareAt(rank, file)] == 0) full = 0;
  if (full) {
    int standard = 1;
    for (int file = 0; file < 8; file++)
      if (board[SquareAt(0, file)] != kBackRank[file] ||
          board[SquareAt(7, file)] != -kBackRank[file])
        standard = 0;
    if (standard) status->castle[white] = status->castle[black] = 3;
    return;
  }
  if (board[E1] == king) {
    if (board[A1] == rook) status->castle[white] |= 2;
    if (board[H1] == rook) status->castle[white] |= 1;
  }
  if (board[E8] == -king) {
    if (board[A8] == -rook) status->castle[black] |= 2;
    if (board[H8] == -rook) status->castle[black] |= 1;
  }
}

int Edit() {
  SearchTree *tree = shared->block[0];
  static const char men[] = "xXPpNnBbRrQqKk";
  int colour = white;
  for (;;) {
    if (input_stream == stdin && !xboard)
      PrintDirect("edit(%s): ", colour == white ? "white" : "black");
    if (Read(1, command_line) < 0) return 1;
    command_word_count = ReadParse(command_line, command_words, " \t;");
    const char *word = command_words[0];
    if (xboard) Print(DISPLAY_GENERAL, "edit.command:%s\n", word);
    size_t length = strlen(word);
    if (length == 0) continue;
    if (!strcmp(word, "white")) {
      colour = white;
    } else if (!strcmp(word, "black")) {
      colour = black;
    } else if (!strcmp(word, "#")) {
      memset(tree->position.board, 0, sizeof(tree->position.board));
    } else if (!strcmp(word, "c")) {
      colour = Flip(colour);
    } else if (!strcmp(word, "end") || !strcmp(word, ".")) {
      break;
    } else if (!strcmp(word, "d")) {
      DisplayChessBoard(stdout, tree->position);
    } else if (length == 3 || length == 2) {
      int type = pawn;
      if (length == 3) {
        const char *found = strchr(men, word[0]);
        if (!found) continue;
        type = int(found - men) / 2;
      }
      int square = EditSquare(word[length - 2], word[length - 1]);
      if (square < 0) {
        PrintDirect("unrecognized square %s\n", word);
        continue;
      }
      tree->position.board[square] = int8_t(colour == white ? type : -type);
    } else {
      PrintDirect("unrecognized piece %s\n", word);
    }
  }
  PlyStatus *status = &tree->status[0];
  status->ep_square = 0;
  status->castle[white] = status->castle[black] = 0;
  EditCastlingRights(tree->position.board, status);
  SetChessBitBoards(status);
  if (InvalidPosition(tree)) {
    // The normal array, as the message says, not a start that an earlier
    // set-up stored: the game starts afresh from the board all the same.
    initial_position[0] = 0;
    InitializeChessBoard(status);
    Print(DISPLAY_ALWAYS, "Illegal position, using normal initial chess position\n");
    return 0;
  }
  if (log_file) DisplayChessBoard(log_file, tree->position);
  shared->move_number = 1;
  tree->repetition_index[black] = tree->repetition_index[white] = 0;
  status->fifty_moves = 0;
  shared->moves_out_of_book = 0;
  return 1;
}
