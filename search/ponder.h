// Searching on the opponent's time.
#pragma once

#include "common/movetext.h"
#include "common/records.h"

// The main thread's: it also matches the opponent's move against
// ponder_moves when it polls the input during a search.
extern char hint[512];                    // SAN of the predicted reply, "none"
extern int ponder_moves[MAX_CANDIDATES];  // opponent replies at ply 0, illegal ones 0
extern int ponder_move_count;

// The start-up values of the above: no hint, no replies.
void SetPonderDefaults();

// Ponder's answers.
inline constexpr int PONDER_NONE = 0;   // did not ponder
inline constexpr int PONDER_HIT = 1;    // the predicted move came and its search finished
inline constexpr int PONDER_ENDED = 2;  // the ponder search ended by itself
inline constexpr int PONDER_INPUT = 3;  // other input aborted it; the line waits in command_line
// The predicted move came and a later line stopped the search that went on from it.
inline constexpr int PONDER_HIT_THEN_INPUT = 4;

int Ponder(int wtm);
