// Handlers of the search and evaluation settings and personality commands.
#pragma once

#include <cstdio>

#include "common/records.h"

// Set while a personality file runs: silences the settings' confirmations.
// Main thread only.
extern int personality_loading;

// The start-up state: no personality file running, no term change pending.
void SetSettingsDefaults();

int OptionExtensions(SearchTree *tree);
int OptionSelective(SearchTree *tree);
int OptionReduce(SearchTree *tree);
int OptionEvaluation(SearchTree *tree);
int OptionPersonality(SearchTree *tree);
int OptionScore(SearchTree *tree);
int OptionEvtest(SearchTree *tree);
int OptionNoise(SearchTree *tree);
int OptionTrace(SearchTree *tree);
int OptionSwindle(SearchTree *tree);

// Writes the personality file format (settings and every term) to file.
void WritePersonality(FILE *file);
// Runs the settings lines of a personality file; any other line is skipped.
// 0 when it cannot be opened, or is a folder.
int LoadPersonality(SearchTree *tree, const char *path);
