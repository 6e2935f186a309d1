// File-system edges shared by the converters: whole-file reads of regular files
// with a size cap, case-insensitive lookup for folders copied from Windows,
// durable writes that never leave a half-written file behind, a working folder
// of the run's own, and a lock on an output folder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zodader {

// Whether a read may go through a symbolic link at the last part of the path.
enum class Links { kFollow, kRefuse };

// Reads at most `max_bytes` of the file; nullopt when it cannot be opened or is
// not a regular file (a FIFO, a device or a folder is never opened blocking).
std::optional<std::vector<uint8_t>> ReadFileUpTo(const std::filesystem::path& path,
                                                 size_t max_bytes, Links links = Links::kFollow);

// Reads at most `buffer.size()` bytes of the file into `buffer` without
// allocating; the number of bytes read, or nullopt when the file cannot be opened,
// is not a regular file or cannot be read.
std::optional<size_t> ReadFileInto(const std::filesystem::path& path, std::span<uint8_t> buffer,
                                   Links links = Links::kFollow);

// Finds `relative` (parts separated by '/') under `base`, trying the exact name
// first and then folding ASCII letter case on every part. When several entries
// of a folder match a part once case is folded, the exact one wins, else the
// first in name order.
std::optional<std::filesystem::path> FindPathIgnoringCase(const std::filesystem::path& base,
                                                          std::string_view relative);

// A file replaced whole: the bytes go to a temporary file "NAME.zodader-PID-N.tmp"
// created exclusively in the target's folder, which is flushed to disk, renamed
// onto NAME and the folder flushed too. Until Commit nothing at NAME changes;
// a writer destroyed without Commit removes its temporary file.
class AtomicFileWriter {
 public:
  explicit AtomicFileWriter(std::filesystem::path target);
  ~AtomicFileWriter();
  AtomicFileWriter(const AtomicFileWriter&) = delete;
  AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

  // False once anything failed (the temporary file could not be made or written).
  bool ok() const { return ok_; }
  bool Write(std::span<const uint8_t> bytes);
  // Moves the write position to `offset` bytes from the start of the file.
  bool Seek(uint64_t offset);
  // Asks the system to start putting `length` bytes from `offset` on disk
  // without waiting for them, so that Commit's flush has less left to do.
  // Does nothing where the system has no such request.
  void StartWriteback(uint64_t offset, uint64_t length);
  // Flushes, renames into place and flushes the folder; false when any step failed
  // (NAME is then as it was).
  bool Commit();
  // Closes and removes the temporary file; nothing at NAME changes.
  void Abandon();

 private:
  std::filesystem::path target_;
  std::filesystem::path temp_;
  intptr_t handle_ = -1;  // a descriptor (POSIX) or a HANDLE (Windows)
  int live_slot_ = -1;
  bool ok_ = false;
};

// Writes the pieces one after another through an AtomicFileWriter. On failure
// nothing at `path` changes.
bool WriteFileAtomically(const std::filesystem::path& path,
                         std::span<const std::span<const uint8_t>> pieces);

// Writes a whole file (replacing it); false when it cannot be created or written,
// or when `path` is a symbolic link (never written through).
bool WriteWholeFile(const std::filesystem::path& path, std::span<const uint8_t> bytes);

// Removes from `folder` the temporary files that an interrupted writer of one of
// `targets` left: regular files named "TARGET.zodader-PID-N.tmp" whose process
// is no longer running. Returns how many were removed.
int RemoveStaleTemporaries(const std::filesystem::path& folder,
                           std::span<const std::string_view> targets);

// Deletes every temporary file and working folder this process has open right
// now. Async-signal-safe: for a signal handler that ends the process at once.
void RemoveLiveTemporariesNow();

// A folder of this run's own under `parent`: "tmp" when it can be created fresh,
// otherwise a new "tmp-XXXXXX". Files are created in it exclusively (never over
// an existing file, never through a link), only files this folder wrote are read
// back, and Remove deletes exactly those files and then the folder.
class WorkingFolder {
 public:
  // nullopt when no folder could be created under `parent`.
  static std::optional<WorkingFolder> Create(const std::filesystem::path& parent);

  WorkingFolder(WorkingFolder&& other) noexcept;
  WorkingFolder& operator=(WorkingFolder&&) = delete;
  WorkingFolder(const WorkingFolder&) = delete;
  ~WorkingFolder();

  const std::filesystem::path& path() const { return path_; }

  // Writes `name` (a plain file name) with exactly `bytes`. A name this folder
  // already wrote is written again; any other existing entry makes it fail.
  bool WriteFile(const std::string& name, std::span<const uint8_t> bytes);
  // Reads back a file this folder wrote; nullopt for any other name.
  std::optional<size_t> ReadFile(const std::string& name, std::span<uint8_t> buffer) const;
  bool Wrote(const std::string& name) const { return files_.count(name) != 0; }

  // Leaves the folder and its files in place (the developer listing).
  void Keep();
  // Deletes the files this folder wrote and the folder (when nothing else is in it).
  void Remove();

 private:
  WorkingFolder(std::filesystem::path path, int live_slot);
  std::filesystem::path path_;
  std::map<std::string, int> files_;  // name -> live-temporary slot
  int live_slot_ = -1;
  bool active_ = true;
};

// An exclusive lock on an output folder, held from Acquire until destruction, so
// that two conversions never work in one folder at once. It is the file
// "zodader.lock" in the folder, locked with flock (POSIX) or opened without
// sharing (Windows); the kernel drops the lock when the process dies, so a lock
// file left by a killed run never blocks the next one.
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
