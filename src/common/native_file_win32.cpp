/*
 * Provides the file operations the rest of the program uses on Windows, on top of Win32 handles.
 * Handles cross the interface as plain Handle values and are turned back into HANDLE for each
 * system call. Failure shows in the return value or in an OpenResult; opening, exclusive creation
 * and folder creation also leave a reason in errno. The lock functions work as a sequence: a token
 * file is created or opened, locked, compared with its path, and finally marked for deletion
 * through the same handle before that handle is closed.
 */
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <algorithm>
#include <cerrno>

#include "common/native_file.h"

namespace zodader::native {
namespace fs = std::filesystem;

namespace {
HANDLE AsHandle(Handle h) {
  return reinterpret_cast<HANDLE>(h);
}
// The system's failure value becomes kNoHandle, so callers have one value to test for.
Handle FromHandle(HANDLE h) {
  return h == INVALID_HANDLE_VALUE ? kNoHandle : reinterpret_cast<Handle>(h);
}
// The system's reason for the last failure as an errno value, so that messages
// say why ("File exists", "Permission denied") as they do on POSIX.
void KeepReason() {
  // Has to run straight after the failed call, since a later system call may replace the last
  // error. Codes not listed become EIO; a file held open by someone else, for instance, is a
  // sharing violation and ends as EACCES.
  switch (GetLastError()) {
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      errno = EEXIST;
      break;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
      errno = ENOENT;
      break;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      errno = EACCES;
      break;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      errno = ENOSPC;
      break;
    case ERROR_WRITE_PROTECT:
      errno = EROFS;
      break;
    default:
      errno = EIO;
      break;
  }
}
}  // namespace

Handle OpenRegular(const fs::path& path, Links links) {
  DWORD flags = FILE_ATTRIBUTE_NORMAL;
  // With this flag a link is opened itself instead of its target, so the attribute test below sees
  // the reparse point and turns it down.
  if (links == Links::kRefuse) flags |= FILE_FLAG_OPEN_REPARSE_POINT;
  // Sharing reads alone makes the open fail while someone has the file open for writing, and keeps
  // writers and deletion out until the handle is closed.
  HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, flags,
                         nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    KeepReason();
    return kNoHandle;
  }
  BY_HANDLE_FILE_INFORMATION info;
  if (GetFileType(h) != FILE_TYPE_DISK || !GetFileInformationByHandle(h, &info) ||
      (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) {
    CloseHandle(h);
    return kNoHandle;
  }
  return FromHandle(h);
}

Handle CreateExclusive(const fs::path& path, Sharing sharing, bool* exists) {
  // CREATE_NEW fails on any existing entry, a link included, and never follows one.
  // Deletion is shared so that a second Ctrl-C can remove the file while a thread
  // still writes it (RemoveLiveTemporariesNow), as unlink can on POSIX.
  const DWORD share = FILE_SHARE_DELETE | (sharing == Sharing::kReads ? FILE_SHARE_READ : 0);
  HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, share, nullptr, CREATE_NEW,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  *exists = h == INVALID_HANDLE_VALUE && GetLastError() == ERROR_FILE_EXISTS;
  if (h == INVALID_HANDLE_VALUE) KeepReason();
  return FromHandle(h);
}

bool MakeFolder(const fs::path& path, bool* exists) {
  // An existing name gives ERROR_ALREADY_EXISTS here, but ERROR_FILE_EXISTS from CreateFileW with
  // CREATE_NEW. WorkingFolder::Create relies on the distinction: it tries another name when the
  // entry exists and gives up on other failures.
  const bool made = CreateDirectoryW(path.c_str(), nullptr) != 0;
  *exists = !made && GetLastError() == ERROR_ALREADY_EXISTS;
  if (!made) KeepReason();
  return made;
}

// Returns bare names without the folder in front. A folder that cannot be listed gives an empty
// list, just as one without entries does.
std::vector<fs::path> EntryNames(const fs::path& folder) {
  std::vector<fs::path> names;
  const fs::path pattern = (folder.empty() ? fs::path(L".") : folder) / L"*";
  WIN32_FIND_DATAW data;
  HANDLE h =
      FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr, 0);
  if (h == INVALID_HANDLE_VALUE) return names;
  do {
    const std::wstring_view name(data.cFileName);
    if (name != L"." && name != L"..") names.emplace_back(std::wstring(name));
  } while (FindNextFileW(h, &data));
  FindClose(h);
  return names;
}

