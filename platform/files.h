// Opening table files, making directories, 64-bit file positions and the
// drive queries of tablebase discovery.
#pragma once

#include <cstdint>
#include <cstdio>

// True when path names an existing directory (through symbolic links).
bool IsDirectory(const char *path);
// path opened for binary reading when it names a regular file; null when it
// does not, or names anything else (a fifo, a device, a directory), which is
// never opened in a way that could wait.
FILE *OpenRegularFile(const char *path);
// Makes the directory path; true when it is a directory afterwards, made
// now or there before.
bool MakeDirectory(const char *path);
// Seeks to offset bytes from the start; false on failure.
bool FileSeek(FILE *file, uint64_t offset);
// The file's size in bytes, leaving the position at the start; false on failure.
bool FileSize(FILE *file, uint64_t *size);
// Opens path for writing as the output of a run that reads input (open for
// reading). The two are compared as opened, by device and file number, so
// that no name of the input is emptied, a descriptor's name under /proc
// included. Null with *same set when path is the input file, which is left
// as it was; else the file opened (a regular one emptied, but for the file
// standard output or error goes to, written at its end), or null when it
// cannot be opened.
FILE *OpenDistinctOutput(FILE *input, const char *path, bool *same);
// True when path names the file open as file: through symbolic links, or
// as another hard link to it.
bool IsSameFile(FILE *file, const char *path);
// Bit i set when drive letter 'a' + i exists; 0 when the system has no
// drive letters (then no directory is refused for its drive).
uint32_t LogicalDriveMask();
// True when the drive of letter exists but its medium is absent.
bool DriveNotReady(char letter);

// A file being saved. A regular file (or a name not yet taken) is written
// as a new file beside it and renamed over it only when complete, so that a
// failed save leaves the old file as it was. Where a new file could not
// keep what the old one was (another hard link, an owner or group that
// cannot be given to it) or none can be made beside it, the file is written
// in place instead. A file the user may not write is refused. A device or a
// pipe, and a name directly under /dev or under /dev/fd or /proc, also one
// that a symbolic link leads to, is written directly, at its end, never
// created; so is the file that standard output or error goes to. Write with
// stdio through file; every failure is caught by FinishSaveFile, which is
// why no write needs checking on its own. While the new file is open, an
// ending signal (SIGTERM, SIGHUP, SIGINT where it is not ignored) removes it
// before the process ends.
inline constexpr int SAVE_PATH_SIZE = 4096;
struct SaveFile {
  FILE *file;                      // where the text goes
  bool replace;                    // written to temporary, renamed over path
  int error;                       // errno of the first failure, 0 if none
  int pending;                     // slot keeping temporary for the signal handlers, -1 none
  char path[SAVE_PATH_SIZE];       // the file saved (symbolic links followed)
  char temporary[SAVE_PATH_SIZE];  // the new file while it is written
};

// Opens a save of path, or of standard output when path is null; false,
// with save->error set, when nothing could be opened.
bool OpenSaveFile(SaveFile *save, const char *path);
// Opens a save that is written in place as it goes, so that a long run can
// be watched while it grows and what it wrote stays when it is stopped;
// otherwise as OpenSaveFile (links, descriptor names, refusals).
bool OpenSaveFileInPlace(SaveFile *save, const char *path);
// Flushes, checks every write and the close, and renames the new file into
// place; false, with save->error set and the partial file removed, when any
// of it failed. Standard output is flushed and checked, never closed.
bool FinishSaveFile(SaveFile *save);
// Gives up a save: a new file is removed, the old one left as it was (a
// file written in place keeps what was written).
void AbandonSaveFile(SaveFile *save);
