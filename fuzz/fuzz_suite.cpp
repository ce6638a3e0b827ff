// A test-suite file, in the title/solution form or as EPD lines, run by
// "test" with short searches: every position it sets up must pass the
// consistency check, and every search must end.
#include <sstream>

#include "fuzz/fuzz_engine.h"

// Suite lines are commands too; these would end the process, lift the
// search limits that keep a run short, or run for minutes.
static const char *const held_back[] = {
    "end",   "quit",     "sd",        "depth",     "sn",    "st",     "level",
    "time",  "mt",       "smpmt",     "analyze",   "bench", "perf",   "perft",
    "edit",  "annotate", "annotateh", "annotatet", "tt",    "speech", "hash",
    "hashp", "adaptive", "xboard",    "ponder",    "hard",  "egtb",   "help",
};
static const int MAX_SUITE_LINES = 12;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  SearchTree *tree = FuzzStartEngine();
  FuzzRestoreSettings();
  std::istringstream in(std::string(reinterpret_cast<const char *>(data), size));
  std::string suite, line;
  for (int lines = 0; lines < MAX_SUITE_LINES && std::getline(in, line); lines++) {
    std::string command = line.substr(0, COMMAND_LINE_SIZE - 1);
    command = command.substr(0, strlen(command.c_str()));
    if (FuzzCommandIn(command.c_str(), held_back, sizeof held_back / sizeof *held_back)) continue;
    suite += line + "\n";
  }
  FuzzWriteFile("fuzz.epd", reinterpret_cast<const uint8_t *>(suite.data()), suite.size());
  search_depth = 2;
  search_nodes = 1500;
  FuzzCommand(tree, "test fuzz.epd");
  ValidatePosition(tree, 0, 0, "fuzz suite");
  FuzzRestoreSettings();
  return 0;
}
