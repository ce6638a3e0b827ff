#include "interface/clockcmd.h"

#include <algorithm>
#include <cinttypes>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "interface/game.h"
#include "interface/init.h"
#include "interface/memorycmd.h"
#include "common/numbers.h"
#include "interface/option.h"
#include "interface/utility.h"
#include "search/iterate.h"
#include "search/search.h"
#include "search/time.h"

int end_on_forfeit = 1;

void SetClockDefaults() { end_on_forfeit = 1; }

// Words of the line: word 1 is the first argument, so the count of
// arguments is command_word_count - 1.
static int Arguments() { return command_word_count - 1; }

// Beyond any clock, yet far from wrapping when a caller scales it.
static constexpr int64_t TIME_CEILING = int64_t(1) << 40;

int64_t ParseTime(const char *text) {
  int64_t value = 0, field = 0;
  for (const char *c = text; *c; c++) {
    if (*c >= '0' && *c <= '9') {
      field = std::min(field * 10 + (*c - '0'), TIME_CEILING);
    } else if (*c == ':') {
      value = std::min((value + field) * 60, TIME_CEILING);
      field = 0;
    } else {
      Print(DISPLAY_ALWAYS, "illegal character in time, please re-enter\n");
    }
  }
  return std::min(value + field, TIME_CEILING);
}

// A clock word: a whole number or fields joined by ":" ("5", "1:30"),
// its last field in units of unit centiseconds. 1 with *time set when it
// is one and lies within 0 to MAX_CLOCK_TIME; otherwise 0, with the range
// message (in that unit) for what. ParseTime would skip a character that
// is no digit; a command does not guess what was meant.
static int ReadClockTime(const char *what, const char *text, int unit, int *time) {
  const size_t length = strlen(text);
  const int fields_ok = length && !text[strspn(text, "0123456789:")] && text[0] != ':' &&
                        text[length - 1] != ':' && !strstr(text, "::");
  const int64_t t = fields_ok ? ParseTime(text) * unit : -1;
  if (t < 0 || t > MAX_CLOCK_TIME) {
    PrintRangeError(what, 0, MAX_CLOCK_TIME / unit);
    return 0;
  }
  *time = int(t);
  return 1;
}

// A number word within low..high as an int, quietly: 0 when it is not.
static int ReadInt(const char *text, int low, int high, int *value) {
  int64_t n;
  if (!ReadNumber(text, low, high, &n)) return 0;
  *value = int(n);
  return 1;
}

// A clock for the log: seconds below one minute, minutes and seconds above.
static void LogClock(const char *who, int time) {
  if (shared->time_limit <= 99) return;
  char text[32];
  PrintLog("time remaining: %s (%s).\n", FormatClock(text, sizeof text, time, true), who);
}

static void PrintMovesToGo() {
  if (shared->tc_sudden_death == 1)
    Print(DISPLAY_GENERAL, "Sudden-death time control in effect\n");
  else
    Print(DISPLAY_GENERAL, "%d moves to next time control (Ostrel)\n", shared->tc_moves_remaining);
}

// xboard sends the base either in minutes ("5") or as minutes:seconds
// ("0:30"); both come back in centiseconds. 0 (with the range message)
// when it is no clock time.
static int ReadLevelBase(const char *what, const char *text, int *time) {
  if (strchr(text, ':')) return ReadClockTime(what, text, 100, time);
  int minutes;
  if (!ReadIntArgument(what, text, 0, MAX_CLOCK_TIME / 6000, &minutes)) return 0;
  *time = minutes * 6000;
  return 1;
}

// An increment in seconds, with a fraction ("0.4" from xboard), into
// centiseconds; 0 (with the range message) when it is no clock time.
static int ReadIncrement(const char *what, const char *text, int *increment) {
  double seconds;
  if (!ReadDecimalArgument(what, text, 0, MAX_CLOCK_TIME / 100, &seconds)) return 0;
  *increment = int(lround(seconds * 100));
  return 1;
}

const char *FormatControlTime(char *text, size_t size, int t) {
  if (t % 6000 == 0)
    snprintf(text, size, "%d minutes", t / 6000);
  else
    snprintf(text, size, "%d minutes %d seconds", t / 6000, (t / 100) % 60);
  return text;
}

