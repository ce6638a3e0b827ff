#include "interface/option.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "book/bookio.h"
#include "epd/epdglue.h"
#include "interface/analyze.h"
#include "interface/annotate.h"
#include "interface/bench.h"
#include "interface/game.h"
#include "interface/init.h"
#include "interface/settings.h"
#include "interface/test.h"

char command_line[COMMAND_LINE_SIZE];
char command_words[MAX_WORDS][WORD_SIZE];
int command_word_count = 0;

// The chain of command words in the order they are tried: the first entry
// that the typed word reaches wins, so abbreviations follow this order. One
// line per entry; a command that is not built yet has a null handler.
// clang-format off
OptionEntry option_chain[OPTION_CHAIN_SIZE] = {
    {".",           MATCH_PREFIX,      0, 0, nullptr},
    {"accepted",    MATCH_PREFIX,      0, 0, nullptr},
    {"adaptive",    MATCH_PREFIX,      0, 0, nullptr},
    {"alarm",       MATCH_PREFIX,      0, 0, nullptr},
    {"analyze",     MATCH_PREFIX,      0, 2, OptionAnalyze},
    {"annotate",    MATCH_PREFIX,      0, 2, OptionAnnotate},
    {"annotateh",   MATCH_PREFIX,      0, 2, OptionAnnotate},
    {"annotatet",   MATCH_PREFIX,      0, 2, OptionAnnotate},
    {"ansi",        MATCH_PREFIX,      0, 0, nullptr},
    {"batch",       MATCH_PREFIX,      0, 0, nullptr},
    {"beep",        MATCH_PREFIX,      0, 0, nullptr},
    {"bench",       MATCH_PREFIX,      0, 2, OptionBench},
    {"bk",          MATCH_PREFIX,      0, 0, nullptr},
    {"white",       MATCH_EXACT,       0, 2, nullptr},
    {"black",       MATCH_EXACT,       0, 2, nullptr},
    {"bogus",       MATCH_PREFIX,      0, 0, nullptr},
    {"bookw",       MATCH_EXACT,       0, 0, nullptr},
    {"book",        MATCH_EXACT,       0, 2, nullptr},
    {"create",      MATCH_SECOND_WORD, 0, 2, nullptr},
    {"channel",     MATCH_PREFIX,      0, 0, nullptr},
    {"cache",       MATCH_PREFIX,      0, 2, nullptr},
    {"clock",       MATCH_PREFIX,      0, 0, nullptr},
    {"computer",    MATCH_PREFIX,      0, 0, nullptr},
    {"display",     MATCH_PREFIX,      0, 0, nullptr},
    {"depth",       MATCH_EXACT,       0, 0, nullptr},
    {"draw",        MATCH_PREFIX,      0, 0, nullptr},
    {"drawscore",   MATCH_PREFIX,      0, 0, nullptr},
    {"easy",        MATCH_PREFIX,      0, 2, nullptr},
    {"echo",        MATCH_PREFIX,      0, 0, nullptr},
    {"title",       MATCH_PREFIX,      0, 0, nullptr},
    {"edit",        MATCH_PREFIX,      3, 2, nullptr},
    {"egtb",        MATCH_PREFIX,      0, 2, nullptr},
    {"end",         MATCH_PREFIX,      0, 0, OptionEnd},
    {"quit",        MATCH_PREFIX,      0, 0, OptionEnd},
    {"eot",         MATCH_PREFIX,      0, 0, nullptr},
    {"evaluation",  MATCH_PREFIX,      0, 0, OptionEvaluation},
    {"evtest",      MATCH_PREFIX,      0, 2, OptionEvtest},
    {"exit",        MATCH_PREFIX,      0, 0, nullptr},
    {"extensions",  MATCH_PREFIX,      0, 0, OptionExtensions},
    {"flag",        MATCH_EXACT,       0, 0, nullptr},
    {"flip",        MATCH_PREFIX,      0, 2, nullptr},
    {"flop",        MATCH_PREFIX,      0, 2, nullptr},
    {"force",       MATCH_PREFIX,      0, 3, nullptr},
    {"go",          MATCH_PREFIX,      0, 2, nullptr},
    {"move",        MATCH_PREFIX,      0, 2, nullptr},
    {"history",     MATCH_PREFIX,      0, 0, nullptr},
    {"hard",        MATCH_PREFIX,      0, 0, nullptr},
    {"hash",        MATCH_PREFIX,      0, 2, nullptr},
    {"hashp",       MATCH_PREFIX,      0, 2, nullptr},
    {"help",        MATCH_PREFIX,      0, 0, nullptr},
    {"hint",        MATCH_EXACT,       0, 0, nullptr},
    {"ics",         MATCH_PREFIX,      0, 0, nullptr},
    {"input",       MATCH_PREFIX,      0, 2, nullptr},
    {"info",        MATCH_PREFIX,      0, 0, nullptr},
    {"kibitz",      MATCH_PREFIX,      0, 0, nullptr},
    {"learn",       MATCH_PREFIX,      0, 0, nullptr},
    {"level",       MATCH_PREFIX,      0, 0, nullptr},
    {"list",        MATCH_PREFIX,      0, 0, nullptr},
    {"load",        MATCH_PREFIX,      0, 2, nullptr},
    {"log",         MATCH_PREFIX,      0, 0, nullptr},
    {"smpgroup",    MATCH_PREFIX,      0, 0, nullptr},
    {"smpmin",      MATCH_PREFIX,      0, 0, nullptr},
    {"smpmt",       MATCH_PREFIX,      0, 0, nullptr},
    {"mt",          MATCH_PREFIX,      0, 0, nullptr},
    {"smpnice",     MATCH_PREFIX,      0, 0, nullptr},
    {"smproot",     MATCH_PREFIX,      0, 0, nullptr},
    {"mn",          MATCH_PREFIX,      0, 0, nullptr},
    {"mode",        MATCH_PREFIX,      0, 0, nullptr},
    {"name",        MATCH_PREFIX,      0, 0, nullptr},
    {"new",         MATCH_PREFIX,      0, 0, nullptr},
    {"noise",       MATCH_PREFIX,      0, 0, OptionNoise},
    {"operator",    MATCH_PREFIX,      0, 0, nullptr},
    {"otime",       MATCH_PREFIX,      0, 0, nullptr},
    {"output",      MATCH_PREFIX,      0, 0, nullptr},
    {"logpath",     MATCH_PREFIX,      0, 0, nullptr},
    {"perspath",    MATCH_PREFIX,      0, 0, nullptr},
    {"bookpath",    MATCH_PREFIX,      0, 0, nullptr},
    {"tbpath",      MATCH_PREFIX,      0, 0, nullptr},
    {"perf",        MATCH_PREFIX,      0, 2, OptionPerf},
    {"perft",       MATCH_PREFIX,      0, 2, nullptr},
    {"personality", MATCH_PREFIX,      0, 0, OptionPersonality},
    {"pgn",         MATCH_PREFIX,      0, 0, nullptr},
    {"ping",        MATCH_EXACT,       0, 0, nullptr},
    {"playother",   MATCH_EXACT,       0, 0, nullptr},
    {"ponder",      MATCH_PREFIX,      0, 2, nullptr},
    {"post",        MATCH_EXACT,       0, 0, nullptr},
    {"nopost",      MATCH_EXACT,       0, 0, nullptr},
    {"protover",    MATCH_EXACT,       0, 0, nullptr},
    {"random",      MATCH_PREFIX,      0, 0, nullptr},
    {"rating",      MATCH_PREFIX,      0, 0, nullptr},
    {"reduce",      MATCH_PREFIX,      0, 0, OptionReduce},
    {"remove",      MATCH_EXACT,       0, 2, nullptr},
    {"reset",       MATCH_PREFIX,      0, 2, nullptr},
    {"read",        MATCH_PREFIX,      0, 2, nullptr},
    {"reada",       MATCH_PREFIX,      0, 2, nullptr},
    {"rejected",    MATCH_PREFIX,      0, 0, nullptr},
    {"resign",      MATCH_PREFIX,      0, 0, nullptr},
    {"result",      MATCH_PREFIX,      0, 0, nullptr},
    {"savegame",    MATCH_PREFIX,      0, 0, nullptr},
    {"savepos",     MATCH_PREFIX,      0, 0, nullptr},
    {"search",      MATCH_PREFIX,      0, 2, nullptr},
    {"selective",   MATCH_PREFIX,      0, 0, OptionSelective},
    {"settc",       MATCH_PREFIX,      0, 2, nullptr},
    {"setboard",    MATCH_PREFIX,      0, 2, nullptr},
    {"",            MATCH_FEN,         0, 2, nullptr},
    {"score",       MATCH_PREFIX,      0, 2, OptionScore},
    {"sd",          MATCH_PREFIX,      0, 0, nullptr},
    {"show",        MATCH_PREFIX,      0, 0, nullptr},
    {"sn",          MATCH_PREFIX,      0, 0, nullptr},
    {"speech",      MATCH_PREFIX,      0, 0, nullptr},
    {"st",          MATCH_EXACT,       0, 0, nullptr},
    {"surplus",     MATCH_PREFIX,      0, 0, nullptr},
    {"swindle",     MATCH_PREFIX,      0, 0, OptionSwindle},
    {"tags",        MATCH_PREFIX,      0, 0, nullptr},
    {"test",        MATCH_PREFIX,      0, 2, OptionTest},
    {"time",        MATCH_PREFIX,      0, 0, nullptr},
    {"timebook",    MATCH_PREFIX,      0, 0, nullptr},
    {"timeleft",    MATCH_PREFIX,      0, 0, nullptr},
    {"trace",       MATCH_PREFIX,      0, 0, OptionTrace},
    {"tt",          MATCH_PREFIX,      0, 0, nullptr},
    {"undo",        MATCH_EXACT,       0, 2, nullptr},
    {"usage",       MATCH_PREFIX,      0, 0, nullptr},
    {"variant",     MATCH_PREFIX,      0, 2, nullptr},
    {"whisper",     MATCH_PREFIX,      0, 0, nullptr},
    {"wild",        MATCH_PREFIX,      0, 0, nullptr},
    {"white",       MATCH_PREFIX,      0, 2, nullptr},
    {"xboard",      MATCH_PREFIX,      0, 0, nullptr},
    {"winboard",    MATCH_PREFIX,      0, 0, nullptr},
    {"?",           MATCH_PREFIX,      0, 0, nullptr},
};
// clang-format on

