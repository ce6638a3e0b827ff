// Book commands of the parser chain.
#pragma once

#include "common/records.h"

int OptionBook(SearchTree *tree);        // "book" and its sub-commands
int OptionBookCreate(SearchTree *tree);  // a line whose second word is "create"
int OptionBookw(SearchTree *tree);       // "bookw"
int OptionLearn(SearchTree *tree);       // "learn"
int OptionMode(SearchTree *tree);        // "mode"
int OptionShow(SearchTree *tree);        // "show"
