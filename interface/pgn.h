// The PGN game reader: one result per call (a tag line, a move token, or on
// request the first word of a comment or variation).
#pragma once

#include <cstddef>
#include <cstdio>

#include "common/records.h"

inline constexpr int PGN_TAG_SIZE = 128;

// Main thread only.
// Tag values of the current game.
extern char pgn_event[PGN_TAG_SIZE];
extern char pgn_site[PGN_TAG_SIZE];
extern char pgn_date[PGN_TAG_SIZE];
extern char pgn_round[PGN_TAG_SIZE];
extern char pgn_white[PGN_TAG_SIZE];
extern char pgn_white_elo[PGN_TAG_SIZE];
extern char pgn_black[PGN_TAG_SIZE];
extern char pgn_black_elo[PGN_TAG_SIZE];
extern char pgn_result[PGN_TAG_SIZE];
// The number of a "play" comment behind the move just delivered.
extern int play_value;

// file null resets. mode 0: -1 end of file, 1 tag line, 0 move token in
// command_line; mode 1 adds 2 for a comment or variation's first word;
// mode -1 forgets the rest of the line first; mode -2 gives the line number.
int ReadPGN(FILE *input, int mode);
// The name of the tag on a tag line ("" when it has none); 1 when found.
int PGNTagName(const char *line, char *name, size_t size);
// The move word of text for wtm at ply, 0 when it is no legal move, -1 for "exit".
int ReadNextMove(SearchTree *tree, char *text, int ply, int wtm);
