/*
 * Locks a folder by keeping its lock file open with no sharing, so another open of that file fails
 * while the handle lives. Acquire stores the handle, and the destructor closes it, which ends the
 * lock.
 */
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <string>

#include "common/folder_lock.h"

namespace zodader {
namespace fs = std::filesystem;

FolderLock::~FolderLock() {
  // The file was opened with delete-on-close when this run created it.
  if (handle_ != -1) CloseHandle(reinterpret_cast<HANDLE>(handle_));
}

FolderLock FolderLock::Acquire(const fs::path& folder) {
  FolderLock lock;
  lock.path_ = (folder.empty() ? fs::path(".") : folder) / std::string(kFolderLockName);
  HANDLE h = CreateFileW(lock.path_.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                         FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (h == INVALID_HANDLE_VALUE && GetLastError() == ERROR_FILE_EXISTS) {
    // A file that was already there is opened without delete-on-close, so it stays after the
    // release.
    h = CreateFileW(lock.path_.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                    FILE_ATTRIBUTE_NORMAL, nullptr);
  }
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    // A sharing violation means that some handle already holds the file open.
    lock.outcome_ = error == ERROR_SHARING_VIOLATION ? Outcome::kBusy : Outcome::kUnavailable;
    return lock;
  }
  lock.handle_ = reinterpret_cast<intptr_t>(h);
  lock.outcome_ = Outcome::kAcquired;
  return lock;
}

}  // namespace zodader
