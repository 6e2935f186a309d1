// Running one piece of work on every core the process may use.
#pragma once

#include <algorithm>
#include <system_error>
#include <thread>
#include <vector>

namespace zodader {

// Cores this process may run on: its CPU affinity mask when the system tells
// it (a process started under `taskset -c 0-3` gets 4), else the hardware
// thread count; at least 1. More threads than this only compete for the cores.
unsigned UsableCores();

// Runs `work` on the calling thread and on one more thread per further usable
// core (as many as can be started), and returns once every run has returned.
// `work` shares its items out itself, for example through an atomic counter.
template <typename Work>
void RunOnEveryCore(const Work& work) {
  std::vector<std::thread> threads;
  const unsigned n = UsableCores();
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
