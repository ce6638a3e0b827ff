/*
 * Finds the endgame table files and keeps the registry that leads from material to a set number.
 * IInitializeTb drops what an earlier run left and walks the directory list; for a set and side
 * FCheckExistance goes through the extents, and FCheckExtentExistance opens a candidate name,
 * measures it, enters the set in the counter tree and fills its PieceSetDesc. The tree and the
 * member links are built once and outlive an initialisation, while names, decoding information and
 * buckets are freed and made anew. A file of wrong size or with an unreadable header ends the
 * process.
 */
#include "tablebases/egtb.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "common/console.h"
#include "platform/files.h"
#include "tablebases/tbcache.h"
#include "tablebases/tbmemory.h"

PieceSetDesc piece_set_desc[TB_SET_COUNT];
TbDiscoveryState tb_discovery;
int tb_enabled = 0;

// The root allows four men besides the kings: slots for the counts 0 to 4.
static CounterSlot counter_root[1 + 5];
static bool counter_tree_built = false;
static bool registry_members_linked = false;

void *PvMalloc(size_t bytes) {
  // Whole cache lines, so that the bucket arrays keep their alignment.
  size_t rounded = (bytes + 63) / 64 * 64;
  // aligned_alloc wants a multiple of the alignment: 65 bytes become 128, and a request for 0
  // still gets 64. Callers need no null test, since failure ends the process; free() releases the
  // memory.
  void *p = aligned_alloc(64, rounded ? rounded : 64);
  if (!p) {
    PrintDirect("*** Cannot allocate %zu bytes of memory\n", bytes);
    OstrelExit(1);
  }
  return p;
}

// Builds a node and, by recursion, all levels below it. The max + 2 slots are the bound and one
// slot for each count from 0 to max. Taking i men leaves max - i for the deeper levels, so no path
// exceeds four men in total. Depth 0 is the tenth level, where 0 means not registered.
CounterSlot *PutbrCreateSubtable(int max, int depth) {
  CounterSlot *node = static_cast<CounterSlot *>(PvMalloc(sizeof(CounterSlot) * (max + 2)));
  node[0].value = max;
  for (int i = 0; i <= max; i++) {
    if (depth == 0)
      node[1 + i].value = 0;
    else
      node[1 + i].child = PutbrCreateSubtable(max - i, depth - 1);
  }
  return node;
}

void VCreateEmptyTbTable() {
  // A second call returns here, so ids registered by earlier initialisations stay in the tree.
  if (counter_tree_built) return;
  counter_tree_built = true;
  counter_root[0].value = 4;
  for (int i = 0; i <= 4; i++) counter_root[1 + i].child = PutbrCreateSubtable(4 - i, 8);
}

const char *PchSetHalfCounters(int counters[5], const char *text) {
  for (int i = 0; i < 5; i++) counters[i] = 0;
  for (; *text && *text != 'k'; text++) {
    switch (*text) {
      case 'n':
        counters[1]++;
        break;
      case 'b':
        counters[2]++;
        break;
      case 'r':
        counters[3]++;
        break;
      case 'q':
        counters[4]++;
        break;
      default:
        counters[0]++;
        break;
    }
  }
  return text;
}

// The first character, white's king, is skipped unread. For "krpkn" the white half counts r and p
// and stops at the second k, the black half counts n: counters 0, 3 and 6 become 1.
void VSetCounters(int counters[10], const char *name) {
  const char *black = PchSetHalfCounters(counters, name + 1);
  if (*black == 'k')
    PchSetHalfCounters(counters + 5, black + 1);
  else
    PchSetHalfCounters(counters + 5, black);
}

// The leaf slot of ten counters, or null when a counter passes its node's bound.
static CounterSlot *PcsCounterLeaf(const int counters[10]) {
  if (!counter_tree_built) return nullptr;
  CounterSlot *node = counter_root;
  for (int i = 0; i < 10; i++) {
    int c = counters[i];
    // The bound shrinks with the men already taken: after 3 men node[0] is 1, and a count of 2
    // gives null. The test must precede the indexing, as the node has no slot beyond its bound.
    if (c < 0 || c > node[0].value) return nullptr;
    if (i == 9) return &node[1 + c];
    node = node[1 + c].child;
  }
  return nullptr;
}

