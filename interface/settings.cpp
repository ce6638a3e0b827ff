/*
 * Turns the settings, evaluation and personality commands into changes of the engine's global
 * search parameters and evaluation term table. Handlers read command_words, check the values and
 * return an OPTION_ code; extensions and reductions are stored in quarter plies and converted for
 * display. Changing an evaluation term makes stored scores stale, so a change typed by hand goes
 * straight on to ApplyTermChange. LoadPersonality feeds the lines of a file through the same
 * handlers with personality_loading set, which collects term changes in two pending flags and
 * applies them once at the end. Code that changes terms must first see that OptionBusy reports no
 * running search.
 */
#include "interface/settings.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "board/init.h"
#include "evaluation/evaluate.h"
#include "evaluation/evtest.h"
#include "evaluation/preeval.h"
#include "evaluation/terms.h"
#include "interface/game.h"
#include "interface/init.h"
#include "common/numbers.h"
#include "interface/option.h"
#include "interface/utility.h"
#include "platform/console.h"
#include "search/hash.h"
#include "search/iterate.h"
#include "search/search.h"

// Beyond silencing output, this makes OptionEvaluation postpone the work that follows a term
// change and ignore its save form.
int personality_loading = 0;

// Term changes made while a personality file runs are applied once, when
// it has been read.
static int pending_term_change = 0;
// Has an effect only together with pending_term_change; it records that at least one of the
// changed terms was a piece value.
static int pending_material_change = 0;

void SetSettingsDefaults() {
  personality_loading = 0;
  pending_term_change = 0;
  pending_material_change = 0;
}

// The extensions are held in quarter plies, so a stored 3 is shown as 0.75.
static void PrintExtensions() {
  Print(DISPLAY_TIME, "one-reply extension..................%4.2f\n", onerep_extension / 4.0);
  Print(DISPLAY_TIME, "in-check extension...................%4.2f\n", incheck_extension / 4.0);
  Print(DISPLAY_TIME, "mate thrt extension..................%4.2f\n", mate_extension / 4.0);
}

// Without a known extension name nothing is changed and the current values are shown.
int OptionExtensions(SearchTree *tree) {
  const char *which = command_words[1];
  if (command_word_count > 1 &&
      (OptionMatch("check", which) || OptionMatch("onerep", which) || OptionMatch("mate", which))) {
    // Any number of plies is limited to 0 .. 1; a word that is none (or a
    // number no search could mean) is refused.
    double plies;
    // The accepted range is wider than the one in the message on purpose: a number such as 2 or -1
    // gets through here and is limited below, while text is refused.
    if (!ReadDecimal(command_words[2], -MAXPLY, MAXPLY, &plies)) {
      PrintDecimalRangeError("extensions", 0, 1);
      return OPTION_DONE;
    }
    // Rounds to the nearest quarter ply before limiting: 0.6 gives 2.4, stored as 2 (0.50 plies),
    // and 2 gives 8, limited to 4 (1 ply).
    long quarters = std::lround(plies * 4.0);
    int value = static_cast<int>(quarters < 0 ? 0 : quarters > 4 ? 4 : quarters);
    if (OptionMatch("check", which)) incheck_extension = value;
    if (OptionMatch("onerep", which)) onerep_extension = value;
    if (OptionMatch("mate", which)) mate_extension = value;
  }
  if (!personality_loading) PrintExtensions();
  return OPTION_DONE;
}

