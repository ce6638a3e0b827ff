// The path sizes, the book directory, the version text, the open book files
// (which the book reads and its builder replaces) and the game-history file.
// Declared here, below the subsystems; interface/init.cpp defines them,
// Initialize opens the files (the book files through OpenBookFiles), the
// "book" command (through BookUp) closes and reopens the book files, and the
// EPD referee link sets the history file aside for its own game. Main thread
// only.
#pragma once

#include <cstdio>

inline constexpr int PATH_SIZE = 128;
// "%s/log.%03d" with a full PATH_SIZE directory and any int log number.
inline constexpr int FILE_NAME_SIZE = PATH_SIZE + 32;

extern char bookpath[PATH_SIZE];
extern const char version[];

extern FILE *book_file;
extern FILE *books_file;
extern FILE *normal_books_file;
extern FILE *computer_book_file;
// book_file was opened read-only, or a learning write into it failed:
// nothing is learned into it.
extern int book_read_only;

extern FILE *history_file;
