#include "common/working_folder.h"

#include <random>
#include <utility>

#include "common/bounded_read.h"
#include "common/live_files.h"
#include "common/native_file.h"

namespace zodader {
namespace fs = std::filesystem;

WorkingFolder::WorkingFolder(fs::path path, int live_slot)
    : path_(std::move(path)), live_slot_(live_slot) {}

WorkingFolder::WorkingFolder(WorkingFolder&& other) noexcept
    : path_(std::move(other.path_)),
      files_(std::move(other.files_)),
      live_slot_(other.live_slot_),
      active_(other.active_) {
  other.active_ = false;
  other.files_.clear();
  other.live_slot_ = -1;
}

WorkingFolder::~WorkingFolder() {
  if (active_) Remove();
}

std::optional<WorkingFolder> WorkingFolder::Create(const fs::path& parent) {
  const fs::path base = parent.empty() ? fs::path(".") : parent;
  std::random_device rd;
  static constexpr char kLetters[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  for (int attempt = 0; attempt < 64; ++attempt) {
    std::string name = "tmp";
    if (attempt > 0) {
      name += '-';
      for (int k = 0; k < 6; ++k) name.push_back(kLetters[rd() % (sizeof kLetters - 1)]);
    }
    const fs::path candidate = base / name;
    // Recorded first (see live_files.h); forgotten again when the folder turns
    // out to exist already, before anything could remove it.
    const live::CreationScope scope;
    if (!scope.allowed()) break;
    const int slot = live::Register(candidate, true);
    bool exists = false;
    if (native::MakeFolder(candidate, &exists)) return WorkingFolder(candidate, slot);
    live::Unregister(slot);
    if (!exists) break;
  }
  return std::nullopt;
}

bool WorkingFolder::WriteFile(const std::string& name, std::span<const uint8_t> bytes) {
  if (!active_) return false;
  const fs::path file = path_ / name;
  if (const auto it = files_.find(name); it != files_.end()) {
    // Ours from earlier in this run: written anew.
    native::RemoveFileNow(file.c_str());
    live::Unregister(it->second);
    files_.erase(it);
  }
  // Recorded before it is created (see live_files.h): the folder is this run's
  // own, so nothing else of that name can be removed by mistake.
  int slot = -1;
  native::Handle h = native::kNoHandle;
  {
    const live::CreationScope scope;
    if (!scope.allowed()) return false;
    slot = live::Register(file, false);
    bool exists = false;
    h = native::CreateExclusive(file, native::Sharing::kReads, &exists);
  }
  if (h == native::kNoHandle) {
    live::Unregister(slot);
    return false;
  }
  files_[name] = slot;
  const bool written = native::Write(h, bytes.data(), bytes.size());
  const bool closed = native::Close(h);
  if (!written || !closed) {
    native::RemoveFileNow(file.c_str());
    live::Unregister(slot);
    files_.erase(name);
    return false;
  }
  return true;
}

std::optional<size_t> WorkingFolder::ReadFile(const std::string& name,
                                              std::span<uint8_t> buffer) const {
  if (!Wrote(name)) return std::nullopt;
  return ReadFileInto(path_ / name, buffer, Links::kRefuse);
}

void WorkingFolder::Keep() {
  for (const auto& [name, slot] : files_) live::Unregister(slot);
  live::Unregister(live_slot_);
  live_slot_ = -1;
  files_.clear();
  active_ = false;
}

void WorkingFolder::Remove() {
  if (!active_) return;
  for (const auto& [name, slot] : files_) {
    const fs::path file = path_ / name;
    native::RemoveFileNow(file.c_str());
    live::Unregister(slot);
  }
  files_.clear();
  // Only when empty: whatever someone else put into it stays, and so does the folder.
  native::RemoveFolderNow(path_.c_str());
  live::Unregister(live_slot_);
  live_slot_ = -1;
  active_ = false;
}

}  // namespace zodader
