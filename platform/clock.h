// Wall clock for all timing.
#pragma once

#include <chrono>
#include <cstdint>

// Milliseconds of a monotonic clock; 64 bits so it never wraps.
inline int64_t GetTickCount() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Centiseconds since the first call, so the value stays small and positive.
inline int ReadClock() {
  static const int64_t origin = GetTickCount();
  return static_cast<int>((GetTickCount() - origin) / 10);
}
