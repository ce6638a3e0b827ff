/*
 * These handlers carry out console commands whose words the parser has left in command_words, and
 * their return code tells the caller whether the command was done, refused as busy or not a
 * command here. Most just change a global or shared setting and report it. Commands that take a
 * file or directory name split the line again with separators of their own before using the words.
 * The log and input commands also hand over streams: the log tail is copied through a SaveFile,
 * and a command file is pushed as the new input source.
 */
#include "interface/consolecmd.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/numbers.h"
#include "evaluation/pawnhash.h"
#include "book/book.h"
#include "interface/clockcmd.h"
#include "interface/game.h"
#include "interface/init.h"
#include "interface/memorycmd.h"
#include "interface/option.h"
#include "interface/output.h"
#include "interface/utility.h"
#include "platform/console.h"
#include "platform/files.h"
#include "search/hash.h"
#include "search/search.h"

// The help file's lines are at most 127 characters.
static constexpr int HELP_LINE_SIZE = 128;
// Help lines printed between two pauses.
static constexpr int HELP_PAGE = 23;

// Without a newline strcspn gives the string's length, so the zero lands on the existing
// terminator and the line is unchanged.
static void CutLineEnd(char *line) { line[strcspn(line, "\n")] = 0; }

// Without a topic, printing starts at the top of the help file; with one, it starts just after the
// matching heading. Both stop at the first "<end>" line or at the end of the file.
int OptionHelp(SearchTree *tree) {
  FILE *help = fopen("ostrel.hlp", "r");
  if (!help) {
    Print(DISPLAY_ALWAYS, "ERROR.  Unable to open \"ostrel.hlp\" -- help unavailable\n");
    return OPTION_DONE;
  }
  // A command word is looked up as the parser reads it, so that "help t"
  // shows the command that "t" runs; other words are topics of their own.
  char topic[WORD_SIZE];
  snprintf(topic, sizeof(topic), "%s", command_words[1]);
  const int entry = topic[0] ? OptionLookup(topic) : -1;
  // Only words matched by prefix are replaced by their full form; a topic that is no command, or a
  // command matched in another way, is searched for as typed.
  if (entry >= 0 && option_chain[entry].match == MATCH_PREFIX)
    snprintf(topic, sizeof(topic), "%s", option_chain[entry].word);
  char line[HELP_LINE_SIZE];
  if (topic[0]) {
    int found = 0;
    while (fgets(line, sizeof(line), help)) {
      // The topic may be just a part of the heading, so the order of headings in the help file
      // decides which section a short topic finds.
      if (line[0] == '<' && strstr(line, topic)) {
        found = 1;
        break;
      }
    }
    if (!found) {
      Print(DISPLAY_ALWAYS, "Sorry, no help available for \"%s\"\n", topic);
      fclose(help);
      return OPTION_DONE;
    }
  }
  int printed = 0;
  // The search loop has already consumed the heading, so it is not printed; reading simply goes on
  // from there.
  while (fgets(line, sizeof(line), help)) {
    CutLineEnd(line);
    if (!strcmp(line, "<end>")) break;
    PrintDirect("%s\n", line);
    if (++printed % HELP_PAGE == 0) {
      PrintDirect("<return> for more...");
      char answer[COMMAND_LINE_SIZE];
      if (Read(1, answer) < 0) break;
    }
  }
  fflush(stdout);
  fclose(help);
  return OPTION_DONE;
}

// Writes the last count lines of the current log to output.
static void ShowLogTail(long count, FILE *output) {
  // The log is opened a second time for reading, so the position of the stream being written is
  // not disturbed.
  FILE *log = fopen(log_file_name, "r");
  if (!log) return;
  char line[COMMAND_LINE_SIZE];
  long lines = 0;
  // A line longer than the buffer arrives in several pieces, and just the piece holding the
  // newline counts. A last line without a newline is therefore not counted.
  while (lines < 99999999 && fgets(line, sizeof(line), log))
    if (strchr(line, '\n')) lines++;
  rewind(log);
  long skip = count >= lines ? 0 : lines - (count > 0 ? count : 0);
  long index = 0;
  // The index moves on only at a newline, as in the counting pass, so all pieces of a long line
  // share one index and are shown or skipped together.
  while (index < lines && fgets(line, sizeof(line), log)) {
    int whole = strchr(line, '\n') != nullptr;
    if (index >= skip) {
      CutLineEnd(line);
      for (char *c = line; *c; c++)
        if (*c == '\r') *c = ' ';
      // A piece without its newline is written without one, so that the next piece joins it and
      // the long line comes out whole.
      fprintf(output, whole ? "%s\n" : "%s", line);
    }
    if (whole) index++;
  }
  fclose(log);
}

