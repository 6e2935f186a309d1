#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "common/folder_lock.h"
#include "common/live_files.h"
#include "common/native_file.h"

namespace zodader {
namespace fs = std::filesystem;

namespace {
constexpr std::string_view kLockSignature{"zodader output folder lock\n"};
}  // namespace

FolderLock::~FolderLock() {
  if (handle_ == -1) return;
  // Removed while still locked: a run that opened it meanwhile sees that the
  // name no longer leads to the file it locked and starts over.
  if (remove_) unlink(path_.c_str());
  live::Unregister(live_slot_);
  close(static_cast<int>(handle_));
}

FolderLock FolderLock::Acquire(const fs::path& folder) {
  FolderLock lock;
  lock.path_ = (folder.empty() ? fs::path(".") : folder) / std::string(kFolderLockName);
  for (int attempt = 0; attempt < 16; ++attempt) {
    bool created = true;
    int fd = open(lock.path_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0) {
      native::Write(fd, reinterpret_cast<const uint8_t*>(kLockSignature.data()),
                    kLockSignature.size());
    } else if (errno == EEXIST) {
      created = false;
      fd = open(lock.path_.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
      if (fd < 0 && errno == ENOENT) continue;  // removed by its holder meanwhile
    }
    if (fd < 0) return lock;
    struct stat held;
    if (fstat(fd, &held) != 0 || !S_ISREG(held.st_mode)) {
      close(fd);
      return lock;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
      const int error = errno;
      close(fd);
      lock.outcome_ = error == EWOULDBLOCK ? Outcome::kBusy : Outcome::kUnavailable;
      return lock;
    }
    struct stat named;
    if (stat(lock.path_.c_str(), &named) != 0 || named.st_ino != held.st_ino ||
        named.st_dev != held.st_dev) {
      close(fd);
      continue;
    }
    if (!created) {
      // A lock file of a run that was killed is ours to remove at the end too.
      char content[64] = {};
      const auto n = native::Read(fd, reinterpret_cast<uint8_t*>(content), sizeof content);
      // Empty: its creator was stopped (or is being overtaken) before it wrote the signature.
      created = n && (*n == 0 || std::string_view(content, *n) == kLockSignature);
    }
    lock.handle_ = fd;
    lock.remove_ = created;
    if (created) lock.live_slot_ = live::Register(lock.path_, false);
    lock.outcome_ = Outcome::kAcquired;
    return lock;
  }
  return lock;
}

}  // namespace zodader
