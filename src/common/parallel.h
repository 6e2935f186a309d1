// Running one piece of work on every hardware thread.
#pragma once

#include <algorithm>
#include <system_error>
#include <thread>
#include <vector>

namespace zodader {

// Runs `work` on the calling thread and on one more thread per further hardware
// thread (as many as can be started), and returns once every run has returned.
// `work` shares its items out itself, for example through an atomic counter.
template <typename Work>
void RunOnEveryCore(const Work& work) {
  std::vector<std::thread> threads;
  const unsigned n = std::max(1u, std::thread::hardware_concurrency());
  for (unsigned t = 1; t < n; ++t) {
    try {
      threads.emplace_back(work);
    } catch (const std::system_error&) {
      break;  // go on with the threads that did start
    }
  }
  work();
  for (auto& t : threads) t.join();
}

}  // namespace zodader
