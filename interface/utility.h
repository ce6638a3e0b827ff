// Console input and output: the masked Print with its log copy, command
// line input and word splitting, the waiting-input test, kibitz and the
// principal-variation display, and the small text formatters. The services
// that lower layers call too are declared in common/console.h and
// common/movetext.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "common/console.h"
#include "common/movetext.h"
#include "common/records.h"
#include "platform/files.h"

// Thread 0 reads read_source and the pending input in Interrupt.
// Where the line that Read returned last came from (LineSource, option.h).
extern int read_source;

// The start-up values of the console modes (common/console.h) and of
// read_source, with no input pending.
void SetUtilityDefaults();

// A protocol line to the interface (the xboard "move"): straight to standard
// output, flushed and never masked, while the log gets record (a whole line)
// in place of it, in the form the log keeps for every move.
void PrintProtocol(const char *record, const char *format, ...)
    __attribute__((format(printf, 2, 3)));

// Appends one block from input_stream to the pending input; 0 at its end.
int ReadInput();
// Discards all pending input.
void ReadClear();
// Command files started by "input" nest this deep at most.
inline constexpr int MAX_INPUT_NESTING = 8;
// How many sources "input" has set aside now.
int InputNesting();
// 1 when stream is on a file that is already being read as input.
int InputStreamOpen(FILE *stream);
// Reads from stream until it ends, then goes back to the current source
// and the lines it has pending (at most MAX_INPUT_NESTING deep).
void PushInputStream(FILE *stream);
// Closes every command file; standard input goes on with its pending lines.
void CloseInputFiles();

// Console colours (only when ansi is on and standard output is a terminal).
const char *Normal();
const char *Reverse();
// Finishes a save (FinishSaveFile); when any of it failed, says so with the
// file and the reason, what naming the save ("PGN"), and returns false.
bool FinishSaveReporting(SaveFile *save, const char *what);
