/*
 * Takes a command line, splits it into words and runs the first entry of option_chain that fits.
 * Option fills the shared command_words and command_word_count, which the handlers read, so a
 * handler that calls Option again loses its own words. Commands with a busy value are refused
 * while a search is thinking or pondering. OptionLookup and OptionHandlerFor tell which entry a
 * line would reach; they use the same matching but split into local buffers and run nothing.
 */
#include "interface/option.h"

#include <cstdlib>
#include <cstring>

#include "book/bookio.h"
#include "book/learn.h"
#include "epd/epdglue.h"
#include "interface/analyze.h"
#include "interface/annotate.h"
#include "interface/bench.h"
#include "interface/bookcmd.h"
#include "interface/game.h"
#include "interface/init.h"
#include "interface/clockcmd.h"
#include "interface/consolecmd.h"
#include "interface/gamecmd.h"
#include "interface/memorycmd.h"
#include "interface/opponent.h"
#include "interface/xboard.h"
#include "interface/settings.h"
#include "interface/test.h"

// Must still hold the full line after Option has split it, because handlers such as OptionChannel
// split the same text again with other delimiters.
char command_line[COMMAND_LINE_SIZE];
char command_words[MAX_WORDS][WORD_SIZE];
int command_word_count = 0;

// The chain of command words in the order they are tried: the first entry
// that the typed word reaches wins, so abbreviations follow this order. One
// line per entry; a command that is not built yet has a null handler.
// clang-format off
OptionEntry option_chain[OPTION_CHAIN_SIZE] = {
    {".",           MATCH_PREFIX,      0, 0, OptionStatusLine},
    {"accepted",    MATCH_PREFIX,      0, 0, OptionAccepted},
    {"adaptive",    MATCH_PREFIX,      0, 0, OptionAdaptive},
    {"alarm",       MATCH_PREFIX,      0, 0, OptionAlarm},
    {"analyze",     MATCH_PREFIX,      0, 2, OptionAnalyze},
    {"annotate",    MATCH_PREFIX,      0, 2, OptionAnnotate},
    {"annotateh",   MATCH_PREFIX,      0, 2, OptionAnnotate},
    {"annotatet",   MATCH_PREFIX,      0, 2, OptionAnnotate},
    {"ansi",        MATCH_PREFIX,      0, 0, OptionAnsi},
    {"batch",       MATCH_PREFIX,      0, 0, OptionBatch},
    {"beep",        MATCH_PREFIX,      0, 0, OptionXboardIgnored},
    {"bench",       MATCH_PREFIX,      0, 2, OptionBench},
    {"bk",          MATCH_PREFIX,      0, 0, OptionBk},
    {"white",       MATCH_EXACT,       0, 2, OptionWhite},
    {"black",       MATCH_EXACT,       0, 2, OptionBlack},
    {"bogus",       MATCH_PREFIX,      0, 0, OptionXboardIgnored},
    {"bookw",       MATCH_EXACT,       0, 0, OptionBookw},
    {"book",        MATCH_EXACT,       0, 2, OptionBook},
    {"create",      MATCH_SECOND_WORD, 0, 2, OptionBookCreate},
    {"channel",     MATCH_PREFIX,      0, 0, OptionChannel},
    {"cache",       MATCH_PREFIX,      0, 2, OptionCache},
    {"clock",       MATCH_PREFIX,      0, 0, OptionClock},
    {"computer",    MATCH_PREFIX,      0, 0, OptionComputer},
    {"display",     MATCH_PREFIX,      0, 0, OptionDisplay},
    {"depth",       MATCH_EXACT,       0, 0, OptionDepth},
    {"draw",        MATCH_PREFIX,      0, 0, OptionDraw},
    {"drawscore",   MATCH_PREFIX,      0, 0, OptionDrawscore},
    {"easy",        MATCH_PREFIX,      0, 2, OptionEasy},
    {"echo",        MATCH_PREFIX,      0, 0, OptionIgnored},
    {"title",       MATCH_PREFIX,      0, 0, OptionIgnored},
    {"edit",        MATCH_PREFIX,      3, 2, OptionEdit},
    {"egtb",        MATCH_PREFIX,      0, 2, OptionEgtb},
    {"end",         MATCH_PREFIX,      0, 0, OptionEnd},
    {"quit",        MATCH_PREFIX,      0, 0, OptionEnd},
    {"eot",         MATCH_PREFIX,      0, 0, OptionIgnored},
    {"evaluation",  MATCH_PREFIX,      0, 0, OptionEvaluation},
    {"evtest",      MATCH_PREFIX,      0, 2, OptionEvtest},
    {"exit",        MATCH_PREFIX,      0, 0, OptionExit},
    {"extensions",  MATCH_PREFIX,      0, 0, OptionExtensions},
    {"flag",        MATCH_EXACT,       0, 0, OptionFlag},
    {"flip",        MATCH_PREFIX,      0, 2, OptionFlip},
    {"flop",        MATCH_PREFIX,      0, 2, OptionFlop},
    {"force",       MATCH_PREFIX,      0, 3, OptionForce},
    {"go",          MATCH_PREFIX,      0, 2, OptionGo},
    {"move",        MATCH_PREFIX,      0, 2, OptionGo},
    {"history",     MATCH_PREFIX,      0, 0, OptionHistory},
    {"hard",        MATCH_PREFIX,      0, 0, OptionHard},
    {"hash",        MATCH_PREFIX,      0, 2, OptionHash},
    {"hashp",       MATCH_PREFIX,      0, 2, OptionHashp},
    {"help",        MATCH_PREFIX,      0, 0, OptionHelp},
    {"hint",        MATCH_EXACT,       0, 0, OptionHint},
    {"ics",         MATCH_PREFIX,      0, 0, OptionIcs},
    {"input",       MATCH_PREFIX,      0, 2, OptionInput},
    {"info",        MATCH_PREFIX,      0, 0, OptionInfo},
    {"kibitz",      MATCH_PREFIX,      0, 0, OptionKibitz},
    {"learn",       MATCH_PREFIX,      0, 0, OptionLearn},
    {"level",       MATCH_PREFIX,      0, 0, OptionLevel},
    {"list",        MATCH_PREFIX,      0, 0, OptionList},
    {"load",        MATCH_PREFIX,      0, 2, OptionLoad},
    {"log",         MATCH_PREFIX,      0, 0, OptionLog},
    {"smpgroup",    MATCH_PREFIX,      0, 0, OptionSmpgroup},
    {"smpmin",      MATCH_PREFIX,      0, 0, OptionSmpmin},
    {"smpmt",       MATCH_PREFIX,      0, 0, OptionSmpmt},
    {"mt",          MATCH_PREFIX,      0, 0, OptionSmpmt},
    {"smpnice",     MATCH_PREFIX,      0, 0, OptionSmpnice},
    {"smproot",     MATCH_PREFIX,      0, 0, OptionSmproot},
    {"mn",          MATCH_PREFIX,      0, 0, OptionMn},
    {"mode",        MATCH_PREFIX,      0, 0, OptionMode},
    {"name",        MATCH_PREFIX,      0, 0, OptionName},
    {"new",         MATCH_PREFIX,      0, 0, OptionNew},
    {"noise",       MATCH_PREFIX,      0, 0, OptionNoise},
    {"operator",    MATCH_PREFIX,      0, 0, OptionOperator},
    {"otime",       MATCH_PREFIX,      0, 0, OptionOtime},
    {"output",      MATCH_PREFIX,      0, 0, OptionOutput},
    {"logpath",     MATCH_PREFIX,      0, 0, OptionPath},
    {"perspath",    MATCH_PREFIX,      0, 0, OptionPath},
    {"bookpath",    MATCH_PREFIX,      0, 0, OptionPath},
    {"tbpath",      MATCH_PREFIX,      0, 0, OptionPath},
    {"perf",        MATCH_PREFIX,      0, 2, OptionPerf},
    {"perft",       MATCH_PREFIX,      0, 2, OptionPerftCommand},
    {"personality", MATCH_PREFIX,      0, 0, OptionPersonality},
    {"pgn",         MATCH_PREFIX,      0, 0, OptionPgn},
    {"ping",        MATCH_EXACT,       0, 0, OptionPing},
    {"playother",   MATCH_EXACT,       0, 0, OptionPlayother},
    {"ponder",      MATCH_PREFIX,      0, 2, OptionPonder},
    {"post",        MATCH_EXACT,       0, 0, OptionPost},
    {"nopost",      MATCH_EXACT,       0, 0, OptionNopost},
    {"protover",    MATCH_EXACT,       0, 0, OptionProtover},
    {"random",      MATCH_PREFIX,      0, 0, OptionXboardIgnored},
    {"rating",      MATCH_PREFIX,      0, 0, OptionRating},
    {"reduce",      MATCH_PREFIX,      0, 0, OptionReduce},
    {"remove",      MATCH_EXACT,       0, 2, OptionRemove},
    {"reset",       MATCH_PREFIX,      0, 2, OptionReset},
    {"read",        MATCH_PREFIX,      0, 2, OptionRead},
    {"reada",       MATCH_PREFIX,      0, 2, OptionRead},
    {"rejected",    MATCH_PREFIX,      0, 0, OptionRejected},
    {"resign",      MATCH_PREFIX,      0, 0, OptionResign},
    {"result",      MATCH_PREFIX,      0, 0, OptionResult},
    {"savegame",    MATCH_PREFIX,      0, 0, OptionSavegame},
    {"savepos",     MATCH_PREFIX,      0, 0, OptionSavepos},
    {"search",      MATCH_PREFIX,      0, 2, OptionSearch},
    {"selective",   MATCH_PREFIX,      0, 0, OptionSelective},
    {"settc",       MATCH_PREFIX,      0, 2, OptionSettc},
    {"setboard",    MATCH_PREFIX,      0, 2, OptionSetboard},
    {"",            MATCH_FEN,         0, 2, OptionFEN},
    {"score",       MATCH_PREFIX,      0, 2, OptionScore},
    {"sd",          MATCH_PREFIX,      0, 0, OptionSd},
    {"show",        MATCH_PREFIX,      0, 0, OptionShow},
    {"sn",          MATCH_PREFIX,      0, 0, OptionSn},
    {"speech",      MATCH_PREFIX,      0, 0, OptionSpeech},
    {"st",          MATCH_EXACT,       0, 0, OptionSt},
    {"surplus",     MATCH_PREFIX,      0, 0, OptionSurplus},
    {"swindle",     MATCH_PREFIX,      0, 0, OptionSwindle},
    {"tags",        MATCH_PREFIX,      0, 0, OptionTags},
    {"test",        MATCH_PREFIX,      0, 2, OptionTest},
    {"time",        MATCH_PREFIX,      0, 0, OptionTime},
    {"timebook",    MATCH_PREFIX,      0, 0, OptionTimebook},
    {"timeleft",    MATCH_PREFIX,      0, 0, OptionTimeleft},
    {"trace",       MATCH_PREFIX,      0, 0, OptionTrace},
    {"tt",          MATCH_PREFIX,      0, 0, OptionTt},
    {"undo",        MATCH_EXACT,       0, 2, OptionUndo},
    {"usage",       MATCH_PREFIX,      0, 0, OptionUsage},
    {"variant",     MATCH_PREFIX,      0, 2, OptionVariant},
    {"whisper",     MATCH_PREFIX,      0, 0, OptionWhisper},
    {"wild",        MATCH_PREFIX,      0, 0, OptionWild},
    {"white",       MATCH_PREFIX,      0, 2, OptionWhite},
    {"xboard",      MATCH_PREFIX,      0, 0, OptionXboard},
    {"winboard",    MATCH_PREFIX,      0, 0, OptionXboard},
    {"?",           MATCH_PREFIX,      0, 0, OptionMoveNow},
};
// clang-format on

