// Console, file and run commands: help, the log, display switches, console
// modes, the directory settings, command files and leaving them.
#pragma once

#include "common/records.h"

int OptionHelp(SearchTree *tree);     // "help"
int OptionLog(SearchTree *tree);      // "log"
int OptionInfo(SearchTree *tree);     // "info"
int OptionDisplay(SearchTree *tree);  // "display"
int OptionAnsi(SearchTree *tree);     // "ansi"
int OptionAlarm(SearchTree *tree);    // "alarm"
int OptionBatch(SearchTree *tree);    // "batch"
int OptionSpeech(SearchTree *tree);   // "speech"
int OptionOutput(SearchTree *tree);   // "output"
int OptionIgnored(SearchTree *tree);  // "echo", "title", "eot"
int OptionPath(SearchTree *tree);     // "bookpath", "logpath", "perspath", "tbpath"
int OptionInput(SearchTree *tree);    // "input"
int OptionExit(SearchTree *tree);     // "exit"
