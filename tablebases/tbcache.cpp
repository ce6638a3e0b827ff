#include "tablebases/tbcache.h"

#include <cstdlib>
#include <cstring>

#include "platform/files.h"
#include "tablebases/egtb.h"
#include "tablebases/tbmemory.h"

TbCacheState tb_cache;

// Puts entry at the list's head (list lock held).
static void PushLruHead(TbCacheEntry *entry) {
  entry->lru_prev = nullptr;
  entry->lru_next = tb_cache.lru_head;
  if (tb_cache.lru_head)
    tb_cache.lru_head->lru_prev = entry;
  else
    tb_cache.lru_tail = entry;
  tb_cache.lru_head = entry;
  entry->stamp = tb_cache.lru_clock.fetch_add(1, std::memory_order_relaxed) + 1;
}

static void UnlinkLru(TbCacheEntry *entry) {
  if (entry->lru_prev)
    entry->lru_prev->lru_next = entry->lru_next;
  else
    tb_cache.lru_head = entry->lru_next;
  if (entry->lru_next)
    entry->lru_next->lru_prev = entry->lru_prev;
  else
    tb_cache.lru_tail = entry->lru_prev;
}

// Chain links (the bucket's lock held).
static void PushChainHead(TbBucket &bucket, TbCacheEntry *entry) {
  entry->chain_prev = nullptr;
  entry->chain_next = bucket.head;
  if (bucket.head) bucket.head->chain_prev = entry;
  bucket.head = entry;
}

static void UnlinkChain(TbBucket &bucket, TbCacheEntry *entry) {
  if (entry->chain_prev)
    entry->chain_prev->chain_next = entry->chain_next;
  else
    bucket.head = entry->chain_next;
  if (entry->chain_next) entry->chain_next->chain_prev = entry->chain_prev;
}

// A free entry, or the least recently used one taken out of its bucket;
// null when every entry is being filled by other threads at this moment.
static TbCacheEntry *PtceTakeEntry() {
  for (;;) {
    Lock(tb_cache.lru_lock);
    if (tb_cache.free_list) {
      TbCacheEntry *entry = tb_cache.free_list;
      tb_cache.free_list = entry->lru_next;
      Unlock(tb_cache.lru_lock);
      return entry;
    }
    TbCacheEntry *tail = tb_cache.lru_tail;
    if (!tail) {
      Unlock(tb_cache.lru_lock);
      return nullptr;
    }
    int table = tail->table, side = tail->side;
    uint32_t bucket_number = tail->block % TB_BUCKETS;
    Unlock(tb_cache.lru_lock);
    // The bucket's lock comes before the list's: take both, then make sure
    // the tail is still the same block.
    TbBucket &bucket = piece_set_desc[table].buckets[side][bucket_number];
    Lock(bucket.lock);
    Lock(tb_cache.lru_lock);
    if (tb_cache.lru_tail != tail || tail->table != table || tail->side != side ||
        tail->block % TB_BUCKETS != bucket_number) {
      Unlock(tb_cache.lru_lock);
      Unlock(bucket.lock);
      continue;
    }
    UnlinkLru(tail);
    Unlock(tb_cache.lru_lock);
    UnlinkChain(bucket, tail);
    Unlock(bucket.lock);
    return tail;
  }
}

// Bytes of an extent: full extents hold 2^31, the last the rest.
static uint64_t ExtentBytes(const PieceSetDesc &desc, int side, int extent) {
  const PieceSetMember &set = *desc.member;
  uint64_t bytes = set.entries[side] * ((set.flags & TB_16BIT) ? 2 : 1);
  if (!(set.flags & TB_SPLIT)) return bytes;
  uint64_t before = uint64_t(extent) * TB_EXTENT_BYTES;
  if (bytes <= before) return 0;
  return bytes - before < TB_EXTENT_BYTES ? bytes - before : TB_EXTENT_BYTES;
}

static comp_block *PcbTakeDecodeBlock(int *slot) {
  for (;;) {
    Lock(tb_cache.pool_lock);
    for (int i = 0; i < TB_DECODE_POOL; i++) {
      if (tb_cache.pool[i]) {
        comp_block *block = tb_cache.pool[i];
        tb_cache.pool[i] = nullptr;
        *slot = i;
        Unlock(tb_cache.pool_lock);
        return block;
      }
    }
    bool none = tb_cache.pool_blocks == 0;
    Unlock(tb_cache.pool_lock);
    if (none) return nullptr;
    // More readers than blocks: wait for one to come back.
    CpuPause();
  }
}