int OptionMatch(const char *command, const char *typed) {
  // Compares as many characters as were typed: "ana" fits "analyze", while "annotateh" is too long
  // for "annotate" and goes on to its own entry. An empty word fits every command, so callers must
  // rule it out first.
  return strncmp(command, typed, strlen(typed)) == 0;
}

// While shared is still null no search can be running, and the answer is 0.
int OptionBusy() { return shared && (shared->thinking || shared->pondering); }

void OptionParseFileWords() {
  // "/" is no delimiter here, so a path such as games/a.pgn stays one word. The words and the
  // count made by Option are replaced, so a handler has to call this before it uses them.
  command_word_count = ReadParse(command_line, command_words, " \t;=");
}

static int CountSlashes(const char *text) {
  int slashes = 0;
  for (const char *p = text; *p; p++) slashes += *p == '/';
  return slashes;
}

// second is the word after the command. Only MATCH_SECOND_WORD looks at it, which leaves the first
// word free to be a name, as in "mybook create".
static int EntryMatches(const OptionEntry &entry, const char *word, const char *second) {
  switch (entry.match) {
    case MATCH_PREFIX:
      // min_length refuses abbreviations that are too short: with 3 for "edit", "ed" is passed
      // over and "edi" fits. 0 sets no limit.
      return static_cast<int>(strlen(word)) >= entry.min_length && OptionMatch(entry.word, word);
    case MATCH_EXACT:
      return strcmp(entry.word, word) == 0;
    case MATCH_SECOND_WORD:
      return strcmp(entry.word, second) == 0;
    case MATCH_FEN:
      // A word can contain "/" only if the line has at least seven of them, since shorter counts
      // make "/" a delimiter. A full FEN board has seven in one word and passes.
      return CountSlashes(word) > 3;
  }
  return 0;
}

