// Numbers in command words, read with range checks: no command argument may
// wrap an int or leave the range its setting can be used in.
#pragma once

#include <cstdint>

// The leading number of text read as the C library reads it (blanks, a
// sign, then digits up to the first other character; a word without digits
// is 0), but never wrapping. 1 when it lies in low..high, with *value set;
// 0 otherwise, with *value unchanged.
int ReadNumber(const char *text, int64_t low, int64_t high, int64_t *value);
// The same for a decimal number in any form strtod reads (no NaN).
int ReadDecimal(const char *text, double low, double high, double *value);