bool IsFolder(const fs::path& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  // INVALID_FILE_ATTRIBUTES has all bits set, so without the first test a missing path would look
  // like a folder.
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

std::optional<uint64_t> FileSize(Handle handle) {
  LARGE_INTEGER size;
  if (!GetFileSizeEx(AsHandle(handle), &size)) return std::nullopt;
  return static_cast<uint64_t>(size.QuadPart);
}

// Reads on until the buffer is full or the file ends, so a result below `size` means the end was
// reached. An error gives nullopt even when earlier rounds have already filled part of the buffer.
std::optional<size_t> Read(Handle handle, uint8_t* data, size_t size) {
  size_t done = 0;
  while (done < size) {
    // ReadFile takes a 32-bit count, so large requests go in pieces of at most 1 GiB: 2.5 GiB is
    // asked for as 1, 1 and 0.5 GiB.
    const DWORD want = static_cast<DWORD>(std::min<size_t>(size - done, 1u << 30));
    DWORD got = 0;
    if (!ReadFile(AsHandle(handle), data + done, want, &got, nullptr)) return std::nullopt;
    if (got == 0) break;
    done += got;
  }
  return done;
}

bool Write(Handle handle, const uint8_t* data, size_t size) {
  while (size > 0) {
    const DWORD want = static_cast<DWORD>(std::min<size_t>(size, 1u << 30));
    DWORD put = 0;
    // A short write is continued from where it stopped. One that succeeds with zero bytes counts
    // as failure, since the loop would otherwise never end. Earlier pieces may already be in the
    // file by then; WorkingFolder::WriteFile deletes it in that case.
    if (!WriteFile(AsHandle(handle), data, want, &put, nullptr) || put == 0) return false;
    data += put;
    size -= put;
  }
  return true;
}

bool Seek(Handle handle, uint64_t offset) {
  LARGE_INTEGER to;
  to.QuadPart = static_cast<LONGLONG>(offset);
  return SetFilePointerEx(AsHandle(handle), to, nullptr, FILE_BEGIN) != 0;
}

// Does nothing here; Flush and CommitHeld are what force data to disk.
void StartWriteback(Handle, uint64_t, uint64_t) {}

bool Close(Handle handle) {
  return CloseHandle(AsHandle(handle)) != 0;
}

bool Flush(Handle handle) {
  return FlushFileBuffers(AsHandle(handle)) != 0;
}

// Takes over the handle: it is closed on every path, even after a failed flush, so the caller must
// not close it again. The flush comes before the rename so that the final name does not appear
// ahead of its contents. On failure `from` is not removed here.
bool CommitHeld(Handle handle, const fs::path& from, const fs::path& to, bool replace) {
  // A file open without sharing cannot be renamed: closed first.
  const bool flushed = FlushFileBuffers(AsHandle(handle)) != 0;
  const bool closed = CloseHandle(AsHandle(handle)) != 0;
  if (!flushed || !closed) return false;
  // Write-through makes the call return only once the move has reached the disk. Without
  // `replace`, an existing target makes the move fail and is reported as EEXIST.
  const DWORD flags = MOVEFILE_WRITE_THROUGH | (replace ? MOVEFILE_REPLACE_EXISTING : 0);
  if (MoveFileExW(from.c_str(), to.c_str(), flags)) return true;
  const DWORD error = GetLastError();
  if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) errno = EEXIST;
  return false;
}

// Removing what a failed write left keeps the thread's last error: it is the
// reason of the failure, which the front end shows.
bool RemoveFileNow(const PathChar* path) {
  const DWORD reason = GetLastError();
  const bool removed = DeleteFileW(path) != 0;
  SetLastError(reason);
  return removed;
}

// Windows refuses to remove a folder that still has entries, and WorkingFolder::Remove counts on
// this to leave other people's files alone.
bool RemoveFolderNow(const PathChar* path) {
  const DWORD reason = GetLastError();
  const bool removed = RemoveDirectoryW(path) != 0;
  SetLastError(reason);
  return removed;
}

void PauseBriefly() {
  Sleep(1);
}

unsigned long CurrentProcessId() {
  return static_cast<unsigned long>(GetCurrentProcessId());
}

