#include "search/iterate.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "board/boolean.h"
#include "board/validmove.h"
#include "book/book.h"
#include "common/console.h"
#include "common/gamestate.h"
#include "common/movetext.h"
#include "evaluation/preeval.h"
#include "evaluation/terms.h"
#include "platform/clock.h"
#include "search/board_api.h"
#include "search/display.h"
#include "search/hash.h"
#include "search/root.h"
#include "search/search.h"
#include "search/thread.h"
#include "search/time.h"
#include "tablebases/probe.h"

// The window around the last value: it seldom moves 0.4 pawns, and a narrow window cuts more.
static constexpr int ASPIRATION_WINDOW = 40;
// A failed edge moves a pawn, then two more, then opens: a window still small costs less.
static constexpr int WINDOW_WIDEN_FIRST = 100;
static constexpr int WINDOW_WIDEN_SECOND = 200;

int early_exit_count;
int solution_count;
int solutions[MAX_SOLUTIONS];
int solutions_avoid;

void SetIterateDefaults() {
  early_exit_count = 0;
  solution_count = 0;
  std::memset(solutions, 0, sizeof solutions);
  solutions_avoid = 0;
}

// The highest of the three step bits above first that is set: 0 none, 1, 2 or 3.
static int StepCount(uint32_t status, uint32_t first) {
  if (status & (first << 2)) return 3;
  if (status & (first << 1)) return 2;
  if (status & first) return 1;
  return 0;
}

// The root window follows move 0's fail steps.
static void WidenWindow(uint32_t status) {
  SharedState &s = *shared;
  switch (StepCount(status, ROOT_FAIL_LOW_1)) {
    case 3:
      s.root_alpha = -(MATE + 1);
      break;
    case 2:
      s.root_alpha -= WINDOW_WIDEN_SECOND;
      break;
    case 1:
      s.root_alpha -= WINDOW_WIDEN_FIRST;
      break;
  }
  s.root_value = s.root_alpha;
  switch (StepCount(status, ROOT_FAIL_HIGH_1)) {
    case 3:
      s.root_beta = MATE + 1;
      break;
    case 2:
      s.root_beta += WINDOW_WIDEN_SECOND;
      break;
    case 1:
      s.root_beta += WINDOW_WIDEN_FIRST;
      break;
  }
}

static void NextStep(uint32_t &status, uint32_t first) {
  int step = StepCount(status, first);
  if (step < 3) status |= first << step;
}

// The "+1", "-3", "+M" mark of a fail line; good is whether it is good news for white.
static const char *FailMark(int step, bool good) {
  static const char *const marks[2][3] = {{"-1", "-3", "-M"}, {"+1", "+3", "+M"}};
  return marks[good ? 1 : 0][step < 1 ? 0 : (step > 3 ? 2 : step - 1)];
}

static bool SolutionFound(int move) {
  bool listed = false;
  for (int i = 0; i < solution_count && i < MAX_SOLUTIONS; i++)
    listed = listed || ((solutions[i] ^ move) & MOVE_FIELDS) == 0;
  return solutions_avoid ? !listed : listed;
}

// 6. The early tablebase stop is unsafe while an en passant capture may come up.
static bool TablebaseStopAllowed(SearchTree *tree) {
  Position &position = tree->position;
  BITBOARD white_pawns = position.bitboards[white][pawn];
  BITBOARD black_pawns = position.bitboards[black][pawn];
  if (!white_pawns || !black_pawns) return true;
  int w = MSB(white_pawns), b = MSB(black_pawns);
  int file_gap = File(w) - File(b);
  if (file_gap != 1 && file_gap != -1) return true;
  if (Rank(w) == 1 && Rank(b) > 2) return false;
  if (Rank(w) < 5 && Rank(b) == 6) return false;
  if (tree->status[1].ep_square) return false;
  return true;
}

static void ClearCounters(SearchTree *tree) {
  tree->evaluation_count = 0;
  tree->egtb_probe_count = 0;
  tree->egtb_hit_count = 0;
  tree->check_extension_count = 0;
  tree->one_reply_extension_count = 0;
  tree->mate_extension_count = 0;
  tree->passed_pawn_extension_count = 0;
  tree->reduction_candidate_count = 0;
  tree->reduction_count = 0;
}

