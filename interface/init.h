// Start-up: the globals every part reads, Initialize, the shared record's
// defaults and the log numbers. The one way the process ends, OstrelExit,
// is defined here and declared in common/console.h.
#pragma once

#include <cstdio>

#include "common/console.h"
#include "common/programfiles.h"
#include "common/records.h"

// Main thread only. The log file is declared in common/console.h (the
// search threads read it too), the book directory and the book and
// game-history files in common/programfiles.h.
extern char logpath[PATH_SIZE];
extern char tbpath[PATH_SIZE];
extern char rcpath[PATH_SIZE];
extern char perspath[PATH_SIZE];

extern FILE *input_stream;  // standard input, or the rc or command file being read
extern int initialized;     // the second argument pass is done
extern int game_started;    // a move was made since the last new game
extern int feature_done_sent;
extern int log_id;  // next log number, 0 until chosen
extern char log_file_name[FILE_NAME_SIZE];
extern char history_file_name[FILE_NAME_SIZE];

// The start-up values of the paths and flags above (the open files are left alone).
void SetInitDefaults();
// Every module's start-up values in one call: the first step of main, and
// what the unit tests start each test from.
void SetStartupDefaults();
// Builds every start-up table and opens the book, log and history files.
void Initialize();
// SharedState defaults.
void InitializeSharedData();
// Chooses the number for the next log and game-history files, from log_id
// on (1 when not chosen): the first whose log and game file both do not
// exist, created exclusively into *log and *history (*log null when only the
// log cannot be made), so that no file of another run is emptied. Returns
// the number and sets log_id past it, the file names too; 0 when every
// number is taken, -1 when the game-history file cannot be created.
int InitializeGetLogID(FILE **log, FILE **history);
// Closes the log file and puts file (or null) in its place, under the
// output lock.
void ReplaceLogFile(FILE *file);
// Closes the open log and game-history files and creates the next numbered
// pair; when every number is taken, says so and keeps the history in an
// unnamed temporary file without a log. 0 when no game-history file could
// be opened (a missing log file only means nothing is logged).
int OpenLogFiles();
// Copies a path setting, cut to fit PATH_SIZE; 0 when it had to be cut.
int SetPath(char *setting, const char *value);

// The steps of main around Initialize.
// Copies the variable into the setting when it is set (cut with a message).
void SetPathFromEnvironment(char *setting, const char *variable);
// Search block 0, 128-byte aligned, stored in shared->block[0].
SearchTree *AllocateRootBlock();
// Which start-up pass runs a line: by its command word, not by its text.
inline constexpr int STARTUP_OTHER = 0;
inline constexpr int STARTUP_PATH = 1;  // "bookpath", "logpath", "perspath", "tbpath"
inline constexpr int STARTUP_LOG = 2;   // "log"
int StartupKind(const char *line);
// Argument pass 1 (path and log commands) or 2 (the rest, and "log" again).
void RunArguments(SearchTree *tree, int argc, char **argv, int pass);
// rc-file pass 1 (path commands) or 2 (the rest); a missing file is no error.
void RunRcFile(SearchTree *tree, int pass);
// Loads "ostrel.cpf" from the working directory when it exists.
void LoadDefaultPersonality(SearchTree *tree);
