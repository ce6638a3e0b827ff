#include "platform/files.h"

#include <sys/types.h>

bool FileSeek(FILE *file, uint64_t offset) {
  if (offset > uint64_t(INT64_MAX)) return false;
  return fseeko(file, off_t(offset), SEEK_SET) == 0;
}

bool FileSize(FILE *file, uint64_t *size) {
  if (fseeko(file, 0, SEEK_END) != 0) return false;
  off_t end = ftello(file);
  if (end < 0 || fseeko(file, 0, SEEK_SET) != 0) return false;
  *size = uint64_t(end);
  return true;
}

// Paths here have no drive letters: "c:" is an ordinary name.
uint32_t LogicalDriveMask() { return 0; }

bool DriveNotReady(char letter) { return false; }
