// The start-up tables, built once, and each test's own process state: a
// fresh shared record and root block, and every module's globals at their
// start-up values (SetStartupDefaults) when the test begins and again when
// it ends, so a hash table that a test points at its own buffer is gone
// (no tables) when the next test begins; the shared record's pointer and
// the stored start position, which no defaults routine owns, are put back
// by hand. No test sees what another left behind, whatever the order.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <type_traits>
#include <vector>

#include "board/init.h"
#include "common/records.h"
#include "evaluation/pawnhash.h"
#include "evaluation/terms.h"
#include "interface/game.h"
#include "interface/init.h"
#include "interface/utility.h"
#include "search/search.h"

// The board tables once per process, in start-up order: drawing the random
// keys again would change every key that a test's positions already hold.
inline void InitializeBoardTablesOnce() {
  static bool done = [] {
    InitializeBoardTables();
    return true;
  }();
  (void)done;
}

// A test's own shared record and root block (all zero), installed in place
// of the process's; the destructor puts the process globals back.
struct TestProcess {
  SharedState *state = nullptr;
  SearchTree *root = nullptr;
  int prepared = 0;  // the fixture that made it has set it up
  std::vector<std::function<void()>> restore;

  TestProcess() {
    InitializeBoardTablesOnce();
    Keep(shared);
    Keep(initial_position);
    SetStartupDefaults();
    state = new SharedState();
    root = new SearchTree();
    state->block[0] = root;
    shared = state;
  }
  ~TestProcess() {
    for (auto it = restore.rbegin(); it != restore.rend(); ++it) (*it)();
    SetStartupDefaults();
    delete root;
    delete state;
  }
  TestProcess(const TestProcess &) = delete;
  TestProcess &operator=(const TestProcess &) = delete;

  // Copies a global's bytes now and writes them back at the end.
  template <class T>
  void Keep(T &global) {
    static_assert(std::is_trivially_copyable_v<T>);
    std::vector<unsigned char> bytes(sizeof(T));
    std::memcpy(bytes.data(), &global, sizeof(T));
    restore.push_back([&global, bytes] { std::memcpy(&global, bytes.data(), sizeof(T)); });
  }
};

namespace tables_fixture {

inline TestProcess *&Current() {
  static TestProcess *current = nullptr;
  return current;
}

// Ends the running test's process once the test and its fixture are done.
class EndProcessAtTestEnd : public ::testing::EmptyTestEventListener {
  void OnTestEnd(const ::testing::TestInfo &) override {
    delete Current();
    Current() = nullptr;
  }
};

inline const bool listener_added = [] {
  ::testing::UnitTest::GetInstance()->listeners().Append(new EndProcessAtTestEnd);
  return true;
}();

}  // namespace tables_fixture

// The running test's process, made on first use; it lasts until the test ends.
inline TestProcess *CurrentTestProcess() {
  TestProcess *&current = tables_fixture::Current();
  if (!current) current = new TestProcess();
  return current;
}
