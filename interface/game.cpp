#include "interface/game.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "board/attacks.h"
#include "board/boolean.h"
#include "board/init.h"
#include "board/make.h"
#include "board/unmake.h"
#include "board/validate.h"
#include "board/validmove.h"
#include "book/book.h"
#include "book/learn.h"
#include "evaluation/drawn.h"
#include "interface/gamecmd.h"
#include "interface/init.h"
#include "interface/input.h"
#include "interface/option.h"
#include "interface/output.h"
#include "interface/pgn.h"
#include "interface/resign.h"
#include "interface/utility.h"
#include "platform/clock.h"
#include "search/hash.h"
#include "search/iterate.h"
#include "search/ponder.h"
#include "search/repeat.h"
#include "search/search.h"
#include "search/time.h"

// The settings every new game restores.
struct SavedSettings {
  int book_width, kibitz_level, channel, resign_score, resign_count, draw_count, accept_draws,
      learning;
};
static SavedSettings saved_settings;

int wtm;
int ponder_move;
int ponder_value;
int input_status;
int new_game;
int force;
int game_over;
PendingPings pending_ping;
int position_refused;
int opponent_draw_offer;
int engine_draw_offer;
int predicted;
int book_move;
char book_hint[128];
int last_opponent_move;
int engine_move_value;
int last_search_value;
int last_mate_score;
int opponent_time_used;
int engine_time_used;
Path last_pv;
Position display_position;
int resign_counter;
int draw_counter;
int history_recorded;
int history_replay_lost;
// The lowest slot of the game that the game-history file does not hold
// (its write or its read failed), HISTORY_WHOLE when there is none; and
// the file whose failure was said, so that it is said once.
static constexpr int HISTORY_WHOLE = 1 << 30;
static int history_lost_slot = HISTORY_WHOLE;
static char history_failure_said[FILE_NAME_SIZE];

int drawscore;
int accept_draws;
int offer_draws;
int resign_score;
int resign_count;
int draw_count;
int alarm_bell;
int speech;
std::atomic<int> kibitz_level;
int channel;

void ForgetPreviousLine() {
  ponder_move = 0;
  last_pv.pathl = 0;
  last_pv.depth = 0;
}

void AnswerPing(const char *word) {
  if (!shared->thinking) {
    Print(DISPLAY_ALWAYS, "pong %s\n", word);
    return;
  }
  // A full list gives up its last word for the newest: an interface that
  // sent many waits for the newest.
  PendingPings &p = pending_ping;
  if (p.count == MAX_PENDING_PINGS) p.count--;
  snprintf(p.words[p.count++], WORD_SIZE, "%s", word);
}

void SetGameDefaults() {
  saved_settings = {};
  wtm = 1;
  ponder_move = 0;
  ponder_value = 0;
  input_status = INPUT_NOTHING;
  new_game = 0;
  force = 0;
  game_over = 0;
  pending_ping = {};
  position_refused = 0;
  opponent_draw_offer = 0;
  engine_draw_offer = 0;
  predicted = 0;
  book_move = 0;
  book_hint[0] = 0;
  last_opponent_move = 0;
  engine_move_value = 0;
  last_search_value = 0;
  last_mate_score = 0;
  opponent_time_used = 0;
  engine_time_used = 0;
  last_pv = {};
  display_position = {};
  resign_counter = 0;
  draw_counter = 0;
  history_recorded = 0;
  history_replay_lost = 0;
  history_lost_slot = HISTORY_WHOLE;
  history_failure_said[0] = 0;
  drawscore = 1;
  accept_draws = 1;
  offer_draws = 1;
  resign_score = 9;
  resign_count = 5;
  draw_count = 5;
  alarm_bell = 7;
  speech = 0;
  kibitz_level = 0;
  channel = 0;
}

static constexpr int SCRATCH_PLY = 65;

void RingAlarm() {
  if (alarm_bell) PrintDirect("%c", alarm_bell);
}