int OptionSelective(SearchTree *tree) {
  // -1 -1 turns the null move off; no reduction can be deeper than a search.
  int low, high;
  if (command_word_count < 3) {
    Print(DISPLAY_GENERAL, "usage: selective min max\n");
  } else if (ReadIntArgument("selective", command_words[1], -1, MAXPLY - 1, &low) &&
             ReadIntArgument("selective", command_words[2], -1, MAXPLY - 1, &high)) {
    // Stored in quarter plies with one ply added: 2 becomes 12 and -1 becomes 0. Both words have
    // been read by now, so a bad second number leaves the old pair in place.
    null_depth_min = low * 4 + 4;
    null_depth_max = high * 4 + 4;
  }
  if (!personality_loading) {
    // The command cannot store a negative depth, so a sum of 0 means that both are 0, the state
    // set by "selective -1 -1". The other branch undoes the encoding: 12 / 4 - 1 is 2.
    if (null_depth_min + null_depth_max == 0)
      Print(DISPLAY_GENERAL, "null move disabled.\n");
    else
      Print(DISPLAY_GENERAL, "null depth set to %d/%d (min/max)\n", null_depth_min / 4 - 1,
            null_depth_max / 4 - 1);
  }
  return OPTION_DONE;
}

// The two options are typed in different units: mindepth in plies, value directly in quarter
// plies. Both are shown in plies, so "reduce value 6" is reported as 1.5.
int OptionReduce(SearchTree *tree) {
  if (command_word_count < 3) {
    PrintDirect("usage:  reduce option value\n");
    PrintDirect("current values are:\n");
    PrintDirect("reduce mindepth %3.1f\n", reduce_mindepth / 4.0);
    PrintDirect("reduce value    %3.1f\n", reduce_value / 4.0);
    return OPTION_DONE;
  }
  // Depths and reductions in plies no search can reach are refused.
  double plies;
  int quarters;
  if (OptionMatch("mindepth", command_words[1])) {
    if (!ReadDecimalArgument("reduce mindepth", command_words[2], 0, MAXPLY, &plies))
      return OPTION_DONE;
    // Rounded to whole plies before scaling, so 2.6 becomes 3 plies and is stored as 12.
    reduce_mindepth = static_cast<int>(std::lround(plies)) * 4;
  } else if (OptionMatch("value", command_words[1])) {
    if (!ReadIntArgument("reduce value", command_words[2], 0, PLY * MAXPLY, &quarters))
      return OPTION_DONE;
    reduce_value = quarters;
  }
  Print(DISPLAY_GENERAL, "current values are:\n");
  Print(DISPLAY_GENERAL, "reduce mindepth %3.1f\n", reduce_mindepth / 4.0);
  Print(DISPLAY_GENERAL, "reduce value    %3.1f\n", reduce_value / 4.0);
  return OPTION_DONE;
}

/* Evaluation terms */

// Scores stored anywhere were computed with the old terms: drop them all.
// New piece values also change the root position's material.
static void ApplyTermChange(SearchTree *tree, int material_changed) {
  InitializeEvaluation();
  ClearHashTableScores(1);
  // Clearing the hash table is not enough: each search block carries a pawn entry of its own that
  // may hold scores from the old terms. Slots of the block array can be null.
  for (SearchTree *block : shared->block)
    if (block) block->pawn_entry.key = 0;
  tree->pawn_entry.key = 0;
  if (material_changed) {
    // The rebuild would also reset the game's repetition indices: keep them.
    int saved[2] = {tree->repetition_index[0], tree->repetition_index[1]};
    // Just the root position is rebuilt here. The indices have to be saved before this call and
    // put back after it, or the repetition history of the game in progress would be lost.
    SetChessBitBoards(&tree->status[0]);
    tree->repetition_index[0] = saved[0];
    tree->repetition_index[1] = saved[1];
  }
}

// The values of a term in the order they are shown and typed: a square
// table rank 8 first, each rank from the a-file.
static int TermValueIndex(int slot, int i) {
  if (eval_terms[slot].size != SQUARE_TABLE) return i;
  // Flips the rank and keeps the file: i = 0 gives 56 (a8) and i = 63 gives 7 (h1). The mapping is
  // its own inverse, so the same call serves for writing and for reading values.
  return (7 - i / 8) * 8 + i % 8;
}