static void PrintStatistics(SearchTree *tree) {
  SharedState &s = *shared;
  char text[32];
  Print(DISPLAY_STATS, "              time=%s  mat=%d",
        FormatClock(text, sizeof text, s.end_time - s.start_time, true),
        tree->position.material_evaluation / (pawn_value ? pawn_value : 100));
  Print(DISPLAY_STATS, "  n=%" PRIu64, tree->nodes_searched);
  Print(DISPLAY_STATS, "  fh=%u%%", tree->fail_high_first_count * 100 / tree->fail_high_count);
  Print(DISPLAY_STATS, "  nps=%s\n", DisplayKM(unsigned(s.nodes_per_second)));
  Print(DISPLAY_EXTSTATS, "              ext-> check=%s ", DisplayKM(tree->check_extension_count));
  Print(DISPLAY_EXTSTATS, "1rep=%s ", DisplayKM(tree->one_reply_extension_count));
  Print(DISPLAY_EXTSTATS, "mate=%s ", DisplayKM(tree->mate_extension_count));
  Print(DISPLAY_EXTSTATS, "pp=%s ", DisplayKM(tree->passed_pawn_extension_count));
  Print(DISPLAY_EXTSTATS, "reduce=%s", DisplayKM(tree->reduction_candidate_count));
  Print(DISPLAY_EXTSTATS, "/%s\n", DisplayKM(tree->reduction_count));
  Print(DISPLAY_EXTSTATS, "              predicted=%d  evals=%s  50move=%d", predicted,
        DisplayKM(tree->evaluation_count), tree->status[1].fifty_moves);
  Print(DISPLAY_EXTSTATS, "  EGTBprobes=%s", DisplayKM(tree->egtb_probe_count));
  Print(DISPLAY_EXTSTATS, "  hits=%s\n", DisplayKM(tree->egtb_hit_count));
  Print(DISPLAY_EXTSTATS, "              SMP->  splits=%d  aborts=%d  data=%d/%d  ", s.splits,
        s.aborts, s.max_split_blocks, 512);
  Print(DISPLAY_EXTSTATS, "elap=%s\n", FormatClock(text, sizeof text, s.elapsed_time, false));
}

// Fail-high and fail-low lines name the move with the move numbers when asked.
static void PrintFailLine(SearchTree *tree, int mask, int wtm, int time, const char *mark, int move,
                          const char *suffix) {
  SharedState &s = *shared;
  char text[32];
  Print(mask, "               %2i   %s     %2s   ", s.iteration_depth,
        FormatClock(text, sizeof text, time, true), mark);
  if (s.display_options & DISPLAY_MOVENUM) {
    Print(mask, "%d. ", s.move_number.load());
    if (!wtm) Print(mask, "... ");
  }
  Print(mask, "%s%s\n", OutputMove(tree, move, 1, wtm), suffix);
}

// Step 19: the previous line goes into the table, so that it is searched first.
static void InstallPreviousLine(SearchTree *tree, int wtm) {
  int side = wtm, installed = 0;
  for (int p = 1; p <= tree->pv[0].pathl && p < MAXPLY - 1; p++) {
    tree->pv[p] = tree->pv[p - 1];
    int move = tree->pv[p].path[p];
    if (!VerifyMove(tree, p, side, move)) {
      Print(DISPLAY_ALWAYS, "ERROR, not installing bogus move at ply=%d\n", p);
      Print(DISPLAY_ALWAYS, "not installing from=%d  to=%d  piece=%d\n", From(move), To(move),
            Piece(move));
      break;
    }
    HashStorePV(tree, p, side, move);
    MakeMove(tree, p, move, side);
    installed = p;
    side = Flip(side);
  }
  for (int p = installed; p >= 1; p--) {
    side = Flip(side);
    UnmakeMove(tree, p, tree->pv[p].path[p], side);
  }
}

// A fixed time per move bounds this search: no analysis, no node limit.
static bool FixedTimeChecks() {
  return shared->search_time_limit && !analyze_mode && !search_nodes;
}

