// The board tests' root block: the board tables built once in start-up order,
// a shared record and block 0 of the tests' own, and FEN set-up.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "board/init.h"
#include "board/setboard.h"
#include "common/records.h"
#include "interface/game.h"
#include "interface/utility.h"
#include "tables_fixture.h"

class BoardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TestProcess *process = CurrentTestProcess();
    state_ = process->state;
    tree_ = process->root;
    state_->display_options = 3327;  // the start-up default: general messages show
    initial_position[0] = 0;
    InitializeChessBoard(&tree_->status[0]);
    tree_->list_end[0] = tree_->move_list;
  }
  // Sets the root position from a FEN line (fields split at blanks).
  void SetFen(const std::string &fen) {
    static char words[MAX_WORDS][WORD_SIZE];
    int count = 0;
    size_t at = 0;
    while (at < fen.size() && count < MAX_WORDS) {
      size_t end = fen.find(' ', at);
      if (end == std::string::npos) end = fen.size();
      if (end > at) {
        std::string word = fen.substr(at, end - at).substr(0, WORD_SIZE - 1);
        std::strcpy(words[count++], word.c_str());
      }
      at = end + 1;
    }
    SetBoard(&tree_->status[0], count, words, 0);
    tree_->list_end[0] = tree_->move_list;
  }
  SearchTree *tree_ = nullptr;
  SharedState *state_ = nullptr;
};
