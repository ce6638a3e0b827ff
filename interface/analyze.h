// Analyse mode: search the current position until a line arrives, apply it.
#pragma once

#include "common/records.h"

// Runs until "exit" or the end of input.
void Analyze();
// The "analyze" command.
int OptionAnalyze(SearchTree *tree);
