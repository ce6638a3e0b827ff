// Large zero-filled blocks straight from the page allocator, processor
// affinity and the thread start, for the NUMA placement layer.
#pragma once

#include <cstddef>
#include <cstdint>

// bytes of committed, read-write, zero-filled memory, or null on failure
// (LastSystemError then tells why). The size is kept with the block.
void *PageAlloc(size_t bytes);
// Releases a block from PageAlloc; null is ignored.
void PageFree(void *block);
// The system's error code of the last failed call of this layer.
int LastSystemError();
// Ends the process at once with code (standard streams flushed).
[[noreturn]] void ExitProcess(int code);

// The system's description of its memory nodes; a test may point it at a
// copy of that tree (null restores the real one).
void SetNumaRoot(const char *directory);
// 1 with the highest node number in *highest, 0 when it cannot be told.
int NumaHighestNode(int *highest);
// 1 with the node's processors (the first 64) in *mask, 0 on failure.
int NumaNodeProcessorMask(int node, uint64_t *mask);
// The processor the calling thread runs on, -1 when unknown.
int CurrentProcessor();
// Binds the calling thread to mask; returns the previous mask, 0 on failure.
uint64_t SetThreadAffinity(uint64_t mask);
// Starts start(argument) on a new detached thread, bound to affinity from
// its first instruction when affinity is not 0. 1 on success.
int StartThread(int (*start)(int), int argument, uint64_t affinity);