void Speak(const char *word) {
  if (!speech) return;
  // Only move text and our own words reach the shell: anything else is dropped.
  for (const char *c = word; *c; c++)
    if (!isalnum(static_cast<unsigned char>(*c)) && !strchr("+#=- ", *c)) return;
  char line[64];
  snprintf(line, sizeof(line), "./Speak.exe %s", word);
  // A missing speech program is no error.
  const int status = system(line);
  (void)status;
}

int HistoryWhole() { return history_lost_slot >= history_recorded; }

void HistoryFailed(int slot, const char *action, int error) {
  if (slot < history_lost_slot) history_lost_slot = slot;
  if (!strcmp(history_failure_said, history_file_name)) return;
  snprintf(history_failure_said, sizeof(history_failure_said), "%s", history_file_name);
  Print(DISPLAY_ALWAYS, "ERROR, unable to %s game history file %s (%s)\n", action,
        history_file_name, error ? strerror(error) : "a move is missing");
}

int WriteHistoryMove(const char *text, int move_number, int wtm) {
  if (move_number < 1 || move_number > MAX_GAME_MOVES) return 0;
  // A move written after a take-back starts the game's line anew from here.
  const int slot = HistorySlot(move_number, wtm);
  history_recorded = slot + 1;
  // The slots before this one are whole again: so is the game's record,
  // and the position a replay reached is the game's.
  if (history_lost_slot >= slot) {
    history_lost_slot = HISTORY_WHOLE;
    history_replay_lost = 0;
  }
  if (!history_file) return 1;
  const long offset = long(slot) * HISTORY_SLOT_SIZE;
  errno = 0;
  if (fseek(history_file, offset, SEEK_SET) != 0) {
    HistoryFailed(slot, "write", errno);
    return 0;
  }
  // Exactly ten bytes, so a slot can never spill into the next one.
  if (fprintf(history_file, "%9.9s\n", text) != HISTORY_SLOT_SIZE || fflush(history_file) != 0) {
    HistoryFailed(slot, "write", errno);
    clearerr(history_file);
  }
  return 1;
}

int GameHasRoom() {
  if (shared->move_number >= 1 && shared->move_number <= MAX_GAME_MOVES) return 1;
  Print(DISPLAY_ALWAYS, "ERROR, game too long: no room to record move %d, start a new game\n",
        shared->move_number.load());
  return 0;
}

void MakeGameMove(SearchTree *tree, int move, int side) {
  int &index = tree->repetition_index[side];
  if (index >= REPETITION_LIMIT) {
    const int keep = REPETITION_LIMIT / 2;
    for (int i = 0; i < keep; i++)
      tree->repetition_list[side][i] = tree->repetition_list[side][index - keep + i];
    index = keep;
  }
  MakeMoveRoot(tree, move, side);
}

static void PrintResult(const char *line, const char *result) {
  Print(DISPLAY_ALWAYS, "%s", line);
  snprintf(pgn_result, sizeof(pgn_result), "%s", result);
}

// 1 when no sequence of legal moves can mate, whatever the men's places:
// kings alone, a lone knight or bishop, or bishops all on squares of one
// colour. Other endings that the evaluation calls drawn (knight against
// knight or bishop, two knights) hold a mate, which a claim would deny.
static int MateImpossible(const Position &p) {
  for (int colour = black; colour <= white; colour++)
    if (p.bitboards[colour][pawn] | p.bitboards[colour][rook] | p.bitboards[colour][queen])
      return 0;
  const uint64_t knights = p.bitboards[white][knight] | p.bitboards[black][knight];
  const uint64_t bishops = p.bitboards[white][bishop] | p.bitboards[black][bishop];
  if (PopCnt(knights | bishops) <= 1) return 1;
  return !knights && (!(bishops & dark_squares) || !(bishops & ~dark_squares));
}