// Writes one term as a command line that OptionEvaluation can read back. The line is left open so
// that the caller can end it: SaveTerms adds a line feed, WritePersonality first appends the
// term's name.
static void WriteTermValues(FILE *file, int slot) {
  const EvalTerm &term = eval_terms[slot];
  if (term.size == 0) {
    fprintf(file, "evaluation %3d %7d", slot, term.values[0]);
    return;
  }
  fprintf(file, "evaluation %3d ", slot);
  int count = TermValueCount(slot);
  for (int i = 0; i < count; i++) fprintf(file, "%d ", term.values[TermValueIndex(slot, i)]);
}

// The table mixes four kinds of slot: no name is an unused slot, a name without values is a
// heading, size 0 is a single number and anything else is an array.
static void ListTerms() {
  for (int slot = 0; slot < EVAL_TERM_SLOTS; slot++) {
    const EvalTerm &term = eval_terms[slot];
    if (!term.name) continue;
    if (!term.values)
      PrintDirect("------------%s\n", term.name);
    else if (term.size == 0)
      PrintDirect("%3d  %s %7d\n", slot, term.name, term.values[0]);
    else {
      PrintDirect("%3d  %s\n", slot, term.name);
      DisplayArray(term.values, term.size);
    }
  }
  PrintDirect("\n");
}

static void SaveTerms(const char *name) {
  char file_name[FILE_NAME_SIZE];
  SaveFile save;
  save.error = ENAMETOOLONG;  // the reason when the name does not fit
  // snprintf returns the length the full name needs, so a result of the buffer size or more means
  // it was cut. The test comes first so that no file is opened under a shortened name.
  if (snprintf(file_name, sizeof(file_name), "%s.cpf", name) >=
          static_cast<int>(sizeof(file_name)) ||
      !OpenSaveFile(&save, file_name)) {
    Print(DISPLAY_ALWAYS, "ERROR.  Unable to open %s for writing (%s)\n", name,
          strerror(save.error));
    return;
  }
  Print(DISPLAY_GENERAL, "saving to file \"%s\"\n", file_name);
  for (int slot = 0; slot < EVAL_TERM_SLOTS; slot++) {
    // Unused slots and headings have no values, and WriteTermValues would dereference the null
    // pointer.
    if (!eval_terms[slot].name || !eval_terms[slot].values) continue;
    WriteTermValues(save.file, slot);
    fprintf(save.file, "\n");
  }
  fprintf(save.file, "exit");
  FinishSaveReporting(&save, "evaluation");
}

// Reads count term values from command words 2 and on into values (a
// missing one is 0); 0 (with the range message) when one is no number or
// lies beyond the size any term may have.
static int ReadTermValues(int count, int32_t *values) {
  // Values are stored as they are read, so a failure leaves the array partly filled. Callers
  // therefore pass a local array and copy it into the term after success.
  for (int i = 0; i < count; i++) {
    int value = 0;
    if (command_words[i + 2][0] && !ReadIntArgument("evaluation <value>", command_words[i + 2],
                                                    -MAX_TERM_VALUE, MAX_TERM_VALUE, &value))
      return 0;
    values[i] = int32_t(value);
  }
  return 1;
}