void PrintIncrement(int increment) {
  if (increment) Print(DISPLAY_GENERAL, "increment %.10g seconds.\n", increment / 100.0);
}

int OptionLevel(SearchTree *tree) {
  if (Arguments() < 3) {
    PrintDirect("usage:  level <nmoves> <stime> <inc>\n");
    return OPTION_DONE;
  }
  // Adaptive hashing resizes the tables, which no search may see.
  if (adaptive_nps && OptionBusy()) return OPTION_BUSY;
  int moves, t, increment;
  if (!ReadIntArgument("level <nmoves>", command_words[1], 0, MAX_CONTROL_MOVES, &moves) ||
      !ReadLevelBase("level <stime>", command_words[2], &t) ||
      !ReadIncrement("level <inc>", command_words[3], &increment))
    return OPTION_DONE;
  shared->tc_moves = moves;
  shared->tc_time = t;
  shared->engine_time_remaining = t;
  shared->opponent_time_remaining = t;
  shared->tc_increment = increment;
  if (moves == 0) {
    shared->tc_sudden_death = 1;
    moves = 1000;
    shared->tc_moves = 1000;
  } else {
    shared->tc_sudden_death = 0;
  }
  shared->tc_secondary_moves = moves;
  shared->tc_secondary_time = t;
  shared->tc_moves_remaining = moves;
  char text[64];
  if (!shared->tc_sudden_death) {
    Print(DISPLAY_GENERAL, "%d moves/%s primary time control\n", shared->tc_moves,
          FormatControlTime(text, sizeof text, t));
    Print(DISPLAY_GENERAL, "%d moves/%s secondary time control\n", shared->tc_secondary_moves,
          FormatControlTime(text, sizeof text, shared->tc_secondary_time));
  } else {
    Print(DISPLAY_GENERAL, " game/%s primary time control\n",
          FormatControlTime(text, sizeof text, t));
  }
  PrintIncrement(shared->tc_increment);
  if (adaptive_nps) AdaptiveHashSize(tree);
  return OPTION_DONE;
}

// The console form: a whole time control in minutes.
static int ConsoleTimeControl() {
  if (OptionBusy()) return OPTION_BUSY;
  // Minutes in hundredths, as the fields hold them until the end.
  const int max_minutes = MAX_CLOCK_TIME / 6000;
  int numbers[6] = {0, 60, 30, 60, 30, 0};
  const int highs[6] = {0,           MAX_CONTROL_MOVES,   max_minutes, MAX_CONTROL_MOVES,
                        max_minutes, MAX_CLOCK_TIME / 100};
  static const char *const names[6] = {
      "", "time <moves>", "time <minutes>", "time <moves>", "time <minutes>", "time <increment>"};
  for (int i = 1; i <= 5 && i <= Arguments(); i++) {
    if (!strcmp(command_words[i], "sd") && (i == 1 || i == 3)) continue;
    const int read = i == 5 ? ReadIncrement(names[i], command_words[i], &numbers[i])
                            : ReadIntArgument(names[i], command_words[i], 0, highs[i], &numbers[i]);
    if (!read) return OPTION_DONE;
  }
  int moves = 60, t = 180000;
  shared->tc_moves = 60;
  shared->tc_time = 180000;
  shared->tc_secondary_moves = 60;
  shared->tc_secondary_time = 180000;
  shared->tc_increment = 0;
  shared->tc_sudden_death = 0;
  shared->engine_time_remaining = 180000;
  shared->opponent_time_remaining = 180000;
  int sudden = !strcmp(command_words[1], "sd");
  if (sudden) {
    shared->tc_sudden_death = 1;
    moves = 1000;
  }
  // A bare "time" (or one without its minutes) gives 30 minutes, the
  // default control, rather than 1800 minutes.
  t = 3000;
  if (Arguments() >= 2) {
    if (!sudden) moves = numbers[1];
    t = numbers[2] * 100;
  }
  shared->tc_moves = moves;
  shared->tc_time = t;
  if (Arguments() >= 4) {
    if (!strcmp(command_words[3], "sd")) {
      shared->tc_sudden_death = 2;
      shared->tc_secondary_moves = 1000;
    } else {
      shared->tc_secondary_moves = numbers[3];
    }
    shared->tc_secondary_time = numbers[4] * 100;
    if (Arguments() >= 5) shared->tc_increment = numbers[5];
  } else {
    shared->tc_secondary_moves = moves;
    shared->tc_secondary_time = t;
  }
  shared->engine_time_remaining = t;
  shared->opponent_time_remaining = t;
  shared->tc_moves_remaining = moves;
  if (shared->tc_sudden_death == 0) {
    Print(DISPLAY_GENERAL, "%d moves/%d minutes primary time control\n", shared->tc_moves, t / 100);
    Print(DISPLAY_GENERAL, "%d moves/%d minutes secondary time control\n",
          shared->tc_secondary_moves, shared->tc_secondary_time / 100);
  } else if (shared->tc_sudden_death == 1) {
    Print(DISPLAY_GENERAL, " game/%d minutes primary time control\n", t / 100);
  } else {
    Print(DISPLAY_GENERAL, "%d moves/%d minutes primary time control\n", shared->tc_moves, t / 100);
    Print(DISPLAY_GENERAL, "game/%d minutes secondary time control\n",
          shared->tc_secondary_time / 100);
  }
  PrintIncrement(shared->tc_increment);
  shared->tc_time *= 60;
  shared->engine_time_remaining = shared->engine_time_remaining * 60;
  shared->opponent_time_remaining *= 60;
  shared->tc_secondary_time *= 60;
  shared->tc_surplus_threshold = shared->tc_time / 6;
  return 1;
}

