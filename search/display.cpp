/*
 * Turns a variation into text for the console and the kibitz channel, and prints how many moves
 * are left at each ply of a running search. DisplayPV plays the line out on the tree's own board,
 * since each move is worded from the position before it, and takes every move back before it
 * returns. DisplayTreeState prints one tree, then calls itself for that tree's helpers, indented
 * below it.
 */
#include "search/display.h"

#include <cstdio>
#include <cstring>

#include "common/console.h"
#include "common/movetext.h"
#include "platform/lock.h"
#include "search/board_api.h"
#include "search/hash.h"

static constexpr int PV_TEXT_SIZE = 512;

// Appends to a fixed buffer; a piece that does not fit whole is left out and
// nothing more is added, so a variation is cut at a move boundary.
struct TextBuffer {
  char text[PV_TEXT_SIZE];
  int length = 0;
  bool full = false;
};

// n is what snprintf returned, so 64 or more means the caller's piece was cut, and a negative
// value that formatting failed. The copy takes n + 1 bytes to include the closing zero: at length
// 508 a piece of 3 fits, while one of 4 sets full.
static bool AppendPiece(TextBuffer &buffer, const char *piece, int n) {
  if (buffer.full) return false;
  if (n < 0 || n >= 64 || buffer.length + n >= PV_TEXT_SIZE) {
    buffer.full = true;
    return false;
  }
  std::memcpy(buffer.text + buffer.length, piece, size_t(n) + 1);
  buffer.length += n;
  return true;
}

// " %s" with a word: a move or a marker.
static bool AppendWord(TextBuffer &buffer, const char *word) {
  char piece[64];
  return AppendPiece(buffer, piece, std::snprintf(piece, sizeof piece, " %s", word));
}

// A number in one of the fixed formats " %d." and " (s=%d)".
static bool AppendNumber(TextBuffer &buffer, const char *format, int number) {
  char piece[64];
  return AppendPiece(buffer, piece, std::snprintf(piece, sizeof piece, format, number));
}

// The tree must stand at the position where pv_in starts, with wtm to move. The line is copied
// because table moves may be added to it, and the take-back at the end reads them from the copy.
void DisplayPV(SearchTree *tree, int level, int wtm, int time, int value, Path *pv_in) {
  SharedState &s = *shared;
  Path pv = *pv_in;
  // 1. Past the noise level.
  s.noise_passed = (s.noise_passed == 1 || tree->nodes_searched > uint64_t(s.noise_level)) ? 1 : 0;
  // 2. Root moves still waiting that must be searched alone.
  int alone = 0;
  for (int i = 0; i < s.root_move_count; i++)
    if ((s.root_moves[i].status & (ROOT_HANDED_OUT | ROOT_SEARCH_ALONE)) == ROOT_SEARCH_ALONE)
      alone++;
  // 3. Output class.
  int mask = level == KIBITZ_VARIATION ? DISPLAY_VARIATION : DISPLAY_CHANGES;
  bool numbers = s.display_options & DISPLAY_MOVENUM;
  // 4. Move numbers first.
  TextBuffer buffer;
  // TextBuffer leaves its text unset, and an empty line without numbers would otherwise be printed
  // from garbage.
  buffer.text[0] = 0;
  int move_number = s.move_number;
  if (numbers) {
    AppendNumber(buffer, " %d.", move_number);
    if (!wtm) AppendWord(buffer, "...");
  }
  // 5. The line itself.
  int side = wtm;
  // The last ply really played on the board; less than length when the buffer fills, so that only
  // played moves are taken back.
  int made = 0;
  int length = pv.pathl < MAXPLY - 1 ? pv.pathl : MAXPLY - 1;
  for (int ply = 1; ply <= length; ply++) {
    int move = pv.path[ply];
    if (!AppendWord(buffer, OutputMove(tree, move, ply, side))) break;
    MakeMove(tree, ply, move, side);
    made = ply;
    if (!side) move_number++;
    side = Flip(side);
    // The number goes before white's move, and is left out after the last one. With black to move
    // at 12, three moves read "12. ...", black's move, "13.", white's move, black's move.
    if (ply < length && side && numbers) AppendNumber(buffer, " %d.", move_number);
  }
  // 6. A line that ended in the table goes on with the table's moves.
  if (pv.ended_by == ENDED_BY_HASH && made == length) {
    for (int ply = length + 1; ply < MAXPLY - 1 && !buffer.full; ply++) {
      int alpha = -MATE, threat = 0;
      // The probe is made for its side effect, the move left in hash_move; its result is not used.
      HashProbe(tree, ply, 0, side, alpha, MATE, threat);
      int move = tree->hash_move[ply];
      // A table entry may not fit this board, so its move is checked before it is played.
      if (!move || !ValidMove(tree, ply, side, move)) break;
      bool repeated = false;
      // Moves are compared, not positions: a move already in the line ends it, which keeps table
      // cycles from running on to MAXPLY.
      for (int i = 1; i < ply; i++) repeated = repeated || pv.path[i] == move;
      if (repeated) break;
      // A pseudo-legal table move that leaves the king in check ends the line too.
      MakeMove(tree, ply, move, side);
      bool legal = !Attacked(tree, tree->position.king_square[side], Flip(side));
      UnmakeMove(tree, ply, move, side);
      if (!legal) break;
      if (side && numbers) AppendNumber(buffer, " %d.", move_number);
      if (!AppendWord(buffer, OutputMove(tree, move, ply, side))) break;
      pv.path[ply] = move;
      pv.pathl = uint8_t(ply);
      MakeMove(tree, ply, move, side);
      made = ply;
      if (!side) move_number++;
      side = Flip(side);
    }
    AppendWord(buffer, "<HT>");
  } else if (pv.ended_by == ENDED_BY_EGTB) {
    AppendWord(buffer, "<EGTB>");
  }
  // 7. The kibitz text.
  std::snprintf(s.kibitz_text, sizeof s.kibitz_text, "%s", buffer.text);
  // Added after the kibitz text was copied, so the count appears only in the printed line.
  if (alone > 1 && s.max_threads > 1) AppendNumber(buffer, " (s=%d)", alone);
  // 8. Print and kibitz.
  if (s.noise_passed == 1) {
    // Held over all the pieces, so that output from other holders of the lock cannot fall between
    // them.
    Lock(s.output_lock);
    Print(mask, "               ");
    Print(mask, level == KIBITZ_RESEARCH ? "%2i   %s%s   " : "%2i-> %s%s   ", s.iteration_depth,
          DisplayTime(unsigned(time)), DisplayEvaluation(value, wtm));
    const char *rest = buffer.text[0] ? buffer.text + 1 : buffer.text;
    // Rows break at the first blank at or after offset 34, so a row may run longer but no move is
    // split. A blank at offset 36 prints 36 characters, and the next row starts at 37.
    while (std::strlen(rest) > 34) {
      const char *blank = std::strchr(rest + 34, ' ');
      if (!blank) break;
      Print(mask, "%.*s\n", int(blank - rest), rest);
      Print(mask, "                                    ");
      rest = blank + 1;
    }
    Print(mask, "%s\n", rest);
    Kibitz(level, wtm, s.iteration_depth, s.end_time - s.start_time, value, tree->nodes_searched,
           int(tree->egtb_hit_count), s.kibitz_text);
    Unlock(s.output_lock);
  }
  // 9. Take the moves back.
  for (int ply = made; ply >= 1; ply--) {
    // side is the one to move next, so it is flipped first to name the player of the move being
    // undone.
    side = Flip(side);
    UnmakeMove(tree, ply, pv.path[ply], side);
  }
}