// The first character of the word chooses the meaning: a digit offers a value for log_id, while a
// word that is neither "on" nor "off" and has no leading digit is read as the line count for
// ShowLogTail.
int OptionLog(SearchTree *tree) {
  OptionParseFileWords();
  if (command_word_count < 2) {
    PrintDirect("usage:  log on|off|n [filename]\n");
    return OPTION_DONE;
  }
  const char *word = command_words[1];
  if (!strcmp(word, "on")) {
    if (!OpenLogFiles())
      Print(DISPLAY_ALWAYS, "ERROR, unable to open game history file %s\n", history_file_name);
  } else if (!strcmp(word, "off")) {
    if (log_file) {
      // The stream is replaced before the file is removed, because some systems refuse to delete a
      // file that is still open. With no log open, nothing is deleted.
      ReplaceLogFile(nullptr);
      remove(log_file_name);
    }
  } else if (word[0] >= '0' && word[0] <= '9') {
    int number;
    if (!ReadIntArgument("log", word, 0, INT_MAX, &number)) return OPTION_DONE;
    // A number is taken only while log_id is still 0; later ones leave it as it is.
    if (log_id == 0) log_id = number;
  } else {
    // The log holds at most 99,999,999 lines that are counted.
    int count;
    if (!ReadIntArgument("log", word, -99999999, 99999999, &count)) return OPTION_DONE;
    SaveFile save;
    const char *name = command_word_count > 2 ? command_words[2] : nullptr;
    if (!OpenSaveFile(&save, name)) {
      Print(DISPLAY_ALWAYS, "unable to open %s for write (%s).\n", name, strerror(save.error));
      return OPTION_DONE;
    }
    // ShowLogTail reads the file by name, so lines still waiting in the stream's buffer would be
    // missing from the tail without this flush.
    if (log_file) fflush(log_file);
    if (log_file_name[0]) ShowLogTail(count, save.file);
    FinishSaveReporting(&save, "log");
  }
  return OPTION_DONE;
}

// Times are in centiseconds: 12345 gives 12345 / 6000 = 2 minutes and 123 % 60 = 3 seconds. A
// tc_sudden_death of 0 means two controls by moves, 1 a single control for the whole game, and
// other values a control by moves followed by one for the rest of the game.
static void PrintTimeControl() {
  int t = shared->tc_time, s = shared->tc_secondary_time;
  char text[64];
  if (shared->tc_sudden_death == 0) {
    Print(DISPLAY_GENERAL, "%d moves/%d minutes %d seconds primary time control\n",
          shared->tc_moves, t / 6000, (t / 100) % 60);
    Print(DISPLAY_GENERAL, "%d moves/%d minutes %d seconds secondary time control\n",
          shared->tc_secondary_moves, s / 6000, (s / 100) % 60);
  } else if (shared->tc_sudden_death == 1) {
    Print(DISPLAY_GENERAL, " game/%s primary time control\n",
          FormatControlTime(text, sizeof text, t));
  } else {
    Print(DISPLAY_GENERAL, "%d moves/%s primary time control\n", shared->tc_moves,
          FormatControlTime(text, sizeof text, t));
    // The buffer is used again here, which works because the primary control has already been
    // printed from it.
    Print(DISPLAY_GENERAL, "game/%s secondary time control\n",
          FormatControlTime(text, sizeof text, s));
  }
  PrintIncrement(shared->tc_increment);
}