// Sets one term from command words 2 and on; 1 when it changed.
static int SetTerm(int slot) {
  // The range is tested before the table is indexed, since the slot number comes unchecked from
  // the command line. Headings have no values and are refused here too.
  if (slot < 0 || slot >= EVAL_TERM_SLOTS || !eval_terms[slot].values) {
    Print(DISPLAY_ALWAYS, "ERROR.  evaluation term %d is not defined\n", slot);
    return 0;
  }
  const EvalTerm &term = eval_terms[slot];
  // The command and the slot number take the first two words: "evaluation 12 5 6" gives 2 values.
  const int given = command_word_count - 2;
  if (term.size == 0) {
    if (given > 1) {
      Print(DISPLAY_GENERAL, "this eval term requires exactly 1 value.\n");
      return 0;
    }
    int32_t value;
    if (!ReadTermValues(1, &value)) return 0;
    if (!personality_loading)
      Print(DISPLAY_GENERAL, "%s old:%d  new:%d\n", term.name, term.values[0], value);
    term.values[0] = value;
    return 1;
  }
  const int count = TermValueCount(slot);
  // An array is set as a whole or not at all; a shorter list is not filled up with zeros.
  if (given != count) {
    Print(DISPLAY_GENERAL, "this eval term (%s [%d]) requires exactly %d values.\n", term.name,
          slot, count);
    return 0;
  }
  // The size test keeps ReadTermValues inside this buffer. Reading here first means that a bad
  // word in the middle of the list leaves the term untouched.
  int32_t values[64];  // the largest term: a square table
  if (count > 64 || !ReadTermValues(count, values)) return 0;
  if (!personality_loading) {
    Print(DISPLAY_GENERAL, "%2d  %s\n", slot, term.name);
    Print(DISPLAY_GENERAL, "old:\n");
    DisplayArray(term.values, term.size);
  }
  // The typed order starts at rank 8 for a square table, so each value is moved to its storage
  // index.
  for (int i = 0; i < count; i++) term.values[TermValueIndex(slot, i)] = values[i];
  if (!personality_loading) {
    Print(DISPLAY_GENERAL, "new:\n");
    DisplayArray(term.values, term.size);
  }
  return 1;
}

// Listing and saving just read the terms and are handled before the busy test, so they work during
// a search; setting a term does not.
int OptionEvaluation(SearchTree *tree) {
  if (command_word_count == 2 && !strcmp(command_words[1], "list")) {
    ListTerms();
    return OPTION_DONE;
  }
  if (command_word_count > 1 && !strcmp(command_words[1], "save")) OptionParseFileWords();
  if (command_word_count == 3 && !strcmp(command_words[1], "save")) {
    // A personality file only sets terms; it never writes files.
    if (!personality_loading) SaveTerms(command_words[2]);
    return OPTION_DONE;
  }
  // The search threads read the terms without a lock: never change them
  // under a running search.
  if (OptionBusy()) return OPTION_BUSY;
  // A slot number beyond the table gets its own message in SetTerm.
  int64_t slot;
  if (!ReadNumber(command_words[1], INT_MIN, INT_MAX, &slot)) {
    PrintRangeError("evaluation <slot>", 0, EVAL_TERM_SLOTS - 1);
    return OPTION_DONE;
  }
  if (!SetTerm(int(slot))) return OPTION_DONE;
  // Slots 1 to 5 are treated as the piece values, whose change also requires the root material to
  // be rebuilt.
  const int material = slot >= 1 && slot <= 5;
  if (personality_loading) {
    // Applying at once would reinitialize the evaluation and clear the hash scores for every
    // evaluation line of the file.
    pending_term_change = 1;
    // Or-ed in so that a later term of another kind does not erase the note of an earlier piece
    // value.
    pending_material_change |= material;
  } else {
    ApplyTermChange(tree, material);
  }
  return OPTION_DONE;
}

/* Personality files */

void WritePersonality(FILE *file) {
  // LoadPersonality passes over this heading because its first word starts with "#".
  fprintf(file, "# Ostrel v%s personality file\n", version);
  // The slash acts as a word separator when the file is read, giving "extension" and "onerep". Two
  // decimals hold any quarter ply exactly, so a stored 3 is written as 0.75 and read back as 3.
  fprintf(file, "extension/onerep      %4.2f\n", onerep_extension / 4.0);
  fprintf(file, "extension/check       %4.2f\n", incheck_extension / 4.0);
  fprintf(file, "extension/mate        %4.2f\n", mate_extension / 4.0);
  fprintf(file, "selective             %d %d\n", null_depth_min / 4 - 1, null_depth_max / 4 - 1);
  for (int slot = 0; slot < EVAL_TERM_SLOTS; slot++) {
    if (!eval_terms[slot].name || !eval_terms[slot].values) continue;
    WriteTermValues(file, slot);
    // LoadPersonality cuts the line at "->". Without that mark the words of the name would count
    // as values and SetTerm would refuse an array term.
    fprintf(file, "  -> %s\n", eval_terms[slot].name);
  }
}