int OptionMatch(const char *command, const char *typed) {
  return strncmp(command, typed, strlen(typed)) == 0;
}

int OptionBusy() { return shared && (shared->thinking || shared->pondering); }

static int EntryMatches(const OptionEntry &entry) {
  const char *word = command_words[0];
  switch (entry.match) {
    case MATCH_PREFIX:
      return static_cast<int>(strlen(word)) >= entry.min_length && OptionMatch(entry.word, word);
    case MATCH_EXACT:
      return strcmp(entry.word, word) == 0;
    case MATCH_SECOND_WORD:
      return strcmp(entry.word, command_words[1]) == 0;
    case MATCH_FEN: {
      int slashes = 0;
      for (const char *p = word; *p; p++) slashes += *p == '/';
      return slashes > 3;
    }
  }
  return 0;
}

int Option(SearchTree *tree, int source) {
  // 1. A FEN board has seven "/" and must stay one word.
  int slashes = 0;
  for (const char *p = command_line; *p; p++) slashes += *p == '/';
  // 2.
  command_word_count =
      ReadParse(command_line, command_words, slashes >= 7 ? " \t;=" : " \t;=/");
  if (command_word_count == 0) return 1;
  // 3.
  if (command_words[0][0] == '#') return 1;
  // 4.
  if (initialized && EGCommandCheck(command_line)) {
    if (OptionBusy()) return 2;
    EGCommand(command_line);
    return 1;
  }
  // 5. Shell lines: never under xboard, and only from the console or the rc
  // file; a data file or a handler's own line must not run programs.
  if (command_line[0] == '!') {
    if (!xboard && (source == LINE_CONSOLE || source == LINE_RC)) {
      fflush(stdout);
      if (system(command_line + 1) == -1) Print(4095, "ERROR unable to run the command\n");
    }
    return 1;
  }
  // 6.
  for (const OptionEntry &entry : option_chain) {
    if (!entry.handler || !EntryMatches(entry)) continue;
    if (entry.busy && OptionBusy()) return entry.busy;
    return entry.handler(tree);
  }
  // 7.
  return 0;
}

