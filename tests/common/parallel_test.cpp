#include "common/parallel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>

#if defined(__linux__)
#include <sched.h>
#endif

namespace zodader {
namespace {

#if defined(__linux__)
// The count follows the affinity mask, not the machine's thread count.
TEST(Parallel, UsableCoresFollowsTheAffinityMask) {
  cpu_set_t saved;
  ASSERT_EQ(sched_getaffinity(0, sizeof saved, &saved), 0);
  const int allowed = CPU_COUNT(&saved);
  EXPECT_EQ(UsableCores(), static_cast<unsigned>(allowed));

  // Narrow this thread to its first allowed core, then to two when it may use two.
  std::vector<int> cores;
  for (int c = 0; c < CPU_SETSIZE && cores.size() < 2; ++c) {
    if (CPU_ISSET(c, &saved)) cores.push_back(c);
  }
  for (size_t take = 1; take <= cores.size(); ++take) {
    cpu_set_t narrow;
    CPU_ZERO(&narrow);
    for (size_t k = 0; k < take; ++k) CPU_SET(cores[k], &narrow);
    ASSERT_EQ(sched_setaffinity(0, sizeof narrow, &narrow), 0);
    EXPECT_EQ(UsableCores(), take);

    std::atomic<unsigned> runs{0};
    RunOnEveryCore([&] { ++runs; });
    EXPECT_EQ(runs.load(), take);
  }
  ASSERT_EQ(sched_setaffinity(0, sizeof saved, &saved), 0);
}
#endif

TEST(Parallel, RunOnEveryCoreRunsOncePerUsableCore) {
  std::atomic<unsigned> runs{0};
  RunOnEveryCore([&] { ++runs; });
  EXPECT_EQ(runs.load(), UsableCores());
  EXPECT_GE(UsableCores(), 1u);
}

}  // namespace
}  // namespace zodader
