// The block cache that every search thread reads the tables through: 8192-
// byte blocks in a least-recently-used list, found through 32 buckets per
// set and side, with the files opened on demand and compressed blocks
// decoded on a miss by a decode block from a pool of eight.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/lock.h"
#include "tablebases/tbdecode.h"

// Room that one entry takes in the buffer as the cache size counts it: a
// 32-byte header and an 8228-byte data area (8192 and the decoder's spare).
// The real headers are larger here and live apart from the buffer.
inline constexpr uint64_t TB_CACHE_ENTRY_BYTES = 8260;
inline constexpr int TB_CACHE_DATA_BYTES = TB_BLOCK_BYTES + TB_OUTPUT_SPARE;
inline constexpr uint64_t TB_CACHE_MIN_BYTES = 32;
inline constexpr int TB_DECODE_POOL = 8;
inline constexpr int TB_NO_VALUE = 32767;

struct TbCacheEntry {
  int table;
  int side;
  uint32_t block;
  uint32_t stamp;          // lru_clock when it last went to the list's head
  TbCacheEntry *lru_next;  // towards the least recently used end; in the free list, the next free
  TbCacheEntry *lru_prev;
  TbCacheEntry *chain_next;
  TbCacheEntry *chain_prev;
  uint8_t *data;
};

// The cache and the decode pool. The list lock guards the list, the free
// list and the lru links; the pool lock the pool's slots.
struct TbCacheState {
  int entry_count;  // 0: the cache is off
  uint8_t *buffer;  // the caller's; null while the cache is off
  TbCacheEntry *entries;
  TbCacheEntry *lru_head;
  TbCacheEntry *lru_tail;
  TbCacheEntry *free_list;
  SpinLock lru_lock;
  SpinLock pool_lock;
  // Every move to the list's head counts; a hit on an entry moved less
  // than relink_distance moves ago leaves the list alone (it is far from
  // the tail), so warm hits do not all meet on the list lock.
  std::atomic<uint32_t> lru_clock;
  uint32_t relink_distance;
  comp_block *pool[TB_DECODE_POOL];
  int pool_blocks;
};
extern TbCacheState tb_cache;

// Byte offset (0-8191) of block (counted across the side's extents) as a
// signed value, or TB_NO_VALUE when the block cannot be had. The cache must
// be on and the side must have buckets. Any search thread.
int TbtProbeTable(int id, int side, uint32_t block, int offset);
// Closes every open table file (nothing while the cache is off).
void VTbCloseFiles();
// Empties the cache: every entry free, every bucket empty (nothing while off).
void VTbClearCache();
// Lays the cache out in buffer of bytes; 1 when it has entries, 0 when it
// is off (below one entry, or no buffer), which lets go of the buffer.
// Main thread, no probe running.
int FTbSetCacheSize(void *buffer, uint64_t bytes);
// The decode pool: fills its empty slots (an error code on failure), frees it.
int IAllocateDecodePool();
void VTbFreeDecodePool();
