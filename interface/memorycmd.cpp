#include "interface/memorycmd.h"

#include <cinttypes>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "evaluation/pawnhash.h"
#include "common/numbers.h"
#include "interface/game.h"
#include "interface/init.h"
#include "interface/option.h"
#include "interface/utility.h"
#include "search/hash.h"
#include "search/iterate.h"
#include "search/numa.h"
#include "search/search.h"
#include "search/thread.h"
#include "search/time.h"
#include "tablebases/egtb.h"
#include "tablebases/egtbpv.h"
#include "tablebases/tbcache.h"

static constexpr uint64_t TB_DEFAULT_CACHE_BYTES = 1048576;

int adaptive_nps = 0;
uint64_t adaptive_hsize_min = 0;
uint64_t adaptive_hsize_max = 0;
uint64_t adaptive_psize_min = 0;
uint64_t adaptive_psize_max = 0;
uint64_t tb_cache_bytes = TB_DEFAULT_CACHE_BYTES;
void *tb_cache_buffer = nullptr;

void SetMemoryDefaults() {
  adaptive_nps = 0;
  adaptive_hsize_min = 0;
  adaptive_hsize_max = 0;
  adaptive_psize_min = 0;
  adaptive_psize_max = 0;
  tb_cache_bytes = TB_DEFAULT_CACHE_BYTES;
  free(tb_cache_buffer);
  tb_cache_buffer = nullptr;
}

// What the hash tables, their automatic ranges and the tablebase cache
// may be given: 256T, all that an x86-64 process can address.
static constexpr uint64_t MAX_MEMORY_BYTES = uint64_t(1) << 48;

// Largest k with entry x 2^k not above size (size at least one entry);
// shifting size down instead of entry up keeps entry x 2^k in 64 bits.
static int SizeLog2(uint64_t size, uint64_t entry) {
  int k = 0;
  while (k < 62 && (size >> (k + 1)) >= entry) k++;
  return k;
}

// A table's size word: 1 with *size set, or 0 with the range message when
// it is no size, or with the table's own when it is below the minimum.
static int ReadTableSize(const char *what, uint64_t minimum, const char *minimum_text,
                         uint64_t *size) {
  if (!ReadSize(command_words[1], 0, MAX_MEMORY_BYTES, size)) {
    PrintSizeRangeError(what, minimum, MAX_MEMORY_BYTES);
    return 0;
  }
  if (*size < minimum) {
    Print(DISPLAY_ALWAYS, "ERROR.  Minimum %s bytes.\n", minimum_text);
    return 0;
  }
  return 1;
}

int OptionHash(SearchTree *tree) {
  if (OptionBusy()) return OPTION_BUSY;
  if (command_word_count > 1) {
    uint64_t size;
    if (!ReadTableSize("hash", 49152, "hash table size is 48K", &size)) return OPTION_DONE;
    int k = SizeLog2(size, 48);
    uint64_t bytes = (uint64_t(48) << k) + 15;
    // The new table comes first, so a failure keeps the old one in use.
    void *table = bytes <= SIZE_MAX ? WinMallocOrNull(size_t(bytes), 0) : nullptr;
    if (!table) {
      Print(DISPLAY_ALWAYS, "malloc() failed, not enough memory.\n");
      Print(DISPLAY_ALWAYS, "ERROR.  hash table size unchanged.\n");
    } else {
      if (hash_table) SharedFree(hash_table);
      hash_table = static_cast<HashEntry *>(table);
      hash_size_log2 = k;
      hash_table_size = uint64_t(1) << k;
      hash_table_bytes = bytes;
      hash_mask = hash_table_size - 1;
      ClearHashTableScores(1);
    }
  }
  Print(DISPLAY_GENERAL, "hash table memory = %s bytes.\n",
        PrintKM(size_t(hash_table_size * 48), 1));
  return OPTION_DONE;
}

