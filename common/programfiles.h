// The path sizes, the book directory, the version text and the open book
// files, which the book reads and its builder replaces. Declared here, below
// the subsystems; interface/init.cpp defines them, Initialize opens the
// files, and the "book" command (through BookUp) closes and reopens them.
// Main thread only.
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