// The draw claims after a move: by repetition or the fifty-move rule at ply
// for the side now to move, then by material, where no mate is possible;
// *offer is set where the material is drawn but a mate is not impossible.
// after_move selects the wording of the claims made after the engine's own
// move. The result lines for xboard go to results (at most two); the
// caller sends them when the position they claim is on the interface's
// board.
static int ClaimDraws(SearchTree *tree, int ply, int side, int after_move, int *value,
                      const char *results[2], int *offer) {
  const char *suffix = after_move ? " after my move" : "";
  int count = 0;
  const int repetition = RepetitionDraw(tree, ply, side);
  if (repetition != NO_DRAW_CLAIM) {
    const char *reverse = Reverse();
    const char *normal = Normal();
    if (repetition == DRAW_BY_REPETITION)
      Print(DISPLAY_GENERAL, "%sI claim a draw by 3-fold repetition%s.%s\n", reverse, suffix,
            normal);
    else
      Print(DISPLAY_GENERAL, "%sI claim a draw by the 50 move rule%s.%s\n", reverse, suffix,
            normal);
    *value = shared->draw_score[wtm];
    if (xboard)
      results[count++] = repetition == DRAW_BY_REPETITION ? "1/2-1/2 {Drawn by 3-fold repetition}\n"
                                                          : "1/2-1/2 {Drawn by 50-move rule}\n";
  }
  // A position where no mate is possible is drawn by the rules, whatever the
  // last search said of it (the first move after a set-up has no value yet).
  *offer = 0;
  if (MateImpossible(tree->position)) {
    const char *reverse = Reverse();
    const char *normal = Normal();
    Print(DISPLAY_GENERAL, "%sI claim a draw due to insufficient material%s.%s\n", reverse, suffix,
          normal);
    if (xboard) results[count++] = "1/2-1/2 {Insufficient material}\n";
  } else if (Drawn(tree, engine_move_value) == 2) {
    *offer = 1;
  }
  return count;
}

static void SendClaims(const char *const results[2], int count) {
  for (int i = 0; i < count; i++) Print(DISPLAY_ALWAYS, "%s", results[i]);
}

// The opponent's draw offer, answered after the engine's search.
static void AnswerDrawOffer(int value) {
  opponent_draw_offer = 0;
  const int threshold = shared->move_number >= 40 && accept_draws ? drawscore : -300;
  const bool decline =
      value > threshold || (shared->tc_increment == 0 && shared->opponent_time_remaining < 1000);
  if (!decline) {
    if (xboard && !ics) {
      // The interface ends the game when both sides offer; a claim of our
      // own would be judged before it has seen the agreement.
      Print(DISPLAY_ALWAYS, "offer draw\n");
      snprintf(pgn_result, sizeof(pgn_result), "1/2-1/2");
      return;
    }
    if (xboard) {
      Print(DISPLAY_ALWAYS, "tellics draw\n");
    } else {
      Print(DISPLAY_GENERAL, "Draw accepted.\n");
      RingAlarm();
      Speak(" Drawaccept");
    }
    PrintResult("1/2-1/2 {Draw agreed}\n", "1/2-1/2");
  } else if (xboard) {
    Print(DISPLAY_ALWAYS, "tellics decline\n");
    Print(DISPLAY_GENERAL, "Decline\n");
  } else {
    Print(DISPLAY_ALWAYS, "Draw declined.\n");
  }
}

// The prediction for the opponent's reply: the second move of the last
// variation when it is legal now; the variation is shifted past both moves.
static void ChoosePonderMove(SearchTree *tree, int opponent) {
  if (last_pv.pathl >= 2 && VerifyMove(tree, 0, opponent, last_pv.path[2])) {
    ponder_move = last_pv.path[2];
    for (int i = 1; i + 2 <= last_pv.pathl; i++) last_pv.path[i] = last_pv.path[i + 2];
    const int length = last_pv.pathl - 2;
    const int depth = static_cast<uint8_t>(last_pv.depth - 2);
    last_pv.pathl = static_cast<uint8_t>(length);
    last_pv.depth = static_cast<uint8_t>(length == 0 ? 0 : (depth < length ? depth : length));
  } else {
    ForgetPreviousLine();
  }
}

