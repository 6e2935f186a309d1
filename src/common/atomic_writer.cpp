#include "common/atomic_writer.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <system_error>
#include <utility>

#include "common/live_files.h"
#include "common/native_file.h"

namespace zodader {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kTempMarker{".zodader-"};
constexpr std::string_view kTempSuffix{".tmp"};

fs::path TempNameFor(const fs::path& target) {
  static std::atomic<unsigned> counter{0};
  std::random_device rd;
  const unsigned n = (rd() & 0xFFFFFu) * 4096u + (counter.fetch_add(1) & 0xFFFu);
  std::string name = target.filename().string();
  name += kTempMarker;
  name += std::to_string(native::CurrentProcessId());
  name += '-';
  name += std::to_string(n);
  name += kTempSuffix;
  return target.parent_path() / name;
}

// Whether `name` is "TARGET.zodader-PID-N.tmp" for one of `targets`.
bool IsTemporaryName(std::string_view name, std::span<const std::string_view> targets) {
  for (const std::string_view target : targets) {
    if (name.size() <= target.size() + kTempMarker.size() + kTempSuffix.size()) continue;
    if (name.substr(0, target.size()) != target) continue;
    std::string_view rest = name.substr(target.size());
    if (rest.substr(0, kTempMarker.size()) != kTempMarker) continue;
    rest.remove_prefix(kTempMarker.size());
    if (rest.substr(rest.size() - kTempSuffix.size()) != kTempSuffix) continue;
    rest.remove_suffix(kTempSuffix.size());
    const size_t dash = rest.find('-');
    if (dash == 0 || dash == std::string_view::npos || dash + 1 == rest.size()) continue;
    auto digits = [](std::string_view s) {
      return s.size() <= 10 &&
             std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    if (digits(rest.substr(0, dash)) && digits(rest.substr(dash + 1))) return true;
  }
  return false;
}

// Removes the temporary file at `path` when its lock proves its writer gone:
// the file holds bytes (written after the writer locked it) and can be locked
// now. A writer on Windows holds its file without sharing, so it cannot even be
// opened while that writer lives.
bool RemoveWhenAbandoned(const fs::path& path) {
  native::OpenResult opened;
  const native::Handle h = native::OpenLockFile(path, false, &opened);
  if (h == native::kNoHandle) return false;
  const std::optional<uint64_t> size = native::FileSize(h);
  const bool abandoned =
      native::TryLock(h, native::LockKind::kShared) == native::LockResult::kLocked && size &&
      *size > 0 && native::SameFile(h, path);
  const bool removed = abandoned && native::RemoveHeld(h, path);
  native::Close(h);
  return removed;
}

}  // namespace

AtomicFileWriter::AtomicFileWriter(fs::path target) : target_(std::move(target)) {
  // A folder in the target's place could never be replaced: fail before writing.
  if (native::IsFolder(target_)) {
    errno = EISDIR;  // the reason a caller reports
    return;
  }
  // Each name is recorded before it is created (see live_files.h). The names
  // carry this process's id, so no other process creates them.
  for (int attempt = 0; attempt < 16; ++attempt) {
    temp_ = TempNameFor(target_);
    const live::CreationScope scope;
    if (!scope.allowed()) return;
    live_slot_ = live::Register(temp_, false);
    bool exists = false;
    const native::Handle h = native::CreateExclusive(temp_, native::Sharing::kNone, &exists);
    if (h != native::kNoHandle) {
      handle_ = h;
      // Before the first byte (see RemoveStaleTemporaries). Where the file system
      // has no locks, no run can take one either and nothing is taken for stale.
      native::TryLock(h, native::LockKind::kExclusive);
      break;
    }
    live::Unregister(live_slot_);
    live_slot_ = -1;
    if (!exists) return;
  }
  if (handle_ == native::kNoHandle) return;
  ok_ = true;
}

AtomicFileWriter::~AtomicFileWriter() {
  Abandon();
}

void AtomicFileWriter::Abandon() {
  if (handle_ != native::kNoHandle) {
    native::Close(handle_);
    native::RemoveFileNow(temp_.c_str());
    handle_ = native::kNoHandle;
  }
  live::Unregister(live_slot_);
  live_slot_ = -1;
  ok_ = false;
}

bool AtomicFileWriter::Write(std::span<const uint8_t> bytes) {
  if (!ok_) return false;
  ok_ = native::Write(handle_, bytes.data(), bytes.size());
  return ok_;
}

bool AtomicFileWriter::Seek(uint64_t offset) {
  if (!ok_) return false;
  ok_ = native::Seek(handle_, offset);
  return ok_;
}

void AtomicFileWriter::StartWriteback(uint64_t offset, uint64_t length) {
  if (ok_) native::StartWriteback(handle_, offset, length);
}

bool AtomicFileWriter::Flush() {
  if (!ok_) return false;
  ok_ = native::Flush(handle_);
  return ok_;
}

bool AtomicFileWriter::Commit(Replace replace) {
  if (!ok_) {
    Abandon();
    return false;
  }
  const bool committed = native::CommitHeld(handle_, temp_, target_, replace == Replace::kExisting);
  handle_ = native::kNoHandle;
  if (!committed) {
    native::RemoveFileNow(temp_.c_str());
    Abandon();
    return false;
  }
  live::Unregister(live_slot_);
  live_slot_ = -1;
  return true;
}

bool WriteFileAtomically(const fs::path& path, std::span<const std::span<const uint8_t>> pieces) {
  AtomicFileWriter writer(path);
  for (const auto& piece : pieces) writer.Write(piece);
  return writer.Commit();
}

bool WriteWholeFile(const fs::path& path, std::span<const uint8_t> bytes) {
  // A link is replaced by nothing and written through never: it may point
  // anywhere outside the folder being written.
  std::error_code ec;
  if (fs::is_symlink(path, ec)) {
    errno = ELOOP;
    return false;
  }
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  out.flush();
  return static_cast<bool>(out);
}

int RemoveStaleTemporaries(const fs::path& folder, std::span<const std::string_view> targets) {
  int removed = 0;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), last; !ec && it != last; it.increment(ec)) {
    if (!IsTemporaryName(it->path().filename().string(), targets)) continue;
    if (RemoveWhenAbandoned(it->path())) ++removed;
  }
  return removed;
}

}  // namespace zodader
