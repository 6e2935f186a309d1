// What stops a conversion from outside: Ctrl-C, and on POSIX SIGTERM and SIGHUP,
// on Windows Ctrl-Break and the console's closing. The first one cancels the job
// as the dialog's button does; a second ends the process at once with status
// 130, after removing the temporary files and the working folder of this run.
// A console that closes (Windows) gives no time for a second one: it cancels and
// waits a moment for the job to clean up, then removes what is left and ends.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

namespace zodader::cli {

// Watches for the stop requests while it lives; `flag` is the job's cancel flag.
class StopSignals {
 public:
  explicit StopSignals(std::atomic<int>* flag);
  ~StopSignals();
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

 private:
  struct Saved;
  std::unique_ptr<Saved> saved_;
};

// Starts `body` on a thread of its own that a stop request never interrupts
// (POSIX: the stop signals are blocked in it and in the threads it starts, so
// that the handler never runs in the middle of creating a file).
std::unique_ptr<std::thread> StartShieldedThread(std::function<void()> body);

}  // namespace zodader::cli