// Sends the engine's move in the form of the current mode.
static void SendMove(const char *text) {
  const char *side = wtm ? "White" : "Black";
  if (xboard) {
    char record[64];
    snprintf(record, sizeof(record), "%s(%d): %s\n", side, shared->move_number.load(), text);
    PrintProtocol(record, "move %s\n", text);
  } else if (ics) {
    Print(DISPLAY_GENERAL, "*%s\n", text);
  } else {
    Print(DISPLAY_GENERAL, "\n");
    PrintDirect("%s", Reverse());
    RingAlarm();
    Speak(text);
    Print(DISPLAY_GENERAL, "%s(%d): %s ", side, shared->move_number.load(), text);
    PrintDirect("%s", Normal());
    Print(DISPLAY_GENERAL, "\n");
  }
}

// Reads one line into command_line; 0 at the end of standard input.
static int ReadCommand() {
  for (;;) {
    if (!xboard && !ics) {
      PrintDirect("%s(%d): ", wtm ? "White" : "Black", shared->move_number.load());
    }
    const bool from_console = input_stream == stdin;
    if (Read(1, command_line) > 0) {
      PrintLog("%s(%d): %s\n", wtm ? "White" : "Black", shared->move_number.load(), command_line);
      return 1;
    }
    // A command file that ended hands over to standard input.
    if (from_console) return 0;
  }
}

// The tail of an engine turn, after its move or after mate or stalemate.
static void FinishEngineTurn(SearchTree *tree, int value) {
  // 1-3. The opponent is to move.
  wtm = Flip(wtm);
  if (book_move) {
    predicted++;
    shared->moves_out_of_book = 0;
    if (ponder_move)
      snprintf(book_hint, sizeof(book_hint), "%s", OutputMove(tree, ponder_move, 0, wtm));
  } else {
    shared->moves_out_of_book++;
  }
  if (wtm) shared->move_number++;
  // 4. The position must still be consistent.
  ValidatePosition(tree, 0, last_pv.path[1], "Main(2)");
  // 5. Kibitz.
  if (kibitz_level) {
    if (shared->kibitz_depth)
      Kibitz(KIBITZ_RESULT, shared->engine_color, shared->kibitz_depth,
             shared->end_time - shared->start_time, value, tree->nodes_searched,
             tree->egtb_hit_count, shared->kibitz_text);
    else
      Kibitz(KIBITZ_MESSAGE, shared->engine_color, 0, 0, 0, 0, 0, shared->kibitz_text);
  }
  // 6. Book learning: remember the book positions, learn once out of book.
  if (shared->moves_out_of_book == 0) {
    if (learn_position_count < MAX_LEARN_POSITIONS) {
      learn_cluster_offset[learn_position_count] = last_book_cluster;
      learn_position_key[learn_position_count] = last_book_key;
      learn_book_choices[learn_position_count] = last_book_choices;
      learn_position_count++;
    }
  } else {
    LearnBook(tree, wtm, last_search_value, last_pv.depth + 2, 0, 0);
  }
  // 7. Result learning on a mate score.
  if (abs(value) >= MATE - 199) {
    const int result = (shared->engine_color ? 300 : -300) * (value < 0 ? -1 : 1);
    LearnBook(tree, wtm, result, 0, 1, 2);
  }
  // 8. Tournament mode asks for the clocks to be checked.
  if (tournament_mode) {
    snprintf(command_line, sizeof(command_line), "clock");
    Option(tree);
    Print(DISPLAY_GENERAL, "if clocks are wrong, use 'clock' command to adjust them\n");
  }
}