// Step 21: nodes between clock checks, from the measured speed.
static void SetTimeCheckInterval(SearchTree *tree, int threads) {
  SharedState &s = *shared;
  int per_thread = s.nodes_per_second / threads;
  long long n = per_thread > 50000 ? per_thread : 50000;
  if (analyze_mode) {
    n = per_thread < 50000 ? per_thread : 50000;
  } else if (s.search_time_limit) {
    // A fixed time is a limit to meet: a check every hundredth of a second,
    // whatever the time, keeps the overshoot well inside its margin.
    n /= 100;
  } else if (s.time_limit <= 300) {
    n /= s.time_limit > 100 ? 10 : s.time_limit > 50 ? 20 : 100;
  }
  if (search_nodes) n = (long long)(search_nodes - tree->nodes_searched);
  if (n < 1) n = 1;
  s.nodes_between_time_checks = int(n < 3000000 ? n : 3000000);
  // The count left from the last interval (a whole second's nodes at the
  // first search) would put off the first check past a fixed time.
  if (FixedTimeChecks() && s.next_time_check > s.nodes_between_time_checks)
    s.next_time_check = s.nodes_between_time_checks;
}

// Move 0 takes its next fail step (first: the kind's first bit), the window
// widens, and the move is searched again from scratch.
static RootMove &TakeFailStep(uint32_t first_bit) {
  RootMove &first = shared->root_moves[0];
  NextStep(first.status, first_bit);
  WidenWindow(first.status);
  first.status &= ~ROOT_HANDED_OUT;
  first.nodes = 0;
  return first;
}

// Move 0 failed high: the next fail-high step, a wider window, and the
// fail-high line with its kibitz.
static void FailHigh(SearchTree *tree, int wtm, int value) {
  SharedState &s = *shared;
  RootMove &first = TakeFailStep(ROOT_FAIL_HIGH_1);
  if (!s.noise_passed) return;
  int step = StepCount(first.status, ROOT_FAIL_HIGH_1);
  PrintFailLine(tree, DISPLAY_CHANGES, wtm, s.end_time - s.start_time, FailMark(step, wtm),
                tree->pv[1].path[1], "!!");
  int length = 0;
  char *text = s.kibitz_text;
  size_t size = sizeof s.kibitz_text;
  if (s.display_options & DISPLAY_MOVENUM) {
    length += std::snprintf(text + length, size - length, " %d.", s.move_number.load());
    if (!wtm) length += std::snprintf(text + length, size - length, " ...");
  }
  std::snprintf(text + length, size - length, " %s!!",
                OutputMove(tree, tree->pv[1].path[1], 1, wtm));
  Kibitz(KIBITZ_RESEARCH, wtm, s.iteration_depth, s.end_time - s.start_time, value,
         tree->nodes_searched, int(tree->egtb_hit_count), s.kibitz_text);
}

// Move 0 failed low: the next fail-low step, a wider window, no easy move,
// and the fail-low line.
static void FailLow(SearchTree *tree, int wtm) {
  SharedState &s = *shared;
  RootMove &first = TakeFailStep(ROOT_FAIL_LOW_1);
  s.easy_move = 0;
  if (s.noise_passed && !s.time_up && !s.abort_now) {
    int step = StepCount(first.status, ROOT_FAIL_LOW_1);
    PrintFailLine(tree, DISPLAY_VARIATION, wtm, ReadClock() - s.start_time, FailMark(step, !wtm),
                  first.move, "");
  }
}

