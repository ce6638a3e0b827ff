// Search threads and split points: up to eight threads share one tree, each
// idle helper spinning until a node hands it a copy of its state.
#pragma once

#include "common/records.h"

// Releases the shared locks and block 0's lock (start-up).
void InitializeSMP();
// Start routine of helper thread tid; returns 0 when the thread ends.
int ThreadInit(int tid);
// Spins until every configured thread has its blocks.
void WaitForAllThreadsInitialized();
// Waiting loop of thread tid; waiting is the split point it owns, or null for
// an idle helper. Returns 0 when waiting has finished, 1 when the thread is to end.
int ThreadWait(int tid, SearchTree *waiting);
// 1 when tree was split and all its moves searched by copies (the result in
// tree->split_value), 0 when no split happened. The split parameters of tree
// must be filled in.
int Thread(SearchTree *tree);
// A free block prepared as a copy of parent for thread tid, or null
// (under smp_lock).
SearchTree *CopyToSMP(SearchTree *parent, int tid);
// Merges a finished copy into its split point (under smp_lock and the parent's lock).
void CopyFromSMP(SearchTree *parent, SearchTree *child, int value);
// Stops block and all its copies, recursively.
void ThreadStop(SearchTree *block);
// 1 when the root may be split now.
int NextRootMoveParallel();
// Starts the helpers that the thread count asks for and that do not run yet,
// after any helper told to end has gone, and waits until all have their blocks.
void StartHelperThreads();
// Tells helpers first..7 to end and returns once they have left.
void EndHelperThreads(int first);
// Helper threads running now.
int HelperThreadsAlive();

// Best value this copy of a split point found, alpha when none was better
// (searchmp.cpp).
int SearchSMP(SearchTree *block, int alpha, int beta, int value, int wtm, int depth, int ply,
              int threat);