int OptionHashp(SearchTree *tree) {
  if (OptionBusy()) return OPTION_BUSY;
  if (command_word_count > 1) {
    uint64_t size;
    if (!ReadTableSize("hashp", 16384, "pawn hash table size is 16K", &size)) return OPTION_DONE;
    int k = SizeLog2(size, sizeof(PawnHashSlot));
    uint64_t bytes = (uint64_t(sizeof(PawnHashSlot)) << k) + 15;
    void *table = bytes <= SIZE_MAX ? WinMallocOrNull(size_t(bytes), 0) : nullptr;
    if (!table) {
      Print(DISPLAY_ALWAYS, "malloc() failed, not enough memory.\n");
      Print(DISPLAY_ALWAYS, "ERROR.  pawn hash table size unchanged.\n");
    } else {
      if (pawn_hash_table) SharedFree(pawn_hash_table);
      pawn_hash_table = static_cast<PawnHashSlot *>(table);
      pawn_hash_size_log2 = k;
      pawn_hash_table_size = uint64_t(1) << k;
      pawn_hash_table_bytes = bytes;
      pawn_hash_mask = pawn_hash_table_size - 1;
      ClearPawnHashTable();
    }
  }
  Print(DISPLAY_GENERAL, "pawn hash table memory = %s bytes.\n",
        PrintKM(size_t(pawn_hash_table_size * sizeof(PawnHashSlot)), 1));
  return OPTION_DONE;
}

// A speed: a decimal number of nodes per second, times 1000 for a "k" or
// "K" after it and 1000000 for an "m" or "M" (both when both follow). 1
// with *nps set when it lies within 0 to INT_MAX.
static int ReadSpeed(const char *text, double *nps) {
  char number[WORD_SIZE];
  snprintf(number, sizeof number, "%s", text);
  int kilo = 0, mega = 0;
  for (size_t end = strlen(number); end > 0; end--) {
    const char c = number[end - 1];
    if ((c == 'k' || c == 'K') && !kilo)
      kilo = 1;
    else if ((c == 'm' || c == 'M') && !mega)
      mega = 1;
    else
      break;
    number[end - 1] = 0;
  }
  double x;
  if (!ReadDecimal(number, 0, INT_MAX, &x)) return 0;
  if (kilo) x *= 1000;
  if (mega) x *= 1000000;
  if (x > INT_MAX) return 0;
  *nps = x;
  return 1;
}

int OptionAdaptive(SearchTree *tree) {
  if (command_word_count != 6) {
    PrintDirect("usage:  adaptive <nps> <hmin> <hmax> <pmin> <pmax>\n");
    return OPTION_DONE;
  }
  // All five are read before any is set.
  double nps;
  uint64_t sizes[4];
  static const char *const names[4] = {"adaptive <hash min>", "adaptive <hash max>",
                                       "adaptive <pawn min>", "adaptive <pawn max>"};
  if (!ReadSpeed(command_words[1], &nps)) {
    PrintRangeError("adaptive <NPS>", 0, INT_MAX);
    return OPTION_DONE;
  }
  for (int i = 0; i < 4; i++)
    if (!ReadSizeArgument(names[i], command_words[i + 2], 0, MAX_MEMORY_BYTES, &sizes[i]))
      return OPTION_DONE;
  adaptive_nps = int(lround(nps));
  adaptive_hsize_min = sizes[0];
  adaptive_hsize_max = sizes[1];
  adaptive_psize_min = sizes[2];
  adaptive_psize_max = sizes[3];
  Print(DISPLAY_GENERAL, "adaptive estimated NPS =  %s\n", PrintKM(size_t(adaptive_nps), 0));
  Print(DISPLAY_GENERAL, "adaptive minimum hsize =  %s\n", PrintKM(size_t(adaptive_hsize_min), 1));
  Print(DISPLAY_GENERAL, "adaptive maximum hsize =  %s\n", PrintKM(size_t(adaptive_hsize_max), 1));
  Print(DISPLAY_GENERAL, "adaptive minimum psize =  %s\n", PrintKM(size_t(adaptive_psize_min), 1));
  Print(DISPLAY_GENERAL, "adaptive maximum psize =  %s\n", PrintKM(size_t(adaptive_psize_max), 1));
  return OPTION_DONE;
}