static void VReturnDecodeBlock(comp_block *block, int slot) {
  Lock(tb_cache.pool_lock);
  tb_cache.pool[slot] = block;
  Unlock(tb_cache.pool_lock);
}

// Reads block (within extent) of a side into entry's data; false on any
// failure. Takes and releases the side's file lock.
static bool FTbReadBlock(PieceSetDesc &desc, int side, int extent, uint32_t block,
                         TbCacheEntry *entry) {
  SpinLock &file_lock = desc.file_lock[side];
  Lock(file_lock);
  FILE *file = desc.file[side][extent];
  if (!file) {
    const char *name = desc.file_name[side][extent];
    if (!name) {
      Unlock(file_lock);
      return false;
    }
    file = OpenRegularFile(name);
    if (!file) {
      // Out of handles, perhaps: close every table file and try once more.
      Unlock(file_lock);
      VTbCloseFiles();
      Lock(file_lock);
      file = desc.file[side][extent];
      if (!file) file = OpenRegularFile(name);
      if (!file) {
        Unlock(file_lock);
        return false;
      }
    }
    desc.file[side][extent] = file;
  }
  const comp_file_info *info = desc.file_info[side][extent];
  if (!info) {
    // Exactly the block's bytes must arrive: the last block of a file is short.
    uint64_t extent_bytes = ExtentBytes(desc, side, extent);
    uint64_t start = uint64_t(block) * TB_BLOCK_BYTES;
    bool ok = start < extent_bytes;
    size_t wanted = 0;
    if (ok) {
      wanted = size_t(extent_bytes - start < uint64_t(TB_BLOCK_BYTES) ? extent_bytes - start
                                                                      : TB_BLOCK_BYTES);
      ok = FileSeek(file, start) && fread(entry->data, 1, wanted, file) == wanted;
    }
    Unlock(file_lock);
    return ok;
  }
  int slot = 0;
  comp_block *decoder = PcbTakeDecodeBlock(&slot);
  if (!decoder) {
    Unlock(file_lock);
    return false;
  }
  int code = comp_init_block(decoder, TB_BLOCK_BYTES, entry->data);
  if (!code) code = comp_read_block(decoder, info, file, int(block));
  Unlock(file_lock);
  if (!code) code = comp_decode_and_check_crc(decoder, info, decoder->block_size);
  VReturnDecodeBlock(decoder, slot);
  return code == 0;
}

int TbtProbeTable(int id, int side, uint32_t block, int offset) {
  PieceSetDesc &desc = piece_set_desc[id];
  TbBucket &bucket = desc.buckets[side][block % TB_BUCKETS];
  // A hit: to the front of the list and of its chain, unless it went there
  // lately. Moving every hit would make each probe write the headers of
  // its neighbours, which other threads then have to fetch again.
  Lock(bucket.lock);
  for (TbCacheEntry *entry = bucket.head; entry; entry = entry->chain_next) {
    if (entry->block != block) continue;
    uint32_t clock = tb_cache.lru_clock.load(std::memory_order_relaxed);
    if (clock - entry->stamp >= tb_cache.relink_distance) {
      Lock(tb_cache.lru_lock);
      if (tb_cache.lru_head != entry) {
        UnlinkLru(entry);
        PushLruHead(entry);
      }
      Unlock(tb_cache.lru_lock);
      if (bucket.head != entry) {
        UnlinkChain(bucket, entry);
        PushChainHead(bucket, entry);
      }
    }
    int value = int8_t(entry->data[offset]);
    Unlock(bucket.lock);
    return value;
  }
  Unlock(bucket.lock);

  // A miss: take an entry and read the block into it.
  TbCacheEntry *entry = PtceTakeEntry();
  if (!entry) return TB_NO_VALUE;
  entry->table = id;
  entry->side = side;
  entry->block = block;
  bool split = piece_set_members[id].flags & TB_SPLIT;
  int extent = split ? int(block >> TB_EXTENT_BLOCK_LOG2) : 0;
  uint32_t within = split ? block & ((1u << TB_EXTENT_BLOCK_LOG2) - 1) : block;
  bool ok = extent < TB_MAX_EXTENTS && !(desc.disabled[side].load() & (1u << extent)) &&
            FTbReadBlock(desc, side, extent, within, entry);
  if (!ok) {
    // The extent is not offered again; its name is freed at the next initialisation.
    Lock(tb_cache.lru_lock);
    if (extent < TB_MAX_EXTENTS) desc.disabled[side].fetch_or(1u << extent);
    entry->lru_next = tb_cache.free_list;
    tb_cache.free_list = entry;
    Unlock(tb_cache.lru_lock);
    return TB_NO_VALUE;
  }
  Lock(bucket.lock);
  Lock(tb_cache.lru_lock);
  PushLruHead(entry);
  PushChainHead(bucket, entry);
  int value = int8_t(entry->data[offset]);
  Unlock(bucket.lock);
  Unlock(tb_cache.lru_lock);
  return value;
}