int OptionInfo(SearchTree *tree) {
  Print(DISPLAY_GENERAL, "Ostrel version %s\n", version);
  // Both table sizes are counts of entries and are multiplied by the bytes per entry, 48 here and
  // 40 for the pawn table. These factors must follow the entry types if those change size. The
  // EGTB cache is already held in bytes.
  Print(DISPLAY_GENERAL, "hash table memory =      %s bytes.\n",
        PrintKM(size_t(hash_table_size * 48), 1));
  Print(DISPLAY_GENERAL, "pawn hash table memory = %s bytes.\n",
        PrintKM(size_t(pawn_hash_table_size * 40), 1));
  Print(DISPLAY_GENERAL, "EGTB cache memory =      %s bytes.\n",
        PrintKM(size_t(tb_cache_bytes), 1));
  PrintTimeControl();
  Print(DISPLAY_GENERAL, "frequency (freq)..............%4.2f\n", double(book_weight_freq));
  Print(DISPLAY_GENERAL, "static evaluation (eval)......%4.2f\n", double(book_weight_eval));
  Print(DISPLAY_GENERAL, "learning (learn)..............%4.2f\n", double(book_weight_learn));
  return OPTION_DONE;
}

// One row of the switch table: the full word, the display bit it governs, whether it sets (1) or
// clears (0) that bit, and the confirmation to print.
struct DisplaySwitch {
  const char *word;
  int bit;
  int set;
  const char *message;
};

// Matching order decides abbreviations: "mo" is "movenum", "no" is "notime".
static const DisplaySwitch display_switches[] = {
    {"time", DISPLAY_TIME, 1, "display time for moves played in game.\n"},
    {"notime", DISPLAY_TIME, 0, "don't display time for moves played in game.\n"},
    {"changes", DISPLAY_CHANGES, 1, "display PV each time it changes.\n"},
    {"nochanges", DISPLAY_CHANGES, 0, "don't display PV each time it changes.\n"},
    {"variation", DISPLAY_VARIATION, 1, "display PV at end of each iteration.\n"},
    {"novariation", DISPLAY_VARIATION, 0, "don't display PV at end of each iteration.\n"},
    {"stats", DISPLAY_STATS, 1, "display statistics at end of each search.\n"},
    {"nostats", DISPLAY_STATS, 0, "don't.display statistics at end of each search.\n"},
    {"extstats", DISPLAY_EXTSTATS, 1, "display extended statistics at end of each search.\n"},
    {"noextstats", DISPLAY_EXTSTATS, 0,
     "don't display extended statistics at end of each search.\n"},
    {"movenum", DISPLAY_MOVENUM, 1, "display move numbers in variations.\n"},
    {"nomovenum", DISPLAY_MOVENUM, 0, "don't display move numbers in variations.\n"},
    {"moves", DISPLAY_MOVES, 1, "display ply-1 moves as they are searched.\n"},
    {"nomoves", DISPLAY_MOVES, 0, "don't display ply-1 moves as they are searched.\n"},
    {"general", DISPLAY_GENERAL, 1, "display informational messages.\n"},
    {"nogeneral", DISPLAY_GENERAL, 0, "don't display informational messages.\n"},
    {"nodes", DISPLAY_NODES, 1, "display ply-1 node counts after each iteration.\n"},
    {"nonodes", DISPLAY_NODES, 0, "don't display ply-1 node counts after each iteration.\n"},
    {"ply1", DISPLAY_PLY1, 1, "display ply-1 moves/evaluations.\n"},
    {"noply1", DISPLAY_PLY1, 0, "don't display ply-1 moves/evaluations.\n"},
};

// Indexed by bit number: entry i describes the option 1 << i, so the order must follow the values
// of the display bits, not the order of the switch table.
static const char *const display_listing[10] = {
    "display time for moves\n",
    "display variation when it changes.\n",
    "display variation at end of iteration.\n",
    "display basic search stats.\n",
    "display extended search stats.\n",
    "display ply-1 moves as they are searched.\n",
    "display move numbers in variations.\n",
    "display general messages.\n",
    "display ply-1 node counts every iteration.\n",
    "display ply-1 moves and evaluations.\n",
};

