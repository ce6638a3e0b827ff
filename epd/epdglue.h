// The EPD kit's glue: start-up, the 26 "epd" commands with their one-line
// descriptions, their recognition and dispatch, and the glue's one state
// record. Main thread only, never during a search.
#pragma once

#include <cstdint>
#include <cstdio>

#include "epd/epd.h"

// Handler results.
inline constexpr int16_t EG_FAILURE = 0;
inline constexpr int16_t EG_SUCCESS = 1;

inline constexpr int EG_COMMAND_COUNT = 26;
// The parameter column of a command that accepts any words and ignores them.
inline constexpr int EG_ANY_PARAMETERS = -1;
inline constexpr int EG_TEXT_BUFFER_SIZE = 256;

using EGHandler = int16_t (*)();

// One glue command: its exact name, the words that must follow it, its
// one-line description, its handler (null: succeeds at once) and its help
// paragraph (heading "name:" with help_blanks blanks and the title, an
// empty line, then the body's lines).
struct EGCommandEntry {
  const char *name;
  int parameters;
  const char *description;
  EGHandler handler;
  int help_blanks;
  const char *help_title;
  const char *help_body;
};

// In alphabetical order; the index is the command's number.
extern const EGCommandEntry EGCommandTable[EG_COMMAND_COUNT];

// Everything the glue keeps between commands.
struct EGState {
  char glue_text_buffer[EG_TEXT_BUFFER_SIZE];  // one formatted message
  GAM *glue_game;                              // roster and termination of the current game
  // While "epdcomm" runs: the host's history file and glue game put aside.
  FILE *saved_history_file;
  GAM *saved_glue_game;
};

extern EGState eg_state;

// Start-up of the kit and the glue (prints the kit's revision line).
void EGInit();
// Gives the glue state its start-up values (drops nothing: for start-up and tests).
void EGDefaults();
// Non-zero when the first word of line is one of the glue command names;
// tokenises the line as a side effect.
int EGCommandCheck(const char *line);
// Index of the command with exactly that name, or -1.
int16_t EGLocateCommand(const char *word);
// Runs the glue command of line: 1 when its handler succeeded, else 0.
int EGCommand(const char *line);

// The handlers (the parameter count is checked before they run).
int16_t EGProcessAPGN();
int16_t EGProcessBFIX();
int16_t EGProcessCICS();
int16_t EGProcessCOMM();
int16_t EGProcessDPGN();
int16_t EGProcessDSML();
int16_t EGProcessDSTR();
int16_t EGProcessDTPV();
int16_t EGProcessENUM();
int16_t EGProcessHELP();
int16_t EGProcessLINK();
int16_t EGProcessLPGN();
int16_t EGProcessLREC();
int16_t EGProcessMORE();
int16_t EGProcessPFDN();
int16_t EGProcessPFDR();
int16_t EGProcessPFGA();
int16_t EGProcessPFLC();
int16_t EGProcessPFOP();
int16_t EGProcessSCOR();
int16_t EGProcessSHOW();
int16_t EGProcessSPGN();
int16_t EGProcessSTPV();
int16_t EGProcessTEST();
