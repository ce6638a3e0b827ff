// Evaluation settings decided once before every search.
#pragma once

#include "common/records.h"

// Main thread only: PreEvaluate runs before a search starts.
extern int last_trojan_check;  // trojan_check decided at the previous search start
extern int trojan_clear_move;  // move number at which that change cleared the tables
// Their start-up values: no search has started yet.
void SetPreEvaluateDefaults();

// Sets shared->trojan_check from the root position and clears stale scores.
void PreEvaluate(SearchTree *tree);
