// Each test's own root block with the board tables built, and positions set
// from FEN, for the tests of move text and game control.
#pragma once

#include <cstdio>
#include <sstream>
#include <string>

#include "board/init.h"
#include "board/setboard.h"
#include "common/records.h"
#include "interface/game.h"
#include "interface/input.h"
#include "tables_fixture.h"

// The running test's root block, all messages shown.
inline SearchTree *Root() {
  TestProcess *process = CurrentTestProcess();
  if (!process->prepared) {
    process->prepared = 1;
    shared->display_options = 4095;
    shared->move_number = 1;
  }
  return process->root;
}

// Sets the root position from the first four FEN fields; returns the root block.
inline SearchTree *SetPosition(const std::string &fen) {
  SearchTree *tree = Root();
  char fields[4][WORD_SIZE] = {};
  std::istringstream words(fen);
  int count = 0;
  std::string word;
  while (count < 4 && words >> word) snprintf(fields[count++], WORD_SIZE, "%s", word.c_str());
  SetBoard(&tree->status[0], count, fields, 0);
  return tree;
}

// The move that text names for the side to move, 0 when none (silent).
inline int In(SearchTree *tree, const std::string &text, int silent = 1) {
  char copy[256];
  snprintf(copy, sizeof(copy), "%s", text.c_str());
  return InputMove(tree, copy, 0, wtm, silent, 0);
}
