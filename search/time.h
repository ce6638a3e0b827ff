// Time allocation and the stop rules of a running search.
#pragma once

#include <climits>

#include "common/records.h"

// Main thread only: TimeSet runs before a search starts.
extern int time_usage_percent;  // the "usage" setting, -50 to 50
// When the line that asked for the coming search was read (ReadClock), or
// NO_MOVE_REQUEST when no line did: a fixed time per move counts from
// there. The main loop sets it around the search for the engine's move.
extern int move_request_time;
inline constexpr int NO_MOVE_REQUEST = INT_MIN;
// Their start-up values: no adjustment, no request.
void SetTimeDefaults();

// The longest clock or time setting, in centiseconds (30 days): the stop
// rules multiply a target by up to 7, which must still fit an int.
inline constexpr int MAX_CLOCK_TIME = 30 * 24 * 60 * 60 * 100;
// The most moves that one time control may have.
inline constexpr int MAX_CONTROL_MOVES = 10000;

// Sets time_limit and absolute_time_limit; search_type 2 is the quick ponder-move search.
void TimeSet(int search_type);
// 1 when the search must stop now; busy 1 between root moves, 0 inside the tree.
int TimeCheck(SearchTree *tree, int busy);
// Charges time_used to the engine's clock (side 0) or the opponent's (side 1).
void TimeAdjust(int time_used, int side);
