// Commands and moves typed while a search runs. Interrupt is declared in
// common/movetext.h, since the search polls it.
#include "common/movetext.h"

#include <climits>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "interface/game.h"
#include "interface/init.h"
#include "interface/input.h"
#include "common/numbers.h"
#include "interface/option.h"
#include "interface/utility.h"
#include "platform/clock.h"
#include "platform/lock.h"
#include "search/display.h"
#include "search/search.h"

// Root moves not yet handed out in this iteration. At a root split the
// helpers mark the list and reorder it under root_lock.
static int RootMovesLeft() {
  SharedState &s = *shared;
  Lock(s.root_lock);
  int left = 0;
  for (int i = 0; i < s.root_move_count; i++)
    if (!(s.root_moves[i].status & ROOT_HANDED_OUT)) left++;
  Unlock(s.root_lock);
  return left;
}

// The root block's node count: while it is a split point, finished copies
// add theirs to it under its lock.
static uint64_t RootNodes(SearchTree *tree) {
  Lock(tree->lock);
  uint64_t nodes = tree->nodes_searched;
  Unlock(tree->lock);
  return nodes;
}

// The move number of the game as recorded. A ponder search runs with the
// opponent's predicted move made, and Ponder counts a predicted black reply
// on into white's next move: the record is one move number back then. The
// engine's own search for black runs with the game's own number.
static int RecordedMoveNumber() {
  const SharedState &s = *shared;
  return !wtm && s.root_wtm != wtm ? s.move_number - 1 : s.move_number.load();
}

// A line that may not run while the engine thinks. The interface hides
// general messages: it must be told in its own words, or it and the engine
// disagree on what was done.
static void RefuseLine(const char *line) {
  if (xboard)
    Print(DISPLAY_ALWAYS, "Error (command not legal now): %s\n", line);
  else
    Print(DISPLAY_GENERAL, "command not legal now.\n");
}

static void StopSearch(int status) {
  shared->abort_now = 1;
  input_status = status;
}

void Interrupt(int ply) {
  SharedState &s = *shared;
  SearchTree *tree = s.block[0];
  // 1. The ponder move is being chosen: leave the line for the main loop.
  if (s.puzzling) {
    s.abort_now = 1;
    return;
  }
  // 2. Every line waiting.
  for (;;) {
    // 2a-b. Read the next line, if one is there.
    command_line[0] = 0;
    if (!CheckInput()) break;
    int got = Read(0, command_line);
    if (got != 1) {
      // A ponder or analysis search has no clock to end it: once the input
      // has ended it stops as if finished, and the next read meets the end.
      if (got < 0 && (s.pondering || analyze_mode)) s.abort_now = 1;
      break;
    }
    // 2c. An empty line.
    int words = ReadParse(command_line, command_words, " \t;");
    if (!words) {
      Print(DISPLAY_GENERAL, "ok.\n");
      break;
    }
    const char *word = command_words[0];
    // 2d. Echo it.
    if (std::strcmp(word, ".") != 0) {
      Print(DISPLAY_GENERAL, "%s(%d): %s\n", wtm ? "White" : "Black", RecordedMoveNumber(),
            command_line);
    }
    // 2e. Search status.
    if (!std::strcmp(word, ".")) {
      s.end_time = ReadClock();
      if (xboard) {
        // One line under the output lock: helpers showing a new best move
        // would otherwise land inside it.
        const uint64_t nodes = RootNodes(tree);
        const int left = RootMovesLeft();
        Lock(s.output_lock);
        PrintDirect("stat01: %d %" PRIu64 " %d %d %d\n", s.end_time - s.start_time, nodes,
                    s.iteration_depth, left, s.root_move_count);
        Unlock(s.output_lock);
        break;
      }
      PrintDirect("time:%s ", DisplayTime(unsigned(s.end_time - s.start_time)));
      PrintDirect("nodes:%" PRIu64 "\n", RootNodes(tree));
      DisplayTreeState(tree, 1, 0, ply);
      continue;
    }
    // 2f. Commands obeyed during the search.
    if (!std::strcmp(word, "mn")) {
      int64_t n;
      if (words == 2 && ReadNumber(command_words[1], 1, MAX_GAME_MOVES, &n)) {
        s.move_number = int(n);
        Print(DISPLAY_GENERAL, "move number set to %d\n", s.move_number.load());
      } else if (words == 2) {
        PrintRangeError("mn", 1, MAX_GAME_MOVES);
      } else if (xboard) {
        // Only the form with its number runs during a search.
        RefuseLine(command_line);
      }
      continue;
    }
    // 2g. Move now.
    if (!std::strcmp(word, "?")) {
      if (s.thinking) {
        s.time_up = 1;
        s.abort_now = 1;
      }
      continue;
    }
    // 2h. Everything else goes through the command parser.
    char line[COMMAND_LINE_SIZE];
    std::snprintf(line, sizeof line, "%s", command_line);
    int saved_move_number = s.move_number;
    s.move_number = RecordedMoveNumber();
    int result = Option(tree, read_source);
    s.move_number = saved_move_number;
    if (result == OPTION_BUSY) {
      if (s.pondering || analyze_mode) {
        StopSearch(INPUT_OTHER_LINE);
        break;
      }
      RefuseLine(line);
      continue;
    }
    if (result == OPTION_STOP_SEARCH) {
      StopSearch(INPUT_OTHER_LINE);
      break;
    }
    if (result == OPTION_DONE) continue;
    if (analyze_mode) {
      StopSearch(INPUT_OTHER_LINE);
      break;
    }
    if (result == OPTION_MOVE_NOW) continue;
    if (!s.pondering) {
      Print(DISPLAY_ALWAYS, "unrecognized/illegal command: %s\n", command_words[0]);
      continue;
    }
    // Not a command while pondering: the opponent's move.
    ReadParse(command_line, command_words, " \t;");
    char text[WORD_SIZE];
    std::snprintf(text, sizeof text, "%s", command_words[0]);
    int move = InputMove(tree, text, 0, Flip(s.root_wtm), 1, 1);
    if (!move) {
      if (!std::strcmp(command_words[0], "go") || !std::strcmp(command_words[0], "move") ||
          !std::strcmp(command_words[0], "SP")) {
        s.abort_now = 1;
        break;
      }
      Print(DISPLAY_ALWAYS, "Illegal move: %s\n", command_words[0]);
      continue;
    }
    if (((move ^ ponder_move) & MOVE_FIELDS) == 0) {
      predicted++;
      input_status = INPUT_PREDICTED;
      s.pondering = 0;
      s.thinking = 1;
      s.opponent_wait_end = s.engine_start_time = ReadClock();
      Print(DISPLAY_GENERAL, "predicted move made.\n");
      continue;
    }
    StopSearch(INPUT_OTHER_LINE);
    break;
  }
  // 3. Flush the log.
  if (log_file) std::fflush(log_file);
}