// Returns 0 when nothing recognizes the line, 1 for lines settled here, and otherwise the
// handler's result or a busy value. source says where the line came from and matters only for
// shell lines.
int Option(SearchTree *tree, int source) {
  // 1. A FEN board has seven "/" and must stay one word.
  const char *delimiters = CountSlashes(command_line) >= 7 ? " \t;=" : " \t;=/";
  // 2. Split into words.
  command_word_count = ReadParse(command_line, command_words, delimiters);
  // This also keeps an empty first word away from the chain, where the first prefix entry would
  // accept it.
  if (command_word_count == 0) return 1;
  // 3. A comment line.
  if (command_words[0][0] == '#') return 1;
  // 4. EPD kit commands.
  if (initialized && EGCommandCheck(command_line)) {
    // EPD commands have no chain entry and so no busy value of their own; they are all refused
    // during a search.
    if (OptionBusy()) return OPTION_BUSY;
    EGCommand(command_line);
    return 1;
  }
  // 5. Shell lines: never under xboard, and only from the console or the rc
  // file; a data file or a handler's own line must not run programs.
  if (command_line[0] == '!') {
    if (!xboard && (source == LINE_CONSOLE || source == LINE_RC)) {
      // Output still in the buffer would otherwise appear after that of the program.
      fflush(stdout);
      // -1 means that the program could not be started. Its own exit status is not looked at.
      if (system(command_line + 1) == -1)
        Print(DISPLAY_ALWAYS, "ERROR unable to run the command\n");
    }
    // The line counts as handled even where running it is not allowed, so it is not tried as
    // anything else.
    return 1;
  }
  // 6. The first chain entry it matches.
  for (const OptionEntry &entry : option_chain) {
    // An entry without a handler is passed over, and a later one may still take the word.
    if (!entry.handler || !EntryMatches(entry, command_words[0], command_words[1])) continue;
    // Tested after the match, so a refused command does not slip through to a later entry. The
    // entry's own number goes back to the caller: 3 for "force", 2 for the others that have one.
    if (entry.busy && OptionBusy()) return entry.busy;
    return entry.handler(tree);
  }
  // 7. Not a command.
  return 0;
}

