#pragma once
// Peak resident memory of a benchmark step: the kernel's high-water mark (VmHWM) above the resident
// set at the step's start, the allocator's free memory given back first.
#include <malloc.h>

#include <cstddef>
#include <cstring>
#include <fstream>
#include <string>

namespace tulvitv::bench {

// A "Key:" line of /proc/self/status, in KiB (0 when absent).
inline long status_kb(const char* key) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(key, 0) == 0) return std::stol(line.substr(std::strlen(key)));
  return 0;
}

// Starts a measurement: trims the allocator, resets the high-water mark to the current resident
// set and returns that set (KiB).
inline long peak_start() {
  malloc_trim(0);
  std::ofstream("/proc/self/clear_refs") << "5";
  return status_kb("VmRSS:");
}

// Bytes the allocator has handed out and not had back, the large blocks it maps on their own
// included.
inline size_t heap_in_use() {
  const auto m = mallinfo2();
  return m.uordblks + m.hblkhd;
}

// MiB reached above `base_kb` since `peak_start`.
inline double peak_mib(long base_kb) { return static_cast<double>(status_kb("VmHWM:") - base_kb) / 1024.0; }

}  // namespace tulvitv::bench
