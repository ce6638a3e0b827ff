#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "interface/game.h"
#include "interface/init.h"
#include "interface/option.h"
#include "interface/utility.h"
#include "search/numa.h"

int main(int argc, char **argv) {
  SetStartupDefaults();
  // 2 first: the interface must see "feature done=0" before anything else,
  // and the allocation of step 1 prints the memory-node discovery.
  if (getenv("OSTREL_XBOARD") || (argc > 1 && strcmp(argv[1], "xboard") == 0)) {
    PrintDirect("feature done=0\n");
    feature_done_sent = 0;
  }
  // 1.
  shared = new (SharedMalloc(sizeof(SharedState))) SharedState();
  SetPathFromEnvironment(bookpath, "OSTREL_BOOK_PATH");
  SetPathFromEnvironment(logpath, "OSTREL_LOG_PATH");
  SetPathFromEnvironment(tbpath, "OSTREL_TB_PATH");
  SetPathFromEnvironment(rcpath, "OSTREL_RC_PATH");
  // 3.
  SearchTree *tree = AllocateRootBlock();
  // 4.
  input_stream = stdin;
  // 5.
  RunArguments(tree, argc, argv, 1);
  // 6.
  RunRcFile(tree, 1);
  // 7.
  Initialize();
  // 8.
  RunArguments(tree, argc, argv, 2);
  // 9.
  initialized = 1;
  game_started = 0;
  // 10.
  RunRcFile(tree, 2);
  // 11.
  input_stream = stdin;
  // 12.
  int cpus = shared->max_threads > 1 ? shared->max_threads : 1;
  Print(DISPLAY_GENERAL, "\nOstrel v%s (%d cpus)\n\n", version, cpus);
  if (ics) {
    PrintDirect("*whisper Hello from Ostrel v%s! (%d cpus)\n", version, cpus);
  }
  // 13.
  NewGame(1);
  // 14.
  LoadDefaultPersonality(tree);
  // 15.
  MainLoop();
  OstrelExit(0);
}
