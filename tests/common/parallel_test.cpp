#include "common/parallel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#if defined(__linux__)
#include <sched.h>
#endif

namespace zodader {
namespace {

// Runs RunOnEveryCore with work that records its thread and waits until
// `expected` runs have started (at most 30 s): the runs are on distinct
// threads, the caller's among them, and they overlap in time.
struct Runs {
  std::set<std::thread::id> threads;
  size_t calls = 0;
  bool all_met = true;
};
Runs RecordRuns(size_t expected) {
  std::mutex mutex;
  std::condition_variable arrived;
  Runs runs;
  RunOnEveryCore([&] {
    std::unique_lock lock(mutex);
    ++runs.calls;
    runs.threads.insert(std::this_thread::get_id());
    arrived.notify_all();
    if (!arrived.wait_for(lock, std::chrono::seconds(30), [&] { return runs.calls >= expected; })) {
      runs.all_met = false;
    }
  });
  return runs;
}

#if defined(__linux__)
// The cores this thread may use as the kernel lists them in
// /proc/thread-self/status ("Cpus_allowed_list:\t0-3,8,10-11").
unsigned AllowedCoresFromProc() {
  std::ifstream status("/proc/thread-self/status");
  std::string line;
  while (std::getline(status, line)) {
    const std::string key = "Cpus_allowed_list:";
    if (line.compare(0, key.size(), key) != 0) continue;
    std::stringstream list(line.substr(key.size()));
    std::string range;
    unsigned n = 0;
    while (std::getline(list, range, ',')) {
      const size_t dash = range.find('-');
      const unsigned first = static_cast<unsigned>(std::stoul(range.substr(0, dash)));
      const unsigned last = dash == std::string::npos
                                ? first
                                : static_cast<unsigned>(std::stoul(range.substr(dash + 1)));
      n += last - first + 1;
    }
    return n;
  }
  return 0;
}

// The count follows the affinity mask, not the machine's thread count.
TEST(Parallel, UsableCoresFollowsTheAffinityMask) {
  const unsigned allowed = AllowedCoresFromProc();
  ASSERT_GT(allowed, 0u);
  EXPECT_EQ(UsableCores(), allowed);

  // Narrow this thread to its first allowed core, then to two when it may use two.
  cpu_set_t saved;
  ASSERT_EQ(sched_getaffinity(0, sizeof saved, &saved), 0);
  std::vector<int> cores;
  for (int c = 0; c < CPU_SETSIZE && cores.size() < 2; ++c) {
    if (CPU_ISSET(c, &saved)) cores.push_back(c);
  }
  for (size_t take = 1; take <= cores.size(); ++take) {
    cpu_set_t narrow;
    CPU_ZERO(&narrow);
    for (size_t k = 0; k < take; ++k) CPU_SET(cores[k], &narrow);
    ASSERT_EQ(sched_setaffinity(0, sizeof narrow, &narrow), 0);
    ASSERT_EQ(AllowedCoresFromProc(), take);
    EXPECT_EQ(UsableCores(), take);

    const Runs runs = RecordRuns(take);
    EXPECT_EQ(runs.calls, take);
    EXPECT_EQ(runs.threads.size(), take);
    EXPECT_TRUE(runs.all_met);
  }
  ASSERT_EQ(sched_setaffinity(0, sizeof saved, &saved), 0);
}
#endif

TEST(Parallel, RunOnEveryCoreRunsOncePerUsableCoreAtOnce) {
  const unsigned cores = UsableCores();
  ASSERT_GE(cores, 1u);
  const Runs runs = RecordRuns(cores);
  EXPECT_EQ(runs.calls, cores);
  EXPECT_EQ(runs.threads.size(), cores);
  EXPECT_EQ(runs.threads.count(std::this_thread::get_id()), 1u);
  EXPECT_TRUE(runs.all_met);
}

}  // namespace
}  // namespace zodader
