// Large blocks and thread starts placed on the machine's memory nodes.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr int MAX_NUMA_NODES = 256;

// Written while threads start, before any search; read-only afterwards.
extern int numa_initialized;
extern int numa_enabled;       // the machine counts as NUMA
extern int numa_highest_node;  // at most 255
extern int numa_last_node;     // node of the last started thread
extern uint64_t numa_node_masks[MAX_NUMA_NODES];

// Node discovery, once; later calls return at once.
void WinNumaInit();
// bytes of zero-filled memory, placed on node (modulo the node count) when
// NUMA is on. A failed allocation ends the process with the system's error code.
void *WinMalloc(size_t bytes, int node);
// The same, with a null answer instead of the exit (the hash-size commands).
void *WinMallocOrNull(size_t bytes, int node);
void *SharedMalloc(size_t bytes);
void SharedFree(void *block);
// The 64 split blocks of thread tid, 128-byte aligned, into shared->block.
void ThreadMalloc(int tid);
// Starts start(tid) on a new thread, on the next node in turn when NUMA is
// on; 0 when the system could not start it.
int NumaStartThread(int (*start)(int), int tid);
// Forgets discovery so that a test can run it again on another node tree.
void NumaReset();
