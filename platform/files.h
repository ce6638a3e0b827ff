// 64-bit file positions and the drive queries of tablebase discovery.
#pragma once

#include <cstdint>
#include <cstdio>

// Seeks to offset bytes from the start; false on failure.
bool FileSeek(FILE *file, uint64_t offset);
// The file's size in bytes, leaving the position at the start; false on failure.
bool FileSize(FILE *file, uint64_t *size);
// Bit i set when drive letter 'a' + i exists; 0 when the system has no
// drive letters (then no directory is refused for its drive).
uint32_t LogicalDriveMask();
// True when the drive of letter exists but its medium is absent.
bool DriveNotReady(char letter);