// 1 when word (the first word of a line) reaches one of the commands a
// personality file may hold, by the parser's abbreviation rules.
static int PersonalityCommand(const char *word) {
  // The minimum lengths keep short abbreviations out: "ev" is long enough for evaluation, but "ex"
  // is too short for extensions.
  static const struct {
    const char *command;
    size_t shortest;
  } allowed[] = {{"extensions", 3}, {"selective", 3}, {"reduce", 2}, {"evaluation", 2}};
  size_t length = strlen(word);
  for (const auto &entry : allowed)
    if (length >= entry.shortest && OptionMatch(entry.command, word)) return 1;
  return 0;
}

int LoadPersonality(SearchTree *tree, const char *path) {
  FILE *file = fopen(path, "r");
  if (!file) return 0;
  // A folder opens, and reads as nothing.
  if (!DescribeStream(file).readable) {
    fclose(file);
    return 0;
  }
  // Set after the early returns above, so a file that cannot be read does not leave the flag on.
  personality_loading = 1;
  pending_term_change = pending_material_change = 0;
  char line[COMMAND_LINE_SIZE];
  static char words[MAX_WORDS][WORD_SIZE];  // main thread only, like command_words
  while (fgets(line, sizeof(line), file)) {
    char *end = strchr(line, '\n');
    // A last line without a line feed also has no end mark, but there the end of the file has been
    // reached and the line is kept.
    if (!end && !feof(file)) {
      // Longer than a command line: drop the whole line.
      int c;
      // The rest must be consumed, or the next fgets would return the tail of this line as if it
      // were a line of its own.
      while ((c = fgetc(file)) != EOF && c != '\n') {
      }
      continue;
    }
    if (end) *end = 0;
    // Drops the term name that WritePersonality adds for the human reader.
    if (char *arrow = strstr(line, "->")) *arrow = 0;
    if (char *cr = strchr(line, '\r')) *cr = ' ';
    // Seven slashes separate the eight ranks of a FEN board, so in such a line the slash belongs
    // to the word; otherwise it splits words as in "extension/check".
    int slashes = 0;
    for (const char *c = line; *c; c++) slashes += *c == '/';
    int count = ReadParse(line, words, slashes >= 7 ? " \t;=" : " \t;=/");
    // Comments and the settings commands only: this file is data and is
    // loaded from the working directory at start-up.
    if (count == 0 || words[0][0] == '#' || !PersonalityCommand(words[0])) continue;
    // This parse only served to filter the line; the handlers work from the shared command
    // buffers, so the accepted text is put there before Option runs. The whole buffer is copied,
    // which requires command_line to be at least as large as line.
    memcpy(command_line, line, sizeof(line));
    Option(tree, LINE_DATA);
  }
  personality_loading = 0;
  fclose(file);
  // All terms are in place by now, so one pass covers the whole file, with the material rebuild if
  // any piece value was among them.
  if (pending_term_change) ApplyTermChange(tree, pending_material_change);
  pending_term_change = pending_material_change = 0;
  // Reports that the file was read, even if some of its lines were skipped or their values
  // refused.
  return 1;
}

// The personality path: name itself when it holds a "/", else under perspath.
static int PersonalityPath(char *path, size_t size, const char *name, const char *suffix) {
  // With the suffix ".cpf", "my" becomes perspath/my.cpf while "./my" becomes ./my.cpf.
  int n = strchr(name, '/') ? snprintf(path, size, "%s%s", name, suffix)
                            : snprintf(path, size, "%s/%s%s", perspath, name, suffix);
  // A result of size or more means the path was cut; 0 tells the caller not to use it.
  return n >= 0 && static_cast<size_t>(n) < size;
}

