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
bool FlushToDisk(Handle handle);
bool Close(Handle handle);

// Renames `from` onto `to`, replacing a file there, and makes the rename
// durable (the folder is flushed where the system needs it).
bool RenameOnto(const std::filesystem::path& from, const std::filesystem::path& to);

// Async-signal-safe removal of a file or an empty folder (POSIX; Windows has no
// signals, and these are plain calls there).
bool RemoveFileNow(const PathChar* path);
bool RemoveFolderNow(const PathChar* path);
// Waits about a millisecond; async-signal-safe.
void PauseBriefly();

unsigned long CurrentProcessId();
// True only when the system says that no process `pid` exists.
bool ProcessIsGone(unsigned long pid);

}  // namespace zodader::native
