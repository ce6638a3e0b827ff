#include "search/thread.h"

#include <cstring>

#include "common/console.h"
#include "platform/lock.h"
#include "search/numa.h"

// 1 from the start of a helper until it has left its loop for good. A slot is
// handed to a new helper only once the old one has cleared this, so that two
// threads never own one slot (the start layer's threads are detached, so this
// stands in for a join).
static std::atomic<int> helper_alive[MAX_THREADS];
// Failed block allocations, for the limited warnings.
static int block_failures = 0;
// Split blocks in use (under smp_lock): a count, since a scan of every
// thread's blocks inside the split lock would stall all threads.
static int blocks_in_use = 0;

// The slots below this are in use.
static inline int ThreadLimit() {
  int threads = shared->max_threads;
  return threads < 0 ? 0 : threads > MAX_THREADS ? MAX_THREADS : threads;
}

static inline SearchTree *Slot(int tid) {
  return shared->thread[tid].load(std::memory_order_acquire);
}

void InitializeSMP() {
  Unlock(shared->smp_lock);
  Unlock(shared->output_lock);
  Unlock(shared->root_lock);
  if (shared->block[0]) Unlock(shared->block[0]->lock);
}

void WaitForAllThreadsInitialized() {
  int wanted = ThreadLimit() > 1 ? ThreadLimit() : 1;
  while (shared->threads_initialized.load(std::memory_order_acquire) < wanted) CpuPause();
}

int ThreadInit(int tid) {
  SharedState &s = *shared;
  // A restarted helper finds its blocks from the last time and reuses them.
  ThreadMalloc(tid);
  for (int i = 0; i < SPLIT_BLOCKS; i++) {
    SearchTree *block = s.block[1 + SPLIT_BLOCKS * tid + i];
    std::memset(static_cast<void *>(block), 0, sizeof(SearchTree));
    block->used = 0;
    block->parent = NO_PARENT;
    Unlock(block->lock);
  }
  Lock(s.smp_lock);
  s.threads_initialized++;
  Unlock(s.smp_lock);
  // A helper told to end before all are up must not wait for the others.
  int wanted = ThreadLimit() > 1 ? ThreadLimit() : 1;
  while (s.threads_initialized.load(std::memory_order_acquire) < wanted && !s.quit_flag &&
         Slot(tid) != THREAD_END)
    CpuPause();
  ThreadWait(tid, nullptr);
  Lock(s.smp_lock);
  s.threads_initialized--;
  s.threads_started--;
  if (s.threads_started < 0) s.threads_started = 0;
  Unlock(s.smp_lock);
  helper_alive[tid].store(0, std::memory_order_release);
  return 0;
}

int ThreadWait(int tid, SearchTree *waiting) {
  SharedState &s = *shared;
  for (;;) {
    // 1. Idle.
    Lock(s.smp_lock);
    s.idle_threads++;
    Unlock(s.smp_lock);
    // 2. An owner waits for its copies alone: it leaves only through its own
    // split point, so an end order cannot strand copies that merge into it.
    SearchTree *work;
    while (!(work = Slot(tid))) {
      if (waiting ? waiting->helper_count.load(std::memory_order_acquire) == 0
                  : s.quit_flag.load(std::memory_order_relaxed) != 0)
        break;
      CpuPause();
    }
    // 3. Quit.
    if (!waiting && !work && s.quit_flag) {
      Lock(s.smp_lock);
      s.idle_threads--;
      Unlock(s.smp_lock);
      return 1;
    }
    // 4. Busy again.
    Lock(s.smp_lock);
    if (!Slot(tid)) s.thread[tid] = waiting;
    s.idle_threads--;
    work = Slot(tid);
    Unlock(s.smp_lock);
    // 5. The awaited split is done.
    if (waiting && work == waiting) return 0;
    // 6. Told to end.
    if (work == THREAD_END) {
      if (waiting) {
        // No end order reaches a thread inside a search; should one come, the
        // split point is finished first and the order kept for the outer loop.
        while (waiting->helper_count.load(std::memory_order_acquire)) CpuPause();
        return 0;
      }
      Lock(s.output_lock);
      Print(DISPLAY_GENERAL, "thread %d exiting\n", tid);
      Unlock(s.output_lock);
      return 1;
    }
    if (!work) continue;
    // 7. Search the work.
    int value = SearchSMP(work, work->alpha, work->beta, work->value, work->wtm, work->depth,
                          work->ply, work->threat);
    // 8. Merge the result into the parent.
    SearchTree *parent = work->parent;
    Lock(s.smp_lock);
    Lock(parent->lock);
    CopyFromSMP(parent, work, value);
    parent->helpers[tid] = nullptr;
    parent->helper_count.fetch_sub(1, std::memory_order_release);
    Unlock(parent->lock);
    s.thread[tid] = nullptr;
    Unlock(s.smp_lock);
  }
}

