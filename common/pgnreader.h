// The PGN game reader: one result per call (a tag line, a move token, or on
// request the first word of a comment or variation). Declared here, below
// the subsystems, since the book builder reads games with it too;
// interface/pgn.cpp defines it.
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

// ReadPGN's modes.
inline constexpr int PGN_NEXT = 0;          // the next tag line or move token
inline constexpr int PGN_WITH_GROUPS = 1;   // also a comment or variation's first word
inline constexpr int PGN_ONE_GAME = 2;      // as PGN_NEXT; the next game's header is the end
inline constexpr int PGN_SKIP_LINE = -1;    // forget the rest of the line, then as PGN_NEXT
inline constexpr int PGN_LINE_NUMBER = -2;  // the lines read so far; nothing is read
// ReadPGN's results; the text is in command_line.
inline constexpr int PGN_END = -1;        // end of file
inline constexpr int PGN_MOVE = 0;        // a move token
inline constexpr int PGN_TAG = 1;         // a tag line
inline constexpr int PGN_GROUP_WORD = 2;  // the first word of a comment or variation

// file null resets (and gives 0); otherwise the next result for mode, or
// for PGN_LINE_NUMBER the line number.
int ReadPGN(FILE *input, int mode);
// The name of the tag on a tag line ("" when it has none); 1 when found.
int PGNTagName(const char *line, char *name, size_t size);
// 1 when word is castling written with zeros ("0-0", "0-0-0"), with any
// check or comment marks behind it: a move, not a move number or a result.
int PGNIsCastling(const char *word);
// The move word of text for wtm at ply, 0 when it is no legal move, -1 for "exit".
int ReadNextMove(SearchTree *tree, char *text, int ply, int wtm);