void AdaptiveHashSize(SearchTree *tree) {
  if (!adaptive_nps) return;
  int saved_limit = shared->time_limit;
  int saved_absolute = shared->absolute_time_limit;
  TimeSet(SEARCH_NORMAL);
  uint64_t seconds = shared->time_limit > 0 ? uint64_t(shared->time_limit / 100) : 0;
  shared->time_limit = saved_limit;
  shared->absolute_time_limit = saved_absolute;
  uint64_t h = seconds * uint64_t(adaptive_nps) / 16 * 32;
  if (h < adaptive_hsize_min) h = adaptive_hsize_min;
  if (h > adaptive_hsize_max) h = adaptive_hsize_max;
  snprintf(command_line, COMMAND_LINE_SIZE, "hash=%" PRIu64, h);
  Option(tree);
  // Where the pawn table falls in its range follows where the transposition
  // table fell in its own; an empty range (min = max) has no place to
  // scale, and the rounded-down table may even lie below its minimum.
  double p = double(adaptive_psize_min);
  if (adaptive_hsize_max > adaptive_hsize_min && adaptive_psize_max > adaptive_psize_min) {
    double place = (double(hash_table_size * 48) - double(adaptive_hsize_min)) /
                   double(adaptive_hsize_max - adaptive_hsize_min);
    if (place < 0) place = 0;
    if (place > 1) place = 1;
    p += std::round(place * double(adaptive_psize_max - adaptive_psize_min));
  }
  snprintf(command_line, COMMAND_LINE_SIZE, "hashp=%" PRIu64, uint64_t(p));
  Option(tree);
}

// The refused cache size shows under the search's display classes and the
// spare class 2048 (which xboard mode keeps).
static constexpr int CACHE_ERROR_MASK = DISPLAY_TIME | DISPLAY_CHANGES | DISPLAY_VARIATION |
                                        DISPLAY_STATS | DISPLAY_MOVES | DISPLAY_SPARE_2048;
static_assert(CACHE_ERROR_MASK == 2095);

// A cache buffer of tb_cache_bytes or, when the heap refuses, the message
// and one of the default size. No object is larger than PTRDIFF_MAX bytes,
// so a size beyond it (a saturated one too) is refused without asking.
static void AllocateCacheBuffer(int mask, const char *message) {
  tb_cache_buffer =
      tb_cache_bytes <= uint64_t(PTRDIFF_MAX) ? malloc(size_t(tb_cache_bytes)) : nullptr;
  if (tb_cache_buffer) return;
  Print(mask, "%s", message);
  tb_cache_bytes = TB_DEFAULT_CACHE_BYTES;
  tb_cache_buffer = malloc(size_t(tb_cache_bytes));
}

// Hands the buffer to the cache. A cache too small for one block leaves
// every probe without an answer, which the user would not see otherwise:
// said once the tablebases are in use.
static void SetCacheSize() {
  if (FTbSetCacheSize(tb_cache_buffer, tb_cache_bytes) || !tb_enabled) return;
  Print(DISPLAY_GENERAL,
        "EGTB cache holds no block (%" PRIu64
        " bytes each): tablebase probing is off until it does.\n",
        TB_CACHE_ENTRY_BYTES);
}

int OptionCache(SearchTree *tree) {
  if (OptionBusy()) return OPTION_BUSY;
  // Without a size nothing changes: an empty word would switch the cache off.
  if (command_word_count > 1) {
    uint64_t size;
    if (!ReadSizeArgument("cache", command_words[1], 0, MAX_MEMORY_BYTES, &size))
      return OPTION_DONE;
    tb_cache_bytes = size;
    free(tb_cache_buffer);
    AllocateCacheBuffer(CACHE_ERROR_MASK,
                        "ERROR:  unable to malloc specified cache size, using default\n");
  }
  Print(DISPLAY_GENERAL, "EGTB cache memory = %s bytes.\n", PrintKM(size_t(tb_cache_bytes), 1));
  if (command_word_count > 1) SetCacheSize();
  return OPTION_DONE;
}