// Without a word the board is drawn, "*" lists the options that are on, and another word changes
// the first switch it matches. A word that matches none is passed over silently.
int OptionDisplay(SearchTree *tree) {
  if (command_word_count < 2) {
    Position copy = display_position;
    DisplayChessBoard(stdout, copy);
    return OPTION_DONE;
  }
  const char *word = command_words[1];
  if (!strcmp(word, "*")) {
    for (int i = 0; i < 10; i++)
      if (shared->display_options & (1 << i)) PrintDirect("%s", display_listing[i]);
    return OPTION_DONE;
  }
  for (const DisplaySwitch &entry : display_switches) {
    if (!OptionMatch(entry.word, word)) continue;
    // Clearing also masks with DISPLAY_ALWAYS, so bits outside that mask are dropped along with
    // the chosen one.
    if (entry.set)
      shared->display_options |= entry.bit;
    else
      shared->display_options &= DISPLAY_ALWAYS & ~entry.bit;
    // The bit is changed first, so this message is printed under the new options, which matters
    // for "general" and "nogeneral" themselves.
    Print(DISPLAY_GENERAL, "%s", entry.message);
    break;
  }
  return OPTION_DONE;
}

// A word other than "on" or "off" leaves the setting alone without a message.
int OptionAnsi(SearchTree *tree) {
  if (command_word_count < 2) {
    PrintDirect("usage:  ansi on|off\n");
    return OPTION_DONE;
  }
  if (!strcmp(command_words[1], "on")) ansi = 1;
  if (!strcmp(command_words[1], "off")) ansi = 0;
  return OPTION_DONE;
}

// The word count is not tested, so command_words[1] must be a valid string even when nothing
// follows the command; an empty one leads to the usage line.
int OptionAlarm(SearchTree *tree) {
  if (!strcmp(command_words[1], "on"))
    alarm_bell = 7;
  else if (!strcmp(command_words[1], "off"))
    alarm_bell = 0;
  else
    PrintDirect("usage:  alarm on|off\n");
  return OPTION_DONE;
}

int OptionBatch(SearchTree *tree) {
  if (!strcmp(command_words[1], "on"))
    batch_mode = 1;
  else if (!strcmp(command_words[1], "off"))
    batch_mode = 0;
  else
    PrintDirect("usage:  batch on|off\n");
  return OPTION_DONE;
}

// The closing message reports the state in force, so an unknown word changes nothing but still
// shows the current setting.
int OptionSpeech(SearchTree *tree) {
  if (command_word_count < 2) {
    PrintDirect("usage:  speech on|off\n");
    return OPTION_DONE;
  }
  if (!strcmp(command_words[1], "on")) speech = 1;
  if (!strcmp(command_words[1], "off")) speech = 0;
  Print(DISPLAY_ALWAYS, speech ? "Audio output enabled\n" : "Audio output disabled\n");
  return OPTION_DONE;
}

// After an unknown word the usage line is followed by the format still in force.
int OptionOutput(SearchTree *tree) {
  if (command_word_count < 2) {
    PrintDirect("usage:  output long|short\n");
    return OPTION_DONE;
  }
  if (!strcmp(command_words[1], "long"))
    output_long = 1;
  else if (!strcmp(command_words[1], "short"))
    output_long = 0;
  else
    PrintDirect("usage:  output long|short\n");
  Print(DISPLAY_GENERAL, output_long ? "output moves in long algebraic format\n"
                                     : "output moves in short algebraic format\n");
  return OPTION_DONE;
}

// Accepts the command without looking at its words or changing anything.
int OptionIgnored(SearchTree *tree) { return 1; }

