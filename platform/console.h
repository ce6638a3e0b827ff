// The console and standard streams as the rest of the program sees them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

// Opens /dev/null on each of descriptors 0 to 2 that is closed, so that no
// file the program opens later becomes standard input, output or error.
void KeepStandardDescriptorsOpen();

enum InputKind : int { INPUT_TERMINAL = 0, INPUT_PIPE = 1, INPUT_FILE = 2 };

// What standard input is connected to (asked of the system each call).
int StandardInputKind();
int StandardOutputIsTerminal();
// Non-zero when the stream has something to read without blocking: the
// bytes waiting on a pipe or still unread in a regular file (at least 1), 1
// for a readable terminal, and 1 at the end of input (a closed pipe, the end
// of a file), so that a poller wakes up.
int StreamInputWaiting(FILE *stream);
// One unbuffered read of at most size bytes from the stream's file.
// Returns the byte count, 0 at its end, -1 after an interrupting signal
// (read again), -2 on any other error.
long ReadStreamBlock(FILE *stream, char *buffer, size_t size);
// The file behind a stream: whether reading it can give text at all (a
// folder cannot), and which file it is (device and file number), so that
// two streams on one file can be told.
struct StreamFile {
  int readable;
  uint64_t device;
  uint64_t number;
};
StreamFile DescribeStream(FILE *stream);
// Console text colours: 7 normal, 240 reverse. Written as terminal escapes
// to standard output only when it is a terminal.
void SetConsoleColour(int attribute);
