// Iterative deepening: the entry point of every search.
#pragma once

#include "common/records.h"

// Test-suite state that lets a search stop early once it keeps finding the
// solution. Main thread only: Iterate reads it between iterations.
inline constexpr int MAX_SOLUTIONS = 12;
extern int early_exit_count;  // consecutive correct iterations that end the search, 0 never
extern int solution_count;    // entries used in solutions
extern int solutions[MAX_SOLUTIONS];
extern int solutions_avoid;  // the solutions are moves to avoid

// The start-up values of the test-suite state above.
void SetIterateDefaults();

// The deepest iteration, short of the 64 plies that the search's per-ply
// arrays hold; a depth limit ("sd") beyond it is never reached.
inline constexpr int MAX_ITERATION_DEPTH = 60;

// Iterate's and TimeSet's search_type.
inline constexpr int SEARCH_NORMAL = 1;
inline constexpr int SEARCH_PUZZLE = 2;  // the quick search for a move to ponder on
inline constexpr int SEARCH_ANNOTATE = 4;

// root_list_done: the caller already filled root_moves. Returns the value
// from wtm's view; the line is left in block 0's pv[0].
int Iterate(int wtm, int search_type, int root_list_done);
