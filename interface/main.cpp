#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "interface/game.h"
#include "interface/init.h"
#include "interface/option.h"
#include "interface/utility.h"
#include "platform/console.h"
#include "search/numa.h"

int main(int argc, char **argv) {
  // A closed standard output would otherwise be the first file opened: the
  // log, which would then get every line twice.
  KeepStandardDescriptorsOpen();
  SetStartupDefaults();
  // 2 first: the interface must see "feature done=0" before anything else,
  // and the allocation of step 1 prints the memory-node discovery.
  if (getenv("OSTREL_XBOARD") || (argc > 1 && strcmp(argv[1], "xboard") == 0)) {
    PrintDirect("feature done=0\n");
    feature_done_sent = 0;
  }
  // 1. The shared record and the path variables.
  shared = new (SharedMalloc(sizeof(SharedState))) SharedState();
  SetPathFromEnvironment(bookpath, "OSTREL_BOOK_PATH");
  SetPathFromEnvironment(logpath, "OSTREL_LOG_PATH");
  SetPathFromEnvironment(tbpath, "OSTREL_TB_PATH");
  SetPathFromEnvironment(rcpath, "OSTREL_RC_PATH");
  // 3. The root block.
  SearchTree *tree = AllocateRootBlock();
  // 4. Read from standard input.
  input_stream = stdin;
  // 5. First argument pass: paths and log.
  RunArguments(tree, argc, argv, 1);
  // 6. First rc-file pass: paths.
  RunRcFile(tree, 1);
  // 7. Tables, files and memory.
  Initialize();
  // 8. Second argument pass.
  RunArguments(tree, argc, argv, 2);
  // 9. Start-up done.
  initialized = 1;
  game_started = 0;
  // 10. Second rc-file pass.
  RunRcFile(tree, 2);
  // 11. Back to standard input.
  input_stream = stdin;
  // 12. Banner.
  int cpus = shared->max_threads > 1 ? shared->max_threads : 1;
  Print(DISPLAY_GENERAL, "\nOstrel v%s (%d cpus)\n\n", version, cpus);
  if (ics) {
    PrintDirect("*whisper Hello from Ostrel v%s! (%d cpus)\n", version, cpus);
  }
  // 13. Remember the settings every game restores.
  NewGame(1);
  // 14. Default personality.
  LoadDefaultPersonality(tree);
  // 15. Play.
  MainLoop();
  OstrelExit(0);
}
