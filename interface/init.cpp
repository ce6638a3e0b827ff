#include "interface/init.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>

#include "board/init.h"
#include "book/book.h"
#include "book/learn.h"
#include "book/bookio.h"
#include "book/bookup.h"
#include "epd/epdglue.h"
#include "evaluation/pawnhash.h"
#include "evaluation/preeval.h"
#include "evaluation/terms.h"
#include "interface/clockcmd.h"
#include "interface/game.h"
#include "interface/memorycmd.h"
#include "interface/opponent.h"
#include "interface/option.h"
#include "interface/output.h"
#include "interface/pgn.h"
#include "interface/settings.h"
#include "interface/utility.h"
#include "platform/lock.h"
#include "search/hash.h"
#include "search/killer.h"
#include "search/iterate.h"
#include "search/numa.h"
#include "search/ponder.h"
#include "search/root.h"
#include "search/search.h"
#include "search/thread.h"
#include "search/time.h"
#include "tablebases/egtb.h"

SharedState *shared = nullptr;

char bookpath[PATH_SIZE];
char logpath[PATH_SIZE];
char tbpath[PATH_SIZE];
char rcpath[PATH_SIZE];
char perspath[PATH_SIZE];
const char version[] = "22.0 ZQ";

FILE *input_stream;
int initialized;
int game_started;
int feature_done_sent;
int log_id;
// The files stay with whoever opened them: no defaults routine closes them.
FILE *log_file = nullptr;
FILE *history_file = nullptr;
char log_file_name[FILE_NAME_SIZE] = "";
char history_file_name[FILE_NAME_SIZE] = "";
FILE *book_file = nullptr;
FILE *books_file = nullptr;
FILE *normal_books_file = nullptr;
FILE *computer_book_file = nullptr;
int book_read_only = 0;

void SetInitDefaults() {
  SetPath(bookpath, ".");
  SetPath(logpath, ".");
  SetPath(tbpath, "./TB");
  SetPath(rcpath, ".");
  SetPath(perspath, ".");
  input_stream = stdin;
  initialized = 0;
  game_started = 0;
  feature_done_sent = 0;
  log_id = 0;
}

void SetStartupDefaults() {
  SetInitDefaults();
  SetUtilityDefaults();
  SetGameDefaults();
  SetPGNDefaults();
  SetOpponentDefaults();
  SetSettingsDefaults();
  SetOutputDefaults();
  SetClockDefaults();
  SetPreEvaluateDefaults();
  SetSearchDefaults();
  SetHashDefaults();
  SetIterateDefaults();
  SetPonderDefaults();
  SetTimeDefaults();
  SetRootDefaults();
  SetBookDefaults();
  SetBookUpDefaults();
  SetLearnDefaults();
  SetTablebaseDefaults();
  SetMemoryDefaults();  // after the tablebases have let go of the cache buffer
}

int SetPath(char *setting, const char *value) {
  int length = snprintf(setting, PATH_SIZE, "%s", value);
  return length < PATH_SIZE;
}

void InitializeSharedData() {
  shared->time_limit = 100;
  shared->nodes_between_time_checks = 1000000;
  shared->nodes_per_second = 1000000;
  shared->display_options = DISPLAY_DEFAULT;
  shared->smpmin = 40;
  shared->smpgroup = 4;
  shared->smproot = 1;
  shared->noise_level = 200000;
  shared->tc_moves = 60;
  shared->tc_time = 180000;
  shared->engine_time_remaining = 180000;
  shared->opponent_time_remaining = 180000;
  shared->tc_moves_remaining = 60;
  shared->tc_secondary_moves = 30;
  shared->tc_secondary_time = 90000;
  shared->move_number = 1;
}

// Log numbers have three digits; a number beyond, chosen by "log", is
// tried alone.
static constexpr int LOG_ID_LAST = 999;

