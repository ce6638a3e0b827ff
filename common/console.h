// The console services that every layer calls: the masked Print with its
// log copy, the command line and its words, the text formatters, and the one
// way the process ends. Declared here, below the subsystems, so that the
// board, the search, the book and the tablebases print without reaching up
// to the command layer; interface/utility.cpp defines the output, input and
// formatters, interface/option.cpp the command line and interface/init.cpp
// OstrelExit and the log file.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "common/chess.h"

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
// Two classes that no "display" word names: on from the start, and kept in
// xboard mode.
inline constexpr int DISPLAY_SPARE_1024 = 1024;
inline constexpr int DISPLAY_SPARE_2048 = 2048;
inline constexpr int DISPLAY_ALWAYS = 4095;
// display_options at start-up: everything but the node counts and the ply-1 list.
inline constexpr int DISPLAY_DEFAULT =
    DISPLAY_TIME | DISPLAY_CHANGES | DISPLAY_VARIATION | DISPLAY_STATS | DISPLAY_EXTSTATS |
    DISPLAY_MOVES | DISPLAY_MOVENUM | DISPLAY_GENERAL | DISPLAY_SPARE_1024 | DISPLAY_SPARE_2048;
static_assert(DISPLAY_DEFAULT == 3327);
// What "xboard" leaves of display_options: the interface reads no search
// lines, times or statistics of the console's, so only these classes stay.
inline constexpr int DISPLAY_XBOARD_KEPT =
    DISPLAY_MOVENUM | DISPLAY_NODES | DISPLAY_PLY1 | DISPLAY_SPARE_1024 | DISPLAY_SPARE_2048;
static_assert(DISPLAY_XBOARD_KEPT == 0xf40);

// Console modes and settings that Print, CheckInput and Kibitz follow; the
// protocol and console commands set them (interface/utility.cpp defines
// them). Search threads read them when a new best move is shown (DisplayPV
// and Kibitz); the main thread also when it announces the ponder move.
extern int xboard;                     // xboard protocol mode
extern int ics;                        // Internet Chess Server mode
extern int batch_mode;                 // input is never polled during a search
extern int ansi;                       // console colours on
extern std::atomic<int> post;          // xboard thinking output on
extern char channel_title[WORD_SIZE];  // shown with the kibitz channel, "" none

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

// The log file, null when none is open. Owned by interface/init.cpp: "log
// on" and "log off" replace it at once, even while a search runs, through
// ReplaceLogFile; search threads read it (through Print, when a new best
// move is shown, under the output lock); the main thread may write to it.
extern FILE *log_file;

// The line being obeyed and its words (Read and ReadParse fill them); the
// main thread's, which also polls the input during a search.
extern char command_line[COMMAND_LINE_SIZE];
extern char command_words[MAX_WORDS][WORD_SIZE];
extern int command_word_count;

// One complete line into destination (COMMAND_LINE_SIZE bytes), without its
// newline. wait != 0 blocks until a line arrives. Returns 1 with a line, 0
// when none is ready (polling only), -1 at the end of the current input
// stream (the stream is then standard input again). A poller at the end of
// standard input during a ponder search or an analysis gets the line "end"
// instead. Lines longer than 511
// characters are dropped with an error line.
int Read(int wait, char *destination);
// Splits line at runs of the delimiter characters into words[0..], at most
// 255 words of at most 127 characters; words 0-254 are emptied first.
// Returns the word count. Main thread only.
int ReadParse(const char *line, char words[][WORD_SIZE], const char *delimiters);

// Text formatters: each returns its own buffer, one per thread, valid until
// that thread's next call.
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

// Sets abort_now and quit_flag and ends the process with status.
[[noreturn]] void OstrelExit(int status);
