/*
 * Wraps POSIX descriptors and paths in the handle-based calls that the writers and the folder lock
 * use. What was opened is examined through its descriptor, so a name that changes meanwhile cannot
 * swap the file between check and use. Failures come back as return values, and CommitHeld also
 * preserves errno across its cleanup. New content becomes visible in CommitHeld, in the order
 * flush, rename, folder sync, close.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "common/native_file.h"

namespace zodader::native {
namespace fs = std::filesystem;

namespace {
int Fd(Handle h) {
  return static_cast<int>(h);
}

// Syncing a file does not cover the folder entry that names it, so a rename needs the folder
// synced too. A bare file name has an empty parent path, which stands for the current folder.
void SyncFolder(const fs::path& folder) {
  const fs::path f = folder.empty() ? fs::path(".") : folder;
  const int fd = open(f.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  // Some file systems cannot sync a folder; the rename has happened either way.
  fsync(fd);
  close(fd);
}
// rename that fails with EEXIST when anything is at `to`; where the file system
// cannot do that in one step, a hard link that cannot replace either, then the
// old name removed.
bool RenameWithoutReplacing(const fs::path& from, const fs::path& to) {
#if defined(RENAME_NOREPLACE)
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  // EINVAL means the file system lacks the flag and ENOSYS that the kernel lacks the call; other
  // errors, EEXIST among them, are final and skip the fallback.
  if (errno != EINVAL && errno != ENOSYS) return false;
#endif
  // link fails with EEXIST when `to` is taken. Between link and unlink both names lead to the same
  // file, so a stop there loses no data.
  if (link(from.c_str(), to.c_str()) != 0) return false;
  unlink(from.c_str());
  return true;
}
}  // namespace

Handle OpenRegular(const fs::path& path, Links links) {
  // O_NONBLOCK keeps a FIFO from blocking the open; it is refused right after.
  int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC;
  if (links == Links::kRefuse) flags |= O_NOFOLLOW;
  const int fd = open(path.c_str(), flags);
  if (fd < 0) return kNoHandle;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return kNoHandle;
  }
  const int fl = fcntl(fd, F_GETFL);
  // The descriptor goes back to blocking mode once it is known to be a regular file.
  if (fl != -1) fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
  return fd;
}

Handle CreateExclusive(const fs::path& path, Sharing, bool* exists) {
  // O_EXCL makes the test for an existing entry and the creation one step, so two processes cannot
  // both succeed. The umask narrows the 0666.
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  *exists = fd < 0 && errno == EEXIST;
  return fd < 0 ? kNoHandle : fd;
}

bool MakeFolder(const fs::path& path, bool* exists) {
  const bool made = mkdir(path.c_str(), 0777) == 0;
  *exists = !made && errno == EEXIST;
  return made;
}

std::vector<fs::path> EntryNames(const fs::path& folder) {
  std::vector<fs::path> names;
  std::error_code ec;
  // An error while advancing sets `ec` and ends the loop instead of throwing.
  for (fs::directory_iterator it(folder, ec), last; !ec && it != last; it.increment(ec)) {
    names.push_back(it->path().filename());
  }
  return names;
}

bool IsFolder(const fs::path& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::optional<uint64_t> FileSize(Handle handle) {
  struct stat st;
  if (fstat(Fd(handle), &st) != 0) return std::nullopt;
  return static_cast<uint64_t>(st.st_size);
}

// read may return fewer bytes than asked, so it is repeated until the buffer is full or it gives
// 0. A 10-byte file read with size 64 gives 10, then 0, and the result is 10. A signal that
// interrupts the call just repeats it.
std::optional<size_t> Read(Handle handle, uint8_t* data, size_t size) {
  size_t done = 0;
  while (done < size) {
    const ssize_t got = read(Fd(handle), data + done, size - done);
    if (got < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    if (got == 0) break;
    done += static_cast<size_t>(got);
  }
  return done;
}

// A short write moves `data` forward and goes on with the rest. On false, part of the bytes may
// already be in the file.
bool Write(Handle handle, const uint8_t* data, size_t size) {
  while (size > 0) {
    const ssize_t put = write(Fd(handle), data, size);
    if (put < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += put;
    size -= static_cast<size_t>(put);
  }
  return true;
}

bool Seek(Handle handle, uint64_t offset) {
  return lseek(Fd(handle), static_cast<off_t>(offset), SEEK_SET) == static_cast<off_t>(offset);
}

void StartWriteback(Handle handle, uint64_t offset, uint64_t length) {
#if defined(__linux__)
  // This starts writing dirty pages but makes nothing durable by itself; Flush or CommitHeld is
  // still needed for that.
  sync_file_range(Fd(handle), static_cast<off_t>(offset), static_cast<off_t>(length),
                  SYNC_FILE_RANGE_WRITE);
#else
  (void)handle;
  (void)offset;
  (void)length;
#endif
}

bool Close(Handle handle) {
  return close(Fd(handle)) == 0;
}

bool Flush(Handle handle) {
  return fsync(Fd(handle)) == 0;
}

bool CommitHeld(Handle handle, const fs::path& from, const fs::path& to, bool replace) {
  // The flush comes before the rename, or a crash could leave the final name on a file whose bytes
  // had not reached the disk. When it fails, no rename is tried and `from` stays.
  const bool synced = fsync(Fd(handle)) == 0;
  const bool renamed = synced && (replace ? rename(from.c_str(), to.c_str()) == 0
                                          : RenameWithoutReplacing(from, to));
  if (renamed) SyncFolder(to.parent_path());
  // close may overwrite errno, so the value is kept for a caller that tells EEXIST from other
  // failures.
  const int error = errno;
  // After a flush that succeeded, a failing close loses nothing.
  close(Fd(handle));
  errno = error;
  return renamed;
}

bool RemoveFileNow(const PathChar* path) {
  return unlink(path) == 0;
}

bool RemoveFolderNow(const PathChar* path) {
  return rmdir(path) == 0;
}

void PauseBriefly() {
  // 1000000 nanoseconds are one millisecond; a signal can end the wait early, since the remainder
  // is not slept.
  timespec pause{0, 1000000};
  nanosleep(&pause, nullptr);
}

unsigned long CurrentProcessId() {
  return static_cast<unsigned long>(getpid());
}

namespace {
// Far past any database; the same byte on both systems.
constexpr off_t kLockOffset = 0x7FFF0000;

}  // namespace

LockResult TryLock(Handle handle, LockKind kind) {
  // Open-file-description locks require l_pid to be 0, which the zero initialisation provides.
  struct flock fl = {};
  fl.l_type = kind == LockKind::kShared ? F_RDLCK : F_WRLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = kLockOffset;
  fl.l_len = 1;
  // The lock belongs to this open file, not to the process: two separate opens in one process
  // conflict, and closing another descriptor of the file does not drop it.
  if (fcntl(Fd(handle), F_OFD_SETLK, &fl) == 0) return LockResult::kLocked;
  // POSIX allows either error for a conflicting lock. Others, such as EBADF for an exclusive lock
  // on a read-only descriptor, give kFailed.
  return errno == EAGAIN || errno == EACCES ? LockResult::kBusy : LockResult::kFailed;
}

void Unlock(Handle handle) {
  struct flock fl = {};
  fl.l_type = F_UNLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = kLockOffset;
  fl.l_len = 1;
  fcntl(Fd(handle), F_OFD_SETLK, &fl);
}

Handle CreateLockFile(const fs::path& path, OpenResult* result) {
  // Opened for reading and writing, since an exclusive lock needs a writable descriptor.
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd >= 0) {
    *result = OpenResult::kOpened;
    return fd;
  }
  *result = errno == EEXIST ? OpenResult::kExists : OpenResult::kFailed;
  return kNoHandle;
}

Handle OpenLockFile(const fs::path& path, bool writable, OpenResult* result) {
  // O_NONBLOCK keeps a FIFO from blocking the open; it is refused right after.
  const int fd =
      open(path.c_str(), (writable ? O_RDWR : O_RDONLY) | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    // With O_NOFOLLOW a link at the last part gives ELOOP, and a folder opened for writing gives
    // EISDIR. A folder opened just for reading gets past open and is refused by the S_ISREG test.
    const int error = errno;
    *result = error == ENOENT                     ? OpenResult::kMissing
              : error == ELOOP || error == EISDIR ? OpenResult::kNotRegular
                                                  : OpenResult::kFailed;
    return kNoHandle;
  }
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    *result = OpenResult::kNotRegular;
    return kNoHandle;
  }
  const int fl = fcntl(fd, F_GETFL);
  if (fl != -1) fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
  *result = OpenResult::kOpened;
  return fd;
}

// Inode numbers are unique only within a device, so both are compared. The open handle keeps the
// inode from being reused, so a match is the same file; lstat makes a link put at the name count
// as different.
bool SameFile(Handle handle, const fs::path& path) {
  struct stat held, named;
  return fstat(Fd(handle), &held) == 0 && lstat(path.c_str(), &named) == 0 &&
         held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

// unlink goes by name and removes whatever is there now, so a caller that must not delete a
// replacement checks SameFile first.
bool RemoveHeld(Handle, const fs::path& path) {
  return unlink(path.c_str()) == 0;
}

}  // namespace zodader::native
