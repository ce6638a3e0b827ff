#include "search/ponder.h"

#include <cstdio>
#include <cstring>

#include "common/console.h"
#include "common/gamestate.h"
#include "common/movetext.h"
#include "search/board_api.h"
#include "search/hash.h"
#include "search/iterate.h"
#include "search/search.h"
#include "search/time.h"

char hint[512] = "none";
int ponder_moves[MAX_CANDIDATES];
int ponder_move_count = 0;

void SetPonderDefaults() {
  std::snprintf(hint, sizeof hint, "none");
  std::memset(ponder_moves, 0, sizeof ponder_moves);
  ponder_move_count = 0;
}

static void ClearKillers(SearchTree *tree) {
  for (int ply = 0; ply < MAXPLY; ply++) tree->killers[ply] = Killers{0, 0};
}

// The move is printed before it is dropped, so the line shows what was wrong.
static void DropPonderMove(int which, bool show_move) {
  int move = ponder_move;
  ponder_move = 0;
  Print(DISPLAY_ALWAYS, "ERROR.  ponder_move is illegal (%d).\n", which);
  Print(DISPLAY_ALWAYS, "ERROR.  PV pathl=%d\n", last_pv.pathl);
  if (show_move) Print(DISPLAY_ALWAYS, "ERROR.  move=%d  %x\n", move, unsigned(move));
}

int Ponder(int wtm) {
  SharedState &s = *shared;
  SearchTree *tree = s.block[0];
  // 1. Pondering off, or input waiting.
  if (!ponder_enabled || force || game_over || CheckInput()) return PONDER_NONE;
  // 2. Remember the move number.
  int saved_move_number = s.move_number;
  std::snprintf(hint, sizeof hint, "none");
  // 3. Drop an illegal ponder move.
  if (ponder_move && !ValidMove(tree, 1, wtm, ponder_move)) DropPonderMove(1, true);
  // 4. A move from the table.
  if (!ponder_move) {
    int alpha = -999999, threat = 0;
    HashProbe(tree, 0, 0, wtm, alpha, 999999, threat);
    if (tree->hash_move[0]) ponder_move = tree->hash_move[0];
    if (ponder_move && !ValidMove(tree, 1, wtm, ponder_move)) DropPonderMove(2, true);
  }
  // 5. Puzzle out a move with a short search from the opponent's side.
  if (!ponder_move) {
    TimeSet(SEARCH_PUZZLE);
    if (s.time_limit < 20) return PONDER_NONE;
    s.puzzling = 1;
    tree->status[1] = tree->status[0];
    Print(DISPLAY_GENERAL, "              puzzling over a move to ponder.\n");
    ForgetPreviousLine();
    ClearKillers(tree);
    Iterate(wtm, SEARCH_PUZZLE, 0);
    ClearKillers(tree);
    s.puzzling = 0;
    Path &found = tree->pv[0];
    if (found.pathl) ponder_move = found.path[1];
    if (!ponder_move) return PONDER_NONE;
    for (int i = 1; i + 1 <= found.pathl; i++) last_pv.path[i] = found.path[i + 1];
    last_pv.pathl = found.pathl ? found.pathl - 1 : 0;
    last_pv.depth = 0;
    if (!ValidMove(tree, 1, wtm, ponder_move)) {
      DropPonderMove(3, false);
      return PONDER_NONE;
    }
  }
  // 6. Announce the ponder move.
  const char *san = OutputMove(tree, ponder_move, 0, wtm);
  Print(DISPLAY_GENERAL, wtm ? "White(%d): %s [pondering]\n" : "Black(%d): %s [pondering]\n",
        s.move_number.load(), san);
  std::snprintf(hint, sizeof hint, "%s", san);
  if (post) {
    PrintDirect("Hint: %s\n", hint);
  }
  // 7. The opponent's legal replies, for recognising the move when it comes.
  int *end = GenerateCaptures(tree, 0, wtm, ponder_moves);
  int generated = int(end - ponder_moves);
  int room = MAX_CANDIDATES - generated;
  // The quiet moves go to a scratch list first: the array holds MAX_CANDIDATES at most.
  int quiet[MAX_MOVES];
  int *quiet_end = GenerateNonCaptures(tree, 0, wtm, quiet);
  int quiet_count = int(quiet_end - quiet);
  if (quiet_count > room) quiet_count = room;
  for (int i = 0; i < quiet_count; i++) ponder_moves[generated + i] = quiet[i];
  ponder_move_count = generated + quiet_count;
  for (int i = 0; i < ponder_move_count; i++) {
    int reply = ponder_moves[i];
    MakeMove(tree, 0, reply, wtm);
    bool illegal = Attacked(tree, tree->position.king_square[wtm], Flip(wtm));
    UnmakeMove(tree, 0, reply, wtm);
    if (illegal) ponder_moves[i] = 0;
  }
  // 8. Make the predicted move.
  int move = ponder_move;
  MakeMove(tree, 0, move, wtm);
  int saved_opponent_move = last_opponent_move;
  last_opponent_move = move;
  if (kibitz_level) std::snprintf(s.kibitz_text, sizeof s.kibitz_text, "n/a");
  s.thinking = 0;
  s.pondering = 1;
  if (!wtm) s.move_number++;
  const int predicted_before = predicted;
  // 9. Search on the opponent's time.
  ponder_value = Iterate(Flip(wtm), SEARCH_NORMAL, 0);
  // 10. Restore the game.
  s.move_number = saved_move_number;
  s.pondering = 0;
  s.thinking = 0;
  last_opponent_move = saved_opponent_move;
  UnmakeMove(tree, 0, move, wtm);
  // 11. What ended it.
  if (input_status == INPUT_PREDICTED) return PONDER_HIT;
  // The opponent's move was made before the line arrived: it must still be
  // recorded, so the caller tells this apart from plain input.
  if (input_status == INPUT_OTHER_LINE)
    return predicted != predicted_before ? PONDER_HIT_THEN_INPUT : PONDER_INPUT;
  return PONDER_ENDED;
}