// Steps 22-23: one iteration, searched again with a wider window while it
// fails; the value of its last search.
static int SearchIteration(SearchTree *tree, int wtm) {
  SharedState &s = *shared;
  for (;;) {
    // 22. Search the root moves; the first one still to go is not reduced.
    s.thread[0] = tree;
    for (int i = 0; i < s.root_move_count; i++) {
      if (!(s.root_moves[i].status & ROOT_HANDED_OUT)) {
        s.root_moves[i].status &= ~ROOT_REDUCIBLE;
        break;
      }
    }
    int value = SearchRoot(tree, s.root_alpha, s.root_beta, wtm, PLY * s.iteration_depth + 2);
    s.noise_passed = tree->nodes_searched > uint64_t(s.noise_level) ? 1 : 0;
    // 23. Stopped, or out of time.
    if (s.abort_now || s.time_up) return value;
    int elapsed = ReadClock() - s.start_time;
    if (elapsed > 5 * s.time_limit / 8 && elapsed < s.time_limit)
      s.time_limit = elapsed + s.time_limit / 4;
    // A window already open to the mate bound cannot widen: the value
    // stands, or the loop would search the same window for ever.
    if (value >= s.root_beta && s.root_beta < MATE + 1) {
      FailHigh(tree, wtm, value);
      continue;
    }
    if (value <= s.root_alpha && s.root_alpha > -(MATE + 1) &&
        !StepCount(s.root_moves[0].status, ROOT_FAIL_HIGH_1)) {
      FailLow(tree, wtm);
      continue;
    }
    return value;
  }
}

// Steps 25-26: moves that took many nodes go first next time, the
// expensive ones searched alone and the cheap ones reducible; the node
// counts are shown when asked and then cleared.
static void ReorderRootMoves(SearchTree *tree, int wtm) {
  SharedState &s = *shared;
  // 25. Move 0 stays; the rest by their nodes.
  int count = s.root_move_count;
  for (bool swapped = true; swapped;) {
    swapped = false;
    for (int i = 1; i < count - 1; i++) {
      if (s.root_moves[i].nodes < s.root_moves[i + 1].nodes) {
        RootMove t = s.root_moves[i];
        s.root_moves[i] = s.root_moves[i + 1];
        s.root_moves[i + 1] = t;
        swapped = true;
      }
    }
  }
  for (int i = 0; i < count; i++) s.root_moves[i].status &= ROOT_REDUCIBLE;
  uint64_t first_nodes = s.root_moves[0].nodes;
  if (first_nodes > 1000) {
    int alone_limit = count < 16 ? count : 16;
    for (int i = 0; i < count; i++) {
      if (i < alone_limit && s.root_moves[i].nodes > first_nodes / 3)
        s.root_moves[i].status |= ROOT_SEARCH_ALONE;
      if (i > count / 4) s.root_moves[i].status |= ROOT_REDUCIBLE;
    }
  }
  // 26. Node counts per root move.
  if (s.display_options & DISPLAY_NODES) {
    uint64_t total = 0;
    Print(DISPLAY_GENERAL, "       move       nodes      hi/low   reduce\n");
    for (int i = 0; i < count; i++) {
      RootMove &root = s.root_moves[i];
      total += root.nodes;
      Print(DISPLAY_GENERAL, " %10s  %10" PRIu64 "       %d   %d     %d\n",
            OutputMove(tree, root.move, 1, wtm), root.nodes,
            (root.status & ROOT_FAIL_HIGHS) ? 1 : 0, (root.status & ROOT_FAIL_LOWS) ? 1 : 0,
            (root.status & ROOT_REDUCIBLE) ? 1 : 0);
    }
    Print(DISPLAY_NODES, "      total  %10" PRIu64 "\n", total);
  }
  for (int i = 0; i < count; i++) s.root_moves[i].nodes = 0;
}

// Step 28's stop tests, after an iteration with this value: a short enough
// mate, the depth, time or node limit, an abort, the test suite's early
// exit, or a tablebase position that needs no deeper search.
static bool SearchEnds(SearchTree *tree, int wtm, int value, bool exit_reached,
                       bool tb_stop_allowed) {
  SharedState &s = *shared;
  int score = 0;
  if (s.iteration_depth > 3 && value > MATE_BOUND && value >= (MATE - 1) - s.iteration_depth &&
      value > last_mate_score)
    return true;
  if (search_depth && s.iteration_depth >= search_depth) return true;
  if (s.time_up || s.abort_now) return true;
  if (s.thinking && ReadClock() - s.start_time >= s.time_limit) return true;
  if (exit_reached) return true;
  if (s.iteration_depth > 3 && tree->position.TotalAllPieces <= tb_piece_limit && tb_stop_allowed &&
      tb_search_limit && !root_tb_no_stop && EGTBProbe(tree, 1, wtm, &score))
    return true;
  if (search_nodes && tree->nodes_searched >= search_nodes) return true;
  return false;
}

