#include "common/folder_lock.h"

#include <utility>

namespace zodader {

FolderLock::FolderLock(FolderLock&& other) noexcept
    : path_(std::move(other.path_)),
      handle_(other.handle_),
      live_slot_(other.live_slot_),
      remove_(other.remove_),
      outcome_(other.outcome_) {
  other.handle_ = -1;
  other.live_slot_ = -1;
  other.remove_ = false;
}

}  // namespace zodader
