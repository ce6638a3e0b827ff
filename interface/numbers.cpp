#include "interface/numbers.h"

#include <cerrno>
#include <cstdlib>

int ReadNumber(const char *text, int64_t low, int64_t high, int64_t *value) {
  errno = 0;
  long long n = strtoll(text, nullptr, 10);
  if (errno == ERANGE || n < low || n > high) return 0;
  *value = n;
  return 1;
}

int ReadDecimal(const char *text, double low, double high, double *value) {
  double x = strtod(text, nullptr);
  // Written so that a NaN fails too.
  if (!(x >= low && x <= high)) return 0;
  *value = x;
  return 1;
}