int OptionPersonality(SearchTree *tree) {
  static char words[MAX_WORDS][WORD_SIZE];
  // Splits the raw line again without the slash as a separator, so that a path stays one word.
  int count = ReadParse(command_line, words, " \t;=");
  if (count < 3) return OPTION_DONE;
  char name[WORD_SIZE];
  snprintf(name, sizeof(name), "%s", words[2]);
  char path[FILE_NAME_SIZE];
  if (!strcmp(words[1], "save")) {
    // Saving adds the suffix when the name lacks it, but loading takes the name as typed: after
    // "save my" the file is loaded as "my.cpf".
    const char *suffix = strstr(name, ".cpf") ? "" : ".cpf";
    SaveFile save;
    save.error = ENAMETOOLONG;  // the reason when the name does not fit
    // When the path does not fit, OpenSaveFile is not called and the preset error supplies the
    // reason in the message.
    if (!PersonalityPath(path, sizeof(path), name, suffix) || !OpenSaveFile(&save, path)) {
      Print(DISPLAY_ALWAYS, "ERROR.  Unable to open personality file %s for writing (%s)\n", name,
            strerror(save.error));
      return OPTION_DONE;
    }
    Print(DISPLAY_GENERAL, "saving personality to file \"%s\"\n", path);
    WritePersonality(save.file);
    FinishSaveReporting(&save, "personality");
  } else if (!strcmp(words[1], "load")) {
    // Loading can change evaluation terms, which must not happen under a running search; saving
    // just reads them and needs no such test.
    if (OptionBusy()) return OPTION_BUSY;
    if (!PersonalityPath(path, sizeof(path), name, "")) {
      Print(DISPLAY_ALWAYS, "ERROR.  Unable to open personality file %s for reading\n", name);
      return OPTION_DONE;
    }
    Print(DISPLAY_GENERAL, "Loading personality file %s\n", path);
    if (!LoadPersonality(tree, path))
      Print(DISPLAY_ALWAYS, "ERROR.  Unable to open personality file %s for reading\n", path);
  }
  return OPTION_DONE;
}

/* The evaluation in parts, and the symmetry test */

int OptionScore(SearchTree *tree) {
  if (OptionBusy()) return OPTION_BUSY;
  shared->root_wtm = !wtm;
  // The evaluators are called for ply 1, so the root status is copied there first. PreEvaluate and
  // Evaluate follow before the parts are computed, because the parts below read state in the tree
  // such as pawn_entry.
  tree->status[1] = tree->status[0];
  PreEvaluate(tree);
  int total = Evaluate(tree, 1, wtm, -EVALUATE_FULL_WINDOW, EVALUATE_FULL_WINDOW);
  // Evaluate scores for the side to move; the sign is turned so that the total, like the parts, is
  // from White's view. With Black to move, 35 becomes -35.
  if (!wtm) total = -total;
  const int material = EvaluateMaterial(tree);
  int development = 0;
  // Development is counted just for a side whose castle status is not 0.
  if (tree->status[1].castle[white]) development += EvaluateDevelopment(tree, 1, white);
  if (tree->status[1].castle[black]) development -= EvaluateDevelopment(tree, 1, black);
  int passed = 0, races = 0;
  const PawnHashEntry &entry = tree->pawn_entry;
  if (tree->all_pawns && (entry.passed[white] || entry.passed[black] || entry.candidates[white] ||
                          entry.candidates[black])) {
    passed = EvaluatePassedPawns(tree, white) - EvaluatePassedPawns(tree, black);
    races = EvaluatePassedPawnRaces(tree, wtm);
  }
  const int mobility = EvaluateMobility(tree, white) - EvaluateMobility(tree, black);
  // Starts the piece calls below from zero instead of from whatever the evaluation above left in
  // these sums.
  tree->tropism[white] = tree->tropism[black] = 0;
  const int combined = EvaluateAll(tree, white) - EvaluateAll(tree, black);
  const int knights = EvaluateKnights(tree, white) - EvaluateKnights(tree, black);
  const int bishops = EvaluateBishops(tree, white) - EvaluateBishops(tree, black);
  const int rooks = EvaluateRooks(tree, white) - EvaluateRooks(tree, black);
  const int queens = EvaluateQueens(tree, white) - EvaluateQueens(tree, black);
  const int kings = EvaluateKings(tree, 1, white) - EvaluateKings(tree, 1, black);
  const int units = tree->position.pieces[white] + tree->position.pieces[black];
  // Weights the passed pawn score by the remaining pieces: the factor is 62/86 with none and falls
  // to 20/86 from 42 units up. With 20 units and a score of 50, 42 * 50 / 86 gives 24. The
  // unscaled score is printed next to it in parentheses.
  const int scaled_passed = (62 - (units < 42 ? units : 42)) * passed / 86;

  Print(DISPLAY_GENERAL, "note: scores are for the white side\n");
  Print(DISPLAY_GENERAL, "material evaluation.................%s\n",
        DisplayEvaluation(material, 1));
  Print(DISPLAY_GENERAL, "development.........................%s\n",
        DisplayEvaluation(development, 1));
  Print(DISPLAY_GENERAL, "passed pawn evaluation..............%s",
        DisplayEvaluation(scaled_passed, 1));
  Print(DISPLAY_GENERAL, " (%.2f)\n", passed / 100.0);
  const struct {
    const char *label;
    int value;
  } parts[] = {{"passed pawn race evaluation.........", races},
               {"knight evaluation...................", knights},
               {"bishop evaluation...................", bishops},
               {"rook evaluation.....................", rooks},
               {"queen evaluation....................", queens},
               {"king evaluation.....................", kings},
               {"mobility evaluation.................", mobility},
               {"combined evaluation.................", combined},
               {"total evaluation....................", total}};
  for (const auto &part : parts)
    Print(DISPLAY_GENERAL, "%s%s\n", part.label, DisplayEvaluation(part.value, 1));
  return OPTION_DONE;
}