void SearchToolPosition(SearchTree *tree) {
  InitializeHashTables();
  last_pv.depth = 0;
  display_position = tree->position;  // the position "savepos" writes meanwhile
  shared->thinking = 1;
  tree->status[1] = tree->status[0];
  Iterate(wtm, SEARCH_NORMAL, 0);
  shared->thinking = 0;
}

void PlayEngineMove(SearchTree *tree, int value) {
  // 7. The opponent's draw offer.
  if (opponent_draw_offer) AnswerDrawOffer(value);
  // 8. Keep the variation.
  last_pv = tree->pv[0];
  last_search_value = value;
  if (abs(value) > MATE_BOUND) last_mate_score = value;
  shared->thinking = 0;
  // 9. No move: the engine is mated or stalemated.
  if (last_pv.pathl == 0 || last_pv.path[1] == 0) {
    game_over = 1;
    if (value == -(MATE - 1)) {
      PrintResult(wtm ? "0-1 {Black mates}\n" : "1-0 {White mates}\n", wtm ? "0-1" : "1-0");
      Speak(" Checkmate");
    } else if (xboard) {
      Print(DISPLAY_ALWAYS, "1/2-1/2 {stalemate}\n");
    } else {
      PrintDirect("%s", Reverse());
      Print(DISPLAY_GENERAL, "stalemate\n");
      Speak(" Stalemate");
      PrintDirect("%s", Normal());
    }
    DropEnPassant(tree);
    FinishEngineTurn(tree, value);
    return;
  }
  // 10. The engine's move.
  const int engine_move = last_pv.path[1];
  // a. Mate announcements.
  if (value > MATE_BOUND && value < MATE - 2) {
    const int n = (MATE - value) / 2;
    Print(DISPLAY_GENERAL, "\nmate in %d moves.\n\n", n);
    Kibitz(KIBITZ_MATE, wtm, 0, 0, n, tree->nodes_searched, 0, " ");
  } else if (value > -(MATE - 1) && value < -MATE_BOUND) {
    const int n = (value + MATE) / 2;
    Print(DISPLAY_GENERAL, "\nmated in %d moves.\n\n", n);
    Kibitz(KIBITZ_MATE, wtm, 0, 0, -n, tree->nodes_searched, 0, " ");
  }
  // b. Claims the engine's move makes.
  tree->status[SCRATCH_PLY] = tree->status[0];
  MakeMove(tree, SCRATCH_PLY, engine_move, wtm);
  const char *claims[2];
  int material_offer;
  const int claim_count =
      ClaimDraws(tree, SCRATCH_PLY + 1, Flip(wtm), 1, &value, claims, &material_offer);
  UnmakeMove(tree, SCRATCH_PLY, engine_move, wtm);
  // c-d. Resign or offer a draw, then send the move; the interface judges a
  // claim on the position it has, so the result line follows the move. An
  // offer goes before the move, so that it stands for the opponent's turn;
  // at the console the game simply goes on.
  ResignOrDraw(tree, value);
  if (material_offer && xboard && !engine_draw_offer) OfferDraw();
  char text[16];
  snprintf(text, sizeof(text), "%s", OutputMove(tree, engine_move, 0, wtm));
  SendMove(text);
  SendClaims(claims, claim_count);
  // e. A mating move gives the result.
  if (value == MATE - 2)
    PrintResult(wtm ? "1-0 {White mates}\n" : "0-1 {Black mates}\n", wtm ? "1-0" : "0-1");
  // f. Charge the engine's clock.
  engine_time_used = shared->engine_end_time - shared->engine_start_time;
  Print(DISPLAY_TIME, "              time used: %s\n", DisplayTime(engine_time_used));
  TimeAdjust(engine_time_used, 0);
  // g-h. Record and make the move.
  WriteHistoryMove(text, shared->move_number, wtm);
  engine_move_value = value;
  MakeGameMove(tree, engine_move, wtm);
  game_started = 1;
  if (shared->time_limit > 300 && log_file) DisplayChessBoard(log_file, tree->position);
  // i. The next move to ponder on.
  ChoosePonderMove(tree, Flip(wtm));
  FinishEngineTurn(tree, value);
}

