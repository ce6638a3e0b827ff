/*
 * Builds the ordered list of root moves that the root search works through. It generates the
 * side's moves into block 0, makes and takes back each one to score it with a quiescence search,
 * and sorts by that score. Where the tablebases know the root, moves that spoil the result get the
 * same very low score as illegal ones, which the cut after the sort looks for. The first move of
 * the previous principal variation gets a large bonus for the sort, and this must be undone before
 * the scores are compared for an easy move.
 */
#include "search/root.h"

#include "common/console.h"
#include "common/gamestate.h"
#include "common/movetext.h"
#include "search/board_api.h"
#include "search/quiesce.h"
#include "search/search.h"
#include "tablebases/probe.h"

int root_tb_draw = 0;
int root_tb_no_stop = 0;

void SetRootDefaults() {
  root_tb_draw = 0;
  root_tb_no_stop = 0;
}

static constexpr int ILLEGAL_ROOT_MOVE = -4000000;

void RootMoveList(int wtm) {
  SearchTree *tree = shared->block[0];
  Position &position = tree->position;
  int other = Flip(wtm);
  bool no_castling = !tree->status[1].castle[0] && !tree->status[1].castle[1];
  bool probe_ok = tb_piece_limit && no_castling;
  // 1. A root the tablebases know.
  root_tb_draw = 0;
  int tb_win = 0;
  if (probe_ok && position.TotalAllPieces <= tb_piece_limit) {
    int score;
    if (EGTBProbe(tree, 1, wtm, &score)) {
      int material = wtm ? position.material_evaluation : -position.material_evaluation;
      if (swindle && score == shared->draw_score[wtm] && material > 0) root_tb_draw = 1;
      // A root win of S is worth -S - 1 to the opponent after the best move. For S = MATE - 5 that
      // is -(MATE - 4), so a move whose probe gives -(MATE - 6) mates more slowly and is rejected
      // in step 3.
      if (score > MATE_BOUND) tb_win = -score - 1;
    }
  }
  // 2. Generate the legal moves.
  shared->easy_move = 0;
  int *start = tree->list_end[0];
  int *end = GenerateCaptures(tree, 1, wtm, start);
  end = GenerateNonCaptures(tree, 1, wtm, end);
  int count = int(end - start);
  if (count > MAX_ROOT_MOVES) count = MAX_ROOT_MOVES;
  // Quiesce at ply 2 writes its captures from list_end[1] on, so a lower end would let it
  // overwrite moves that the loop below still reads.
  tree->list_end[1] = start + count;
  int moves[MAX_ROOT_MOVES], scores[MAX_ROOT_MOVES];
  bool probed_after = false;
  // 3. Score each move by a quiescence search.
  for (int i = 0; i < count; i++) {
    int move = start[i];
    moves[i] = move;
    MakeMove(tree, 1, move, wtm);
    tree->current_move[1] = move;
    int score;
    bool probe_here = probe_ok && position.TotalAllPieces <= tb_piece_limit;
    if (probe_here && tb_win) probed_after = true;
    int value;
    if (Attacked(tree, position.king_square[wtm], other)) {
      score = ILLEGAL_ROOT_MOVE;
    } else if (probe_here && root_tb_draw && EGTBProbe(tree, 2, other, &value) &&
               value != shared->draw_score[other]) {
      score = ILLEGAL_ROOT_MOVE;  // gives up the draw
    } else if (probe_here && tb_win && EGTBProbe(tree, 2, other, &value) &&
               ((tb_win > shared->draw_score[other] && tb_win > value) ||
                (tb_win < shared->draw_score[other] && tb_win < value))) {
      score = ILLEGAL_ROOT_MOVE;  // not the shortest win
    } else {
      // The full window yields scores that can be compared with each other, not mere bounds.
      score = -Quiesce(tree, -MATE, MATE, other, 2);
    }
    if (((move ^ last_pv.path[1]) & MOVE_FIELDS) == 0 && last_pv.pathl >= 1) score += 2000000;
    if (Promote(move) && Promote(move) != queen) score -= 50;
    scores[i] = score;
    UnmakeMove(tree, 1, move, wtm);
  }
  // 4. Bubble sort, largest first.
  for (bool swapped = true; swapped;) {
    swapped = false;
    for (int i = 0; i < count - 1; i++) {
      if (scores[i] < scores[i + 1]) {
        int t = scores[i];
        scores[i] = scores[i + 1];
        scores[i + 1] = t;
        t = moves[i];
        moves[i] = moves[i + 1];
        moves[i + 1] = t;
        swapped = true;
      }
    }
  }
  // 5. Drop the illegal moves.
  while (count > 0 && scores[count - 1] <= -3000000) count--;
  shared->root_move_count = count;
  // 6. Undo the last move's bonus.
  if (count && scores[0] > 1000000) scores[0] -= 2000000;
  // 7. Easy move: a clearly best recapture or a clearly best quiet choice.
  if (count >= 2 && scores[0] > scores[1] + 200) {
    // A lead of 90 against -120 gets here, since 90 > 80, and is easy because 90 < 100; 150
    // against -120 is easy only as a recapture.
    int first = moves[0];
    bool recapture = last_opponent_move && To(first) == To(last_opponent_move) &&
                     Captured(first) == Piece(last_opponent_move);
    if (recapture || scores[0] < 100) shared->easy_move = 1;
  }
  // 8. Show the list.
  if (shared->display_options & DISPLAY_PLY1) {
    Print(DISPLAY_PLY1, "%d moves at root\n", count);
    Print(DISPLAY_PLY1, "        move   score\n");
    for (int i = 0; i < count; i++) {
      Print(DISPLAY_PLY1, "%12s", OutputMove(tree, moves[i], 1, wtm));
      Print(DISPLAY_PLY1, "%8d\n", scores[i]);
    }
  }
  // 9. The early tablebase stop needs a root move whose successor can be probed.
  root_tb_no_stop = tb_win && !probed_after ? 1 : 0;
  // 10. Store the list.
  for (int i = 0; i < count; i++) {
    shared->root_moves[i].nodes = 0;
    shared->root_moves[i].move = moves[i];
    shared->root_moves[i].status = ROOT_REDUCIBLE;
  }
  if (count) shared->root_moves[0].status = 0;
}
