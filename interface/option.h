// The command parser: one command line, its words, and the chain of
// command words with their handlers.
#pragma once

#include "common/records.h"
#include "interface/utility.h"

// Results of Option and of every handler.
inline constexpr int OPTION_NOT_COMMAND = 0;  // try the line as a move
inline constexpr int OPTION_DONE = 1;
inline constexpr int OPTION_BUSY = 2;         // refused: a search runs, nothing done
inline constexpr int OPTION_STOP_SEARCH = 3;  // the running search must stop first
inline constexpr int OPTION_MOVE_NOW = -1;    // the engine is to move now

// Where a command line came from. Shell lines ("!") run only from the
// console and the rc file; every other source (data files, arguments,
// lines a handler builds) has them ignored.
enum LineSource : int {
  LINE_DATA = 0,      // personality, test-suite, EPD, PGN, position and command files
  LINE_CONSOLE = 1,   // read from standard input
  LINE_RC = 2,        // the start-up rc file
  LINE_ARGUMENT = 3,  // a command-line argument
};

using OptionHandler = int (*)(SearchTree *tree);

enum OptionMatchKind : int {
  MATCH_PREFIX = 0,       // word 0 is a leading part of the entry
  MATCH_EXACT = 1,        // word 0 equals the entry
  MATCH_SECOND_WORD = 2,  // word 1 equals the entry
  MATCH_FEN = 3,          // word 0 holds more than three "/"
};

// One link of the chain. A null handler is skipped, so its word falls
// through to the later entries. busy is what Option answers, without
// calling the handler, while a search runs (0: the handler decides).
struct OptionEntry {
  const char *word;
  int match;
  int min_length;  // shortest typed form accepted (0: any leading part)
  int busy;
  OptionHandler handler;
};

inline constexpr int OPTION_CHAIN_SIZE = 129;
extern OptionEntry option_chain[OPTION_CHAIN_SIZE];

// Runs command_line (see the result codes above); source says where the
// line came from. A handler that issues a command to itself writes
// command_line and calls Option(tree) again (a data-source line).
int Option(SearchTree *tree, int source = LINE_DATA);
// 1 when typed equals command or is a leading part of it ("" matches all).
int OptionMatch(const char *command, const char *typed);
// Index in option_chain of the entry that line's command word reaches when
// every command is present (null handlers count), -1 for none.
int OptionLookup(const char *line);
// The handler that Option would run for line's command word (null handlers
// skipped, as Option does), or null when none would.
OptionHandler OptionHandlerFor(const char *line);
// 1 while the engine searches or ponders.
int OptionBusy();
// Splits command_line into command_words again without "/", for a command
// that takes a file name: the parser cuts a path at its "/".
void OptionParseFileWords();

// Handlers built here.
int OptionEnd(SearchTree *tree);  // "end" and "quit": never returns
