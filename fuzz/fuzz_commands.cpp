// A stream of command lines into the parser after start-up, as a careless
// user or a broken interface types them: each line runs as the main loop
// runs it (a command, or a move and the engine's reply, or "go"), and the
// position must pass the consistency check after every line. Searches are
// held to a few thousand nodes so that a search that never ends is a hang
// the fuzzer reports, not a slow input.
#include <vector>

#include "common/numbers.h"
#include "fuzz/fuzz_engine.h"
#include "interface/input.h"
#include "interface/memorycmd.h"
#include "interface/output.h"
#include "search/iterate.h"
#include "search/search.h"

// Commands that end the process, wait for the console, run for minutes,
// start threads, run programs or reach the tablebase and EPD kits (their
// own targets and tests cover those).
static const char *const skipped[] = {
    "end",   "quit", "analyze", "annotate", "annotateh", "annotatet", "bench", "perf",
    "perft", "edit", "tt",      "test",     "speech",    "mt",        "smpmt", "egtb",
    "book",  "log",  "help",    "xboard",   "ics",       "ponder",    "hard",
};
static const uint64_t LARGEST_TABLE = 16 << 20;
static const uint64_t NODE_LIMIT = 3000;
static const int DEPTH_LIMIT = 4;
static const int MAX_LINES = 48;

static int Skipped(const std::string &line) {
  // Files only inside the scratch folder, and no shell lines.
  for (size_t at = 0; (at = line.find_first_not_of(" \t;=", at)) != std::string::npos;) {
    if (line[at] == '/' || line[at] == '~' || line[at] == '!') return 1;
    at = line.find_first_of(" \t;=", at);
  }
  if (line.find("..") != std::string::npos || line.compare(0, 3, "epd") == 0) return 1;
  const int entry = OptionLookup(line.c_str());
  if (entry < 0) return 0;
  const char *word = option_chain[entry].word;
  for (const char *name : skipped)
    if (!strcmp(word, name)) return 1;
  // Tables of any size are refused or made; huge ones only cost time here.
  if (!strcmp(word, "hash") || !strcmp(word, "hashp") || !strcmp(word, "adaptive")) {
    char words[MAX_WORDS][WORD_SIZE];
    const int count = ReadParse(line.c_str(), words, " \t;=");
    for (int i = 1; i < count; i++) {
      uint64_t size;
      if (ReadSize(words[i], LARGEST_TABLE + 1, UINT64_MAX, &size)) return 1;
    }
  }
  return 0;
}

// The opponent's move as the main loop makes it; 0 when it is no move.
static int OpponentMove(SearchTree *tree) {
  command_word_count = ReadParse(command_line, command_words, " \t;");
  const int move = InputMove(tree, command_words[0], 0, wtm, 1, 0);
  if (!move || shared->move_number < 1 || shared->move_number > MAX_GAME_MOVES) return 0;
  WriteHistoryMove(OutputMove(tree, move, 0, wtm), shared->move_number, wtm);
  MakeGameMove(tree, move, wtm);
  wtm = Flip(wtm);
  if (wtm) shared->move_number++;
  return 1;
}

// The settings that keep a run short; the stream may change them again.
static void HoldLimits() {
  batch_mode = 1;
  ponder_enabled = 0;
  if (!search_nodes || search_nodes > NODE_LIMIT) search_nodes = NODE_LIMIT;
  if (search_depth <= 0 || search_depth > DEPTH_LIMIT) search_depth = DEPTH_LIMIT;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  SearchTree *tree = FuzzStartEngine();
  xboard = ics = 0;
  HoldLimits();
  FuzzCommand(tree, "new");
  // A new game after one with moves opens a new log: keep it shut.
  if (log_file) fclose(log_file);
  log_file = nullptr;
  std::string text(reinterpret_cast<const char *>(data), size);
  size_t at = 0;
  for (int lines = 0; at < text.size() && lines < MAX_LINES; lines++) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    at = end + 1;
    line = line.substr(0, std::strlen(line.c_str())).substr(0, COMMAND_LINE_SIZE - 1);
    if (Skipped(line)) continue;
    HoldLimits();
    snprintf(command_line, sizeof(command_line), "%s", line.c_str());
    const int result = Option(tree, LINE_DATA);
    HoldLimits();
    if (result == OPTION_MOVE_NOW) {
      // As the main loop does for "go": the search starts from ply 1.
      tree->status[1] = tree->status[0];
      FuzzEngineTurn(tree);
    } else if (result == OPTION_NOT_COMMAND && OpponentMove(tree) && !force) {
      FuzzEngineTurn(tree);
    }
    // Command files that a line started run to their end before the next line.
    while (input_stream != stdin && Read(1, command_line) > 0) {
      if (Skipped(command_line)) continue;
      HoldLimits();
      Option(tree, LINE_DATA);
    }
    ValidatePosition(tree, 0, 0, "fuzz commands");
  }
  if (input_stream != stdin) CloseInputFiles();
  return 0;
}
