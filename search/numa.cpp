/*
 * Finds the machine's memory nodes once, then uses their processor masks to place memory and
 * threads. Allocation binds the calling thread to a node, touches the pages there and puts the old
 * binding back; thread starts take the nodes in turn. Both run discovery first, and with a single
 * node or a node without processors they use plain allocation and starts with mask 0. Node numbers
 * are indexes into numa_node_masks, whose entry 0 discovery may exchange.
 */
#include "search/numa.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "common/console.h"
#include "common/records.h"
#include "platform/lock.h"
#include "platform/memory.h"

int numa_initialized = 0;
int numa_enabled = 0;
int numa_highest_node = 0;
int numa_last_node = 0;
uint64_t numa_node_masks[MAX_NUMA_NODES];
static SpinLock numa_lock{0};
static std::atomic<int> numa_done{0};

// Discovery messages go straight to standard output and are never logged.
void WinNumaInit() {
  // The acquire load pairs with the release store at the end, so a thread that skips the lock sees
  // finished masks; the second test, under the lock, stops a waiting thread from repeating
  // discovery.
  if (numa_done.load(std::memory_order_acquire)) return;
  Lock(numa_lock);
  if (numa_done.load(std::memory_order_relaxed)) {
    Unlock(numa_lock);
    return;
  }
  PrintDirect("\nInitializing multiple threads.\n");
  numa_initialized = 1;
  int highest = 0;
  if (NumaHighestNode(&highest) && highest > 0) {
    numa_enabled = 1;
    if (highest > MAX_NUMA_NODES - 1) highest = MAX_NUMA_NODES - 1;
    numa_highest_node = highest;
    PrintDirect("System is NUMA. %d nodes reported by Windows\n", highest + 1);
    for (int node = 0; node <= highest; node++) {
      uint64_t mask = 0;
      NumaNodeProcessorMask(node, &mask);
      numa_node_masks[node] = mask;
      PrintDirect("Node %d CPUs: ", node);
      for (int cpu = 0; cpu < 64; cpu++)
        if (mask & (uint64_t(1) << cpu)) PrintDirect("%d ", cpu);
      PrintDirect("\n");
      if (!mask) numa_enabled = 0;
    }
    int ideal = CurrentProcessor();
    PrintDirect("Current ideal CPU is %u\n", static_cast<unsigned>(ideal));
    uint64_t ideal_bit = ideal >= 0 && ideal < 64 ? uint64_t(1) << ideal : 0;
    // Makes index 0 the current processor's node, since SharedMalloc places its blocks there: on
    // CPU 5 with masks 0x0f and 0xf0, bit 0x20 is in node 1, so the two are swapped.
    if (ideal != -1 && ideal != 32 && !(numa_node_masks[0] & 0xffffffffULL & ideal_bit)) {
      for (int node = 1; node <= highest; node++) {
        if (numa_node_masks[node] & ideal_bit) {
          PrintDirect("Exchanging nodes 0 and %d\n", node);
          uint64_t swap = numa_node_masks[0];
          numa_node_masks[0] = numa_node_masks[node];
          numa_node_masks[node] = swap;
          break;
        }
      }
    }
  } else {
    PrintDirect("System is SMP, not NUMA.\n");
  }
  fflush(stdout);
  numa_done.store(1, std::memory_order_release);
  Unlock(numa_lock);
}

void *WinMallocOrNull(size_t bytes, int node) {
  WinNumaInit();
  if (!numa_enabled) return PageAlloc(bytes);  // mmap pages arrive zeroed
  // The modulo wraps surplus numbers: with highest node 3, node 5 uses mask 1.
  uint64_t old_mask = SetThreadAffinity(numa_node_masks[node % (numa_highest_node + 1)]);
  void *block = PageAlloc(bytes);
  // The first touch places the pages on the node the thread is bound to.
  if (block) memset(block, 0, bytes);
  if (old_mask) SetThreadAffinity(old_mask);
  return block;
}

void *WinMalloc(size_t bytes, int node) {
  void *block = WinMallocOrNull(bytes, node);
  if (!block) ExitProcess(LastSystemError());
  return block;
}

void *SharedMalloc(size_t bytes) { return WinMalloc(bytes, 0); }

void SharedFree(void *block) { PageFree(block); }

void ThreadMalloc(int tid) {
  for (int i = 0; i < SPLIT_BLOCKS; i++) {
    // A restarted thread keeps the blocks of its first start (no second set leaks).
    if (shared->block[1 + SPLIT_BLOCKS * tid + i]) continue;
    // The 127 spare bytes leave room to round up: an address ending in 0x10 moves to 0x80.
    char *raw = static_cast<char *>(WinMalloc(sizeof(SearchTree) + 127, tid));
    auto *tree =
        reinterpret_cast<SearchTree *>((reinterpret_cast<uintptr_t>(raw) + 127) & ~uintptr_t(127));
    shared->block[1 + SPLIT_BLOCKS * tid + i] = tree;
    tree->used = 0;
    tree->parent = NO_PARENT;
    Unlock(tree->lock);
  }
}

int NumaStartThread(int (*start)(int), int tid) {
  WinNumaInit();
  if (!numa_enabled) return StartThread(start, tid, 0);
  // Counting starts from 0, so with two nodes the threads go to 1, 0, 1.
  int node = numa_last_node + 1;
  if (node > numa_highest_node) node = 0;
  numa_last_node = node;
  PrintDirect("Starting thread on node %d CPU mask %" PRId64 "\n", node,
              static_cast<int64_t>(numa_node_masks[node]));
  SetThreadAffinity(numa_node_masks[node]);
  int started = StartThread(start, tid, numa_node_masks[node]);
  // The caller ends up bound to node 0, whatever its mask was before.
  SetThreadAffinity(numa_node_masks[0]);
  return started;
}

void NumaReset() {
  Lock(numa_lock);
  // The masks are read elsewhere without this lock, so no allocation or thread start may overlap a
  // reset.
  numa_done.store(0);
  numa_initialized = numa_enabled = numa_highest_node = numa_last_node = 0;
  memset(numa_node_masks, 0, sizeof(numa_node_masks));
  Unlock(numa_lock);
}
