// The few system calls the file-safety code is built on, one POSIX and one Win32
// implementation under these declarations. Internal to src/common: callers use
// the concerns built on top (bounded reads, the atomic writer, the working
// folder, the folder lock).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include "common/bounded_read.h"

namespace zodader::native {

// A descriptor (POSIX) or a HANDLE (Windows); kNoHandle when none is open.
using Handle = intptr_t;
inline constexpr Handle kNoHandle = -1;
using PathChar = std::filesystem::path::value_type;

// A regular file opened for reading, or kNoHandle. A FIFO, a device or a folder is
// refused without blocking; with Links::kRefuse so is a link at the last part.
Handle OpenRegular(const std::filesystem::path& path, Links links);

// Whether others may read a file this process creates and holds open (Windows
// share modes; POSIX has none).
enum class Sharing { kNone, kReads };

// Creates `path` new for writing: never over an existing entry, never through a
// link. kNoHandle on failure, with `exists` telling whether an entry of that name
// was in the way (the system's reason stays in errno on POSIX).
Handle CreateExclusive(const std::filesystem::path& path, Sharing sharing, bool* exists);

// Creates the folder `path`; false on failure, with `exists` as above.
bool MakeFolder(const std::filesystem::path& path, bool* exists);

// The names of the entries of `folder` (without "." and ".."), in the order the
// system gives them; empty when it cannot be read. Whole at any path length:
// the C++ library's folder listing on Windows is bound to 260 characters and
// under a longer path returns only some of the entries.
std::vector<std::filesystem::path> EntryNames(const std::filesystem::path& folder);

// Whether `path` itself (a link is not followed) is a folder.
bool IsFolder(const std::filesystem::path& path);

std::optional<uint64_t> FileSize(Handle handle);
// Reads until `size` bytes or the end of the file; nullopt on a read error.
std::optional<size_t> Read(Handle handle, uint8_t* data, size_t size);
bool Write(Handle handle, const uint8_t* data, size_t size);
bool Seek(Handle handle, uint64_t offset);
// Starts putting the range on disk without waiting; nothing where unsupported.
void StartWriteback(Handle handle, uint64_t offset, uint64_t length);
bool Close(Handle handle);
// Waits until the file's bytes are on disk.
bool Flush(Handle handle);

// Puts the file held open at `from` in place of `to`: flushes it, renames it
// onto `to` (replacing a file there when `replace`, else failing with errno
// EEXIST when anything is there), makes the rename durable and closes the
// handle. On POSIX the rename comes before the close, so that the file's lock
// (see TryLock) lasts until it has its final name. False when any step before the
// rename failed (nothing at `to` changed); the handle is closed either way.
bool CommitHeld(Handle handle, const std::filesystem::path& from, const std::filesystem::path& to,
                bool replace);

// Byte-range locks on one byte far past any content the tool writes, so that
// they never stand in the way of reading or writing the file (Windows locks are
// mandatory). POSIX open-file-description locks and Windows' LockFileEx see each
// other, also between wine and Linux programs (wine backs LockFileEx with POSIX
// record locks on the same file). A lock ends when its handle is closed or its
// process dies.
enum class LockKind { kShared, kExclusive };
enum class LockResult { kLocked, kBusy, kFailed };
// Tries once, without waiting; kExclusive needs a handle open for writing.
LockResult TryLock(Handle handle, LockKind kind);
void Unlock(Handle handle);

enum class OpenResult { kOpened, kExists, kMissing, kNotRegular, kInUse, kFailed };
// A file to lock, created new (never over an existing entry, never through a
// link) for reading and writing, which other processes may open, lock and delete.
Handle CreateLockFile(const std::filesystem::path& path, OpenResult* result);
// An existing regular file to lock, opened without following a link or waiting
// on a FIFO; for reading, and for writing too when `writable`. kInUse when a
// Windows program holds it without sharing.
Handle OpenLockFile(const std::filesystem::path& path, bool writable, OpenResult* result);
// Whether `path` still names the file held open (not replaced or removed since).
bool SameFile(Handle handle, const std::filesystem::path& path);
// Removes the name of the file held open (by `handle`, where the system needs it).
bool RemoveHeld(Handle handle, const std::filesystem::path& path);

// Async-signal-safe removal of a file or an empty folder (POSIX; Windows has no
// signals, and these are plain calls there).
bool RemoveFileNow(const PathChar* path);
bool RemoveFolderNow(const PathChar* path);
// Waits about a millisecond; async-signal-safe.
void PauseBriefly();

unsigned long CurrentProcessId();

}  // namespace zodader::native
