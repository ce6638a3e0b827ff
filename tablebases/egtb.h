// The tablebase registry: the 440 piece sets with the run-time state of
// their files, the counter tree from material to set number, file discovery
// in the tablebase directories, and the initialisation that rebuilds it all.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>

#include "platform/lock.h"
#include "tablebases/tbdecode.h"
#include "tablebases/tbindex.h"

struct TbCacheEntry;

// One bucket of a side's block cache: its lock and the head of its chain,
// a cache line each so that threads on neighbouring buckets do not collide.
struct alignas(64) TbBucket {
  SpinLock lock;
  TbCacheEntry *head;
};
inline constexpr int TB_BUCKETS = 32;

// One piece set: its fixed facts (its row of piece_set_members, linked by
// every initialisation) and the state of its files. Code that holds the set
// number reads the row as piece_set_members[id], a load fewer on the probe's
// path. file_name, file_info and buckets change only during the
// initialisation; file[side][...] is used under file_lock[side].
struct PieceSetDesc {
  const PieceSetMember *member;
  char *file_name[2][TB_MAX_EXTENTS];
  SpinLock file_lock[2];
  FILE *file[2][TB_MAX_EXTENTS];
  comp_file_info *file_info[2][TB_MAX_EXTENTS];
  TbBucket *buckets[2];
  // Bit e: a read of extent e failed, and the extent is no longer offered
  // (its name stays until the next initialisation frees it).
  std::atomic<uint32_t> disabled[2];
};

extern PieceSetDesc piece_set_desc[TB_SET_COUNT];

// The counter tree: a node is its bound (the men still allowed) and one
// slot per count 0..bound; the tenth level's slots hold +id, -id or 0.
union CounterSlot {
  CounterSlot *child;
  intptr_t value;
};

// State of discovery, reset by every initialisation.
struct TbDiscoveryState {
  uint32_t drive_mask;
  bool drive_checked[26];
  bool drive_not_ready[26];
  int compressed_files;  // registered since start-up: once any, the decode pool is made
};
extern TbDiscoveryState tb_discovery;

inline constexpr int TB_PATH_BUFFER = 1024;

// Counter tree, built once per process.
void VCreateEmptyTbTable();
CounterSlot *PutbrCreateSubtable(int max, int depth);
const char *PchSetHalfCounters(int counters[5], const char *text);
void VSetCounters(int counters[10], const char *name);
bool FRegisterHalf(intptr_t value, const int counters[10]);
bool FRegisterTb(const PieceSetDesc *entry);
// The tree's value for the ten counters (white p n b r q, black p n b r q):
// +id, -id (colours exchanged) or 0.
int IDescFindFromCounters(const int counters[10]);

// Extents of a side: 1, or for a split set one per 2^31 bytes begun.
int ITbExtentCount(int id, int side);
// Discovery of one set and side in one directory (true: extent 0 found).
bool FCheckExistance(const char *directory, int id, int side);
bool FCheckExtentExistance(const char *directory, int id, int side, int extent);
// Ends the process unless entries (and a half, for a 16-bit file of an odd
// number of bytes) is a size that the side's file, or one extent of it, may have.
void VCheckSize(int id, int side, uint64_t entries, bool half, const char *path);

// Forgets every file, then registers those in the directories of list
// ("," or ";" separated, null for none). Answers the men of the largest set
// found (3 to 6), 0 for none. Main thread, no probe running.
int IInitializeTb(const char *list);
// "egtb" found tables and set the cache up; the command's later calls show
// the tablebase line or set the piece limit. Main thread.
extern int tb_enabled;
// Back to the state of start-up: nothing registered, the cache off.
void SetTablebaseDefaults();