int Iterate(int wtm, int search_type, int root_list_done) {
  SharedState &s = *shared;
  SearchTree *tree = s.block[0];
  int threads = s.max_threads > 1 ? s.max_threads : 1;
  // 1. No move yet; a first speed guess.
  tree->current_move[0] = 0;
  if (!s.average_nps) s.average_nps = threads * 150000;
  // 2. The side to move at the root is the engine.
  s.draw_score[wtm] = drawscore;
  s.draw_score[Flip(wtm)] = -drawscore;
  // 3. Fresh flags and clocks.
  s.time_up = 0;
  s.abort_now = 0;
  book_move = 0;
  s.engine_start_time = s.start_time = s.wall_start_time = ReadClock();
  s.root_wtm = wtm;
  // 4. Search-start evaluation settings.
  PreEvaluate(tree);
  // 5. Fresh counters.
  s.kibitz_depth = 0;
  tree->nodes_searched = 0;
  tree->fail_high_count = tree->fail_high_first_count = 0;
  s.splits = s.aborts = s.max_split_blocks = 0;
  // 6. May the tablebases end the search early?
  bool tb_stop_allowed = TablebaseStopAllowed(tree);
  int value = 0;
  int correct_iterations = 0;
  do {
    // 7. A book move ends it at once.
    if (!s.booking && Book(tree, wtm, root_list_done)) {
      book_move = 1;
      s.last_root_value = s.root_value = 0;
      tree->pv[0] = tree->pv[1];
      if (analyze_mode) Kibitz(KIBITZ_MESSAGE, wtm, 0, 0, 0, 0, 0, s.kibitz_text);
      break;
    }
    // 8. Aborted before it began.
    if (s.abort_now) break;
    // 9. The root move list.
    if (!root_list_done) RootMoveList(wtm);
    // 10. Tablebase probing, or a swindle from a drawn root.
    tb_search_limit = tb_piece_limit;
    if (root_tb_draw == 1 && !s.puzzling && swindle) {
      tb_search_limit = 0;
      if (tb_piece_limit) Print(DISPLAY_GENERAL, "Drawn at root, trying for swindle.\n");
    }
    // 11. A new table age and fresh clocks.
    s.transposition_age = (s.transposition_age + 1) & 7;
    if (!s.transposition_age) s.transposition_age = 1;
    s.next_status_time = 1500;
    s.engine_start_time = s.start_time = s.wall_start_time = ReadClock();
    s.next_time_check = s.nodes_between_time_checks;
    ClearCounters(tree);
    s.root_wtm = wtm;
    // 12. No legal move: mate or stalemate.
    if (!s.root_move_count) {
      s.engine_end_time = ReadClock();
      tree->pv[0].pathl = tree->pv[0].depth = 0;
      s.root_value = Attacked(tree, tree->position.king_square[wtm], Flip(wtm)) ? -(MATE - 1)
                                                                                : s.draw_score[wtm];
      Print(DISPLAY_CHANGES | DISPLAY_VARIATION, "              depth   time  score   variation\n");
      Print(DISPLAY_CHANGES | DISPLAY_VARIATION,
            "                                    (no moves)\n");
      tree->nodes_searched = 1;
      if (!s.puzzling) s.last_root_value = s.root_value;
      return s.root_value;
    }
    // 13. Time limits.
    TimeSet(search_type);
    // 14. The first iteration: one past the kept line.
    s.iteration_depth = last_pv.depth > 1 ? last_pv.depth + 1 : 1;
    Print(DISPLAY_CHANGES | DISPLAY_VARIATION,
          "              depth   time  score   variation (%d)\n", s.iteration_depth);
    // 15. Clocks again, after the book and the list.
    s.time_up = 0;
    s.abort_now = 0;
    s.engine_start_time = s.start_time = s.wall_start_time = ReadClock();
    tree->pv[0] = last_pv;
    // 16. The first window.
    if (s.iteration_depth == 1) {
      s.root_alpha = s.root_value = -(MATE + 1);
      s.root_beta = MATE + 1;
    } else {
      s.root_alpha = s.root_value = last_search_value - ASPIRATION_WINDOW;
      s.root_beta = last_search_value + ASPIRATION_WINDOW;
    }
    // 17. Helper threads, started every time: it also waits out helpers that
    // "new" told to end.
    StartHelperThreads();
    // 18. Node limit.
    s.noise_passed = 0;
    if (uint64_t nodes = search_nodes)
      s.nodes_between_time_checks = int(nodes < 3000000 ? nodes : 3000000);
    else if (FixedTimeChecks())
      SetTimeCheckInterval(tree, threads);

    while (s.iteration_depth <= MAX_ITERATION_DEPTH) {
      // 19. The previous line goes into the table so that it is searched first.
      InstallPreviousLine(tree, wtm);
      // 20. Trace banner.
      if (trace) {
        PrintDirect("==================================\n");
        PrintDirect("=      search iteration %2d       =\n", s.iteration_depth);
        PrintDirect("==================================\n");
      }
      // 21. Clock-check interval from the measured speed.
      if (tree->nodes_searched) SetTimeCheckInterval(tree, threads);
      // 22-23. The iteration, re-searched while the window fails.
      value = SearchIteration(tree, wtm);
      // 24. The iteration's value, and the test-suite tally.
      if (s.root_value > s.root_alpha && s.root_value < s.root_beta)
        s.last_root_value = s.root_value;
      if (solution_count > 0) {
        if (SolutionFound(tree->pv[0].path[1]))
          correct_iterations++;
        else
          correct_iterations = 0;
      }
      s.end_time = ReadClock();
      // 25-26. Moves that took many nodes are searched first next time.
      ReorderRootMoves(tree, wtm);
      // 27. Speed, and the variation.
      int elapsed = s.end_time - s.start_time;
      s.nodes_per_second =
          elapsed > 10 ? int(tree->nodes_searched * 100 / uint64_t(elapsed)) : 1000000;
      bool exit_reached =
          early_exit_count > 0 && solution_count > 0 && correct_iterations >= early_exit_count;
      if (!s.time_up && !s.abort_now) {
        if (((s.noise_passed == 1 || exit_reached || tree->pv[0].ended_by == ENDED_BY_EGTB) &&
             value != -(MATE - 1)) ||
            value > MATE_BOUND)
          DisplayPV(tree, KIBITZ_VARIATION, wtm, elapsed, value, &tree->pv[0]);
      }
      // 28. The next window, then the stop tests.
      s.root_alpha = s.root_value = value - ASPIRATION_WINDOW;
      s.root_beta = value + ASPIRATION_WINDOW;
      if (SearchEnds(tree, wtm, value, exit_reached, tb_stop_allowed)) break;
      s.iteration_depth++;
    }
    // 29. End of the search and its statistics.
    int now = ReadClock();
    s.end_time = now;
    s.elapsed_time = now - s.wall_start_time;
    if (s.elapsed_time > 10)
      s.nodes_per_second = int(tree->nodes_searched * 100 / uint64_t(s.elapsed_time));
    if (!tree->egtb_probe_count)
      s.average_nps =
          s.average_nps ? (s.average_nps * 9 + s.nodes_per_second) / 10 : s.nodes_per_second;
    if (!tree->evaluation_count) tree->evaluation_count = 1;
    if (!((s.abort_now && !s.time_up) || s.puzzling)) {
      tree->fail_high_count++;
      tree->fail_high_first_count++;
      PrintStatistics(tree);
    }
  } while (false);
  // 30. Idle helpers end.
  if (s.smpnice && !ponder_enabled) {
    Print(DISPLAY_GENERAL, "terminating SMP processes.");
    if (HelperThreadsAlive()) EndHelperThreads(1);
  }
  // 31. Done.
  search_move = 0;
  s.engine_end_time = ReadClock();
  return s.last_root_value;
}
