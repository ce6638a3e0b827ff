#include "interface/analyze.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/numbers.h"
#include "board/make.h"
#include "interface/game.h"
#include "interface/init.h"
#include "interface/input.h"
#include "interface/option.h"
#include "interface/output.h"
#include "interface/utility.h"
#include "search/iterate.h"
#include "search/search.h"

static void AnalyzePrompt() {
  if (xboard) return;
  PrintDirect("analyze.%s(%d): ", wtm ? "White" : "Black", shared->move_number.load());
}

// Takes n half-moves back and replays the game history to the new move.
static void AnalyzeBack(SearchTree *tree, int n) {
  for (int i = 0; i < n; i++) {
    if (wtm) shared->move_number--;
    wtm = Flip(wtm);
  }
  if (shared->move_number <= 0) {
    shared->move_number = 1;
    wtm = 1;
  }
  snprintf(command_line, sizeof(command_line), "reset %d", shared->move_number.load());
  Option(tree);
  display_position = tree->position;
}

// Plays a legal move for the side to move as a game move.
static void AnalyzeMakeMove(SearchTree *tree, int move) {
  char text[32];
  snprintf(text, sizeof(text), "%s", OutputMove(tree, move, 0, wtm));
  WriteHistoryMove(text, shared->move_number, wtm);
  Print(DISPLAY_GENERAL, "%s(%d): ", wtm ? "White" : "Black", shared->move_number.load());
  Print(DISPLAY_GENERAL, "%s\n", text);
  Speak(text);
  MakeMoveRoot(tree, move, wtm);
  display_position = tree->position;
  last_mate_score = 0;
  if (log_file) DisplayChessBoard(log_file, tree->position);
  if (!wtm) shared->move_number++;
  wtm = Flip(wtm);
}

void Analyze() {
  SearchTree *tree = shared->block[0];
  analyze_mode = 1;
  int saved_swindle = swindle;
  swindle = 0;
  if (!xboard) shared->display_options |= DISPLAY_TIME | DISPLAY_CHANGES | DISPLAY_VARIATION;
  PrintDirect("Analyze Mode: type \"exit\" to terminate.\n");
  for (;;) {
    // 1. Search until a line arrives: pondering has no time limit. A
    // refused set-up has no board to analyse.
    ForgetPreviousLine();
    input_status = INPUT_NOTHING;
    if (!position_refused) {
      shared->pondering = 1;
      tree->status[1] = tree->status[0];
      Iterate(wtm, SEARCH_NORMAL, 0);
      shared->pondering = 0;
    }
    if (book_move) shared->moves_out_of_book = 0;
    AnalyzePrompt();
    // 2. The line that broke the search off, or the next one typed.
    if (input_status != INPUT_NOTHING) {
      command_word_count = ReadParse(command_line, command_words, " \t;");
    } else {
      int done = 0;
      for (;;) {
        if (Read(1, command_line) < 0) {
          done = 1;
          break;
        }
        command_word_count = ReadParse(command_line, command_words, " \t;");
        Print(DISPLAY_GENERAL, "%s\n", command_line);
        if (!strstr(command_words[0], "timeleft")) break;
        AnalyzePrompt();
      }
      if (done) break;
    }
    char word[WORD_SIZE];
    snprintf(word, sizeof(word), "%s", command_words[0]);
    // An empty line is no "back": it only analyses the position again.
    if (!word[0]) continue;
    if (!strcmp(word, "exit")) break;
    if (OptionMatch("back", word)) {
      // No game is longer than its history.
      int n = 1;
      if (command_word_count > 1 &&
          !ReadIntArgument("back", command_words[1], 1, 2 * MAX_GAME_MOVES, &n))
        continue;
      AnalyzeBack(tree, n);
      continue;
    }
    char line[COMMAND_LINE_SIZE];
    snprintf(line, sizeof(line), "%s", command_line);
    if (Option(tree, read_source)) {
      display_position = tree->position;
      continue;
    }
    if (position_refused) {
      Print(DISPLAY_ALWAYS, "Illegal move: %s\n", word);
      continue;
    }
    int move = InputMove(tree, word, 0, wtm, 1, 0);
    if (move) {
      AnalyzeMakeMove(tree, move);
      continue;
    }
    snprintf(command_line, sizeof(command_line), "%s", line);
    if (!Option(tree, read_source)) PrintDirect("illegal move: %s\n", line);
    display_position = tree->position;
  }
  analyze_mode = 0;
  PrintDirect("analyze complete.\n");
  shared->pondering = 0;
  swindle = saved_swindle;
}

int OptionAnalyze(SearchTree *tree) {
  if (OptionBusy()) return OPTION_BUSY;
  // Typed in the mode, it would start a second mode inside the first, and
  // its "exit" would leave the first without its mode.
  if (analyze_mode) return OPTION_DONE;
  Analyze();
  return OPTION_DONE;
}
