/*
 * Follows the tables from the current position and prints the line of best moves. EGTBPV probes
 * the root, then at each step makes every legal move, probes the position behind it and keeps the
 * move with the highest value for the side to move. The chosen moves are all made at ply 1, so the
 * state each one overwrites is stored by step and put back in reverse order before the text is
 * printed. The line ends at mate, at a repetition, when no move has a known value, or after
 * TB_LINE_STEPS moves.
 */
#include "tablebases/egtbpv.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "board/attacks.h"
#include "board/make.h"
#include "board/movgen.h"
#include "board/unmake.h"
#include "common/console.h"
#include "common/movetext.h"
#include "tablebases/egtb.h"
#include "tablebases/probe.h"

static constexpr int TB_LINE_STEPS = 1023;
static constexpr int NO_BEST = -32769;

// Prints text in lines of at most 80 characters, cut at a blank from the
// 65th character on.
static void PrintLine(const std::string &text) {
  size_t at = 0;
  while (text.size() - at > 72) {
    size_t cut = at + 80, resume = at + 80;
    for (size_t i = at + 64; i < at + 80; i++) {
      if (text[i] == ' ') {
        cut = i;
        // The blank itself is dropped: a cut at offset 70 resumes at 71.
        resume = i + 1;
        break;
      }
    }
    PrintDirect("%s\n", text.substr(at, cut - at).c_str());
    at = resume;
  }
  PrintDirect("%s\n", text.substr(at).c_str());
}

void EGTBPV(SearchTree *tree, int wtm) {
  if (!tb_enabled) return;
  tree->status[1] = tree->status[0];
  if (tree->status[1].castle[white] > 0 || tree->status[1].castle[black] > 0) return;
  int score = 0;
  // The score is not used; the probe only settles whether the tables know the position.
  if (!EGTBProbe(tree, 1, wtm, &score)) return;

  // The line's moves are made at ply 1 one after another: what a move
  // overwrites there is kept per step to take the line back.
  int moves[TB_LINE_STEPS];
  uint64_t position_keys[TB_LINE_STEPS];
  uint64_t saved_keys[TB_LINE_STEPS][2];
  PlyStatus statuses[TB_LINE_STEPS];
  // Every move made pushes the repetition list, which keeps only its newest
  // half when it fills: the game's list is put back whole at the end.
  uint64_t repetition_list[2][REPETITION_SIZE];
  memcpy(repetition_list, tree->repetition_list, sizeof(repetition_list));
  int repetition_index[2] = {tree->repetition_index[0], tree->repetition_index[1]};

  bool numbers = shared->display_options & DISPLAY_MOVENUM;
  int move_number = shared->move_number;
  std::string text;
  if (numbers) {
    char number[24];
    snprintf(number, sizeof(number), "%d.%s", move_number, wtm ? "" : " ...");
    text = number;
  }
  int side = wtm, made = 0;
  for (int step = 0; step < TB_LINE_STEPS; step++) {
    position_keys[step] = tree->position.hash_key;
    int *end = GenerateCaptures(tree, 1, side, tree->move_list);
    end = GenerateNonCaptures(tree, 1, side, end);
    int best = NO_BEST, best_move = 0, legal = 0;
    bool unique = false;
    for (int *m = tree->move_list; m < end; m++) {
      MakeMove(tree, 1, *m, side);
      if (Attacked(tree, tree->position.king_square[side], Flip(side))) {
        UnmakeMove(tree, 1, *m, side);
        continue;
      }
      legal++;
      int v = 0;
      bool known = true;
      // With two pieces left no table is asked. The draw score is already the mover's, while a
      // probe answers for the opponent and is negated.
      if (tree->position.TotalAllPieces == 2)
        v = shared->draw_score[side];
      else if (EGTBProbe(tree, 2, Flip(side), &v))
        v = -v;
      else
        known = false;
      UnmakeMove(tree, 1, *m, side);
      if (!known) continue;
      if (v > best) {
        best = v;
        best_move = *m;
        unique = true;
      } else if (v == best) {
        // A tie keeps the earlier move but costs it the "!": values 5, 7, 7 choose the second move
        // unmarked, while 5, 7, 3 mark it.
        unique = false;
      }
    }
    if (best == NO_BEST) break;

    moves[step] = best_move;
    if (numbers && step > 0 && side) {
      char number[16];
      snprintf(number, sizeof(number), " %d.", move_number);
      text += number;
    }
    text += " ";
    text += OutputMove(tree, best_move, 1, side);
    if (text.find('#') == std::string::npos && legal > 1 && unique) text += "!";
    saved_keys[step][0] = tree->position.hash_key;
    saved_keys[step][1] = tree->position.pawn_hash_key;
    statuses[step] = tree->status[1];
    MakeMove(tree, 1, best_move, side);
    // The move's result lies at ply 2; copying it down lets the next step play from ply 1 again.
    tree->status[1] = tree->status[2];
    made = step + 1;
    bool repeated = false;
    // Going back by twos compares positions with the same side to move. The keys were taken before
    // the moves, so the line ends one move after the repeated position.
    for (int back = step - 2; back >= 0 && !repeated; back -= 2)
      repeated = position_keys[back] == position_keys[step];
    if (!side) move_number++;
    side = Flip(side);
    if (repeated || text.find('#') != std::string::npos) break;
  }

  // Take the line back, each move with what it found at ply 1.
  for (int step = made - 1; step >= 0; step--) {
    side = Flip(side);
    tree->saved_hash_key[1] = saved_keys[step][0];
    tree->saved_pawn_hash_key[1] = saved_keys[step][1];
    tree->status[1] = statuses[step];
    UnmakeMove(tree, 1, moves[step], side);
    // This step's status is also the one that move step - 1 left at ply 2, so the next unmake
    // finds it there.
    tree->status[2] = tree->status[1];
  }
  memcpy(tree->repetition_list, repetition_list, sizeof(repetition_list));
  tree->repetition_index[0] = repetition_index[0];
  tree->repetition_index[1] = repetition_index[1];
  if (made) PrintLine(text);
}
