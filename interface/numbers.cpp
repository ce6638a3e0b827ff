/*
 * Turns command words into range-checked integers, decimals and byte sizes, and prints the error
 * line for a word that fails. Each reader demands that the whole word is a number and writes
 * *value only on success, so a caller's setting survives bad input. The Argument forms add a
 * message that names the argument and its limits.
 */
#include "common/numbers.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/console.h"

int ReadNumber(const char *text, int64_t low, int64_t high, int64_t *value) {
  // strtoll alone would skip leading blanks and stop at the first other
  // character: "5x" and " 5" are no numbers here.
  const char *digits = text + (text[0] == '+' || text[0] == '-');
  if (*digits < '0' || *digits > '9') return 0;
  errno = 0;
  char *end;
  long long n = strtoll(text, &end, 10);
  // On overflow strtoll returns the nearest limit of its type, which could lie inside low..high,
  // so errno decides too.
  if (*end || errno == ERANGE || n < low || n > high) return 0;
  *value = n;
  return 1;
}

int ReadDecimal(const char *text, double low, double high, double *value) {
  // Only the characters of the plain forms: strtod would also take
  // "inf", "nan" and hexadecimal.
  if (!text[0] || text[strspn(text, "+-0123456789.eE")]) return 0;
  char *end;
  // A number too large for a double comes back as infinity and then fails against a finite high.
  double x = strtod(text, &end);
  // Written so that a NaN fails too.
  if (end == text || *end || !(x >= low && x <= high)) return 0;
  *value = x;
  return 1;
}

int ReadSize(const char *text, uint64_t low, uint64_t high, uint64_t *value) {
  // strtoull would accept "-1" and wrap it to a huge value, so the first character must be a
  // digit.
  if (text[0] < '0' || text[0] > '9') return 0;
  errno = 0;
  char *end;
  unsigned long long n = strtoull(text, &end, 10);
  if (errno == ERANGE) return 0;
  int kilo = 0, mega = 0;
  for (; *end; end++) {
    // Each suffix counts once, in either order, and the two multiply: "64M" is 67108864 and "2KM"
    // is 2147483648, while "1KK" is refused.
    if ((*end == 'k' || *end == 'K') && !kilo)
      kilo = 1;
    else if ((*end == 'm' || *end == 'M') && !mega)
      mega = 1;
    else
      return 0;
  }
  uint64_t size = n;
  // A product beyond 64 bits is beyond any range too.
  if (kilo && size > UINT64_MAX / 1024) return 0;
  if (kilo) size *= 1024;
  if (mega && size > UINT64_MAX / 1048576) return 0;
  if (mega) size *= 1048576;
  if (size < low || size > high) return 0;
  *value = size;
  return 1;
}

static void PrintRangeText(const char *what, const char *low, const char *high) {
  Print(DISPLAY_ALWAYS, "ERROR: %s takes %s to %s\n", what, low, high);
}

void PrintRangeError(const char *what, int64_t low, int64_t high) {
  char low_text[32], high_text[32];
  snprintf(low_text, sizeof low_text, "%" PRId64, low);
  snprintf(high_text, sizeof high_text, "%" PRId64, high);
  PrintRangeText(what, low_text, high_text);
}

void PrintDecimalRangeError(const char *what, double low, double high) {
  char low_text[32], high_text[32];
  snprintf(low_text, sizeof low_text, "%.10g", low);
  snprintf(high_text, sizeof high_text, "%.10g", high);
  PrintRangeText(what, low_text, high_text);
}

// A size as it may be typed: with the larger suffix that divides it.
static void FormatSize(char *text, size_t size, uint64_t bytes) {
  // Zero divides evenly by both units, so it is kept apart and printed as plain 0. 1572864 bytes
  // is no whole number of megabytes and prints as "1536K".
  if (bytes && bytes % 1048576 == 0)
    snprintf(text, size, "%" PRIu64 "M", bytes / 1048576);
  else if (bytes && bytes % 1024 == 0)
    snprintf(text, size, "%" PRIu64 "K", bytes / 1024);
  else
    snprintf(text, size, "%" PRIu64, bytes);
}

void PrintSizeRangeError(const char *what, uint64_t low, uint64_t high) {
  char low_text[32], high_text[32];
  FormatSize(low_text, sizeof low_text, low);
  FormatSize(high_text, sizeof high_text, high);
  PrintRangeText(what, low_text, high_text);
}

// The int limits make the narrowing of n lossless.
int ReadIntArgument(const char *what, const char *text, int low, int high, int *value) {
  int64_t n;
  if (!ReadNumber(text, low, high, &n)) {
    PrintRangeError(what, low, high);
    return 0;
  }
  *value = int(n);
  return 1;
}

int ReadDecimalArgument(const char *what, const char *text, double low, double high,
                        double *value) {
  if (ReadDecimal(text, low, high, value)) return 1;
  PrintDecimalRangeError(what, low, high);
  return 0;
}

int ReadSizeArgument(const char *what, const char *text, uint64_t low, uint64_t high,
                     uint64_t *value) {
  if (ReadSize(text, low, high, value)) return 1;
  PrintSizeRangeError(what, low, high);
  return 0;
}
