/*
 * Handles the console commands for the opening book, learning and the playing mode. The book
 * commands pass their words on to the book builder, while the others change global settings and
 * mostly report the new state. Such a setting stays until another command or other code changes
 * it, and the mode command overwrites weights that were set one by one before.
 */
#include "interface/bookcmd.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "book/book.h"
#include "book/bookup.h"
#include "book/learn.h"
#include "common/numbers.h"
#include "interface/init.h"
#include "interface/option.h"
#include "interface/utility.h"
#include "search/search.h"

// The book builder reads PGN lines into command_line, so it gets the
// words of its own command line in a copy.
static int BookCommand(SearchTree *tree) {
  // The argument pointers lead into the static word table, so both hold only until the next book
  // command. Entries from nargs on may still point at words of an earlier line, so the count must
  // be passed along.
  static char words[MAX_WORDS][WORD_SIZE];
  static char *args[MAX_WORDS];
  const int nargs = ReadParse(command_line, words, " \t;");
  for (int i = 0; i < nargs; i++) args[i] = words[i];
  BookUp(tree, nargs, args);
  return OPTION_DONE;
}

int OptionBook(SearchTree *tree) { return BookCommand(tree); }

int OptionBookCreate(SearchTree *tree) { return BookCommand(tree); }

int OptionBookw(SearchTree *tree) {
  if (command_word_count < 2) {
    Print(DISPLAY_GENERAL, "frequency (freq)..............%4.2f\n", book_weight_freq);
    Print(DISPLAY_GENERAL, "static evaluation (eval)......%4.2f\n", book_weight_eval);
    Print(DISPLAY_GENERAL, "learning (learn)..............%4.2f\n", book_weight_learn);
    return OPTION_DONE;
  }
  // An unknown name leaves the pointer null, which skips the reading of the value below and
  // changes nothing.
  float *weight = !strcmp(command_words[1], "freq")    ? &book_weight_freq
                  : !strcmp(command_words[1], "eval")  ? &book_weight_eval
                  : !strcmp(command_words[1], "learn") ? &book_weight_learn
                                                       : nullptr;
  // A weight scales a share of 1000 in each move's sort value: a negative
  // one or a huge one would turn the choice upside down or into infinity.
  double value;
  if (weight && ReadDecimalArgument("bookw", command_words[2], 0, 1000, &value))
    *weight = static_cast<float>(value);
  return OPTION_DONE;
}

int OptionLearn(SearchTree *tree) {
  if (command_word_count != 2) return OPTION_DONE;
  if (OptionMatch("clear", command_words[1])) {
    if (book_file) LearnClear(book_file);
    return OPTION_DONE;
  }
  // The number is a set of bits: 1 is book learning and 2 is result learning. For example, 3
  // enables both, while 5 reports book learning enabled and result learning disabled, since 5 & 2
  // is 0.
  if (!ReadIntArgument("learn", command_words[1], 0, 7, &learning)) return OPTION_DONE;
  Print(DISPLAY_GENERAL, "%s",
        learning & 1 ? "book learning enabled\n" : "book learning disabled\n");
  Print(DISPLAY_GENERAL, "%s",
        learning & 2 ? "result learning enabled\n" : "result learning disabled\n");
  return OPTION_DONE;
}

int OptionMode(SearchTree *tree) {
  if (command_word_count < 2) {
    if (tournament_mode == 1)
      Print(DISPLAY_ALWAYS, "tournament mode.\n");
    else if (!tournament_mode)
      Print(DISPLAY_ALWAYS, "normal mode.\n");
    return OPTION_DONE;
  }
  const char *word = command_words[1];
  // Tournament mode leaves the book weights as they are, so those of an earlier match mode stay in
  // force.
  if (!strcmp(word, "tournament")) {
    tournament_mode = 1;
    Print(DISPLAY_ALWAYS, "use 'settc' command if a game is restarted after ostrel\n");
    Print(DISPLAY_ALWAYS, "has been terminated for any reason.\n");
    Print(DISPLAY_ALWAYS, "tournament mode.\n");
  } else {
    tournament_mode = 0;
    const int match = !strcmp(word, "match");
    // Match mode cuts the frequency and evaluation weights to a fifth, from 1.0 to 0.2 and from
    // 0.5 to 0.1. The learning weight stays at 1.0, so learned results count for five times as
    // much against the other two.
    book_weight_freq = match ? 0.2f : 1.0f;
    book_weight_eval = match ? 0.1f : 0.5f;
    book_weight_learn = 1.0f;
    if (!match && strcmp(word, "normal")) PrintDirect("usage:  mode normal|match|tournament\n");
    // Match is the normal mode with other book weights.
    Print(DISPLAY_ALWAYS, match ? "normal mode, match book weights.\n" : "normal mode.\n");
  }
  fflush(stdout);
  return OPTION_DONE;
}

int OptionShow(SearchTree *tree) {
  if (command_word_count < 2) {
    PrintDirect("usage:  show book\n");
    return OPTION_DONE;
  }
  if (OptionMatch("book", command_words[1])) {
    // The command is a toggle without an on or off word, so giving it twice restores the earlier
    // state.
    show_book = !show_book;
    Print(DISPLAY_GENERAL, "%s",
          show_book ? "show book statistics\n" : "don't show book statistics\n");
  }
  return OPTION_DONE;
}
