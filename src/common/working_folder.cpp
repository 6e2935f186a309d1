#include "common/working_folder.h"

#include <algorithm>
#include <random>
#include <system_error>
#include <utility>

#include "common/bounded_read.h"
#include "common/live_files.h"
#include "common/native_file.h"

namespace zodader {
namespace fs = std::filesystem;

namespace {

// What a run writes into its token after locking it.
constexpr std::string_view kTokenSignature{"zodader working folder\n"};

bool IsWorkingFolderName(std::string_view name) {
  if (name == "tmp") return true;
  return name.size() == 10 && name.substr(0, 4) == "tmp-" &&
         std::all_of(name.begin() + 4, name.end(), [](char c) {
           return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
         });
}

// Removes `folder` when its token proves its run gone and it holds nothing but
// the token and files `tool_file` accepts; true when the folder is gone.
bool RemoveWhenAbandoned(const fs::path& folder,
                         const std::function<bool(std::string_view)>& tool_file) {
  const fs::path token = folder / std::string(kWorkingFolderToken);
  native::OpenResult opened;
  const native::Handle h = native::OpenLockFile(token, false, &opened);
  if (h == native::kNoHandle) return false;
  char content[64] = {};
  bool proven = native::TryLock(h, native::LockKind::kShared) == native::LockResult::kLocked &&
                native::SameFile(h, token);
  if (proven) {
    const auto n = native::Read(h, reinterpret_cast<uint8_t*>(content), sizeof content);
    proven = n && std::string_view(content, *n) == kTokenSignature;
  }
  std::vector<fs::path> files;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), last; proven && !ec && it != last; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name == kWorkingFolderToken) continue;
    std::error_code type_ec;
    proven = it->symlink_status(type_ec).type() == fs::file_type::regular && tool_file(name);
    files.push_back(it->path());
  }
  if (!proven || ec) {
    native::Close(h);
    return false;
  }
  for (const fs::path& file : files) native::RemoveFileNow(file.c_str());
  native::RemoveHeld(h, token);
  native::Close(h);
  // Fails when anything else has come into the folder meanwhile: it stays.
  return native::RemoveFolderNow(folder.c_str());
}

}  // namespace

WorkingFolderLeftovers RemoveAbandonedWorkingFolders(
    const fs::path& parent, const std::function<bool(std::string_view)>& tool_file) {
  WorkingFolderLeftovers result;
  const fs::path base = parent.empty() ? fs::path(".") : parent;
  std::vector<fs::path> folders;
  std::error_code ec;
  for (fs::directory_iterator it(base, ec), last; !ec && it != last; it.increment(ec)) {
    std::error_code type_ec;
    if (IsWorkingFolderName(it->path().filename().string()) &&
        it->symlink_status(type_ec).type() == fs::file_type::directory) {
      folders.push_back(it->path());
    }
  }
  std::sort(folders.begin(), folders.end());
  for (const fs::path& folder : folders) {
    (RemoveWhenAbandoned(folder, tool_file) ? result.removed : result.left).push_back(folder);
  }
  return result;
}

WorkingFolder::WorkingFolder(fs::path path, int live_slot)
    : path_(std::move(path)), live_slot_(live_slot) {}

WorkingFolder::WorkingFolder(WorkingFolder&& other) noexcept
    : path_(std::move(other.path_)),
      files_(std::move(other.files_)),
      live_slot_(other.live_slot_),
      token_(other.token_),
      token_slot_(other.token_slot_),
      active_(other.active_) {
  other.active_ = false;
  other.files_.clear();
  other.live_slot_ = -1;
  other.token_ = native::kNoHandle;
  other.token_slot_ = -1;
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
    if (native::MakeFolder(candidate, &exists)) {
      WorkingFolder folder(candidate, slot);
      // The token, locked before its signature is written. Without it (a file
      // system without locks, say) the folder works all the same; a later run
      // only cannot prove it abandoned.
      const fs::path token = candidate / std::string(kWorkingFolderToken);
      native::OpenResult opened;
      folder.token_slot_ = live::Register(token, false);
      folder.token_ = native::CreateLockFile(token, &opened);
      if (folder.token_ == native::kNoHandle) {
        live::Unregister(folder.token_slot_);
        folder.token_slot_ = -1;
      } else if (native::TryLock(folder.token_, native::LockKind::kExclusive) ==
                 native::LockResult::kLocked) {
        native::Write(folder.token_, reinterpret_cast<const uint8_t*>(kTokenSignature.data()),
                      kTokenSignature.size());
      }
      return folder;
    }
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

void WorkingFolder::DropToken() {
  if (token_ == native::kNoHandle) return;
  native::RemoveHeld(token_, path_ / std::string(kWorkingFolderToken));
  native::Close(token_);
  token_ = native::kNoHandle;
  live::Unregister(token_slot_);
  token_slot_ = -1;
}

void WorkingFolder::Keep() {
  DropToken();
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
  DropToken();
  // Only when empty: whatever someone else put into it stays, and so does the folder.
  native::RemoveFolderNow(path_.c_str());
  live::Unregister(live_slot_);
  live_slot_ = -1;
  active_ = false;
}

}  // namespace zodader
