// Spin locks: an integer taken by atomically exchanging 1 into it until the
// old value was 0, released by storing 0.
#pragma once

#include <atomic>

using SpinLock = std::atomic<int>;

inline void CpuPause() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

inline void Lock(SpinLock &lock) {
  while (lock.exchange(1, std::memory_order_acquire) != 0)
    while (lock.load(std::memory_order_relaxed) != 0) CpuPause();
}

inline void Unlock(SpinLock &lock) { lock.store(0, std::memory_order_release); }
