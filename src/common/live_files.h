// The process-wide record of the temporary files and working folders that exist
// right now, so that a run ended by a signal (Ctrl-C, SIGTERM) leaves none of
// them behind.
#pragma once

#include <filesystem>

namespace zodader {

// Deletes every temporary file and working folder this process has open right
// now. Async-signal-safe: for a signal handler that ends the process at once.
void RemoveLiveTemporariesNow();

// For the writers in src/common: each name is recorded before it is created,
// so that no moment exists in which the file is there but the handler would not
// know it.
namespace live {

// The slot that records `path`, or -1 when none is free (or the path is too long
// to record); then the entry is simply not removed by the handler.
int Register(const std::filesystem::path& path, bool folder);
void Unregister(int slot);

// Brackets recording and creating one live file or folder. The removing
// handler first stops new brackets and then waits for those in progress, so
// that nothing is created after it has looked.
class CreationScope {
 public:
  CreationScope();
  ~CreationScope();
  CreationScope(const CreationScope&) = delete;
  CreationScope& operator=(const CreationScope&) = delete;
  // False once the handler has begun: create nothing.
  bool allowed() const { return allowed_; }

 private:
  bool allowed_;
};

}  // namespace live
}  // namespace zodader
