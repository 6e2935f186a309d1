// Files replaced whole: a reader or a crash sees the old file or the new one,
// never a mixture, and a failure leaves the old one in place.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>

namespace zodader {

// A file replaced whole: the bytes go to a temporary file "NAME.zodader-PID-N.tmp"
// created exclusively in the target's folder, which is flushed to disk, renamed
// onto NAME and the folder flushed too. Until Commit nothing at NAME changes;
// a writer destroyed without Commit removes its temporary file. The writer holds
// a byte-range lock on its temporary file from before its first byte until it
// has its final name, which is how a later run tells a killed writer's file
// from a live one (RemoveStaleTemporaries).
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
  // Puts what is written so far on disk and waits for it, so that a Commit
  // that follows has no writing left to wait for.
  bool Flush();
  // Whether Commit may replace an entry at NAME.
  enum class Replace { kExisting, kNever };
  // Flushes, renames into place and flushes the folder; false when any step failed
  // (NAME is then as it was). With Replace::kNever it fails when anything is at
  // NAME by then (errno EEXIST), a link included.
  bool Commit(Replace replace = Replace::kExisting);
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
// `targets` left: regular files named "TARGET.zodader-PID-N.tmp" that hold bytes
// (so their writer had locked them) and that nobody holds locked any more. The
// process id in the name is never trusted (ids are reused, and a Linux id means
// nothing to a Windows program). An empty one is left: its writer may not have
// locked it yet. Returns how many were removed.
int RemoveStaleTemporaries(const std::filesystem::path& folder,
                           std::span<const std::string_view> targets);

}  // namespace zodader
