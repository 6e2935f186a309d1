#include <cstdlib>  // defines __GLIBC__ where the C library is glibc

#include "app/cli/heap.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace zodader::cli {

void PrepareHeapForWorkers() {
#if defined(__GLIBC__)
  constexpr int kHeapStep = 64 << 20;
  mallopt(M_TOP_PAD, kHeapStep);
#endif
}

}  // namespace zodader::cli