int OptionEgtb(SearchTree *tree) {
  if (OptionBusy()) return OPTION_BUSY;
  // No table holds more than five men.
  int limit = 0;
  if (command_word_count > 1 && !ReadIntArgument("egtb", command_words[1], 0, 5, &limit))
    return OPTION_DONE;
  if (!tb_enabled) {
    Print(DISPLAY_GENERAL, "EGTB access enabled\n");
    Print(DISPLAY_GENERAL, "using tbpath=%s\n", tbpath);
    tb_piece_limit = IInitializeTb(tbpath);
    Print(DISPLAY_GENERAL, "%d piece tablebase files found\n", tb_piece_limit);
    if (tb_memory_bytes)
      Print(DISPLAY_GENERAL, "%dkb of RAM used for TB indices and decompression tables\n",
            int((tb_memory_bytes + 1023) / 1024));
    if (!tb_piece_limit) return OPTION_DONE;
    if (!tb_cache_buffer) AllocateCacheBuffer(DISPLAY_GENERAL, "ERROR  EGTB cache malloc failed\n");
    tb_enabled = 1;
    SetCacheSize();
  } else if (command_word_count < 2) {
    // The cap holds for the line too: "egtb 3" shows no line of four men.
    if (tree->position.TotalAllPieces <= tb_piece_limit) EGTBPV(tree, wtm);
  } else {
    tb_piece_limit = limit;
  }
  return OPTION_DONE;
}

// The thread commands.

int OptionSmpmt(SearchTree *tree) {
  if (command_word_count < 2) {
    PrintDirect("usage:  %s <threads>\n", command_words[0]);
    return OPTION_DONE;
  }
  // A negative count would run the thread loops backwards; a larger one
  // than the build holds is taken as that, with the error below.
  int64_t n;
  if (!ReadNumber(command_words[1], 0, INT_MAX, &n)) {
    PrintRangeError(command_words[0], 0, MAX_THREADS);
    return OPTION_DONE;
  }
  if (OptionBusy()) return OPTION_STOP_SEARCH;
  if (n > MAX_THREADS) {
    Print(DISPLAY_ALWAYS, "ERROR - Ostrel was compiled with CPUS=%d.", MAX_THREADS);
    Print(DISPLAY_ALWAYS, "  mt can not exceed this value.\n");
    n = MAX_THREADS;
  }
  shared->max_threads = int(n);
  if (n == 0)
    Print(DISPLAY_GENERAL, "parallel threads disabled.\n");
  else
    Print(DISPLAY_GENERAL, "max threads set to %d\n", int(n));
  // The helpers above the new count end now, and are gone before this returns.
  EndHelperThreads(n > 1 ? int(n) : 1);
  return OPTION_DONE;
}

int OptionSmpmin(SearchTree *tree) {
  if (command_word_count < 2) {
    PrintDirect("usage:  smpmin <percent>\n");
    return OPTION_DONE;
  }
  int percent;
  if (!ReadIntArgument("smpmin", command_words[1], 0, 100, &percent)) return OPTION_DONE;
  shared->smpmin = percent;
  Print(DISPLAY_GENERAL, "minimum thread depth set to %d\n", percent);
  return OPTION_DONE;
}

int OptionSmpgroup(SearchTree *tree) {
  if (command_word_count < 2) {
    PrintDirect("usage:  smpgroup <threads>\n");
    return OPTION_DONE;
  }
  int group;
  if (!ReadIntArgument("smpgroup", command_words[1], 1, MAX_THREADS, &group)) return OPTION_DONE;
  shared->smpgroup = group;
  Print(DISPLAY_GENERAL, "maximum thread group size set to %d\n", group);
  return OPTION_DONE;
}

int OptionSmproot(SearchTree *tree) {
  if (command_word_count < 2) {
    PrintDirect("usage:  smproot 0|1\n");
    return OPTION_DONE;
  }
  if (!ReadIntArgument("smproot", command_words[1], 0, 1, &shared->smproot)) return OPTION_DONE;
  if (shared->smproot)
    Print(DISPLAY_GENERAL, "SMP search split at ply >= 1\n");
  else
    Print(DISPLAY_GENERAL, "SMP search split at ply > 1\n");
  return OPTION_DONE;
}

int OptionSmpnice(SearchTree *tree) {
  if (command_word_count < 2) {
    PrintDirect("usage:  smpnice 0|1\n");
    return OPTION_DONE;
  }
  if (!ReadIntArgument("smpnice", command_words[1], 0, 1, &shared->smpnice)) return OPTION_DONE;
  if (shared->smpnice)
    Print(DISPLAY_GENERAL, "SMP terminate extra processes when idle\n");
  else
    Print(DISPLAY_GENERAL, "SMP keep extra processes when idle\n");
  return OPTION_DONE;
}
