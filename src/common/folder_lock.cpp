#include "common/folder_lock.h"

#include <string>
#include <utility>

#include "common/live_files.h"
#include "common/native_file.h"

namespace zodader {
namespace fs = std::filesystem;

namespace {
// What the tool writes into a lock file it creates: one that holds exactly this
// (or nothing, when its creator was stopped before writing) is the tool's to delete.
constexpr std::string_view kLockSignature{"zodader output folder lock\n"};
constexpr int kAttempts = 16;
}  // namespace

FolderLock::FolderLock(FolderLock&& other) noexcept
    : path_(std::move(other.path_)),
      handle_(other.handle_),
      live_slot_(other.live_slot_),
      remove_(other.remove_),
      outcome_(other.outcome_) {
  other.handle_ = native::kNoHandle;
  other.live_slot_ = -1;
  other.remove_ = false;
}

FolderLock::~FolderLock() {
  if (handle_ == native::kNoHandle) return;
  // Removed while still locked: a run that opened it meanwhile sees that the
  // name no longer leads to the file it locked and starts over.
  if (remove_) native::RemoveHeld(handle_, path_);
  live::Unregister(live_slot_);
  native::Unlock(handle_);
  native::Close(handle_);
}

FolderLock FolderLock::Acquire(const fs::path& folder) {
  FolderLock lock;
  lock.path_ = (folder.empty() ? fs::path(".") : folder) / std::string(kFolderLockName);
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    // A lock file being deleted by its last holder cannot be opened for a moment
    // (Windows); any other failure is the same on every attempt.
    if (attempt > 0) native::PauseBriefly();
    native::OpenResult opened = native::OpenResult::kFailed;
    bool created = true;
    native::Handle h;
    {
      const live::CreationScope scope;
      if (!scope.allowed()) return lock;
      h = native::CreateLockFile(lock.path_, &opened);
      if (h != native::kNoHandle) lock.live_slot_ = live::Register(lock.path_, false);
    }
    if (h != native::kNoHandle) {
      native::Write(h, reinterpret_cast<const uint8_t*>(kLockSignature.data()),
                    kLockSignature.size());
    } else if (opened == native::OpenResult::kExists) {
      created = false;
      h = native::OpenLockFile(lock.path_, true, &opened);
    }
    if (h == native::kNoHandle) {
      if (opened == native::OpenResult::kMissing || opened == native::OpenResult::kFailed) {
        continue;  // removed by its holder meanwhile, or about to be
      }
      lock.outcome_ = opened == native::OpenResult::kInUse ? Outcome::kBusy : Outcome::kUnavailable;
      return lock;
    }
    const native::LockResult locked = native::TryLock(h, native::LockKind::kExclusive);
    if (locked != native::LockResult::kLocked || !native::SameFile(h, lock.path_)) {
      // A file this run made and nobody can lock (the file system has no locks)
      // goes again; one that another run locked first, or that is no longer
      // under the name, is not ours to remove.
      if (created && locked == native::LockResult::kFailed) native::RemoveHeld(h, lock.path_);
      native::Close(h);
      live::Unregister(lock.live_slot_);
      lock.live_slot_ = -1;
      if (locked == native::LockResult::kLocked) continue;  // replaced meanwhile
      lock.outcome_ = locked == native::LockResult::kBusy ? Outcome::kBusy : Outcome::kUnavailable;
      return lock;
    }
    if (!created) {
      // A lock file of a run that was killed is ours to remove at the end too.
      char content[64] = {};
      const auto n = native::Read(h, reinterpret_cast<uint8_t*>(content), sizeof content);
      created = n && (*n == 0 || std::string_view(content, *n) == kLockSignature);
      if (created) lock.live_slot_ = live::Register(lock.path_, false);
    }
    lock.handle_ = h;
    lock.remove_ = created;
    lock.outcome_ = Outcome::kAcquired;
    return lock;
  }
  return lock;
}

}  // namespace zodader