void DisplayTreeState(SearchTree *tree, int ply, int position, int maxply) {
  char line[1024];
  int length = 0;
  auto add = [&](const char *format, int a, int b, int c) {
    if (length >= int(sizeof line) - 1) return;
    int n = std::snprintf(line + length, sizeof line - size_t(length), format, a, b, c);
    // snprintf returns the length it wanted, so a cut piece moves length only to the closing zero
    // at 1023.
    if (n > 0) length += n < int(sizeof line) - length ? n : int(sizeof line) - 1 - length;
  };
  int column = 0;
  if (ply == 1) {
    int left = 0;
    for (int i = 0; i < shared->root_move_count; i++)
      if (!(shared->root_moves[i].status & ROOT_HANDED_OUT)) left++;
    add("%d:%d/%d  ", 1, left, shared->root_move_count);
  } else {
    // The tag below is 6 characters wide for ids under 100, so its end falls at position: 40 gives
    // 34 blanks and then the tag.
    for (int i = 6; i < position && length < int(sizeof line) - 1; i++) line[length++] = ' ';
    line[length] = 0;
    add("[p%2d] ", tree->thread_id, 0, 0);
  }
  if (maxply > MAXPLY - 1) maxply = MAXPLY - 1;
  for (int i = ply > 2 ? ply : 2; i <= maxply; i++) {
    int *start = tree->list_end[i - 1], *end = tree->list_end[i];
    int left = 0;
    // Entries set to 0 no longer count as left, though they stay in the total.
    for (int *move = start; move && move < end; move++)
      if (*move) left++;
    add("%d:%d/%d  ", i, left, int(end - start));
    if (i % 8 == 0) add("\n", 0, 0, 0);
    if (ply == 1 && tree->helper_count > 1 && i == tree->ply) {
      // Helpers are indented to where the line stands at the split ply.
      column = length;
      break;
    }
    if (ply > 1) break;
  }
  PrintDirect("%s\n", line);
  if (ply == 1 && tree->helper_count) {
    // The helpers' calls start one ply below the split; a call above ply 1 prints a single ply and
    // goes no deeper.
    for (int i = 0; i < shared->max_threads && i < MAX_THREADS; i++)
      if (tree->helpers[i]) DisplayTreeState(tree->helpers[i], tree->ply + 1, column, maxply);
  }
  std::fflush(stdout);
}
