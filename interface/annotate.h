// Game annotation into PGN with comments, HTML or LaTeX, and the fixed
// pieces (page frames, diagrams, variation text, assessments) it writes.
#pragma once

#include <cstdio>

#include "common/records.h"

// Replays every game of the file named in command_words and writes the
// annotated games beside it (".can", ".html" or ".tex").
void Annotate();
// The "annotate", "annotateh" and "annotatet" commands.
int OptionAnnotate(SearchTree *tree);

void AnnotateHeaderHTML(const char *title, FILE *file);
void AnnotateFooterHTML(FILE *file);
void AnnotateHeaderTeX(FILE *file);
void AnnotateFooterTeX(FILE *file);
// Board diagram of the block's position with the side to move.
void AnnotatePositionHTML(SearchTree *tree, int wtm, FILE *file);
void AnnotatePositionTeX(SearchTree *tree, int wtm, FILE *file);
// The path's moves as SAN with move numbers, wtm moving first; the position
// is unchanged afterwards. Needs status[1] copied from status[0].
char *FormatPV(SearchTree *tree, int wtm, Path pv);
// Assessment of value (wtm's view): HTML text, PGN glyph, or LaTeX command.
const char *AnnotateVtoNAG(int value, int wtm, int html, int tex);

// Outside text made safe for each output form (tag values, names, comments);
// each returns its own static buffer.
const char *EscapeHTML(const char *text);
const char *EscapeTeX(const char *text);
const char *EscapePGN(const char *text);         // a tag string
const char *EscapePGNComment(const char *text);  // a brace comment
