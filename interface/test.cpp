#include "interface/test.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/numbers.h"
#include "board/setboard.h"
#include "epd/epdglue.h"
#include "interface/annotate.h"
#include "interface/bookcmd.h"
#include "interface/consolecmd.h"
#include "interface/game.h"
#include "interface/gamecmd.h"
#include "interface/init.h"
#include "interface/input.h"
#include "interface/option.h"
#include "interface/output.h"
#include "interface/settings.h"
#include "interface/utility.h"
#include "search/hash.h"
#include "search/iterate.h"

static const char kRule[] =
    "======================================================================\n";

// Totals of one run.
struct TestTotals {
  int right;
  int wrong;
  uint64_t nodes;
  double depth;
  int time;
};

// Words of a position line, split apart from command_words so that the
// suite's own line stays readable while the position is set up.
static char position_words[MAX_WORDS][WORD_SIZE];

// Cuts line at its first line feed and turns its first carriage return into a blank.
static void TestCleanLine(char *line) {
  char *end = strchr(line, '\n');
  if (end) *end = 0;
  char *ret = strchr(line, '\r');
  if (ret) *ret = ' ';
}

static int CountSlashes(const char *text) {
  int count = 0;
  for (; *text; text++) count += *text == '/';
  return count;
}

// Sets up the position of a suite line: words[0..count-1] are the FEN fields.
// The board comes straight from the set-up, never from the command parser,
// and becomes the game's start as "setboard" makes it.
static void TestSetPosition(SearchTree *tree, char fields[][WORD_SIZE], int count) {
  SetUpPosition(tree, count, fields);
}

// What a data file must never do: run programs, and write, remove or open
// other files or change paths. Everything else in a suite is a command.
static int TestLineRefused(const char *line) {
  if (line[strspn(line, " \t")] == '!') return 1;
  if (initialized && EGCommandCheck(line)) return 1;
  const OptionHandler handler = OptionHandlerFor(line);
  static const OptionHandler file_commands[] = {
      OptionSavegame, OptionLog,  OptionInput, OptionBook, OptionBookCreate, OptionPath,
      OptionAnnotate, OptionTest, OptionRead,  OptionLoad, OptionEvtest,
  };
  for (OptionHandler refused : file_commands)
    if (handler == refused) return 1;
  ReadParse(line, position_words, " \t;=");
  const char *argument = position_words[1];
  if (handler == OptionSavepos) return argument[0] && strcmp(argument, "*") != 0;
  if (handler == OptionPersonality || handler == OptionEvaluation)
    return !strcmp(argument, "save") || !strcmp(argument, "load");
  return 0;
}

// Reads the solution words words[first..last) for the side to move and lists them.
static void TestReadSolutions(SearchTree *tree, char words[][WORD_SIZE], int first, int last) {
  Print(DISPLAY_ALWAYS, "solution ");
  for (int i = first; i < last; i++) {
    char text[WORD_SIZE];
    snprintf(text, sizeof(text), "%s", words[i]);
    size_t length = strlen(text);
    if (length == 0) continue;
    if (text[length - 1] == '?') {
      text[length - 1] = 0;
      solutions_avoid = 1;
    } else if (text[length - 1] == '!') {
      text[length - 1] = 0;
      solutions_avoid = 0;
    }
    int move = InputMove(tree, text, 0, wtm, 0, 0);
    if (!move) {
      DisplayChessBoard(stdout, tree->position);
      continue;
    }
    if (solution_count >= MAX_SOLUTIONS) {
      Print(DISPLAY_ALWAYS, "(only %d solution moves are kept, %s ignored) ", MAX_SOLUTIONS,
            words[i]);
      continue;
    }
    solutions[solution_count++] = move;
    Print(DISPLAY_ALWAYS, "%d. %s%s", solution_count, OutputMove(tree, move, 0, wtm),
          solutions_avoid ? "? " : "  ");
  }
  Print(DISPLAY_ALWAYS, "\n");
}

// Searches the position, judges the move found against the solutions and reports.
static void TestSearchAndJudge(SearchTree *tree, TestTotals *totals) {
  last_pv.pathl = 0;
  SearchToolPosition(tree);
  totals->nodes += tree->nodes_searched;
  totals->depth += shared->iteration_depth;
  totals->time += shared->end_time - shared->start_time;

  int found = tree->pv[0].pathl >= 1 ? tree->pv[0].path[1] : 0;
  int right;
  if (solution_count == 0) {
    right = solutions_avoid;
  } else {
    int listed = 0;
    for (int i = 0; i < solution_count; i++)
      if (found && solutions[i] == found) listed = 1;
    right = solutions_avoid ? !listed : listed;
  }
  if (right)
    totals->right++;
  else
    totals->wrong++;
  Print(DISPLAY_ALWAYS, "----------------------> solution %s (%d/%d).\n",
        right ? "correct" : "incorrect", totals->right, totals->right + totals->wrong);
}