int Thread(SearchTree *tree) {
  SharedState &s = *shared;
  int threads = ThreadLimit();
  int owner = tree->thread_id;
  // 1. A look without the lock first: most offers find every slot busy,
  // and taking the lock for nothing slows the threads that need it.
  int idle = 0;
  for (int i = 0; i < threads; i++)
    if (!Slot(i)) idle++;
  if (!idle) return 0;
  Lock(s.smp_lock);
  idle = 0;
  for (int i = 0; i < threads; i++)
    if (!Slot(i)) idle++;
  if (!idle || tree->stop.load(std::memory_order_relaxed)) {
    Unlock(s.smp_lock);
    return 0;
  }
  // 2. Count the split; the owner joins it.
  s.splits++;
  s.thread[owner] = nullptr;
  tree->helper_count.store(0, std::memory_order_relaxed);
  // 3. Copies for the idle threads.
  for (int i = 0; i < MAX_THREADS; i++) tree->helpers[i] = nullptr;
  int group = s.smpgroup.load(std::memory_order_relaxed);
  if (group < 1) group = 1;
  int copies = 0;
  // The owner's own copy comes first, so that the group always includes the
  // node's own thread (with a group of 1 the node is searched by it alone).
  for (int n = -1; n < threads && copies < group; n++) {
    int i = n < 0 ? owner : n;
    if ((n >= 0 && i == owner) || Slot(i)) continue;
    SearchTree *copy = CopyToSMP(tree, i);
    if (!copy) continue;
    tree->helpers[i] = copy;
    copy->thread_id = i;
    copy->parent = tree;
    copies++;
  }
  tree->helper_count.store(copies, std::memory_order_relaxed);
  // 4. The split value.
  tree->split_value = tree->value;
  // 5. The owner's slot goes back under the lock: an idle slot seen by another
  // split in between would be handed work that nobody searches.
  if (!copies) {
    s.thread[owner] = tree;
    Unlock(s.smp_lock);
    return 0;
  }
  // 6. Hand out the copies.
  for (int i = 0; i < threads; i++)
    if (tree->helpers[i]) s.thread[i] = tree->helpers[i];
  Unlock(s.smp_lock);
  ThreadWait(owner, tree);
  return 1;
}

// The first free block among the count blocks from first, or null.
static SearchTree *FreeBlock(int first, int count) {
  for (int i = first; i < first + count; i++) {
    SearchTree *block = shared->block[i];
    if (block && !block->used) return block;
  }
  return nullptr;
}

SearchTree *CopyToSMP(SearchTree *parent, int tid) {
  SharedState &s = *shared;
  int threads = ThreadLimit() > 1 ? ThreadLimit() : 1;
  // 1. Blocks on the thread's own node first.
  SearchTree *child = FreeBlock(1 + SPLIT_BLOCKS * tid, SPLIT_BLOCKS);
  if (!child) {
    block_failures++;
    if (block_failures < 6)
      Print(DISPLAY_GENERAL, "WARNING.  optimal SMP block cannot be allocated, thread %d\n", tid);
    child = FreeBlock(1, SPLIT_BLOCKS * threads);
    if (!child) {
      if (block_failures < 6) Print(DISPLAY_GENERAL, "ERROR.  no SMP block can be allocated\n");
      return nullptr;
    }
  }
  // 2. Count the blocks in use.
  if (blocks_in_use > s.max_split_blocks) s.max_split_blocks = blocks_in_use;
  blocks_in_use++;
  // 3. A fresh copy.
  child->used = 1;
  child->stop = 0;
  for (int i = 0; i < MAX_THREADS; i++) child->helpers[i] = nullptr;
  child->helper_count.store(0, std::memory_order_relaxed);
  // 4. The copy gets what its subtree reads: the board, the line so far,
  // the picker state, the repetition lists and the per-ply history.
  int ply = parent->ply;
  child->position = parent->position;
  child->pv[ply - 1] = parent->pv[ply - 1];
  child->pv[ply] = parent->pv[ply];
  child->next_status[ply] = parent->next_status[ply];
  child->saved_hash_key[ply] = parent->saved_hash_key[ply];
  child->saved_pawn_hash_key[ply] = parent->saved_pawn_hash_key[ply];
  for (int side = 0; side < 2; side++) {
    int length = parent->repetition_index[side];
    child->repetition_index[side] = length;
    length = length < 0 ? 0 : length > REPETITION_SIZE ? REPETITION_SIZE : length;
    std::memcpy(child->repetition_list[side], parent->repetition_list[side],
                sizeof(uint64_t) * size_t(length));
  }
  child->hash_move[ply] = parent->hash_move[ply];
  for (int p = 1; p <= ply + 1; p++) {
    child->status[p] = parent->status[p];
    child->current_move[p] = parent->current_move[p];
    child->in_check[p] = parent->in_check[p];
    child->picked_phase[p] = parent->picked_phase[p];
  }
  for (int p = 1; p < MAXPLY; p++) child->killers[p] = parent->killers[p];
  child->alpha = parent->alpha;
  child->beta = parent->beta;
  child->value = parent->value;
  child->wtm = parent->wtm;
  child->ply = ply;
  child->depth = parent->depth;
  child->threat = parent->threat;
  std::memcpy(child->root_move_text, parent->root_move_text, sizeof child->root_move_text);
  std::memcpy(child->root_move_count_text, parent->root_move_count_text,
              sizeof child->root_move_count_text);
  // The picker's moves stay in the parent's list; the copy's own plies start
  // at the front of its list (ply - 1 too, so no one-reply count is read
  // from a list the copy does not have).
  child->list_end[ply - 1] = child->move_list;
  child->list_end[ply] = child->move_list;
  child->nodes_searched = 0;
  child->fail_high_count = 0;
  child->fail_high_first_count = 0;
  child->evaluation_count = 0;
  child->egtb_probe_count = 0;
  child->egtb_hit_count = 0;
  child->check_extension_count = 0;
  child->one_reply_extension_count = 0;
  child->mate_extension_count = 0;
  child->passed_pawn_extension_count = 0;
  child->reduction_candidate_count = 0;
  child->reduction_count = 0;
  child->split_value = 0;
  return child;
}

