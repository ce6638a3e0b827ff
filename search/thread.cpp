#include "search/thread.h"

#include "platform/lock.h"

void InitializeSMP() {
  Unlock(shared->smp_lock);
  Unlock(shared->output_lock);
  Unlock(shared->root_lock);
  if (shared->block[0]) Unlock(shared->block[0]->lock);
}

void WaitForAllThreadsInitialized() {
  int wanted = shared->max_threads > 1 ? shared->max_threads : 1;
  while (shared->threads_initialized.load(std::memory_order_acquire) < wanted) CpuPause();
}

// PLACEHOLDER until the parallel search: no helper ever runs, so no node is split.
int Thread(SearchTree *tree) { return 0; }

int NextRootMoveParallel() { return 0; }

int ThreadInit(int tid) { return 0; }

// PLACEHOLDER until the parallel search: the search runs on thread 0 alone.
void StartHelperThreads() {}
