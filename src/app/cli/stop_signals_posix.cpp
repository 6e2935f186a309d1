#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <array>

#include "app/cli/commands.h"
#include "app/cli/stop_signals.h"
#include "common/files.h"

namespace zodader::cli {

namespace {

// The running job's flag, for the signals that cancel it.
std::atomic<int>* g_cancel_flag = nullptr;
std::atomic<int> g_signals_seen{0};

// The first SIGINT, SIGTERM or SIGHUP cancels the job as Ctrl-C does; the next
// one ends the process at once, after deleting the temporary files and the
// working folder of the run (async-signal-safe calls only).
extern "C" void OnStopSignal(int) {
  if (g_signals_seen.fetch_add(1) >= 1) {
    RemoveLiveTemporariesNow();
    static const char kNewline = '\n';
    [[maybe_unused]] const ssize_t n = write(STDERR_FILENO, &kNewline, 1);
    _exit(kExitCancelled);
  }
  if (g_cancel_flag != nullptr) g_cancel_flag->store(1);
}

constexpr std::array<int, 3> kStopSignals{SIGINT, SIGTERM, SIGHUP};

}  // namespace

struct StopSignals::Saved {
  std::array<struct sigaction, 3> previous{};
};

StopSignals::StopSignals(std::atomic<int>* flag) : saved_(std::make_unique<Saved>()) {
  g_cancel_flag = flag;
  g_signals_seen.store(0);
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  for (size_t i = 0; i < kStopSignals.size(); ++i) {
    sigaction(kStopSignals[i], &action, &saved_->previous[i]);
  }
}

StopSignals::~StopSignals() {
  for (size_t i = 0; i < kStopSignals.size(); ++i) {
    sigaction(kStopSignals[i], &saved_->previous[i], nullptr);
  }
  g_cancel_flag = nullptr;
}

std::unique_ptr<std::thread> StartShieldedThread(std::function<void()> body) {
  // The new thread (and the threads it starts) inherits the blocked mask.
  sigset_t stops, previous;
  sigemptyset(&stops);
  for (const int s : kStopSignals) sigaddset(&stops, s);
  pthread_sigmask(SIG_BLOCK, &stops, &previous);
  auto thread = std::make_unique<std::thread>(std::move(body));
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  return thread;
}

}  // namespace zodader::cli