void VTbCloseFiles() {
  if (tb_cache.entry_count == 0) return;
  for (int id = 1; id < TB_SET_COUNT; id++) {
    PieceSetDesc &desc = piece_set_desc[id];
    for (int side = 0; side < 2; side++) {
      Lock(desc.file_lock[side]);
      for (int e = 0; e < TB_MAX_EXTENTS; e++) {
        if (desc.file[side][e]) fclose(desc.file[side][e]);
        desc.file[side][e] = nullptr;
      }
      Unlock(desc.file_lock[side]);
    }
  }
}

void VTbClearCache() {
  if (tb_cache.entry_count == 0) return;
  VTbCloseFiles();
  for (int i = 0; i < tb_cache.entry_count; i++) {
    TbCacheEntry &entry = tb_cache.entries[i];
    entry.lru_next = i + 1 < tb_cache.entry_count ? &tb_cache.entries[i + 1] : nullptr;
    entry.lru_prev = entry.chain_next = entry.chain_prev = nullptr;
    entry.data = tb_cache.buffer + uint64_t(i) * TB_CACHE_DATA_BYTES;
    entry.stamp = 0;
  }
  for (int id = 1; id < TB_SET_COUNT; id++) {
    for (int side = 0; side < 2; side++) {
      TbBucket *buckets = piece_set_desc[id].buckets[side];
      if (!buckets) continue;
      for (int b = 0; b < TB_BUCKETS; b++) {
        buckets[b].lock.store(0);
        buckets[b].head = nullptr;
      }
    }
  }
  tb_cache.lru_head = tb_cache.lru_tail = nullptr;
  tb_cache.free_list = &tb_cache.entries[0];
  tb_cache.lru_clock.store(0);
}

int FTbSetCacheSize(void *buffer, uint64_t bytes) {
  VTbCloseFiles();
  tb_cache.lru_head = tb_cache.lru_tail = nullptr;
  // Fewer bytes than one entry leave the cache off: a probe then has no
  // entry to take, and must not look for one.
  uint64_t count = bytes < TB_CACHE_MIN_BYTES ? 0 : bytes / TB_CACHE_ENTRY_BYTES;
  free(tb_cache.entries);
  tb_cache.entries = nullptr;
  tb_cache.free_list = nullptr;
  tb_cache.entry_count = 0;
  // The buffer is the caller's, who may free it once the cache is off.
  tb_cache.buffer = nullptr;
  if (count == 0 || !buffer) return 0;
  tb_cache.entries = static_cast<TbCacheEntry *>(PvMalloc(sizeof(TbCacheEntry) * count));
  tb_cache.buffer = static_cast<uint8_t *>(buffer);
  tb_cache.entry_count = int(count);
  tb_cache.relink_distance = uint32_t(count / 4);
  VTbClearCache();
  return 1;
}

int IAllocateDecodePool() {
  for (int i = 0; i < TB_DECODE_POOL; i++) {
    if (tb_cache.pool[i]) continue;
    int code = comp_alloc_block(&tb_cache.pool[i]);
    if (code) return code;
    tb_cache.pool_blocks++;
  }
  return 0;
}

void VTbFreeDecodePool() {
  for (int i = 0; i < TB_DECODE_POOL; i++) {
    comp_free_block(tb_cache.pool[i]);
    tb_cache.pool[i] = nullptr;
  }
  tb_cache.pool_blocks = 0;
}
