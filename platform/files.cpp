#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

FILE *OpenRegularFile(const char *path) {
  // Opening a fifo for reading waits for a writer, and a device may wait
  // too: look at the kind first, open without waiting in case the name was
  // replaced since, and look again at what was opened.
  struct stat status;
  if (stat(path, &status) != 0 || !S_ISREG(status.st_mode)) return nullptr;
  int descriptor = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY);
  if (descriptor < 0) return nullptr;
  int flags = fcntl(descriptor, F_GETFL);
  if (fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode) || flags < 0 ||
      fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    close(descriptor);
    return nullptr;
  }
  FILE *file = fdopen(descriptor, "rb");
  if (!file) close(descriptor);
  return file;
}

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
