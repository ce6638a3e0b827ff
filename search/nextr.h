// The root move picker.
#pragma once

#include "common/records.h"
#include "search/next.h"

// NextRootMove's answers; a reducible move carries the picker's last phase,
// which is the one the search reduces.
inline constexpr int ROOT_MOVE_NONE = 0;  // no move now
inline constexpr int ROOT_MOVE_FULL = 1;
inline constexpr int ROOT_MOVE_REDUCIBLE = REMAINING_MOVES;

// The search's status line from block's texts, straight to standard output
// (it ends in a carriage return and is never logged); under output_lock.
void PrintStatusLine(const SearchTree *block, int elapsed, int wtm);
// The move goes to tree->current_move[1], the status-line texts to block.
int NextRootMove(SearchTree *tree, SearchTree *block, int wtm);
