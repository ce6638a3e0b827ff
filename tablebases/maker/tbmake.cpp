// tbmake [-h] [-c] [-d DIR] [-j THREADS] [-v] NAME...: makes the table files
// of piece sets, plain or compressed (-c), in DIR (default "."), solving up
// to THREADS sets at once; -v reports each set solved, -h shows the usage.
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/files.h"
#include "tablebases/maker/tbencode.h"
#include "tablebases/maker/tbsolve.h"

namespace {

const char *const usage = "usage: tbmake [-h] [-c] [-d DIR] [-j THREADS] [-v] NAME...\n";
constexpr long MAX_THREADS = 64;

// text as a whole decimal number from low to high; false for anything else,
// a number too large to hold included: it must not wrap into the range.
bool ReadNumber(const char *text, long low, long high, int *value) {
  if (!std::isdigit(static_cast<unsigned char>(text[0]))) return false;
  errno = 0;
  char *end = nullptr;
  long n = std::strtol(text, &end, 10);
  if (errno != 0 || *end != '\0' || n < low || n > high) return false;
  *value = int(n);
  return true;
}

// Writes size bytes to path as a new file beside it, renamed over path only
// when it is complete: a full disk leaves no broken table (which would stop
// the engine's "egtb") and keeps a good earlier one. False with a reason in why.
bool WriteWholeFile(const std::string &path, const void *data, size_t size, char *why,
                    size_t why_size) {
  SaveFile save;
  if (!OpenSaveFile(&save, path.c_str())) {
    std::snprintf(why, why_size, "cannot create %s (%s)", path.c_str(), std::strerror(save.error));
    return false;
  }
  // The write's own errno says why; once the data is past the buffer, the
  // flush has nothing left to fail on.
  errno = 0;
  if (std::fwrite(data, 1, size, save.file) != size) save.error = errno;
  if (!FinishSaveFile(&save)) {
    std::snprintf(why, why_size, "cannot write %s (%s)", path.c_str(), std::strerror(save.error));
    return false;
  }
  return true;
}

// The files of one solved set: one per table, plain or compressed.
bool WriteSetFiles(int id, const MakerTable &table, const std::string &dir, bool compress,
                   char *why, size_t why_size) {
  const PieceSetMember &member = piece_set_members[id];
  int tables = member.flags & TB_SYMMETRIC ? 1 : 2;
  for (int t = 0; t < tables; t++) {
    std::string path = dir + "/" + member.name + (t == 0 ? ".nbw" : ".nbb");
    const std::vector<int8_t> &values = table.values[t];
    if (!compress) {
      if (!WriteWholeFile(path, values.data(), values.size(), why, why_size)) return false;
      continue;
    }
    std::vector<uint8_t> file;
    EncodeStats stats{};
    if (!EncodeTableFile(reinterpret_cast<const uint8_t *>(values.data()), values.size(), &file,
                         &stats, why, why_size))
      return false;
    if (!WriteWholeFile(path + ".emd", file.data(), file.size(), why, why_size)) return false;
  }
  return true;
}

}  // namespace

int main(int argc, char **argv) {
  bool compress = false, verbose = false;
  int threads = 1;
  std::string dir = ".";
  std::vector<const char *> names;
  for (int i = 1; i < argc; i++) {
    if (std::strcmp(argv[i], "-h") == 0) {
      std::fputs(usage, stdout);
      return 0;
    } else if (std::strcmp(argv[i], "-c") == 0) {
      compress = true;
    } else if (std::strcmp(argv[i], "-v") == 0) {
      verbose = true;
    } else if (std::strcmp(argv[i], "-d") == 0 && i + 1 < argc) {
      dir = argv[++i];
      // An empty name would put the files at the root: the path is DIR/NAME.
      if (dir.empty()) {
        std::fputs("tbmake: the directory name after -d is empty (\".\" is this one)\n", stderr);
        return 1;
      }
    } else if (std::strcmp(argv[i], "-j") == 0 && i + 1 < argc) {
      if (!ReadNumber(argv[++i], 1, MAX_THREADS, &threads)) {
        std::fprintf(stderr, "tbmake: -j takes a number of threads from 1 to %ld, not %s\n",
                     MAX_THREADS, argv[i]);
        return 1;
      }
    } else if (argv[i][0] == '-') {
      std::fputs(usage, stderr);
      return 1;
    } else {
      names.push_back(argv[i]);
    }
  }
  if (names.empty()) {
    std::fputs(usage, stderr);
    return 1;
  }
  VInitEnumerations();
  MakerLibrary library{};
  library.verbose = verbose;
  char why[256];
  std::vector<int> ids;
  for (const char *name : names) {
    int id = FindMakerSet(name);
    if (!id) {
      std::fprintf(stderr, "tbmake: no piece set is named %s (names are lower case, as kqkr)\n",
                   name);
      return 1;
    }
    ids.push_back(id);
  }
  if (!SolveSets(&library, ids, threads, why, sizeof why)) {
    std::fprintf(stderr, "tbmake: %s\n", why);
    return 1;
  }
  for (int id : ids)
    if (!WriteSetFiles(id, library.tables[id], dir, compress, why, sizeof why)) {
      std::fprintf(stderr, "tbmake: %s\n", why);
      return 1;
    }
  return 0;
}
