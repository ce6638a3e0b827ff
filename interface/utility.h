// Console input and output: the masked Print with its log copy, command
// line input and word splitting, the waiting-input test, kibitz and the
// principal-variation display, and the small text formatters.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "common/records.h"

inline constexpr int COMMAND_LINE_SIZE = 512;  // command_line and every Read destination
inline constexpr int MAX_WORDS = 256;          // word buffers; ReadParse fills at most 255
inline constexpr int WORD_SIZE = 128;          // one word buffer, 127 characters at most

// Display classes of display_options (Print masks); 4095 always shows.
inline constexpr int DISPLAY_TIME = 1;
inline constexpr int DISPLAY_CHANGES = 2;
inline constexpr int DISPLAY_VARIATION = 4;
inline constexpr int DISPLAY_STATS = 8;
inline constexpr int DISPLAY_EXTSTATS = 16;
inline constexpr int DISPLAY_MOVES = 32;
inline constexpr int DISPLAY_MOVENUM = 64;
inline constexpr int DISPLAY_GENERAL = 128;
inline constexpr int DISPLAY_NODES = 256;
inline constexpr int DISPLAY_PLY1 = 512;
inline constexpr int DISPLAY_ALWAYS = 4095;

// Console modes and settings that Print, CheckInput and Kibitz follow; the
// protocol and console commands set them. Search threads read them when a
// new best move is shown (DisplayPV and Kibitz); thread 0 also reads
// read_source and the pending input in Interrupt.
extern int xboard;                     // xboard protocol mode
extern int ics;                        // Internet Chess Server mode
extern int batch_mode;                 // input is never polled during a search
extern int ansi;                       // console colours on
extern int post;                       // xboard thinking output on
extern char channel_title[WORD_SIZE];  // shown with the kibitz channel, "" none

// Where the line that Read returned last came from (LineSource, option.h).
extern int read_source;

// The start-up values of the modes above, with no input pending.
void SetUtilityDefaults();

// Formatted console output, shown when mask shares a bit with
// display_options, always flushed, copied to the log (see utility.cpp).
// The format is always program text: pass outside text as a "%s" argument.
void Print(int mask, const char *format, ...) __attribute__((format(printf, 2, 3)));
// Output that goes straight to standard output, never masked and never
// logged (the tablebase set-up's "*** " lines, the EPD glue's messages):
// flushed at once, since a pipe is block-buffered.
void PrintDirect(const char *format, ...) __attribute__((format(printf, 1, 2)));
// A line for the log alone, when one is open: the lines read, the clock and
// rating notes.
void PrintLog(const char *format, ...) __attribute__((format(printf, 1, 2)));
// A protocol line to the interface (the xboard "move"): straight to standard
// output, flushed and never masked, while the log gets record (a whole line)
// in place of it, in the form the log keeps for every move.
void PrintProtocol(const char *record, const char *format, ...)
    __attribute__((format(printf, 2, 3)));

// One complete line into destination (COMMAND_LINE_SIZE bytes), without its
// newline. wait != 0 blocks until a line arrives. Returns 1 with a line, 0
// when none is ready (polling only), -1 at the end of the current input
// stream (the stream is then standard input again). A poller at the end of
// standard input during a ponder search or an analysis gets the line "end"
// instead. Lines longer than 511
// characters are dropped with an error line.
int Read(int wait, char *destination);
// Appends one block from input_stream to the pending input; 0 at its end.
int ReadInput();
// Splits line at runs of the delimiter characters into words[0..], at most
// 255 words of at most 127 characters; words 0-254 are emptied first.
// Returns the word count. Main thread only.
int ReadParse(const char *line, char words[][WORD_SIZE], const char *delimiters);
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
// Non-zero when input is waiting (a complete line, bytes on the pipe or
// the terminal, or the end of a pipe). Never blocks.
int CheckInput();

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

// Text formatters: each returns its own static buffer, valid until its next call.
void DisplayChessBoard(FILE *file, Position position);
void DisplayChessMove(const char *title, int move);
void Display2BitBoards(uint64_t board1, uint64_t board2);
// Centiseconds as seconds with two decimals below a minute and as
// minutes:seconds from then on; wide pads to six columns. Into buffer.
const char *FormatClock(char *buffer, size_t size, int time, bool wide);
char *DisplayTime(unsigned int time);
char *DisplayTimeKibitz(unsigned int time);
char *DisplayHHMM(unsigned int time);
char *DisplayKM(unsigned int count);
char *PrintKM(size_t size, int binary);
char *DisplayEvaluation(int score, int wtm);
char *DisplayEvaluationKibitz(int score, int wtm);
void DisplayArray(const int *items, int count);
// Console colours (only when ansi is on and standard output is a terminal).
const char *Normal();
const char *Reverse();
