// A book file pair (book.bin and the start book books.bin) into the book
// reader and learning: the engine plays a few moves from the books, learns
// from the moves out of book, from the game's end and from its result, and
// a file that was a well-formed book before must be one after, of the same
// size. The input is a list of changes to a pair built from the fixtures,
// so that it stays small while the books stay real.
#include <filesystem>

#include "book/learn.h"
#include "fuzz/fuzz_engine.h"

// Each change: a selector byte (bit 0: which file; bit 1: cut the file
// there instead), a 4-byte little-endian place (taken modulo the size) and
// the new byte.
static const size_t CHANGE_BYTES = 6;
static const int MAX_CHANGES = 64;
static const int PLIES = 8;
static const char *const names[2] = {"book.bin", "books.bin"};
static const char *const bases[2] = {"base-book.bin", "base-books.bin"};

static void BuildBases(SearchTree *tree) {
  static const bool built = [tree] {
    FuzzCommand(tree, "book create " OSTREL_TEST_DATA "/london1851.pgn 20");
    FuzzCommand(tree, "books create " OSTREL_TEST_DATA "/tatamast22.pgn 16");
    FuzzCommand(tree, "book off");
    for (int i = 0; i < 2; i++) {
      if (!FuzzBookValid(names[i])) abort();
      std::filesystem::rename(names[i], bases[i]);
    }
    return true;
  }();
  (void)built;
}

static void ApplyChanges(const uint8_t *data, size_t size) {
  for (int changes = 0; size >= CHANGE_BYTES && changes < MAX_CHANGES; changes++) {
    const char *name = names[data[0] & 1];
    const uintmax_t length = std::filesystem::file_size(name);
    const uint32_t place = uint32_t(data[1]) | uint32_t(data[2]) << 8 | uint32_t(data[3]) << 16 |
                           uint32_t(data[4]) << 24;
    if (length > 0) {
      if (data[0] & 2) {
        std::filesystem::resize_file(name, place % length);
      } else {
        FILE *file = fopen(name, "rb+");
        fseek(file, long(place % length), SEEK_SET);
        fputc(data[5], file);
        fclose(file);
      }
    }
    data += CHANGE_BYTES;
    size -= CHANGE_BYTES;
  }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  SearchTree *tree = FuzzStartEngine();
  FuzzRestoreSettings();
  BuildBases(tree);
  for (int i = 0; i < 2; i++)
    std::filesystem::copy_file(bases[i], names[i],
                               std::filesystem::copy_options::overwrite_existing);
  ApplyChanges(data, size);
  int valid[2];
  uintmax_t sizes[2];
  for (int i = 0; i < 2; i++) {
    valid[i] = FuzzBookValid(names[i]);
    sizes[i] = std::filesystem::file_size(names[i]);
  }
  FuzzCommand(tree, "book on");
  FuzzCommand(tree, "new");
  learning = 3;
  for (int ply = 0; ply < PLIES; ply++) {
    search_depth = 1;
    search_nodes = 500;
    tree->status[1] = tree->status[0];
    FuzzEngineTurn(tree);
  }
  // The result of the game, as a resignation or a mate teaches it.
  LearnBook(tree, wtm, 300, 0, 1, 2);
  FuzzCommand(tree, "new");
  FuzzCommand(tree, "book off");
  if (log_file) fclose(log_file);
  log_file = nullptr;
  for (int i = 0; i < 2; i++)
    if (valid[i] &&
        (!FuzzBookValid(names[i]) || std::filesystem::file_size(names[i]) != sizes[i])) {
      fprintf(stderr, "%s was a book before learning and is none now\n", names[i]);
      abort();
    }
  ValidatePosition(tree, 0, 0, "fuzz book");
  return 0;
}