bool FRegisterHalf(intptr_t value, const int counters[10]) {
  CounterSlot *leaf = PcsCounterLeaf(counters);
  if (!leaf) return false;
  leaf->value = value;
  return true;
}

bool FRegisterTb(const PieceSetDesc *entry) {
  int counters[10];
  const PieceSetMember &set = *entry->member;
  VSetCounters(counters, set.name);
  if (!FRegisterHalf(set.id, counters)) return false;
  // With the same men on both sides the exchanged counters reach the same leaf, and a second entry
  // would replace +id by -id.
  if (set.flags & TB_SYMMETRIC) return true;
  int exchanged[10];
  for (int i = 0; i < 5; i++) {
    exchanged[i] = counters[5 + i];
    exchanged[5 + i] = counters[i];
  }
  return FRegisterHalf(-set.id, exchanged);
}

int IDescFindFromCounters(const int counters[10]) {
  const CounterSlot *leaf = PcsCounterLeaf(counters);
  return leaf ? int(leaf->value) : 0;
}

int ITbExtentCount(int id, int side) {
  const PieceSetMember &set = piece_set_members[id];
  if (!(set.flags & TB_SPLIT)) return 1;
  uint64_t bytes = set.entries[side] * ((set.flags & TB_16BIT) ? 2 : 1);
  return int(bytes / TB_EXTENT_BYTES) + 1;
}

void VCheckSize(int id, int side, uint64_t entries, bool half, const char *path) {
  const PieceSetMember &set = piece_set_members[id];
  uint64_t expected = set.entries[side];
  if (expected == 0) return;
  uint64_t full = expected, last = expected;
  if (set.flags & TB_SPLIT) {
    // An extent holds 2^30 entries of 16 bits or 2^31 of 8. For a 16-bit side of 2^30 + 5 entries,
    // files of 2^30 and of 5 entries both pass, since the extent number is not known here.
    full = uint64_t(1) << ((set.flags & TB_16BIT) ? 30 : 31);
    last = expected % full;
  }
  if (!half && (entries == full || entries == last)) return;
  // No whole number of entries is the size of a file that ends in half of one.
  PrintDirect("*** %s corrupted %llu %llu %llu%s\n", path, (unsigned long long)full,
              (unsigned long long)last, (unsigned long long)entries, half ? ".5" : "");
  OstrelExit(1);
}

// The drive test of a directory that begins with a letter and ":"; true
// when the directory may hold files.
static bool FDriveUsable(const char *directory) {
  if (!isalpha(static_cast<unsigned char>(directory[0])) || directory[1] != ':') return true;
  int x = tolower(static_cast<unsigned char>(directory[0])) - 'a';
  // Both outcomes are remembered until the next initialisation, so DriveNotReady is not asked
  // again for each file name. A zero mask refuses no drive.
  if (tb_discovery.drive_not_ready[x]) return false;
  if (tb_discovery.drive_checked[x]) return true;
  if (tb_discovery.drive_mask && !(tb_discovery.drive_mask & (1u << x))) return false;
  if (DriveNotReady(char('a' + x))) {
    tb_discovery.drive_not_ready[x] = true;
    return false;
  }
  tb_discovery.drive_checked[x] = true;
  return true;
}

static void FatalUnreadable(const char *path, int code) {
  PrintDirect("*** Unable to read %s - ", path);
  switch (TbErrorKind(code)) {
    case TB_READ_ERROR:
      PrintDirect("read error\n");
      break;
    case TB_OUT_OF_MEMORY:
      PrintDirect("out of memory\n");
      break;
    case TB_BROKEN_DATA:
      PrintDirect("file broken\n");
      break;
    default:
      PrintDirect("error %d\n", code);
      break;
  }
  OstrelExit(1);
}

