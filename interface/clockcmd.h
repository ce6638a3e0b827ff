// Clock and time-control commands, and the reader of their times.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/records.h"

// Main thread only.
extern int end_on_forfeit;  // claim the opponent's time forfeit under xboard
// Its start-up value: the claim is made.
void SetClockDefaults();

// Fields separated by ":", each ":" multiplying what came before by 60
// ("1:30" is 90); other characters are reported and skipped. Held at 2^40
// at most, so that no text wraps it.
int64_t ParseTime(const char *text);
// A control's time t (centiseconds) as the user reads it: "5 minutes", or
// minutes and seconds when it is not whole minutes. Returns text.
const char *FormatControlTime(char *text, size_t size, int t);
// "increment <n> seconds." with the increment as given ("0.5", "12");
// nothing when there is none.
void PrintIncrement(int increment);

int OptionLevel(SearchTree *tree);     // "level"
int OptionTime(SearchTree *tree);      // "time"
int OptionOtime(SearchTree *tree);     // "otime"
int OptionTimeleft(SearchTree *tree);  // "timeleft"
int OptionClock(SearchTree *tree);     // "clock"
int OptionSettc(SearchTree *tree);     // "settc"
int OptionSt(SearchTree *tree);        // "st"
int OptionSd(SearchTree *tree);        // "sd"
int OptionDepth(SearchTree *tree);     // "depth"
int OptionSn(SearchTree *tree);        // "sn"
int OptionOperator(SearchTree *tree);  // "operator"
int OptionSurplus(SearchTree *tree);   // "surplus"
int OptionUsage(SearchTree *tree);     // "usage"
int OptionTimebook(SearchTree *tree);  // "timebook"
int OptionTt(SearchTree *tree);        // "tt"
int OptionFlag(SearchTree *tree);      // "flag"
