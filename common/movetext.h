// The move text and search reports that the search's display, the book and
// the tablebase lines write, and the input polling the search does. Declared
// here, below the subsystems; interface/output.cpp defines the move text,
// interface/utility.cpp Kibitz and CheckInput, interface/interupt.cpp
// Interrupt.
#pragma once

#include <atomic>
#include <cstdint>

#include "common/records.h"

// Most candidate moves one position can offer (and the size of the ponder list).
inline constexpr int MAX_CANDIDATES = 220;

// Positive: every move is written in the long form (Ng1f3, e7xd8=Q). Read by
// the search threads when they show a new best move.
extern std::atomic<int> output_long;

// The move as SAN with "+" or "#" for wtm at ply; a buffer of the calling
// thread's own that stays valid until its next call. The block's position is unchanged.
char *OutputMove(SearchTree *tree, int move, int ply, int wtm);
// Piece type of the single legal move that text names, 0 when none.
int OutputGood(SearchTree *tree, char *text, int ply, int wtm);

// Kibitz types; DisplayPV's levels are the last two.
inline constexpr int KIBITZ_MATE = 1;       // value is the number of moves to mate
inline constexpr int KIBITZ_RESULT = 2;     // statistics, then the text
inline constexpr int KIBITZ_TEXT = 3;       // only after 5000 nodes
inline constexpr int KIBITZ_MESSAGE = 4;    // whatever the nodes
inline constexpr int KIBITZ_VARIATION = 5;  // at the end of an iteration
inline constexpr int KIBITZ_RESEARCH = 6;   // a new best move, being re-searched

// Search results to the ICS (kibitz, whisper, tell) and to xboard ("post");
// time in centiseconds; value from wtm's view.
void Kibitz(int type, int wtm, int depth, int time, int value, uint64_t nodes, int hits,
            const char *text);

// Non-zero when input is waiting (a complete line, bytes on the pipe or
// the terminal, or the end of a pipe). Never blocks.
int CheckInput();
// Answers the waiting input lines; ply is thread 0's current ply.
void Interrupt(int ply);