bool FCheckExtentExistance(const char *directory, int id, int side, int extent) {
  PieceSetDesc &desc = piece_set_desc[id];
  const PieceSetMember &set = piece_set_members[id];
  if (set.flags & TB_SYMMETRIC) side = 0;
  // A directory earlier in the list provided it.
  if (desc.file_name[side][extent]) return true;
  if (!FDriveUsable(directory)) return false;

  // The names tried, in order: plain, then the compressed forms.
  size_t length = strlen(directory);
  const char *separator = length && directory[length - 1] != '/' ? "/" : "";
  const char *suffix = side ? "nbb" : "nbw";
  bool split = set.flags & TB_SPLIT;
  char mark[4] = "";
  if (split) snprintf(mark, sizeof(mark), ".%c", extent < 10 ? '0' + extent : 'a' + extent - 10);
  char forms[5][TB_PATH_BUFFER];
  bool plain[5];
  int form_count = 0;
  // A name that does not fit the buffer cannot be opened: it is not tried.
  auto add = [&](const char *format, const char *tail) {
    int n = snprintf(forms[form_count], TB_PATH_BUFFER, format, directory, separator, set.name,
                     mark, suffix, tail);
    if (n < 0 || n >= TB_PATH_BUFFER) return;
    plain[form_count++] = !*tail;
  };
  // An unsplit set with an id up to 145 has the most forms, five, which is the room in forms. With
  // the name kqk, side 0 and directory tb they are tb/kqk.nbw, tb/kqk.nbw.emd, tb/kqk_nbw.emd,
  // tb/kqk_nbw_emd and tb/kqknbw.emd.
  add("%s%s%s%s.%s%s", "");
  add("%s%s%s%s.%s%s", ".emd");
  if (!split) {
    add("%s%s%s%s_%s%s", ".emd");
    add("%s%s%s%s_%s%s", "_emd");
  }
  if (id <= 145) add("%s%s%s%s%s%s", ".emd");
  FILE *file = nullptr;
  int form = 0;
  // form advances before file is tested again, so the name that opened is forms[form - 1].
  for (; form < form_count && !file; form++) file = OpenRegularFile(forms[form]);
  if (!file) return false;
  const char *path = forms[form - 1];

  // Every file is measured: a plain one by its size, a compressed one by its header.
  int width = (set.flags & TB_16BIT) ? 2 : 1;
  comp_file_info *info = nullptr;
  if (plain[form - 1]) {
    uint64_t bytes = 0;
    if (!FileSize(file, &bytes)) {
      PrintDirect("*** Seek in %s failed\n", path);
      OstrelExit(1);
    }
    VCheckSize(id, side, bytes / width, bytes % width != 0, path);
  } else {
    tb_discovery.compressed_files++;
    int code = comp_open_file(&info, file);
    if (code) FatalUnreadable(path, code);
    if (info->block_size != TB_BLOCK_BYTES) {
      PrintDirect("*** %s: Unsupported block size %d\n", path, info->block_size);
      OstrelExit(1);
    }
    uint64_t per_block = TB_BLOCK_BYTES / width;
    VCheckSize(
        id, side,
        uint64_t(info->block_count - 1) * per_block + uint64_t(info->last_block_size) / width,
        false, path);
  }
  fclose(file);
  // Further extents and the other side register the set again, which writes the same ids to the
  // same leaves.
  if (!FRegisterTb(&desc)) {
    PrintDirect("*** Unable to register %s\n", path);
    OstrelExit(1);
  }

  size_t path_bytes = strlen(path) + 1;
  free(desc.file_name[side][extent]);
  desc.file_name[side][extent] = static_cast<char *>(PvMalloc(path_bytes));
  memcpy(desc.file_name[side][extent], path, path_bytes);
  // Buckets belong to the side and are made with its first extent found. PvMalloc leaves the
  // memory unset, so lock and head get their values here.
  if (!desc.buckets[side]) {
    desc.buckets[side] = static_cast<TbBucket *>(PvMalloc(sizeof(TbBucket) * TB_BUCKETS));
    for (int b = 0; b < TB_BUCKETS; b++) {
      desc.buckets[side][b].lock.store(0);
      desc.buckets[side][b].head = nullptr;
    }
  }
  comp_close_file(desc.file_info[side][extent]);
  // For a plain file info is still null.
  desc.file_info[side][extent] = info;
  return true;
}

