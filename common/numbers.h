// Numbers in command words, read with range checks: the whole word is the
// number, and no argument may wrap an int or leave the range its setting
// can be used in. Declared here so that the book's sub-commands read their
// numbers the same way; interface/numbers.cpp defines them.
#pragma once

#include <cstdint>

// 1 when text is wholly a decimal integer (an optional sign, then digits)
// within low..high, with *value set; 0 otherwise, with *value unchanged.
int ReadNumber(const char *text, int64_t low, int64_t high, int64_t *value);
// The same for a decimal number: digits with an optional sign, point and
// exponent ("0.5", "-2", "1e3"); no hexadecimal, infinity or NaN.
int ReadDecimal(const char *text, double low, double high, double *value);
// The same for a size in bytes: a whole number followed by at most one "k"
// or "K" (times 1024) and at most one "m" or "M" (times 1048576), in either
// order ("64M", "48k", "1km" is 2^30).
int ReadSize(const char *text, uint64_t low, uint64_t high, uint64_t *value);

// The one message for a refused number: "ERROR: <what> takes <low> to
// <high>", always shown. what names the command (and its sub-word).
void PrintRangeError(const char *what, int64_t low, int64_t high);
void PrintDecimalRangeError(const char *what, double low, double high);
void PrintSizeRangeError(const char *what, uint64_t low, uint64_t high);

// Reading and refusing in one, for the handlers: 1 with *value set, or the
// message and 0 with *value unchanged.
int ReadIntArgument(const char *what, const char *text, int low, int high, int *value);
int ReadDecimalArgument(const char *what, const char *text, double low, double high, double *value);
int ReadSizeArgument(const char *what, const char *text, uint64_t low, uint64_t high,
                     uint64_t *value);
