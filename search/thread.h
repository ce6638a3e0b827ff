// Search threads. The search runs on one thread for now; the split fields of
// each block are kept so that split points slot in later.
#pragma once

#include "common/records.h"

// Releases the shared locks and block 0's lock (start-up).
void InitializeSMP();
// Spins until every configured thread has its blocks.
void WaitForAllThreadsInitialized();
// 1 when tree was split and its moves searched by copies; single thread: always 0.
int Thread(SearchTree *tree);
// 1 when the root may be split now; single thread: always 0.
int NextRootMoveParallel();
// Start routine of helper thread tid.
int ThreadInit(int tid);
// Starts the helper threads the configuration asks for and waits until they
// have their blocks (first search only).
void StartHelperThreads();