void CopyFromSMP(SearchTree *parent, SearchTree *child, int value) {
  // 1. A stopped copy's result is partial and is not merged.
  if (child->nodes_searched) {
    if (!child->stop.load(std::memory_order_relaxed) && value > parent->split_value) {
      int ply = parent->ply;
      parent->pv[ply] = child->pv[ply];
      parent->split_value = value;
      for (int p = 1; p < MAXPLY; p++) parent->killers[p] = child->killers[p];
    }
  }
  // 2. Counts back to the parent.
  parent->nodes_searched += child->nodes_searched;
  parent->fail_high_count += child->fail_high_count;
  parent->fail_high_first_count += child->fail_high_first_count;
  parent->evaluation_count += child->evaluation_count;
  parent->egtb_probe_count += child->egtb_probe_count;
  parent->egtb_hit_count += child->egtb_hit_count;
  parent->check_extension_count += child->check_extension_count;
  parent->one_reply_extension_count += child->one_reply_extension_count;
  parent->mate_extension_count += child->mate_extension_count;
  parent->passed_pawn_extension_count += child->passed_pawn_extension_count;
  parent->reduction_candidate_count += child->reduction_candidate_count;
  parent->reduction_count += child->reduction_count;
  // 3. Free the block.
  child->used = 0;
  blocks_in_use--;
}

void ThreadStop(SearchTree *block) {
  Lock(block->lock);
  block->stop.store(1, std::memory_order_relaxed);
  for (int i = 0; i < MAX_THREADS; i++)
    if (block->helpers[i]) ThreadStop(block->helpers[i]);
  Unlock(block->lock);
}

int NextRootMoveParallel() {
  SharedState &s = *shared;
  int index = 0;
  while (index < s.root_move_count && (s.root_moves[index].status & ROOT_HANDED_OUT)) index++;
  if (index < s.root_move_count && (s.root_moves[index].status & ROOT_SEARCH_ALONE)) return 0;
  if (s.root_value >= s.last_root_value - 33) return 1;
  if (index > s.root_move_count / 3) return 1;
  return 0;
}

// Waits until helper tid, told to end, has left for good.
static void WaitForHelperExit(int tid) {
  while (helper_alive[tid].load(std::memory_order_acquire)) CpuPause();
}

void StartHelperThreads() {
  SharedState &s = *shared;
  // A helper told to end ("new", "mt") may still be on its way out: its
  // slot, its blocks and the counts are free only once it has gone.
  for (int i = 1; i < MAX_THREADS; i++)
    if (Slot(i) == THREAD_END) WaitForHelperExit(i);
  int threads = ThreadLimit();
  if (threads < 2) return;
  for (int i = 1; i < threads; i++) {
    if (helper_alive[i].load(std::memory_order_acquire)) continue;
    Print(DISPLAY_GENERAL, "starting thread %d\n", i);
    s.thread[i] = nullptr;
    helper_alive[i].store(1, std::memory_order_release);
    Lock(s.smp_lock);
    s.threads_started++;
    Unlock(s.smp_lock);
    if (!NumaStartThread(ThreadInit, i)) {
      // The wait below would never end: search with the helpers that run.
      helper_alive[i].store(0, std::memory_order_release);
      Lock(s.smp_lock);
      s.threads_started--;
      Unlock(s.smp_lock);
      Print(DISPLAY_ALWAYS, "ERROR.  thread %d could not be started, max threads set to %d\n", i,
            i);
      s.max_threads = i;
      break;
    }
  }
  WaitForAllThreadsInitialized();
}

void EndHelperThreads(int first) {
  SharedState &s = *shared;
  if (first < 1) first = 1;
  for (int i = first; i < MAX_THREADS; i++)
    if (helper_alive[i].load(std::memory_order_acquire)) s.thread[i] = THREAD_END;
  for (int i = first; i < MAX_THREADS; i++)
    if (Slot(i) == THREAD_END) WaitForHelperExit(i);
}

int HelperThreadsAlive() {
  int alive = 0;
  for (int i = 1; i < MAX_THREADS; i++) alive += helper_alive[i].load(std::memory_order_acquire);
  return alive;
}
