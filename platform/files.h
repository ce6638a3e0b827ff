// Opening table files, 64-bit file positions and the drive queries of
// tablebase discovery.
#pragma once

#include <cstdint>
#include <cstdio>

// path opened for binary reading when it names a regular file; null when it
// does not, or names anything else (a fifo, a device, a directory), which is
// never opened in a way that could wait.
FILE *OpenRegularFile(const char *path);
// Seeks to offset bytes from the start; false on failure.
bool FileSeek(FILE *file, uint64_t offset);
// The file's size in bytes, leaving the position at the start; false on failure.
bool FileSize(FILE *file, uint64_t *size);
// Bit i set when drive letter 'a' + i exists; 0 when the system has no
// drive letters (then no directory is refused for its drive).
uint32_t LogicalDriveMask();
// True when the drive of letter exists but its medium is absent.
bool DriveNotReady(char letter);
