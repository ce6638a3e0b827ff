// Kit memory, strings and the fatal error: every kit allocation comes from
// here and never returns null.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "epd/epd.h"

void EPDFatal(const char *message) {
  fprintf(stderr, "EPD Fatal error: %s.\n", message);
  exit(1);
}

// Does not return, since EPDFatal ends the process with exit status 1.
void EPDSwitchFault(const char *message) {
  fprintf(stderr, "Switch fault detected.\n");
  EPDFatal(message);
}

// A zero size asks for one byte, because malloc(0) may return null and would then pass for
// exhausted memory.
void *EPDMemoryGrab(size_t size) {
  void *block = malloc(size == 0 ? 1 : size);
  if (block == nullptr) EPDFatal("EPDMemoryGrab");
  return block;
}

void EPDMemoryFree(void *block) { free(block); }

char *EPDStringGrab(const char *text) {
  size_t length = strlen(text);
  char *copy = static_cast<char *>(EPDMemoryGrab(length + 1));
  memcpy(copy, text, length + 1);
  return copy;
}

// Frees text and returns a new block, so text must come from the kit's heap and the caller must
// keep only the result.
char *EPDStringAppendChar(char *text, char c) {
  size_t length = strlen(text);
  char *grown = static_cast<char *>(EPDMemoryGrab(length + 2));
  memcpy(grown, text, length);
  grown[length] = c;
  grown[length + 1] = '\0';
  EPDMemoryFree(text);
  return grown;
}

char *EPDStringAppendStr(char *text, const char *more) {
  size_t length = strlen(text), more_length = strlen(more);
  char *grown = static_cast<char *>(EPDMemoryGrab(length + more_length + 1));
  memcpy(grown, text, length);
  memcpy(grown + length, more, more_length + 1);
  // Freed only after both copies, so more may point into text itself.
  EPDMemoryFree(text);
  return grown;
}

// Reading stops at the first non-digit: " -12ab" gives -12, and text without digits gives 0.
int64_t EPDStringToInteger(const char *text) {
  while (isspace(static_cast<unsigned char>(*text))) text++;
  const bool negative = *text == '-';
  if (*text == '-' || *text == '+') text++;
  // Saturates instead of overflowing on absurdly long digit strings.
  int64_t value = 0;
  for (; *text >= '0' && *text <= '9'; text++)
    value = value > (INT64_MAX - 9) / 10 ? INT64_MAX : value * 10 + (*text - '0');
  // Cannot overflow, as value lies between 0 and INT64_MAX.
  return negative ? -value : value;
}