bool FCheckExistance(const char *directory, int id, int side) {
  int extents = ITbExtentCount(id, side);
  if (extents > TB_MAX_EXTENTS) return false;
  bool found = false;
  for (int e = 0; e < extents; e++) {
    // A gap ends the search in this directory. A later directory can still fill it, because
    // extents already found answer true and the loop gets to the missing one. Extent 0 alone is
    // enough for the set to count as found.
    if (!FCheckExtentExistance(directory, id, side, e)) break;
    if (e == 0) found = true;
  }
  return found;
}

// Each entry's fixed facts are its row of the calculators' table.
static void VLinkRegistryMembers() {
  if (registry_members_linked) return;
  registry_members_linked = true;
  for (int id = 0; id < TB_SET_COUNT; id++) piece_set_desc[id].member = &piece_set_members[id];
}

// Frees every side's names, decoding information and buckets.
static void VForgetFiles() {
  for (int id = 1; id < TB_SET_COUNT; id++) {
    PieceSetDesc &desc = piece_set_desc[id];
    for (int side = 0; side < 2; side++) {
      free(desc.buckets[side]);
      desc.buckets[side] = nullptr;
      for (int e = 0; e < TB_MAX_EXTENTS; e++) {
        free(desc.file_name[side][e]);
        desc.file_name[side][e] = nullptr;
        comp_close_file(desc.file_info[side][e]);
        desc.file_info[side][e] = nullptr;
      }
      desc.disabled[side].store(0);
    }
  }
}

// Ids are grouped by men: 1 to 5 have three, 6 to 35 four, 36 to 145 five, the rest six. The
// largest id found therefore decides the answer.
static int IMenOfSet(int id) {
  if (id >= 146) return 6;
  if (id >= 36) return 5;
  if (id >= 6) return 4;
  if (id >= 1) return 3;
  return 0;
}

int IInitializeTb(const char *list) {
  // Forget the drives, the files, the locks and the decode pool.
  tb_discovery.drive_mask = LogicalDriveMask();
  memset(tb_discovery.drive_checked, 0, sizeof(tb_discovery.drive_checked));
  memset(tb_discovery.drive_not_ready, 0, sizeof(tb_discovery.drive_not_ready));
  tb_memory_bytes = 0;
  VTbCloseFiles();
  tb_cache.lru_lock.store(0);
  tb_cache.pool_lock.store(0);
  for (int id = 1; id < TB_SET_COUNT; id++) {
    piece_set_desc[id].file_lock[0].store(0);
    piece_set_desc[id].file_lock[1].store(0);
  }
  VLinkRegistryMembers();
  VInitEnumerations();
  VCreateEmptyTbTable();
  VForgetFiles();
  // Cached blocks of the forgotten tables would point into freed buckets.
  VTbClearCache();
  VTbFreeDecodePool();
  if (!list) return 0;

  // Every directory of the list, an empty name (the working directory) included.
  int largest = 0;
  // "a;;b" gives a, the empty name and b. The order matters: a file found in an earlier directory
  // is kept.
  for (const char *element = list;;) {
    size_t length = strcspn(element, ",;");
    // A name that cannot be held names no files.
    if (length < TB_PATH_BUFFER) {
      char directory[TB_PATH_BUFFER];
      memcpy(directory, element, length);
      directory[length] = 0;
      for (int id = 1; id < TB_SET_COUNT; id++) {
        if (FCheckExistance(directory, id, 0) && id > largest) largest = id;
        if (!(piece_set_members[id].flags & TB_SYMMETRIC) && FCheckExistance(directory, id, 1) &&
            id > largest)
          largest = id;
      }
    }
    if (!element[length]) break;
    element += length + 1;
  }
  // The count is not cleared above, so once a compressed file has been met, later calls with a
  // list make the pool again even if they find plain files only.
  if (tb_discovery.compressed_files) {
    int code = IAllocateDecodePool();
    if (code) {
      PrintDirect("*** Cannot allocate decode block: error code %d\n", code);
      OstrelExit(1);
    }
  }
  return IMenOfSet(largest);
}

void SetTablebaseDefaults() {
  VLinkRegistryMembers();
  FTbSetCacheSize(nullptr, 0);
  VForgetFiles();
  VTbFreeDecodePool();
  // Clears compressed_files as well, which IInitializeTb leaves standing.
  tb_discovery = TbDiscoveryState{};
  tb_memory_bytes = 0;
  tb_enabled = 0;
}
