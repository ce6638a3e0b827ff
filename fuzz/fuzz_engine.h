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
#include <vector>

#include "board/attacks.h"
#include "board/make.h"
#include "board/movgen.h"
#include "board/unmake.h"
#include "board/validate.h"
#include "book/bookio.h"
#include "common/records.h"
#include "evaluation/evaluate.h"
#include "evaluation/terms.h"
#include "interface/game.h"
#include "interface/init.h"
#include "interface/option.h"
#include "interface/utility.h"
#include "search/iterate.h"
#include "search/numa.h"
#include "search/search.h"

// Every evaluation term as start-up left it, so that each input starts from
// the same terms whatever the one before it loaded.
inline std::vector<std::vector<int32_t>> &FuzzStartTerms() {
  static std::vector<std::vector<int32_t>> terms = [] {
    std::vector<std::vector<int32_t>> kept(EVAL_TERM_SLOTS);
    for (int slot = 0; slot < EVAL_TERM_SLOTS; slot++)
      if (eval_terms[slot].values)
        kept[slot].assign(eval_terms[slot].values, eval_terms[slot].values + TermValueCount(slot));
    return kept;
  }();
  return terms;
}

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
    FuzzStartTerms();
    return root;
  }();
  return tree;
}

// 1 when line's command word reaches one of names (by the parser's rules).
inline int FuzzCommandIn(const char *line, const char *const *names, size_t count) {
  const int entry = OptionLookup(line);
  if (entry < 0) return 0;
  for (size_t i = 0; i < count; i++)
    if (!strcmp(option_chain[entry].word, names[i])) return 1;
  return 0;
}

// The input as a file of the scratch folder, for the ways in that are files.
inline void FuzzWriteFile(const char *name, const uint8_t *data, size_t size) {
  FILE *file = fopen(name, "wb");
  if (!file) abort();
  if (size && fwrite(data, 1, size, file) != size) abort();
  fclose(file);
}

inline void FuzzRestoreSettings() {
  std::vector<std::vector<int32_t>> &terms = FuzzStartTerms();
  for (int slot = 0; slot < EVAL_TERM_SLOTS; slot++)
    for (size_t i = 0; i < terms[slot].size(); i++) eval_terms[slot].values[i] = terms[slot][i];
  InitializeEvaluation();
  SetSearchDefaults();
  ponder_enabled = 0;
  batch_mode = 1;
}

// A short search from the game position, as "go" starts one; it must end
// (the fuzzer reports a hang) and leave the position as it found it.
inline void FuzzShortSearch(SearchTree *tree, int depth, uint64_t nodes) {
  search_depth = depth;
  search_nodes = nodes;
  ponder_enabled = 0;
  batch_mode = 1;
  tree->status[1] = tree->status[0];
  last_pv.pathl = 0;
  last_pv.depth = 0;
  Iterate(wtm, SEARCH_NORMAL, 0);
  ValidatePosition(tree, 0, 0, "fuzz search");
}

// 1 when the file at path is a well-formed book: the full index, every
// cluster it names inside the file with all its records, and an accepted
// version word as the last 4 bytes.
inline int FuzzBookValid(const char *path) {
  FILE *file = fopen(path, "rb");
  if (!file) return 0;
  std::vector<unsigned char> bytes;
  unsigned char block[65536];
  for (size_t got; (got = fread(block, 1, sizeof block, file)) > 0;)
    bytes.insert(bytes.end(), block, block + got);
  fclose(file);
  const long size = long(bytes.size());
  if (size < BOOK_INDEX_BYTES + 4) return 0;
  const long body_end = size - 4;
  for (int cluster = 0; cluster < BOOK_CLUSTERS; cluster++) {
    const long offset = BookIn32(&bytes[4 * size_t(cluster)]);
    if (offset <= 0) continue;
    if (offset < BOOK_INDEX_BYTES || offset + 4 > body_end) return 0;
    const long count = BookIn32(&bytes[size_t(offset)]);
    if (count < 0 || count > BOOK_BUFFER_RECORDS) return 0;
    if (offset + 4 + BOOK_RECORD_BYTES * count > body_end) return 0;
  }
  return BookVersionAccepted(BookIn32(&bytes[size_t(body_end)]));
}

// The engine's turn as the main loop takes it after "go" or the opponent's
// move: no search while the side not on move is in check, nor beyond the
// game's room.
inline void FuzzEngineTurn(SearchTree *tree) {
  if (shared->move_number < 1 || shared->move_number > MAX_GAME_MOVES) return;
  if (Attacked(tree, tree->position.king_square[Flip(wtm)], wtm)) return;
  shared->engine_color = wtm;
  shared->thinking = 1;
  last_pv.pathl = 0;
  last_pv.depth = 0;
  const int value = Iterate(wtm, SEARCH_NORMAL, 0);
  PlayEngineMove(tree, value);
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