// The states of one turn of the inner loop, numbered from 1.
enum LoopStep : int {
  STEP_WAIT = 1,       // answer a ping, ponder when it may
  STEP_READ = 2,       // read a line
  STEP_PROCESS = 3,    // obey the line, or take it as the opponent's move
  STEP_MOVE = 4,       // the opponent's move
  STEP_SEARCH = 5,     // the engine's search and move
  STEP_NEXT_TURN = 6,  // back to the outer loop
};

// What one turn carries from state to state.
struct LoopTurn {
  int r = PONDER_NONE;  // the last Ponder answer that still counts
  int value = 0;        // the value the engine's move carries
  int move = 0;         // the opponent's move, 0 none
  // A line waits that stopped the search after a ponder hit.
  bool line_stopped_search = false;
};

// A line that had to stop the search ("new", "force", "mt") runs before any
// move goes out, so the abandoned search sends none; the engine searches
// again only when it is still its turn.
static LoopStep ObeyStoppingLine(SearchTree *tree, int wtm) {
  shared->thinking = 0;
  input_status = INPUT_NOTHING;
  shared->opponent_wait_end = ReadClock();
  const int rc = Option(tree, read_source);
  return rc == OPTION_DONE && !force && !new_game && shared->engine_color == wtm ? STEP_SEARCH
                                                                                 : STEP_NEXT_TURN;
}

// Outer loop, steps 1-4: a new game when asked, the wait starts, and the
// first "feature done=1" under xboard.
static void StartTurn(SearchTree *tree) {
  if (new_game) NewGame(0);
  shared->opponent_wait_start = ReadClock();
  input_status = INPUT_NOTHING;
  display_position = tree->position;
  if (xboard && !feature_done_sent) {
    feature_done_sent = 1;
    Print(DISPLAY_GENERAL, "feature done=1\n");
  }
}

static LoopStep WaitStep(SearchTree *tree, LoopTurn &turn) {
  for (int i = 0; i < pending_ping.count; i++)
    Print(DISPLAY_ALWAYS, "pong %s\n", pending_ping.words[i]);
  pending_ping.count = 0;
  display_position = tree->position;
  if (turn.r == PONDER_ENDED) {
    turn.value = ponder_value;
    return STEP_READ;
  }
  // No pondering before white's first move. Nor in batch mode: input is
  // never polled there, and input is a ponder search's only end.
  if (shared->move_number == 1 && wtm) return STEP_READ;
  if (batch_mode) return STEP_READ;
  if (position_refused) return STEP_READ;
  turn.r = Ponder(wtm);
  switch (turn.r) {
    case PONDER_HIT:
      turn.value = shared->last_root_value;
      turn.move = ponder_move;
      return STEP_MOVE;
    case PONDER_ENDED:
      turn.value = ponder_value;
      return STEP_READ;
    case PONDER_HIT_THEN_INPUT:
      // The predicted move stands in the game; the line obeys afterwards.
      turn.r = PONDER_NONE;
      turn.move = ponder_move;
      turn.line_stopped_search = true;
      return STEP_MOVE;
    case PONDER_INPUT:
      return STEP_PROCESS;
    default:
      return STEP_READ;
  }
}

static LoopStep ReadStep(SearchTree *tree) {
  if (!ReadCommand()) {
    snprintf(command_line, sizeof(command_line), "end");
    Option(tree);
  }
  return STEP_PROCESS;
}

