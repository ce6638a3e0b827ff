/*
 * Turns a packed move into SAN text such as Nbd2 or e7xd8=Q+. OutputMove writes the long form
 * first, then offers shorter spellings to InputMove and keeps the first one that parses back to
 * the same move, so the parser itself judges ambiguity. CheckMark then plays the move at a scratch
 * ply to choose the suffix. For this, tree->position must be the position before the move, and wtm
 * the side making it.
 */
#include "interface/output.h"

#include <cstdio>
#include <cstring>

#include "board/attacks.h"
#include "board/make.h"
#include "board/movgen.h"
#include "board/unmake.h"
#include "board/validmove.h"
#include "interface/input.h"

// Zero or less lets OutputMove look for a short form; a positive value keeps the long one.
// Castling reads the same either way.
std::atomic<int> output_long = 0;

void SetOutputDefaults() { output_long = 0; }

static constexpr int SCRATCH_PLY = 65;
static constexpr int TEXT_SIZE = 16;  // the longest text, e7xd8=Q+, has 8 characters
static const char piece_letters[] = " PNBRQK";

// Bounded copy that always terminates the destination.
static void CopyText(char *destination, size_t size, const char *source) {
  // size must be at least 1, since the terminator is written even when nothing is copied; a size
  // of 16 keeps 15 characters.
  size_t i = 0;
  for (; i + 1 < size && source[i]; i++) destination[i] = source[i];
  destination[i] = 0;
}

static char FileLetter(int square) { return static_cast<char>('a' + File(square)); }
static char RankDigit(int square) { return static_cast<char>('1' + Rank(square)); }

// 1 when the short form names exactly this move (parsed on a copy, since
// InputMove cuts its text).
static int NamesMove(SearchTree *tree, const char *form, int move, int ply, int wtm) {
  char copy[TEXT_SIZE];
  CopyText(copy, sizeof(copy), form);
  return InputMove(tree, copy, ply, wtm, 1, 0) == move;
}

// "+" or "#" when the move checks: mate when the opponent has no evasion.
// A word that no generator could produce here is never made, so a stale
// move cannot corrupt the position.
static const char *CheckMark(SearchTree *tree, int move, int ply, int wtm) {
  const char *mark = "";
  if (!ValidMove(tree, ply, wtm, move)) return mark;
  // The move is made from a copy of this ply's status, so the caller's ply stays the source and
  // the evasions are generated one ply above the scratch entry.
  tree->status[SCRATCH_PLY] = tree->status[ply];
  MakeMove(tree, SCRATCH_PLY, move, wtm);
  const int them = Flip(wtm);
  if (Attacked(tree, tree->position.king_square[them], wtm)) {
    int evasions[MAX_MOVES];
    const int *end = GenerateCheckEvasions(tree, SCRATCH_PLY + 1, them, evasions);
    mark = end == evasions ? "#" : "+";
  }
  UnmakeMove(tree, SCRATCH_PLY, move, wtm);
  return mark;
}

char *OutputMove(SearchTree *tree, int move, int ply, int wtm) {
  // The returned pointer refers to this buffer, which the next call on the same thread overwrites:
  // copy the text before formatting a second move.
  static thread_local char text[TEXT_SIZE];
  static thread_local char long_form[TEXT_SIZE];
  if (move == 0) {
    snprintf(text, sizeof(text), "null");
    return text;
  }
  const int from = From(move), to = To(move), piece = Piece(move);
  const char *capture = Captured(move) ? "x" : "";
  char promotion[3] = "";
  if (Promote(move)) snprintf(promotion, sizeof(promotion), "=%c", piece_letters[Promote(move)]);
  if (piece == king && (File(from) - File(to) == 2 || File(to) - File(from) == 2)) {
    snprintf(text, sizeof(text), "%s", File(to) == 2 ? "O-O-O" : "O-O");
  } else {
    const char letter[2] = {piece == pawn ? '\0' : piece_letters[piece], '\0'};
    snprintf(long_form, sizeof(long_form), "%s%c%c%s%c%c%s", letter, FileLetter(from),
             RankDigit(from), capture, FileLetter(to), RankDigit(to), promotion);
    CopyText(text, sizeof(text), long_form);
    // Forms are tried from shortest to longest: bare, with file, with rank. With knights on b1 and
    // f3, Nd2 fits both, so Nbd2 is taken. If no form parses back to the move, the long form
    // already in text stands.
    if (output_long <= 0) {
      char forms[3][TEXT_SIZE];
      int form_count = 0;
      if (piece == pawn) {
        if (Captured(move))
          snprintf(forms[form_count++], TEXT_SIZE, "%cx%c%c%s", FileLetter(from), FileLetter(to),
                   RankDigit(to), promotion);
        else
          snprintf(forms[form_count++], TEXT_SIZE, "%c%c%s", FileLetter(to), RankDigit(to),
                   promotion);
      } else {
        snprintf(forms[form_count++], TEXT_SIZE, "%s%s%c%c", letter, capture, FileLetter(to),
                 RankDigit(to));
        snprintf(forms[form_count++], TEXT_SIZE, "%s%c%s%c%c", letter, FileLetter(from), capture,
                 FileLetter(to), RankDigit(to));
        snprintf(forms[form_count++], TEXT_SIZE, "%s%c%s%c%c", letter, RankDigit(from), capture,
                 FileLetter(to), RankDigit(to));
      }
      for (int i = 0; i < form_count; i++) {
        if (NamesMove(tree, forms[i], move, ply, wtm)) {
          CopyText(text, sizeof(text), forms[i]);
          break;
        }
      }
    }
  }
  const size_t length = strlen(text);
  snprintf(text + length, sizeof(text) - length, "%s", CheckMark(tree, move, ply, wtm));
  return text;
}

// Answers with the piece code of the parsed move, not the move. InputMove works on the caller's
// own buffer here and may cut it.
int OutputGood(SearchTree *tree, char *text, int ply, int wtm) {
  return Piece(InputMove(tree, text, ply, wtm, 1, 0));
}