int OptionTime(SearchTree *tree) {
  if (!xboard && !ics) return ConsoleTimeControl();
  int clock;
  if (!ReadIntArgument("time", command_words[1], -MAX_CLOCK_TIME, MAX_CLOCK_TIME, &clock))
    return OPTION_DONE;
  shared->engine_time_remaining = clock;
  LogClock("ostrel", shared->engine_time_remaining);
  return OPTION_DONE;
}

// The colour of the side the engine plays against, or -1 while it plays
// none (force and analyse mode). A search runs for the engine's side, also
// a ponder search, during which the game still has the opponent to move;
// between searches the engine waits for the opponent's move. The colour of
// the last search (engine_color) is stale before the first search of a game.
static int ForfeitOpponent() {
  if (force || analyze_mode) return -1;
  if (shared->thinking || shared->pondering) return Flip(shared->root_wtm);
  return wtm;
}

int OptionOtime(SearchTree *tree) {
  if (Arguments() < 1) {
    PrintDirect("usage:  otime <time(unit=.01 secs))>\n");
    return OPTION_DONE;
  }
  int clock;
  if (!ReadIntArgument("otime", command_words[1], -MAX_CLOCK_TIME, MAX_CLOCK_TIME, &clock))
    return OPTION_DONE;
  shared->opponent_time_remaining = clock;
  LogClock("opponent", shared->opponent_time_remaining);
  // The interface reports the clocks just before it relays the opponent's
  // move, cut to centiseconds: 0 is a move made in time. The claim must
  // reach the interface, so it is not a general message (protocol mode hides
  // those).
  const int opponent = ForfeitOpponent();
  if (end_on_forfeit && xboard && opponent >= 0 && shared->opponent_time_remaining < 0) {
    if (opponent == 0)
      Print(DISPLAY_ALWAYS, "1-0 {Black ran out of time}\n");
    else
      Print(DISPLAY_ALWAYS, "0-1 {White ran out of time}\n");
  }
  return OPTION_DONE;
}

int OptionTimeleft(SearchTree *tree) {
  if (Arguments() < 2) {
    PrintDirect("usage:  timeleft <wtime> <btime>\n");
    return OPTION_DONE;
  }
  int white_time, black_time;
  const int most = MAX_CLOCK_TIME / 100;
  if (!ReadIntArgument("timeleft <wtime>", command_words[1], -most, most, &white_time) ||
      !ReadIntArgument("timeleft <btime>", command_words[2], -most, most, &black_time))
    return OPTION_DONE;
  white_time *= 100;
  black_time *= 100;
  if (shared->engine_color == 1) {
    shared->engine_time_remaining = white_time;
    shared->opponent_time_remaining = black_time;
  } else {
    shared->engine_time_remaining = black_time;
    shared->opponent_time_remaining = white_time;
  }
  PrintLog("time remaining: %s (ostrel).\n", DisplayTime(shared->engine_time_remaining));
  PrintLog("time remaining: %s (opponent).\n", DisplayTime(shared->opponent_time_remaining));
  return OPTION_DONE;
}

