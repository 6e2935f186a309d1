#include "image/cpu.h"

namespace zodader {

bool SimdPathAvailable(SimdPath path) {
  switch (path) {
    case SimdPath::kPortable:
      return true;
    case SimdPath::kAvx2:
#if ZODADER_AVX2
      return __builtin_cpu_supports("avx2") != 0;
#else
      return false;
#endif
  }
  return false;
}

SimdPath BestSimdPath() {
  // Asked once: the answer cannot change while the process runs.
  static const SimdPath best =
      SimdPathAvailable(SimdPath::kAvx2) ? SimdPath::kAvx2 : SimdPath::kPortable;
  return best;
}

}  // namespace zodader
