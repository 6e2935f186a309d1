/*
 * Counts the processors in the process's affinity mask, falling back to the hardware thread count
 * when that query fails or gives none.
 */
#include "common/parallel.h"

#if defined(_WIN32)
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#elif defined(__linux__)
#include <sched.h>
#endif

namespace zodader {

unsigned UsableCores() {
#if defined(_WIN32)
  DWORD_PTR process_mask = 0;
  DWORD_PTR system_mask = 0;
  if (GetProcessAffinityMask(GetCurrentProcess(), &process_mask, &system_mask) != 0 &&
      process_mask != 0) {
    unsigned n = 0;
    // Each step clears the lowest set bit: 1011, 1010, 1000, 0 counts 3.
    for (DWORD_PTR m = process_mask; m != 0; m &= m - 1) ++n;
    return n;
  }
#elif defined(__linux__)
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    const int n = CPU_COUNT(&set);
    if (n > 0) return static_cast<unsigned>(n);
  }
#endif
  // hardware_concurrency may return 0 when unknown.
  return std::max(1u, std::thread::hardware_concurrency());
}

}  // namespace zodader
