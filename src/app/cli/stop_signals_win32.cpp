#include <windows.h>

#include "app/cli/commands.h"
#include "app/cli/stop_signals.h"
#include "common/files.h"

namespace zodader::cli {

namespace {

// The system calls the handler on a thread of its own, so the job's threads are
// never interrupted; these are shared with it.
std::atomic<std::atomic<int>*> g_cancel_flag{nullptr};
std::atomic<int> g_requests_seen{0};
HANDLE g_job_ended = nullptr;  // set when the watched job is over

// How long a closing console waits for the cancelled job to clean up; the
// system ends the process a few seconds after the event whatever it does.
constexpr DWORD kCloseGraceMs = 2000;

[[noreturn]] void RemoveTemporariesAndEnd() {
  RemoveLiveTemporariesNow();
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_ERROR_HANDLE), "\n", 1, &written, nullptr);
  // Not ExitProcess: the job's threads may hold the C library's locks.
  TerminateProcess(GetCurrentProcess(), kExitCancelled);
  ExitProcess(kExitCancelled);  // not reached
}

void Cancel() {
  if (std::atomic<int>* flag = g_cancel_flag.load()) flag->store(1);
}

BOOL WINAPI OnConsoleEvent(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      if (g_requests_seen.fetch_add(1) >= 1) RemoveTemporariesAndEnd();
      Cancel();
      return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      Cancel();
      WaitForSingleObject(g_job_ended, kCloseGraceMs);
      RemoveTemporariesAndEnd();
    default:
      return FALSE;
  }
}

}  // namespace

struct StopSignals::Saved {};

StopSignals::StopSignals(std::atomic<int>* flag) {
  if (g_job_ended == nullptr) g_job_ended = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ResetEvent(g_job_ended);
  g_requests_seen.store(0);
  g_cancel_flag.store(flag);
  SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

StopSignals::~StopSignals() {
  SetConsoleCtrlHandler(OnConsoleEvent, FALSE);
  g_cancel_flag.store(nullptr);
  SetEvent(g_job_ended);
}

std::unique_ptr<std::thread> StartShieldedThread(std::function<void()> body) {
  return std::make_unique<std::thread>(std::move(body));
}

}  // namespace zodader::cli