namespace {
// Far past any database; the same byte on both systems.
constexpr DWORD kLockOffset = 0x7FFF0000;

// Lock files are opened with full sharing so that another run can open them too and learn from the
// lock, not from a failed open, whether the owner is alive.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Whether an open handle is a regular file on disk (no folder, link or device).
bool IsRegular(HANDLE h) {
  BY_HANDLE_FILE_INFORMATION info;
  return GetFileType(h) == FILE_TYPE_DISK && GetFileInformationByHandle(h, &info) &&
         (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0;
}
}  // namespace

// Locks a single byte far beyond the contents. Windows enforces such locks on ordinary reads and
// writes, so a lock over the signature itself would get in their way. Shared locks can coexist,
// while an exclusive one shuts out the rest: a live run's exclusive lock makes the shared attempt
// in RemoveWhenAbandoned return kBusy, and its folder is left.
LockResult TryLock(Handle handle, LockKind kind) {
  OVERLAPPED at = {};
  at.Offset = kLockOffset;
  DWORD flags = LOCKFILE_FAIL_IMMEDIATELY;
  if (kind == LockKind::kExclusive) flags |= LOCKFILE_EXCLUSIVE_LOCK;
  if (LockFileEx(AsHandle(handle), flags, 0, 1, 0, &at)) return LockResult::kLocked;
  const DWORD error = GetLastError();
  return error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING ? LockResult::kBusy
                                                                    : LockResult::kFailed;
}

void Unlock(Handle handle) {
  // The range must match the one TryLock took: same offset, one byte.
  OVERLAPPED at = {};
  at.Offset = kLockOffset;
  UnlockFileEx(AsHandle(handle), 0, 1, 0, &at);
}

Handle CreateLockFile(const fs::path& path, OpenResult* result) {
  // DELETE access is asked for because RemoveHeld later marks the file for deletion through this
  // handle.
  HANDLE h = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, kShareAll, nullptr,
                         CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h != INVALID_HANDLE_VALUE) {
    *result = OpenResult::kOpened;
    return FromHandle(h);
  }
  *result = GetLastError() == ERROR_FILE_EXISTS ? OpenResult::kExists : OpenResult::kFailed;
  return kNoHandle;
}

Handle OpenLockFile(const fs::path& path, bool writable, OpenResult* result) {
  const DWORD access = GENERIC_READ | DELETE | (writable ? GENERIC_WRITE : 0);
  HANDLE h = CreateFileW(path.c_str(), access, kShareAll, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    // Saved before IsFolder makes a system call of its own. A folder cannot be opened without
    // FILE_FLAG_BACKUP_SEMANTICS, so it lands in this branch and IsFolder is what tells it from a
    // plain failure.
    const DWORD error = GetLastError();
    *result = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? OpenResult::kMissing
              : error == ERROR_SHARING_VIOLATION                             ? OpenResult::kInUse
              : IsFolder(path) ? OpenResult::kNotRegular
                               : OpenResult::kFailed;
    return kNoHandle;
  }
  // Catches links, which the open above did not follow, and devices.
  if (!IsRegular(h)) {
    CloseHandle(h);
    *result = OpenResult::kNotRegular;
    return kNoHandle;
  }
  *result = OpenResult::kOpened;
  return FromHandle(h);
}

// Tells whether `path` still names the file behind `handle`. Between opening a token and locking
// it, the name may have been removed or given to a new file, so RemoveWhenAbandoned asks this
// after it holds the lock.
bool SameFile(Handle handle, const fs::path& path) {
  // Access 0 is enough to query the file's identity, and backup semantics let a folder be opened
  // as well. Both handles stay open during the comparison because a file index may be reused once
  // its file is gone.
  HANDLE named = CreateFileW(path.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                             FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (named == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION a, b;
  const bool same = GetFileInformationByHandle(AsHandle(handle), &a) &&
                    GetFileInformationByHandle(named, &b) &&
                    a.dwVolumeSerialNumber == b.dwVolumeSerialNumber &&
                    a.nFileIndexHigh == b.nFileIndexHigh && a.nFileIndexLow == b.nFileIndexLow;
  CloseHandle(named);
  return same;
}

// Needs a handle opened with DELETE access, and the caller still has to close it. Callers remove
// the enclosing folder only after that close, when the token's name no longer keeps it from being
// empty.
bool RemoveHeld(Handle handle, const fs::path&) {
  // Marked for deletion through the handle: the name goes when the last handle
  // to the file is closed.
  FILE_DISPOSITION_INFO info = {};
  info.DeleteFile = TRUE;
  return SetFileInformationByHandle(AsHandle(handle), FileDispositionInfo, &info, sizeof info) != 0;
}

}  // namespace zodader::native
