// Book commands of the parser chain, and opening the book files at start-up.
#pragma once

#include "common/records.h"

extern int tournament_mode;

// Opens book.bin, books.bin and bookc.bin in bookpath with the version check.
void BookOpenFiles();
// Closes every open book file.
void BookCloseFiles();

int OptionBook(SearchTree *tree);        // "book" and its sub-commands
int OptionBookCreate(SearchTree *tree);  // a line whose second word is "create"
int OptionBookw(SearchTree *tree);       // "bookw"
int OptionLearn(SearchTree *tree);       // "learn"
int OptionMode(SearchTree *tree);        // "mode"
int OptionShow(SearchTree *tree);        // "show"