int OptionEnd(SearchTree *tree) {
  shared->abort_now = 1;
  shared->quit_flag = 1;
  // Learning from the last game joins here once book learning exists.
  FILE **files[] = {&book_file, &books_file, &history_file, &log_file};
  for (FILE **file : files) {
    if (*file) fclose(*file);
    *file = nullptr;
  }
  OstrelExit(0);
}

int OptionLookup(const char *line) {
  int slashes = 0;
  for (const char *p = line; *p; p++) slashes += *p == '/';
  const char *delimiters = slashes >= 7 ? " \t;=" : " \t;=/";
  // The first two words, each cut to a word buffer.
  char words[2][WORD_SIZE] = {"", ""};
  const char *p = line;
  for (int i = 0; i < 2; i++) {
    p += strspn(p, delimiters);
    size_t length = strcspn(p, delimiters);
    snprintf(words[i], WORD_SIZE, "%.*s", static_cast<int>(length), p);
    p += length;
  }
  if (!words[0][0] || words[0][0] == '#' || line[0] == '!') return -1;
  for (int i = 0; i < OPTION_CHAIN_SIZE; i++) {
    const OptionEntry &entry = option_chain[i];
    const char *word = words[0];
    int match = 0;
    if (entry.match == MATCH_PREFIX)
      match = static_cast<int>(strlen(word)) >= entry.min_length && OptionMatch(entry.word, word);
    else if (entry.match == MATCH_EXACT)
      match = !strcmp(entry.word, word);
    else if (entry.match == MATCH_SECOND_WORD)
      match = !strcmp(entry.word, words[1]);
    else
      match = strchr(word, '/') && std::count(word, word + strlen(word), '/') > 3;
    if (match) return i;
  }
  return -1;
}