int OptionEvtest(SearchTree *tree) {
  if (OptionBusy()) return OPTION_BUSY;
  OptionParseFileWords();
  if (command_word_count < 2) {
    PrintDirect("usage:  evtest <filename>\n");
    return OPTION_DONE;
  }
  // EVTest issues commands of its own, which overwrite command_words.
  char file_name[WORD_SIZE];
  snprintf(file_name, sizeof(file_name), "%s", command_words[1]);
  EVTest(file_name);
  ForgetPreviousLine();
  return OPTION_DONE;
}

int OptionNoise(SearchTree *tree) {
  if (command_word_count < 2) {
    PrintDirect("usage:  noise <n>\n");
    return OPTION_DONE;
  }
  int level;
  if (!ReadIntArgument("noise", command_words[1], 0, INT_MAX, &level)) return OPTION_DONE;
  // Stored after the argument has been accepted, so a refused number keeps the old level.
  shared->noise_level = level;
  Print(DISPLAY_GENERAL, "noise level set to %d.\n", level);
  return OPTION_DONE;
}

int OptionTrace(SearchTree *tree) {
  // The notice is printed on every call and does not end the command: a valid depth is still
  // stored and reported.
  Print(DISPLAY_GENERAL, "Sorry, but I can't display traces unless compiled with -DTRACE\n");
  if (command_word_count < 2) {
    PrintDirect("usage:  trace <depth>\n");
    return OPTION_DONE;
  }
  if (!ReadIntArgument("trace", command_words[1], 0, MAX_ITERATION_DEPTH, &trace))
    return OPTION_DONE;
  Print(DISPLAY_GENERAL, "trace=%d\n", trace);
  return OPTION_DONE;
}

// Only the exact words "on" and "off" count; any other word shows the usage and leaves the setting
// as it was.
int OptionSwindle(SearchTree *tree) {
  if (!strcmp(command_words[1], "on"))
    swindle = 1;
  else if (!strcmp(command_words[1], "off"))
    swindle = 0;
  else
    PrintDirect("usage:  swindle on|off\n");
  return OPTION_DONE;
}