static LoopStep ProcessStep(SearchTree *tree, LoopTurn &turn) {
  shared->opponent_wait_end = ReadClock();
  const int rc = Option(tree, read_source);
  if (rc != OPTION_NOT_COMMAND) input_status = INPUT_NOTHING;
  if (rc == OPTION_STOP_SEARCH) {
    turn.r = PONDER_NONE;
    return STEP_WAIT;
  }
  if (rc == OPTION_MOVE_NOW) {
    turn.r = PONDER_NONE;
    tree->status[1] = tree->status[0];
    turn.move = 0;
    return STEP_SEARCH;
  }
  if (rc == OPTION_NOT_COMMAND) {
    command_word_count = ReadParse(command_line, command_words, " \t;");
    if (position_refused) {
      Print(DISPLAY_ALWAYS, "Illegal move: %s\n", command_words[0]);
      turn.move = 0;
    } else {
      turn.move = InputMove(tree, command_words[0], 0, wtm, 0, 0);
    }
    if (turn.move) {
      last_pv.path[1] = 0;
      return STEP_MOVE;
    }
  }
  // A command done, or a line that is no legal move: a finished ponder search still counts.
  if (turn.r != PONDER_ENDED) turn.r = PONDER_NONE;
  return STEP_WAIT;
}

// The opponent's move: record it, make it, claim draws, charge the clock.
static LoopStep MoveStep(SearchTree *tree, LoopTurn &turn) {
  if (!GameHasRoom()) {
    turn.r = PONDER_NONE;
    const LoopStep next = turn.line_stopped_search ? STEP_PROCESS : STEP_WAIT;
    turn.line_stopped_search = false;
    return next;
  }
  WriteHistoryMove(OutputMove(tree, turn.move, 0, wtm), shared->move_number, wtm);
  MakeGameMove(tree, turn.move, wtm);
  game_started = 1;
  last_opponent_move = turn.move;
  // A drawn ending where mate is still possible is offered with the
  // engine's own move.
  const char *claims[2];
  int material_offer;
  SendClaims(claims, ClaimDraws(tree, 0, Flip(wtm), 0, &turn.value, claims, &material_offer));
  wtm = Flip(wtm);
  if (wtm) shared->move_number++;
  opponent_time_used = shared->opponent_wait_end - shared->opponent_wait_start;
  if (!force) Print(DISPLAY_TIME, "              time used: %s\n", DisplayTime(opponent_time_used));
  TimeAdjust(opponent_time_used, 1);
  return STEP_SEARCH;
}

static LoopStep SearchStep(SearchTree *tree, LoopTurn &turn) {
  ValidatePosition(tree, 0, turn.move, "Main(1)");
  // 2. Force mode only records the moves; a refused set-up has no board to move on.
  if (force || position_refused) return STEP_NEXT_TURN;
  // A search from here would take the king (as after a mate the
  // opponent is to move while still mated).
  if (Attacked(tree, tree->position.king_square[Flip(wtm)], wtm)) {
    Print(DISPLAY_ALWAYS, "ERROR side not on move is in check!\n");
    return STEP_NEXT_TURN;
  }
  if (!GameHasRoom()) return STEP_NEXT_TURN;
  // 3-6. Search unless the finished ponder search stands for this move.
  shared->engine_color = wtm;
  if (turn.line_stopped_search) {
    turn.line_stopped_search = false;
    ponder_move = 0;
    return ObeyStoppingLine(tree, wtm);
  }
  // The ponder search that ended by itself searched this very move.
  if (turn.r == PONDER_ENDED && ((turn.move ^ ponder_move) & MOVE_FIELDS) == 0) {
    if (!book_move) predicted++;
    turn.r = PONDER_HIT;
  } else if (turn.r == PONDER_ENDED) {
    turn.r = PONDER_NONE;
  }
  ponder_move = 0;
  shared->thinking = 1;
  if (turn.r != PONDER_HIT) {
    snprintf(shared->kibitz_text, sizeof(shared->kibitz_text), "n/a");
    ForgetPreviousLine();
    display_position = tree->position;
    input_status = INPUT_NOTHING;
    // A fixed time per move counts from the line that asked for this move.
    move_request_time = shared->opponent_wait_end;
    turn.value = Iterate(wtm, SEARCH_NORMAL, 0);
    move_request_time = NO_MOVE_REQUEST;
    if (input_status == INPUT_OTHER_LINE) {
      turn.r = PONDER_NONE;
      return ObeyStoppingLine(tree, wtm);
    }
  }
  PlayEngineMove(tree, turn.value);
  return STEP_NEXT_TURN;
}

