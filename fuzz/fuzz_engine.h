// The engine started as main starts it, once per fuzz process, in a scratch
// folder of its own so that the log, game and book files a target makes
// never land in the tree; and the checks every target repeats.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>
#include <string>

#include "board/make.h"
#include "board/movgen.h"
#include "board/unmake.h"
#include "board/validate.h"
#include "common/records.h"
#include "interface/game.h"
#include "interface/init.h"
#include "interface/option.h"
#include "interface/utility.h"
#include "search/numa.h"

// Start-up steps 1 to 13 without arguments, rc file or personality; the log
// stays shut, since every Print would grow it for as long as the run lasts.
inline SearchTree *FuzzStartEngine() {
  static SearchTree *tree = [] {
    static char folder[] = "/tmp/ostrel-fuzz-XXXXXX";
    if (!mkdtemp(folder) || chdir(folder) != 0) abort();
    // The games, logs and books a run writes go with it.
    atexit([] { std::filesystem::remove_all(folder); });
    // Commands that read the console meet its end at once instead of waiting.
    if (!freopen("/dev/null", "r", stdin)) abort();
    SetStartupDefaults();
    shared = new (SharedMalloc(sizeof(SharedState))) SharedState();
    SearchTree *root = AllocateRootBlock();
    input_stream = stdin;
    Initialize();
    initialized = 1;
    game_started = 0;
    NewGame(1);
    if (log_file) fclose(log_file);
    log_file = nullptr;
    return root;
  }();
  return tree;
}

// The fuzz input up to its first line end, cut to fit a command line.
inline std::string FuzzFirstLine(const uint8_t *data, size_t size) {
  std::string line(reinterpret_cast<const char *>(data), size);
  line = line.substr(0, line.find_first_of("\r\n"));
  line = line.substr(0, std::strlen(line.c_str()));
  return line.substr(0, COMMAND_LINE_SIZE - 16);
}

// Runs one command line as a data file's line would run.
inline int FuzzCommand(SearchTree *tree, const std::string &line) {
  snprintf(command_line, sizeof(command_line), "%s", line.c_str());
  command_word_count = ReadParse(command_line, command_words, " \t;=");
  return Option(tree, LINE_DATA);
}

// The root position checked, then every pseudo-legal move of the side to
// move made, checked and taken back (ValidatePosition ends the process on
// the first disagreement, which the fuzzer reports).
inline void FuzzCheckRoot(SearchTree *tree) {
  ValidatePosition(tree, 0, 0, "fuzz root");
  int moves[1024];  // beyond any pseudo-legal count the set-up admits
  int *end = GenerateCaptures(tree, 0, wtm, moves);
  end = GenerateNonCaptures(tree, 0, wtm, end);
  for (int *move = moves; move < end; move++) {
    MakeMove(tree, 0, *move, wtm);
    ValidatePosition(tree, 1, *move, "fuzz make");
    UnmakeMove(tree, 0, *move, wtm);
    ValidatePosition(tree, 0, *move, "fuzz unmake");
  }
}
