// Test suites: the title/solution format and EPD with "bm" or "am".
#pragma once

#include "common/records.h"

// Runs the suite in file_name; a file whose first line lacks "title" is EPD.
void Test(const char *file_name);
// Runs an EPD suite, one position with its "bm" or "am" moves per line.
void TestEPD(const char *file_name);
// The "test <file> [exitcnt]" command.
int OptionTest(SearchTree *tree);
