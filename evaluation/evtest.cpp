/*
 * Checks that the evaluation has no colour or direction bias: each position in a file is scored as
 * read and after each of three mirroring commands, and all four scores should agree. Every score
 * comes from FreshEvaluation, which prepares the same search block again before calling Evaluate.
 * The mirrors go through the ordinary command parser, so the line's words are consumed and copied
 * before the first one runs. Equal positions print one score line; a mismatch also prints the
 * board and all four scores.
 */
#include "evaluation/evtest.h"

#include <cstdio>
#include <cstring>

#include "board/setboard.h"
#include "evaluation/evaluate.h"
#include "evaluation/preeval.h"
#include "interface/game.h"
#include "interface/init.h"
#include "interface/option.h"
#include "interface/utility.h"

// Runs one of the board commands ("flip", "flop") through the parser.
static void RunCommand(SearchTree *tree, const char *command) {
  snprintf(command_line, COMMAND_LINE_SIZE, "%s", command);
  Option(tree, LINE_DATA);
}

// PreEvaluate is repeated because its trojan flag depends on king squares, which each mirror
// moves. The zeroed key marks the block's pawn facts as belonging to no earlier board, and the
// full window keeps lazy exits from hiding a difference.
static int FreshEvaluation(SearchTree *tree) {
  PreEvaluate(tree);
  tree->pawn_entry.key = 0;
  return Evaluate(tree, 0, wtm, -EVALUATE_FULL_WINDOW, EVALUATE_FULL_WINDOW);
}

void EVTest(const char *filename) {
  SearchTree *tree = shared->block[0];
  FILE *file = fopen(filename, "r");
  if (!file) {
    Print(DISPLAY_ALWAYS, "file %s does not exist.\n", filename);
    return;
  }
  static char words[MAX_WORDS][WORD_SIZE];  // main thread only
  char line[COMMAND_LINE_SIZE];
  while (fgets(line, sizeof(line), file)) {
    if (char *end = strchr(line, '\n')) *end = 0;
    // A carriage return becomes a space, one of the two separators, so it never sticks to the last
    // word.
    if (char *cr = strchr(line, '\r')) *cr = ' ';
    int count = ReadParse(line, words, " ;");
    if (count > 0 && !strcmp(words[0], "end")) break;
    // A position needs at least its board and the side to move.
    if (count < 2) continue;
    // Copied now: the board commands below overwrite the parser's words.
    char id[WORD_SIZE] = "";
    // Kept apart from the text: a line ending in a bare "id" sets has_id but leaves id empty.
    bool has_id = false;
    for (int i = 2; i < count; i++)
      if (!strcmp(words[i], "id")) {
        has_id = true;
        if (i + 1 < count) snprintf(id, sizeof(id), "%s", words[i + 1]);
        break;
      }
    char placement[WORD_SIZE];
    snprintf(placement, sizeof(placement), "%s", words[0]);

    // Castling status is zeroed at plies 0 and 1 whatever the line says, so the four scores are
    // compared without castling rights.
    SetBoard(&tree->status[0], count, words, 0);
    for (int ply = 0; ply <= 1; ply++)
      tree->status[ply].castle[white] = tree->status[ply].castle[black] = 0;
    shared->root_wtm = wtm;

    int s1 = FreshEvaluation(tree);
    Print(DISPLAY_GENERAL, "score=%d\n", s1);
    RunCommand(tree, "flop");
    int s2 = FreshEvaluation(tree);
    RunCommand(tree, "flip");
    int s3 = FreshEvaluation(tree);
    RunCommand(tree, "flop");
    int s4 = FreshEvaluation(tree);
    if (s1 == s2 && s1 == s3 && s1 == s4) continue;

    // Completes the flop, flip, flop, flip cycle before the board is shown beside the placement
    // read from the file.
    RunCommand(tree, "flip");
    Print(DISPLAY_ALWAYS, "FEN = %s\n", placement);
    DisplayChessBoard(stdout, tree->position);
    if (has_id) Print(DISPLAY_ALWAYS, "id=%s  ", id);
    Print(DISPLAY_ALWAYS, "wtm=%d  score=%d  %d (flop)  %d (flip)  %d (flop)\n", wtm, s1, s2, s3,
          s4);
  }
  fclose(file);
  if (input_stream != stdin) CloseInputFiles();
}