// Serves all four directory commands. The new value is built and checked in local buffers, and the
// setting is overwritten only at the end, so a refused path leaves the old one intact.
int OptionPath(SearchTree *tree) {
  char typed[WORD_SIZE];
  // ReadParse below refills command_words, so the command as typed is kept here for choosing the
  // setting later.
  snprintf(typed, sizeof(typed), "%s", command_words[0]);
  if ((OptionMatch("logpath", typed) || OptionMatch("bookpath", typed)) && log_file)
    Print(DISPLAY_ALWAYS, "ERROR -- this must be used on command line only\n");
  // Only blanks, tabs and "=" separate words here, so "tbpath=/a:/b" gives the value "/a:/b" in
  // one piece.
  command_word_count = ReadParse(command_line, command_words, " \t=");
  if (command_word_count < 2) {
    PrintDirect("usage:  bookpath|perspath|logpath|tbpath <path>\n");
    return OPTION_DONE;
  }
  char value[WORD_SIZE];
  const char *word = command_words[1];
  const char *open = strchr(word, '(');
  if (open) {
    const char *close = strchr(open, ')');
    if (!close) {
      Print(DISPLAY_ALWAYS, "ERROR multiple paths must be enclosed in ( and )\n");
      return OPTION_DONE;
    }
    // Takes what lies between the parentheses: in "(/a:/b)" they stand at 0 and 6, so 5 characters
    // are copied, "/a:/b".
    snprintf(value, sizeof(value), "%.*s", int(close - open - 1), open + 1);
  } else {
    snprintf(value, sizeof(value), "%s", word);
  }
  // The first setting whose name the typed word holds; an abbreviation
  // holds none and stores nothing.
  static const struct {
    const char *name;
    // Points to the global array itself, which must hold PATH_SIZE bytes because the final copy
    // always writes that many.
    char *setting;
  } paths[] = {
      {"bookpath", bookpath}, {"perspath", perspath}, {"logpath", logpath}, {"tbpath", tbpath}};
  const char *name = nullptr;
  char *setting = nullptr;
  for (const auto &path : paths) {
    if (!strstr(typed, path.name)) continue;
    name = path.name;
    setting = path.setting;
    break;
  }
  if (!setting) return OPTION_DONE;
  char candidate[PATH_SIZE];
  // The result is zero when the value did not fit; candidate then holds the shortened path, and
  // that is what the directory test sees.
  const int whole = SetPath(candidate, value);
  // A missing log directory would end the engine at the next new game, and
  // a missing book or personality directory would only be found out later:
  // refuse it now and keep the setting that works. The tablebase path is a
  // list, in which an empty name is the working directory.
  if (setting != tbpath && !IsDirectory(candidate)) {
    Print(DISPLAY_ALWAYS, "ERROR \"%s\" is not a directory, %s stays \"%s\"\n", value, name,
          setting);
    return OPTION_DONE;
  }
  // Copying the tested buffer, instead of building the path again, makes the stored setting
  // exactly the one that passed.
  memcpy(setting, candidate, PATH_SIZE);
  if (!whole)
    Print(DISPLAY_ALWAYS, "ERROR path is longer than %d characters, cut to \"%s\"\n", PATH_SIZE - 1,
          setting);
  return OPTION_DONE;
}

// The busy test comes before the line is split or a file opened, so a refused command has no
// effect.
int OptionInput(SearchTree *tree) {
  if (OptionBusy()) return OPTION_BUSY;
  command_word_count = ReadParse(command_line, command_words, " \t=");
  if (command_word_count < 2) {
    PrintDirect("usage:  input <filename>\n");
    return OPTION_DONE;
  }
  FILE *file = fopen(command_words[1], "r");
  if (!file) {
    Print(DISPLAY_ALWAYS, "file does not exist.\n");
    return OPTION_DONE;
  }
  // Refused sources leave the current input running; a file that is
  // already open would read itself for ever.
  const char *refusal = nullptr;
  // Opening alone proves little: on Linux, fopen can open a directory for reading although no line
  // can be read from it. The first test that fails supplies the reason shown.
  if (!DescribeStream(file).readable)
    refusal = "cannot be read";
  else if (InputStreamOpen(file))
    refusal = "is already being read";
  else if (InputNesting() >= MAX_INPUT_NESTING)
    refusal = "would nest command files more than 8 deep";
  if (refusal) {
    // A refused file was never pushed, so it must be closed here.
    fclose(file);
    Print(DISPLAY_ALWAYS, "ERROR.  input file %s %s, ignored.\n", command_words[1], refusal);
    return OPTION_DONE;
  }
  // From here the stream belongs to the input stack and must not be closed by this handler.
  PushInputStream(file);
  return OPTION_DONE;
}

// In analyze mode the word is handed back as not a command, so that the caller can give it another
// meaning there.
int OptionExit(SearchTree *tree) {
  if (analyze_mode) return OPTION_NOT_COMMAND;
  // Only the text of a command file is thrown away: lines that arrived on
  // standard input (a GUI sends ahead) are still to be obeyed.
  if (input_stream != stdin) CloseInputFiles();
  Print(DISPLAY_GENERAL, "\n");
  return OPTION_DONE;
}