static void TestSummary(const TestTotals &totals) {
  int total = totals.right + totals.wrong;
  if (total == 0) return;
  int time = totals.time > 0 ? totals.time : 1;
  Print(DISPLAY_ALWAYS, "\n\n\n");
  Print(DISPLAY_ALWAYS, "test results summary:\n\n");
  Print(DISPLAY_ALWAYS, "total positions searched..........%12d\n", total);
  Print(DISPLAY_ALWAYS, "number right......................%12d\n", totals.right);
  Print(DISPLAY_ALWAYS, "number wrong......................%12d\n", totals.wrong);
  Print(DISPLAY_ALWAYS, "percentage right..................%12d\n", totals.right * 100 / total);
  Print(DISPLAY_ALWAYS, "percentage wrong..................%12d\n", totals.wrong * 100 / total);
  Print(DISPLAY_ALWAYS, "total nodes searched..............%12" PRIu64 "\n", totals.nodes);
  Print(DISPLAY_ALWAYS, "average search depth..............%12.1f\n", totals.depth / total);
  Print(DISPLAY_ALWAYS, "nodes per second..................%12d\n",
        int32_t(totals.nodes * 100 / uint64_t(time)));
  Print(DISPLAY_ALWAYS, "total time........................%12s\n",
        DisplayTime(unsigned(totals.time)));
}

// The suite runs, and the program goes on, without the opening book; one
// routine closes every handle so that a new game cannot revive the start book.
static void TestCloseBooks() {
  if (!book_file) return;
  FILE **handles[4] = {&book_file, &books_file, &normal_books_file, &computer_book_file};
  for (int i = 0; i < 4; i++) {
    FILE *file = *handles[i];
    if (!file) continue;
    fclose(file);
    // The active start book is one of the others: clear every copy of the handle.
    for (int j = i; j < 4; j++)
      if (*handles[j] == file) *handles[j] = nullptr;
  }
}

// A title line framed 70 characters wide.
static void TestTitle() {
  Print(DISPLAY_ALWAYS, "%s", kRule);
  Print(DISPLAY_ALWAYS, "! ");
  int count = 0;
  for (int i = 1; i < command_word_count && count <= 65; i++) {
    Print(DISPLAY_ALWAYS, "%s ", command_words[i]);
    count += int(strlen(command_words[i])) + 1;
  }
  for (; count < 67; count++) PrintDirect(" ");
  Print(DISPLAY_ALWAYS, "!\n");
  Print(DISPLAY_ALWAYS, "%s", kRule);
}

void Test(const char *file_name) {
  SearchTree *tree = shared->block[0];
  FILE *input = fopen(file_name, "r");
  if (!input) {
    PrintDirect("file %s does not exist.\n", file_name);
    return;
  }
  Print(DISPLAY_ALWAYS, "\n");
  if (!fgets(command_line, COMMAND_LINE_SIZE, input) || !strstr(command_line, "title")) {
    fclose(input);
    TestEPD(file_name);
    return;
  }
  TestCloseBooks();
  TestTotals totals = {};
  do {
    TestCleanLine(command_line);
    command_word_count = ReadParse(command_line, command_words, " ;");
    const char *word = command_words[0];
    if (command_word_count == 0 || word[0] == '#') continue;
    if (!strcmp(word, "end")) break;
    if (!strcmp(word, "title")) {
      TestTitle();
    } else if (!strcmp(word, "solution")) {
      solution_count = 0;
      solutions_avoid = 0;
      TestReadSolutions(tree, command_words, 1, command_word_count);
      TestSearchAndJudge(tree, &totals);
    } else if (!strcmp(word, "setboard") || CountSlashes(word) > 3) {
      int count = ReadParse(command_line, position_words, " \t;=");
      int skip = !strcmp(position_words[0], "setboard");
      TestSetPosition(tree, position_words + skip, count - skip);
    } else if (TestLineRefused(command_line) || Option(tree) == OPTION_NOT_COMMAND) {
      Print(DISPLAY_ALWAYS, "ERROR.  not a test-suite line, ignored: %s\n", command_line);
    }
  } while (fgets(command_line, COMMAND_LINE_SIZE, input));
  fclose(input);
  TestSummary(totals);
  if (input_stream != stdin) CloseInputFiles();
  early_exit_count = 99;
}

// The id text of an EPD line: behind the first double quote after "id", up
// to the next one (the whole rest when it is not closed); without a quote,
// the words behind "id" up to the next ";".
static void TestEPDId(const char *id, char *text, size_t size) {
  const char *open = strchr(id, '"');
  const char *close;
  int quoted = open != nullptr;
  if (quoted) {
    open++;
    close = strchr(open, '"');
  } else {
    open = id + 2;
    while (*open == ' ' || *open == '\t') open++;
    close = strchr(open, ';');
  }
  size_t length = close ? size_t(close - open) : strlen(open);
  while (!quoted && length > 0 && (open[length - 1] == ' ' || open[length - 1] == '\t')) length--;
  if (length >= size) length = size - 1;
  memcpy(text, open, length);
  text[length] = 0;
}