// Ends the program in a fixed order: stop flags, book learning, closing the files, exit.
int OptionEnd(SearchTree *tree) {
  shared->abort_now = 1;
  shared->quit_flag = 1;
  // The value of the engine's last move, from white's view.
  int value = shared->engine_color ? engine_move_value : -engine_move_value;
  // Learning comes before the loop that closes the book files. The value is signed for white: an
  // engine playing black with a score of 150 passes -150. A game that never left the book is not
  // learned from.
  if (shared->moves_out_of_book) LearnBook(tree, wtm, value, 0, 0, 1);
  FILE **files[] = {&book_file, &books_file, &history_file, &log_file};
  for (FILE **file : files) {
    // Null marks a file that is not open. The pointer is cleared after closing, so a later test
    // for null does not find a dead handle.
    if (*file) fclose(*file);
    *file = nullptr;
  }
  OstrelExit(0);
}

// The first two words of line as Option splits them, each cut to a word buffer.
static void CommandWords(const char *line, char words[2][WORD_SIZE]) {
  // Has to be the same choice as in Option, or a lookup would cut the line differently from the
  // real run. "tbpath=/a/b" has two slashes, so it is split at "=" and "/", and the words kept are
  // "tbpath" and "a".
  const char *delimiters = CountSlashes(line) >= 7 ? " \t;=" : " \t;=/";
  const char *p = line;
  for (int i = 0; i < 2; i++) {
    // Skips leading and repeated delimiters. At the end of the line both spans are 0, so a missing
    // word comes out as an empty string.
    p += strspn(p, delimiters);
    size_t length = strcspn(p, delimiters);
    // p is not terminated after the word, so the precision limits the copy. It must be an int,
    // hence the cast.
    snprintf(words[i], WORD_SIZE, "%.*s", static_cast<int>(length), p);
    p += length;
  }
}

// Gives the index in option_chain of the first entry that fits the line, or -1. Unlike
// OptionHandlerFor it does not pass over an entry whose handler is null.
int OptionLookup(const char *line) {
  char words[2][WORD_SIZE];
  CommandWords(line, words);
  // In Option such lines are settled before the chain is tried, so they have no index.
  if (!words[0][0] || words[0][0] == '#' || line[0] == '!') return -1;
  // The order of the chain decides here too: "w" gives "whisper", because the early "white" entry
  // takes the full word only and the one that allows abbreviations comes later.
  for (int i = 0; i < OPTION_CHAIN_SIZE; i++)
    if (EntryMatches(option_chain[i], words[0], words[1])) return i;
  return -1;
}

// Gives the handler that the chain step of Option would choose for the line, or null. The busy
// value is not considered, so a caller that cares about a running search has to check for it.
OptionHandler OptionHandlerFor(const char *line) {
  char words[2][WORD_SIZE];
  CommandWords(line, words);
  // Without this test an empty line would match the first entry, ".", and return OptionStatusLine.
  if (!words[0][0]) return nullptr;
  for (const OptionEntry &entry : option_chain)
    if (entry.handler && EntryMatches(entry, words[0], words[1])) return entry.handler;
  return nullptr;
}