void MainLoop() {
  SearchTree *tree = shared->block[0];
  for (;;) {
    StartTurn(tree);
    LoopTurn turn;
    for (LoopStep step = STEP_WAIT; step != STEP_NEXT_TURN;) {
      switch (step) {
        case STEP_WAIT:
          step = WaitStep(tree, turn);
          break;
        case STEP_READ:
          step = ReadStep(tree);
          break;
        case STEP_PROCESS:
          step = ProcessStep(tree, turn);
          break;
        case STEP_MOVE:
          step = MoveStep(tree, turn);
          break;
        case STEP_SEARCH:
          step = SearchStep(tree, turn);
          break;
        case STEP_NEXT_TURN:
          break;
      }
    }
  }
}

void NewGame(int save) {
  SearchTree *tree = shared->block[0];
  new_game = 0;
  if (save) {
    saved_settings = {book_width,   kibitz_level, channel,      resign_score,
                      resign_count, draw_count,   accept_draws, learning};
    return;
  }
  // 3. Learn from the game just ended.
  if ((learning & 1) && shared->moves_out_of_book)
    LearnBook(tree, shared->engine_color,
              shared->engine_color ? engine_move_value : -engine_move_value, 0, 0, 1);
  // 4. Greetings.
  const int cpus = shared->max_threads > 1 ? shared->max_threads : 1;
  if (ics) PrintDirect("*whisper Hello from Ostrel v%s !\n", version);
  if (xboard) PrintDirect("tellicsnoalias set 1 Ostrel v%s (%d cpus)\n", version, cpus);
  // 5-7. The start position and a fresh game state.
  game_over = 0;
  position_refused = 0;
  shared->moves_out_of_book = 0;
  learn_position_count = 0;
  engine_move_value = 0;
  ForgetPreviousLine();
  initial_position[0] = 0;
  InitializeChessBoard(&tree->status[0]);
  history_recorded = 0;
  shared->transposition_age = 0;
  if (hash_table) InitializeHashTables();
  force = 0;
  books_file = normal_books_file;
  shared->trojan_check = 0;
  shared->computer_opponent = 0;
  shared->draw_score[0] = shared->draw_score[1] = 0;
  wtm = 1;
  shared->move_number = 1;
  shared->engine_time_remaining = shared->opponent_time_remaining = shared->tc_time;
  shared->tc_moves_remaining = shared->tc_moves;
  // 8. A game with moves gets new log and history files.
  if (game_started && !OpenLogFiles()) {
    PrintDirect("ERROR, unable to open game history file, exiting\n");
    OstrelExit(1);
  }
  // 9. Restore the settings and clear the counters.
  game_started = 0;
  book_width = saved_settings.book_width;
  kibitz_level = saved_settings.kibitz_level;
  channel = saved_settings.channel;
  resign_score = saved_settings.resign_score;
  resign_count = saved_settings.resign_count;
  draw_count = saved_settings.draw_count;
  accept_draws = saved_settings.accept_draws;
  learning = saved_settings.learning;
  resign_counter = draw_counter = 0;
  time_usage_percent = 0;
  predicted = 0;
  shared->kibitz_depth = 0;
  tree->nodes_searched = 0;
  tree->fail_high_count = 0;
  tree->fail_high_first_count = 0;
  shared->kibitz_text[0] = 0;
}