int OptionClock(SearchTree *tree) {
  int engine = shared->engine_time_remaining, opponent = shared->opponent_time_remaining;
  if ((Arguments() >= 1 && !ReadClockTime("clock <ctime>", command_words[1], 6000, &engine)) ||
      (Arguments() >= 2 && !ReadClockTime("clock <otime>", command_words[2], 6000, &opponent)))
    return OPTION_DONE;
  shared->engine_time_remaining = engine;
  if (shared->tc_operator_time >= shared->engine_time_remaining) {
    Print(DISPLAY_ALWAYS, "ERROR:  remaining time less than operator time\n");
    Print(DISPLAY_ALWAYS, "ERROR:  resetting operator time to 0:00.\n");
    Print(DISPLAY_ALWAYS, "ERROR:  use \"operator n\" command to correct.\n");
    shared->tc_operator_time = 0;
  }
  shared->opponent_time_remaining = opponent;
  Print(DISPLAY_GENERAL, "time remaining %s (Ostrel)", DisplayHHMM(shared->engine_time_remaining));
  Print(DISPLAY_GENERAL, "  %s (opponent).\n", DisplayHHMM(shared->opponent_time_remaining));
  PrintMovesToGo();
  return OPTION_DONE;
}

int OptionSettc(SearchTree *tree) {
  if (OptionBusy()) return OPTION_BUSY;
  if (Arguments() < 3) {
    PrintDirect("usage:  settc <moves> <ctime> <otime>\n");
    return OPTION_DONE;
  }
  int moves, engine, opponent;
  if (!ReadIntArgument("settc <moves>", command_words[1], 0, MAX_CONTROL_MOVES, &moves) ||
      !ReadClockTime("settc <ctime>", command_words[2], 6000, &engine) ||
      !ReadClockTime("settc <otime>", command_words[3], 6000, &opponent))
    return OPTION_DONE;
  shared->tc_moves_remaining = moves;
  shared->engine_time_remaining = engine;
  shared->opponent_time_remaining = opponent;
  Print(DISPLAY_GENERAL, "time remaining: %s (ostrel).\n",
        DisplayTime(shared->engine_time_remaining));
  Print(DISPLAY_GENERAL, "time remaining: %s (opponent).\n",
        DisplayTime(shared->opponent_time_remaining));
  PrintMovesToGo();
  return OPTION_DONE;
}

int OptionSt(SearchTree *tree) {
  if (Arguments() < 1) {
    PrintDirect("usage:  st <time>\n");
    return OPTION_DONE;
  }
  double seconds;
  if (!ReadDecimalArgument("st", command_words[1], 0, MAX_CLOCK_TIME / 100, &seconds))
    return OPTION_DONE;
  shared->search_time_limit = int(lround(seconds * 100));
  Print(DISPLAY_GENERAL, "search time set to %.2f.\n", shared->search_time_limit / 100.0);
  return OPTION_DONE;
}

// 0 is no limit. An interface may send a depth beyond the deepest
// iteration to mean "as deep as you go": under xboard it is taken as that.
static int SetSearchDepth(const char *usage) {
  if (Arguments() < 1) {
    PrintDirect("%s", usage);
    return 1;
  }
  int depth;
  if (!ReadIntArgument(command_words[0], command_words[1], 0,
                       xboard ? INT_MAX : MAX_ITERATION_DEPTH, &depth))
    return 1;
  search_depth = std::min(depth, MAX_ITERATION_DEPTH);
  Print(DISPLAY_GENERAL, "search depth set to %d.\n", search_depth);
  return 1;
}

int OptionSd(SearchTree *tree) { return SetSearchDepth("usage:  sd <depth>\n"); }
int OptionDepth(SearchTree *tree) { return SetSearchDepth("usage:  depth <n>\n"); }

