/*
 * Maps zero-filled blocks with mmap, reads processor lists from the system's node tree, and binds
 * and starts threads. Processor sets pass in and out as 64-bit masks, bit i for processor i, and
 * become a cpu_set_t only around the pthread calls. PageAlloc and a failed pthread_create leave
 * their code in last_error; the node and affinity functions report failure through their return
 * values alone.
 */
#include "platform/memory.h"

#include <pthread.h>
#include <sched.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Every block starts with this header so that PageFree knows its size;
// 128 bytes keep the caller's pointer on a 128-byte boundary.
static constexpr size_t BLOCK_HEADER = 128;
static int last_error = 0;
static char numa_root[256] = "/sys/devices/system/node";

void *PageAlloc(size_t bytes) {
  // Without this check the sum would wrap: SIZE_MAX - 127 bytes plus the header of 128 gives a
  // total of 0.
  if (bytes > SIZE_MAX - BLOCK_HEADER) {
    last_error = ENOMEM;
    return nullptr;
  }
  size_t total = bytes + BLOCK_HEADER;
  // Pages get physical memory when first touched, by default on the toucher's node; only the
  // header is written here.
  void *base = mmap(nullptr, total, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (base == MAP_FAILED) {
    last_error = errno ? errno : ENOMEM;
    return nullptr;
  }
  *static_cast<size_t *>(base) = total;
  return static_cast<char *>(base) + BLOCK_HEADER;
}

void PageFree(void *block) {
  if (!block) return;
  char *base = static_cast<char *>(block) - BLOCK_HEADER;
  // The stored size includes the header, so the whole mapping goes; block must be the exact
  // pointer PageAlloc returned.
  munmap(base, *reinterpret_cast<size_t *>(base));
}

int LastSystemError() { return last_error; }

void ExitProcess(int code) { exit(code); }

void SetNumaRoot(const char *directory) {
  snprintf(numa_root, sizeof(numa_root), "%s", directory ? directory : "/sys/devices/system/node");
}

// Reads a small text file of the node tree into buffer; 0 when missing.
static int ReadNodeFile(const char *name, char *buffer, size_t size) {
  char path[512];
  snprintf(path, sizeof(path), "%s/%s", numa_root, name);
  FILE *file = fopen(path, "r");
  if (!file) return 0;
  // One byte is kept for the closing zero; a longer file is cut to size - 1 bytes.
  size_t got = fread(buffer, 1, size - 1, file);
  fclose(file);
  buffer[got] = 0;
  return 1;
}

// Calls visit(first, last) for each range of a list such as "0-3,8,10-11";
// 0 when the text is not such a list.
template <typename Visit>
static int ParseRangeList(const char *text, Visit visit) {
  const char *p = text;
  int ranges = 0;
  while (*p && *p != '\n') {
    char *end;
    long first = strtol(p, &end, 10);
    if (end == p || first < 0) return 0;
    long last = first;
    p = end;
    if (*p == '-') {
      last = strtol(p + 1, &end, 10);
      if (end == p + 1 || last < first) return 0;
      p = end;
    }
    // Ranges before a malformed one have been visited by the time 0 is returned, so callers must
    // drop what they gathered. "0-3,8" visits (0, 3) and (8, 8).
    visit(first, last);
    ranges++;
    if (*p == ',')
      p++;
    else if (*p && *p != '\n')
      return 0;
  }
  return ranges > 0;
}

int NumaHighestNode(int *highest) {
  char text[1024];
  if (!ReadNodeFile("online", text, sizeof(text)) && !ReadNodeFile("possible", text, sizeof(text)))
    return 0;
  // A successful parse has visited a range with first >= 0, so the -1 does not survive it.
  long top = -1;
  if (!ParseRangeList(text, [&](long, long last) { top = last > top ? last : top; })) return 0;
  *highest = top > 1000000 ? 1000000 : static_cast<int>(top);
  return 1;
}

int NumaNodeProcessorMask(int node, uint64_t *mask) {
  char name[64], text[4096];
  snprintf(name, sizeof(name), "node%d/cpulist", node);
  *mask = 0;
  if (!ReadNodeFile(name, text, sizeof(text))) return 0;
  uint64_t bits = 0;
  int ok = ParseRangeList(text, [&](long first, long last) {
    // Stopping at 64 keeps the shift defined. "0-3,8" gives 0x10F; a list wholly above 63 gives
    // mask 0 with success.
    for (long cpu = first; cpu <= last && cpu < 64; cpu++) bits |= uint64_t(1) << cpu;
  });
  // An empty list is a node without processors, not a failure.
  if (!ok && text[0] != '\n' && text[0] != 0) return 0;
  *mask = bits;
  return 1;
}

int CurrentProcessor() { return sched_getcpu(); }

static uint64_t MaskFromSet(const cpu_set_t &set) {
  uint64_t mask = 0;
  for (int cpu = 0; cpu < 64; cpu++)
    if (CPU_ISSET(cpu, &set)) mask |= uint64_t(1) << cpu;
  return mask;
}

static cpu_set_t SetFromMask(uint64_t mask) {
  cpu_set_t set;
  CPU_ZERO(&set);
  for (int cpu = 0; cpu < 64; cpu++)
    if (mask & (uint64_t(1) << cpu)) CPU_SET(cpu, &set);
  return set;
}

uint64_t SetThreadAffinity(uint64_t mask) {
  cpu_set_t old_set;
  if (pthread_getaffinity_np(pthread_self(), sizeof(old_set), &old_set) != 0) return 0;
  // A mask of 0 becomes an empty set, which the system refuses, leaving the binding unchanged.
  cpu_set_t new_set = SetFromMask(mask);
  if (pthread_setaffinity_np(pthread_self(), sizeof(new_set), &new_set) != 0) return 0;
  return MaskFromSet(old_set);
}

struct ThreadStartRecord {
  int (*start)(int);
  int argument;
};

static void *RunThread(void *record_pointer) {
  // Copied and freed before start runs, so the record need not outlive the hand-over.
  ThreadStartRecord record = *static_cast<ThreadStartRecord *>(record_pointer);
  delete static_cast<ThreadStartRecord *>(record_pointer);
  record.start(record.argument);
  return nullptr;
}

int StartThread(int (*start)(int), int argument, uint64_t affinity) {
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) return 0;
  pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
  if (affinity) {
    // Binding through the attributes is the created-suspended-then-bound
    // sequence in one step: the thread never runs elsewhere.
    cpu_set_t set = SetFromMask(affinity);
    pthread_attr_setaffinity_np(&attributes, sizeof(set), &set);
  }
  auto *record = new ThreadStartRecord{start, argument};
  pthread_t thread;
  int failed = pthread_create(&thread, &attributes, RunThread, record);
  pthread_attr_destroy(&attributes);
  if (failed) {
    // No thread was made, so the record is still owned here; after a success RunThread frees it.
    delete record;
    last_error = failed;
    return 0;
  }
  return 1;
}