int InitializeGetLogID(FILE **log, FILE **history) {
  *log = *history = nullptr;
  const int first = log_id ? log_id : 1;
  const int last = first > LOG_ID_LAST ? first : LOG_ID_LAST;
  for (int id = first; id <= last; id++) {
    char log_name[FILE_NAME_SIZE], history_name[FILE_NAME_SIZE];
    snprintf(log_name, sizeof(log_name), "%s/log.%03d", logpath, id);
    snprintf(history_name, sizeof(history_name), "%s/game.%03d", logpath, id);
    // Created new, never opened when there: a number that another engine
    // in this directory took, or files of earlier runs, are passed over.
    *history = fopen(history_name, "w+x");
    if (!*history) {
      if (errno == EEXIST) continue;
      snprintf(history_file_name, sizeof(history_file_name), "%s", history_name);
      return -1;
    }
    *log = fopen(log_name, "wx");
    if (!*log && errno == EEXIST) {
      fclose(*history);
      *history = nullptr;
      remove(history_name);
      continue;
    }
    snprintf(log_file_name, sizeof(log_file_name), "%s", *log ? log_name : "");
    snprintf(history_file_name, sizeof(history_file_name), "%s", history_name);
    log_id = id + 1;
    return id;
  }
  return 0;
}

void ReplaceLogFile(FILE *file) {
  // Search threads showing a new best move print under the output lock.
  if (shared) Lock(shared->output_lock);
  if (log_file) fclose(log_file);
  log_file = file;
  if (shared) Unlock(shared->output_lock);
}

int OpenLogFiles() {
  if (history_file) fclose(history_file);
  history_file = nullptr;
  ReplaceLogFile(nullptr);
  log_file_name[0] = history_file_name[0] = 0;
  FILE *log, *history;
  const int id = InitializeGetLogID(&log, &history);
  if (id < 0) return 0;
  if (id == 0) {
    // Every file of the directory stays as it is; the game can still be
    // taken back and saved.
    Print(DISPLAY_ALWAYS,
          "ERROR, log numbers up to %d are all taken in %s: nothing is logged, and the game "
          "history is kept in a temporary file\n",
          log_id > LOG_ID_LAST ? log_id : LOG_ID_LAST, logpath);
    history = tmpfile();
    snprintf(history_file_name, sizeof(history_file_name), "(temporary file)");
  }
  history_file = history;
  ReplaceLogFile(log);
  return history_file != nullptr;
}

static void AllocateHashTables() {
  hash_table_bytes = 48 * hash_table_size + 15;
  pawn_hash_table_bytes = 40 * pawn_hash_table_size + 15;
  // Large blocks start on a 128-byte boundary, so each table starts at its
  // block and the hash-size commands can hand it back to SharedFree.
  hash_table = static_cast<HashEntry *>(WinMalloc(hash_table_bytes, 0));
  pawn_hash_table = static_cast<PawnHashSlot *>(WinMalloc(pawn_hash_table_bytes, 0));
}

void Initialize() {
  // 1. Shared-record defaults.
  InitializeSharedData();
  // 2. Bit, magic, mask and key tables.
  InitializeSMP();
  InitializeBoardTables();
  // 3. The start position.
  SearchTree *tree = shared->block[0];
  InitializeChessBoard(tree->status);
  // 4. Killers.
  InitializeKillers();
  // 5. Files are binary and standard streams text on this system already.
  // 6. The EPD kit.
  EGInit();
  // 7. Empty move lists.
  tree->list_end[0] = tree->move_list;
  tree->list_end[1] = tree->move_list;
  // 8. Book files.
  OpenBookFiles();
  // 9. Log and history files.
  if (!OpenLogFiles()) {
    PrintDirect("ERROR, unable to open game history file, exiting\n");
    OstrelExit(1);
  }
  // 10. Hash tables.
  AllocateHashTables();
  // 11. Thread 0 counts as started.
  ThreadMalloc(0);
  shared->threads_initialized += 1;
  // 12. Empty hash tables.
  InitializeHashTables();
  // 13. Index masks.
  hash_mask = (uint64_t(1) << hash_size_log2) - 1;
  pawn_hash_mask = (uint64_t(1) << pawn_hash_size_log2) - 1;
  // 14. Evaluation tables.
  InitializeEvaluation();
}