int OptionSn(SearchTree *tree) {
  if (Arguments() < 1) {
    PrintDirect("usage:  sn <nodes>\n");
    return OPTION_DONE;
  }
  int64_t nodes;
  if (!ReadNumber(command_words[1], 0, INT64_MAX, &nodes)) {
    PrintRangeError("sn", 0, INT64_MAX);
    return OPTION_DONE;
  }
  search_nodes = uint64_t(nodes);
  Print(DISPLAY_GENERAL, "search nodes set to %" PRIu64 ".\n", search_nodes.load());
  ponder_enabled = 0;
  return OPTION_DONE;
}

int OptionOperator(SearchTree *tree) {
  if (Arguments() < 1) {
    PrintDirect("usage:  operator <seconds>\n");
    return OPTION_DONE;
  }
  int reserve;
  if (!ReadClockTime("operator", command_words[1], 100, &reserve)) return OPTION_DONE;
  shared->tc_operator_time = reserve;
  Print(DISPLAY_GENERAL, "reserving %d seconds per move for operator overhead.\n",
        shared->tc_operator_time / 100);
  return OPTION_DONE;
}

int OptionSurplus(SearchTree *tree) {
  if (Arguments() >= 1) {
    int minutes;
    if (!ReadIntArgument("surplus", command_words[1], 0, MAX_CLOCK_TIME / 6000, &minutes))
      return OPTION_DONE;
    shared->tc_surplus_threshold = minutes * 6000;
  }
  Print(DISPLAY_GENERAL, "time surplus set to %s.\n", DisplayTime(shared->tc_surplus_threshold));
  return OPTION_DONE;
}

int OptionUsage(SearchTree *tree) {
  if (Arguments() < 1) {
    PrintDirect("usage:  usage <percentage>\n");
    return OPTION_DONE;
  }
  // Any number is limited to the range; a word that is none is refused.
  int64_t percent;
  if (!ReadNumber(command_words[1], INT64_MIN, INT64_MAX, &percent)) {
    PrintRangeError("usage", -50, 50);
    return OPTION_DONE;
  }
  percent = std::clamp<int64_t>(percent, -50, 50);
  time_usage_percent = int(percent);
  Print(DISPLAY_GENERAL, "time usage up front set to %d percent increase/(-)decrease.\n",
        time_usage_percent);
  return OPTION_DONE;
}

int OptionTimebook(SearchTree *tree) {
  if (Arguments() < 2) {
    PrintDirect("usage:  timebook <percentage> <move span>\n");
    return OPTION_DONE;
  }
  if (!ReadInt(command_words[1], 0, 500, &shared->timebook_factor)) {
    Print(DISPLAY_ALWAYS, "ERROR, factor must be >= 0 and <= 500\n");
    shared->timebook_factor = 0;
  }
  if (!ReadInt(command_words[2], 0, 30, &shared->timebook_span)) {
    Print(DISPLAY_ALWAYS, "ERROR, span must be >= 0 and <= 30\n");
    shared->timebook_span = 0;
  }
  return OPTION_DONE;
}

int OptionTt(SearchTree *tree) {
  int used;
  do {
    TimeSet(SEARCH_NORMAL);
    PrintDirect("time used? ");
    if (Read(1, command_line) < 0) break;
    // The answer is the line's one word (a carriage return reads as a
    // blank); none is 0, the time the allocation chose.
    char word[WORD_SIZE] = "";
    sscanf(command_line, "%127s", word);
    used = 0;
    if (word[0] && !ReadIntArgument("tt", word, -MAX_CLOCK_TIME, MAX_CLOCK_TIME, &used)) continue;
    if (used == 0) used = shared->time_limit;
    TimeAdjust(used, 1);
    TimeAdjust(used, 0);
    strcpy(command_line, "clock");
    Option(tree);
    shared->move_number++;
  } while (used >= 0);
  return OPTION_DONE;
}

int OptionFlag(SearchTree *tree) {
  if (Arguments() < 1) {
    PrintDirect("usage:  flag on|off\n");
    return OPTION_DONE;
  }
  if (!strcmp(command_words[1], "on"))
    end_on_forfeit = 1;
  else if (!strcmp(command_words[1], "off"))
    end_on_forfeit = 0;
  if (end_on_forfeit)
    Print(DISPLAY_GENERAL, "end game on time forfeits\n");
  else
    Print(DISPLAY_GENERAL, "ignore time forfeits\n");
  return OPTION_DONE;
}
