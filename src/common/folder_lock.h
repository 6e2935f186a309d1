// A lock on an output folder, so that two conversions never work in one folder
// at once.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>

namespace zodader {

// An exclusive lock on an output folder, held from Acquire until destruction, so
// that two conversions never work in one folder at once. It is a byte-range lock
// on the file "zodader.lock" in the folder, which the Linux command line and the
// Windows programs (also under wine) all see; the system drops it when the
// process dies, so a lock file left by a killed run never blocks the next one.
// A lock file that is not a regular file (a folder, a link, a FIFO), or that
// cannot be created, opened or locked, gives kUnavailable: the caller refuses
// to work in the folder rather than work unlocked.
class FolderLock {
 public:
  enum class Outcome { kAcquired, kBusy, kUnavailable };
  static FolderLock Acquire(const std::filesystem::path& folder);

  FolderLock(FolderLock&& other) noexcept;
  FolderLock& operator=(FolderLock&&) = delete;
  FolderLock(const FolderLock&) = delete;
  ~FolderLock();

  Outcome outcome() const { return outcome_; }

 private:
  FolderLock() = default;
  std::filesystem::path path_;
  intptr_t handle_ = -1;
  int live_slot_ = -1;
  bool remove_ = false;  // the file is ours to delete at the end
  Outcome outcome_ = Outcome::kUnavailable;
};

inline constexpr std::string_view kFolderLockName{"zodader.lock"};

}  // namespace zodader
