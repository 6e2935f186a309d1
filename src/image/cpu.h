// Processor features the picture code picks its paths by. The build targets
// the base instruction set; the wider paths are compiled per function and run
// only where the processor has them.
#pragma once

// The AVX2 paths: x86 with GCC or clang. Not on Windows, whose 64-bit stack
// is only 16-byte aligned, below what the compilers assume for spilled
// 32-byte vectors. ZODADER_NO_SIMD builds the portable paths alone.
#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__)) && \
    !defined(_WIN32) && !defined(ZODADER_NO_SIMD)
#define ZODADER_AVX2 1
#else
#define ZODADER_AVX2 0
#endif

namespace zodader {

// The paths of the picture code that have more than one form.
enum class SimdPath {
  kPortable,  // the base instruction set (SSE2 on x86-64)
  kAvx2,
};

// Whether `path` is built and this processor runs it.
bool SimdPathAvailable(SimdPath path);
// The widest available path.
SimdPath BestSimdPath();

}  // namespace zodader