void OstrelExit(int status) {
  if (shared) {
    shared->abort_now = 1;
    shared->quit_flag = 1;
  }
  fflush(stdout);
  exit(status);
}

void SetPathFromEnvironment(char *setting, const char *variable) {
  const char *value = getenv(variable);
  if (!value) return;
  // Before Initialize no display option is set: write straight to the console.
  if (!SetPath(setting, value))
    Print(DISPLAY_ALWAYS, "ERROR %s is longer than %d characters, cut to \"%s\"\n", variable,
          PATH_SIZE - 1, setting);
}

SearchTree *AllocateRootBlock() {
  char *raw = static_cast<char *>(SharedMalloc(sizeof(SearchTree) + 127));
  auto *tree =
      reinterpret_cast<SearchTree *>((reinterpret_cast<uintptr_t>(raw) + 127) & ~uintptr_t(127));
  shared->block[0] = tree;
  tree->used = 1;
  tree->stop = 0;
  tree->ply = 1;
  tree->helper_count = 0;
  tree->thread_id = 0;
  return tree;
}

int StartupKind(const char *line) {
  int entry = OptionLookup(line);
  if (entry < 0) return STARTUP_OTHER;
  const char *word = option_chain[entry].word;
  if (!strcmp(word, "log")) return STARTUP_LOG;
  if (!strcmp(word, "logpath") || !strcmp(word, "perspath") || !strcmp(word, "bookpath") ||
      !strcmp(word, "tbpath"))
    return STARTUP_PATH;
  return STARTUP_OTHER;
}

void RunArguments(SearchTree *tree, int argc, char **argv, int pass) {
  for (int i = 1; i < argc; i++) {
    int kind = StartupKind(argv[i]);
    if (pass == 1 && kind == STARTUP_OTHER) continue;
    if (pass == 2 && (!strcmp(argv[i], "c") || kind == STARTUP_PATH)) continue;
    if (strlen(argv[i]) >= COMMAND_LINE_SIZE) {
      Print(DISPLAY_ALWAYS, "ERROR command-line option longer than %d characters ignored\n",
            COMMAND_LINE_SIZE - 1);
      continue;
    }
    snprintf(command_line, sizeof(command_line), "%s", argv[i]);
    if (Option(tree, LINE_ARGUMENT) == 0)
      PrintDirect("ERROR \"%s\" is unknown command-line option\n", argv[i]);
  }
  memcpy(&display_position, &tree->position, sizeof(Position));
}

void RunRcFile(SearchTree *tree, int pass) {
  char name[FILE_NAME_SIZE];
  snprintf(name, sizeof(name), "%s/ostrel.rc", rcpath);
  FILE *rc = fopen(name, "r");
  if (!rc) return;
  input_stream = rc;
  char line[COMMAND_LINE_SIZE];
  for (;;) {
    // A command file started from the rc file is data, not the rc file.
    FILE *from = input_stream;
    // The end of a command file that the rc file started goes back to the rc file.
    if (Read(1, line) < 0) {
      if (input_stream == stdin) break;
      continue;
    }
    int is_path = StartupKind(line) == STARTUP_PATH;
    if (is_path != (pass == 1)) continue;
    snprintf(command_line, sizeof(command_line), "%s", line);
    if (Option(tree, from == rc ? LINE_RC : LINE_DATA) == 0)
      Print(DISPLAY_ALWAYS, "ERROR \"%s\" is unknown rc-file option\n", line);
    if (input_stream == stdin) break;
  }
  // Whatever the file left pending belongs to it, not to the console.
  if (input_stream == rc) fclose(rc);
  input_stream = stdin;
  ReadClear();
}

void LoadDefaultPersonality(SearchTree *tree) {
  FILE *file = fopen("ostrel.cpf", "r");
  if (!file) return;
  fclose(file);
  Print(DISPLAY_ALWAYS, "using default personality file \"ostrel.cpf\"\n");
  snprintf(command_line, sizeof(command_line), "personality load ostrel.cpf");
  Option(tree, LINE_DATA);
}