// The "id" operation of the operations text: a word "id" standing at the
// start or behind a blank or ";".
static char *TestFindId(char *operations) {
  for (char *at = strstr(operations, "id"); at; at = strstr(at + 1, "id")) {
    int starts = at == operations || at[-1] == ' ' || at[-1] == ';' || at[-1] == '\t';
    int ends = at[2] == ' ' || at[2] == '\t' || at[2] == '"';
    if (starts && ends) return at;
  }
  return nullptr;
}

// An EPD record is a line of its own, often longer than a command line (a
// c0 comment before the bm): each is read whole, so that no move is cut at
// a buffer's edge and no piece of a record is taken for a record.
static constexpr int SUITE_LINE_SIZE = 4096;
static char suite_line[SUITE_LINE_SIZE];

// The next line of input into suite_line; 0 at end of file, -1 for a line
// too long for it, whose rest is passed over.
static int TestReadRecord(FILE *input) {
  if (!fgets(suite_line, SUITE_LINE_SIZE, input)) return 0;
  if (strlen(suite_line) < SUITE_LINE_SIZE - 1 || strchr(suite_line, '\n')) return 1;
  int c = getc(input);
  if (c == '\n' || c == EOF) return 1;
  while (c != '\n' && c != EOF) c = getc(input);
  return -1;
}

void TestEPD(const char *file_name) {
  SearchTree *tree = shared->block[0];
  FILE *input = fopen(file_name, "r");
  if (!input) {
    PrintDirect("file %s does not exist.\n", file_name);
    return;
  }
  TestCloseBooks();
  TestTotals totals = {};
  for (int read; (read = TestReadRecord(input)) != 0;) {
    if (read < 0) {
      Print(DISPLAY_ALWAYS, "ERROR.  EPD line longer than %d characters, skipped\n",
            SUITE_LINE_SIZE - 1);
      continue;
    }
    TestCleanLine(suite_line);
    if (strspn(suite_line, " \t") == strlen(suite_line)) continue;
    char *operation = strstr(suite_line, " bm ");
    if (!operation) operation = strstr(suite_line, " am ");
    if (!operation) {
      Print(DISPLAY_ALWAYS, "Error am/bm field missing, input string follows\n%s\n", suite_line);
      continue;
    }
    *operation = 0;
    char *operations = operation + 1;
    char *id = TestFindId(operations);
    if (id) {
      char title[COMMAND_LINE_SIZE];
      TestEPDId(id, title, sizeof(title));
      *id = 0;
      Print(DISPLAY_ALWAYS, "%s", kRule);
      Print(DISPLAY_ALWAYS, "! %s ", title);
      for (int pad = 66 - int(strlen(title)); pad > 0; pad--) Print(DISPLAY_ALWAYS, " ");
      Print(DISPLAY_ALWAYS, "!\n");
      Print(DISPLAY_ALWAYS, "%s", kRule);
    }
    int count = ReadParse(suite_line, position_words, " \t;=");
    if (count < 2 || CountSlashes(position_words[0]) != 7) {
      Print(DISPLAY_ALWAYS, "ERROR.  not an EPD position, line skipped: %s\n", suite_line);
      continue;
    }
    TestSetPosition(tree, position_words, count);
    // Only the bm or am operation's operands are solutions: the operations
    // behind its ";" (pv, c0, ...) are not moves to judge.
    char *operands_end = strchr(operations, ';');
    if (operands_end) *operands_end = 0;
    command_word_count = ReadParse(operations, command_words, " ;");
    solution_count = 0;
    solutions_avoid = !strcmp(command_words[0], "am");
    TestReadSolutions(tree, command_words, 1, command_word_count);
    TestSearchAndJudge(tree, &totals);
  }
  fclose(input);
  TestSummary(totals);
  if (input_stream != stdin) CloseInputFiles();
  early_exit_count = 99;
}

int OptionTest(SearchTree *tree) {
  command_word_count = ReadParse(command_line, command_words, "\t ;=");
  if (OptionBusy()) return OPTION_BUSY;
  if (command_word_count < 2) {
    PrintDirect("usage:  test <filename> [exitcnt]\n");
    return OPTION_DONE;
  }
  if (command_word_count > 2 && !ReadIntArgument("test <exitcnt>", command_words[2], 0,
                                                 MAX_ITERATION_DEPTH, &early_exit_count))
    return OPTION_DONE;
  char file_name[WORD_SIZE];
  snprintf(file_name, sizeof(file_name), "%s", command_words[1]);
  Test(file_name);
  ForgetPreviousLine();
  return OPTION_DONE;
}
