#include "app/cli/heap.h"

namespace zodader::cli {

// The Windows heap commits in steps of its own.
void PrepareHeapForWorkers() {}

}  // namespace zodader::cli
