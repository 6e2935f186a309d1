/*
 * Reads regular files, replaces a target by writing a temporary beside it and renaming that over
 * it, and manages a private working folder and a lock on an output folder. Outside Windows these
 * three owners share a fixed table of live paths; the writer and the working folder enter a path
 * before creating it and free the slot once it is removed, renamed or kept.
 * RemoveLiveTemporariesNow clears what the table still lists, and RemoveStaleTemporaries finds
 * leftovers of dead processes by the process id in their names.
 */
#include "common/files.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <system_error>
#include <utility>

#include "common/characters.h"

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#endif

namespace zodader {
namespace fs = std::filesystem;

namespace {

// TempNameFor writes these two into a name and TempOwner looks for the same two, as in
// "a.dat.zodader-1234-77.tmp" for the target "a.dat". If they changed, leftovers under the old
// form would no longer be found.
constexpr std::string_view kTempMarker{".zodader-"};
constexpr std::string_view kTempSuffix{".tmp"};
constexpr std::string_view kLockSignature{"zodader output folder lock\n"};

// The process-wide record of temporary files and working folders that exist
// right now, kept in fixed storage so that a signal handler can delete them
// without allocating or locking. A slot is free (0), being filled (1) or live (2).
#ifndef _WIN32
constexpr int kLiveSlots = 192;
constexpr size_t kLivePathBytes = 4096;
struct LiveSlot {
  // The removing handler uses folder and path only when this is 2, so both must be complete before
  // that value is stored.
  std::atomic<int> state{0};
  bool folder = false;
  char path[kLivePathBytes];
};
LiveSlot g_live[kLiveSlots];
// An atomic built on a lock could deadlock when a signal interrupts the thread that holds it.
static_assert(std::atomic<int>::is_always_lock_free);

// Claims the first free slot and returns its index, or -1 when the path is too long or the table
// is full. Callers carry on with -1: the file is still created, but the handler does not know it.
int RegisterLive(const fs::path& p, bool folder) {
  const std::string& s = p.native();
  if (s.size() >= kLivePathBytes) return -1;
  for (int i = 0; i < kLiveSlots; ++i) {
    int expected = 0;
    if (g_live[i].state.compare_exchange_strong(expected, 1)) {
      std::memcpy(g_live[i].path, s.c_str(), s.size() + 1);
      g_live[i].folder = folder;
      g_live[i].state.store(2);
      return i;
    }
  }
  return -1;
}

void UnregisterLive(int slot) {
  if (slot >= 0) g_live[slot].state.store(0);
}

// Set once the handler has begun removing the live entries; counts the
// creations (record, then create) in progress on other threads.
std::atomic<int> g_stopping{0};
std::atomic<int> g_creating{0};

// Brackets recording and creating one live file or folder. The removing
// handler first stops new brackets and then waits for those in progress, so
// that nothing is created after it has looked.
class CreationScope {
 public:
  // The count goes up before the flag is read, while the handler sets the flag before it reads the
  // count. So at least one side sees the other: either this bracket is refused or the handler
  // finds it in progress. Reading the flag first would open a gap between the two.
  CreationScope() {
    g_creating.fetch_add(1);
    allowed_ = g_stopping.load() == 0;
  }
  ~CreationScope() { g_creating.fetch_sub(1); }
  CreationScope(const CreationScope&) = delete;
  CreationScope& operator=(const CreationScope&) = delete;
  bool allowed() const { return allowed_; }

 private:
  bool allowed_;
};
#else
int RegisterLive(const fs::path&, bool) {
  return -1;
}
void UnregisterLive(int) {}
struct CreationScope {
  CreationScope() {}
  bool allowed() const { return true; }
};
#endif

unsigned long CurrentProcessId() {
#ifdef _WIN32
  return static_cast<unsigned long>(GetCurrentProcessId());
#else
  return static_cast<unsigned long>(getpid());
#endif
}

fs::path TempNameFor(const fs::path& target) {
  static std::atomic<unsigned> counter{0};
  std::random_device rd;
  // Twenty random bits above a twelve-bit counter: with random part 3 and counter 5 the number is
  // 3 * 4096 + 5 = 12293. The largest is 4294967295, whose ten digits are the most that TempOwner
  // accepts.
  const unsigned n = (rd() & 0xFFFFFu) * 4096u + (counter.fetch_add(1) & 0xFFFu);
  std::string name = target.filename().string();
  name += kTempMarker;
  name += std::to_string(CurrentProcessId());
  name += '-';
  name += std::to_string(n);
  name += kTempSuffix;
  // The temporary stays in the target's folder because a rename replaces a file in one step only
  // within one file system.
  return target.parent_path() / name;
}

// The process id of "TARGET.zodader-PID-N.tmp" for one of `targets`, else 0.
unsigned long TempOwner(std::string_view name, std::span<const std::string_view> targets) {
  for (const std::string_view target : targets) {
    if (name.size() <= target.size() + kTempMarker.size() + kTempSuffix.size()) continue;
    if (name.substr(0, target.size()) != target) continue;
    std::string_view rest = name.substr(target.size());
    if (rest.substr(0, kTempMarker.size()) != kTempMarker) continue;
    rest.remove_prefix(kTempMarker.size());
    if (rest.substr(rest.size() - kTempSuffix.size()) != kTempSuffix) continue;
    rest.remove_suffix(kTempSuffix.size());
    // Splits PID-N at the first dash and wants both halves filled: "1234-77" gives process 1234,
    // while "-77" and "1234-" are passed over.
    const size_t dash = rest.find('-');
    if (dash == 0 || dash == std::string_view::npos || dash + 1 == rest.size()) continue;
    const std::string_view pid = rest.substr(0, dash);
    const std::string_view number = rest.substr(dash + 1);
    auto digits = [](std::string_view s) {
      return s.size() <= 10 &&
             std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    if (!digits(pid) || !digits(number)) continue;
    return std::stoul(std::string(pid));
  }
  return 0;
}

// The caller deletes files on a true answer, so doubt counts as running: a process that exists but
// may not be examined gives false, and so does an id that a new process has taken over.
bool ProcessIsGone(unsigned long pid) {
  if (pid == CurrentProcessId()) return false;
#ifdef _WIN32
  HANDLE h = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
  if (h == nullptr) return GetLastError() == ERROR_INVALID_PARAMETER;
  DWORD code = 0;
  const bool gone = GetExitCodeProcess(h, &code) && code != STILL_ACTIVE;
  CloseHandle(h);
  return gone;
#else
  // Signal 0 delivers nothing and only tests for existence. ESRCH means no such process, while
  // EPERM means that one exists under another user.
  return kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
#endif
}

#ifdef _WIN32
HANDLE AsHandle(intptr_t h) {
  return reinterpret_cast<HANDLE>(h);
}

// A regular file opened for reading, or INVALID_HANDLE_VALUE.
HANDLE OpenRegular(const fs::path& path, Links links) {
  DWORD flags = FILE_ATTRIBUTE_NORMAL;
  if (links == Links::kRefuse) flags |= FILE_FLAG_OPEN_REPARSE_POINT;
  HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, flags,
                         nullptr);
  if (h == INVALID_HANDLE_VALUE) return h;
  BY_HANDLE_FILE_INFORMATION info;
  if (GetFileType(h) != FILE_TYPE_DISK || !GetFileInformationByHandle(h, &info) ||
      (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) {
    CloseHandle(h);
    return INVALID_HANDLE_VALUE;
  }
  return h;
}

std::optional<size_t> ReadOpen(HANDLE h, uint8_t* data, size_t size) {
  size_t done = 0;
  while (done < size) {
    // ReadFile takes a 32-bit count, so each request is cut to 1 GiB: 2.5 GiB are read as 1, 1 and
    // 0.5.
    const DWORD want = static_cast<DWORD>(std::min<size_t>(size - done, 1u << 30));
    DWORD got = 0;
    if (!ReadFile(h, data + done, want, &got, nullptr)) return std::nullopt;
    if (got == 0) break;
    done += got;
  }
  return done;
}

bool WriteOpen(HANDLE h, const uint8_t* data, size_t size) {
  while (size > 0) {
    const DWORD want = static_cast<DWORD>(std::min<size_t>(size, 1u << 30));
    DWORD put = 0;
    if (!WriteFile(h, data, want, &put, nullptr) || put == 0) return false;
    data += put;
    size -= put;
  }
  return true;
}
#else
// A regular file opened for reading, or -1. O_NONBLOCK keeps a FIFO from
// blocking the open; it is refused right after.
int OpenRegular(const fs::path& path, Links links) {
  int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC;
  // The open then fails when the last part of the path is a link; links among the folders before
  // it are still followed.
  if (links == Links::kRefuse) flags |= O_NOFOLLOW;
  const int fd = open(path.c_str(), flags);
  if (fd < 0) return -1;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return -1;
  }
  const int fl = fcntl(fd, F_GETFL);
  if (fl != -1) fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
  return fd;
}

std::optional<size_t> ReadOpen(int fd, uint8_t* data, size_t size) {
  size_t done = 0;
  while (done < size) {
    const ssize_t got = read(fd, data + done, size - done);
    if (got < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    if (got == 0) break;
    done += static_cast<size_t>(got);
  }
  return done;
}

bool WriteOpen(int fd, const uint8_t* data, size_t size) {
  while (size > 0) {
    const ssize_t put = write(fd, data, size);
    if (put < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += put;
    size -= static_cast<size_t>(put);
  }
  return true;
}

// Makes a rename durable: the fsync of a file covers its content, not the folder entry that names
// it. An empty path comes from a target without a folder part and means the current folder.
void SyncFolder(const fs::path& folder) {
  const fs::path f = folder.empty() ? fs::path(".") : folder;
  const int fd = open(f.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  // Some file systems cannot sync a folder; the rename has happened either way.
  fsync(fd);
  close(fd);
}
#endif

}  // namespace

// Reads from the start and cuts a longer file without telling: with a limit of 100, files of 100
// and of 500 bytes both give 100. The size found only sets the buffer, and fewer bytes may arrive.
std::optional<std::vector<uint8_t>> ReadFileUpTo(const fs::path& path, size_t max_bytes,
                                                 Links links) {
#ifdef _WIN32
  HANDLE h = OpenRegular(path, links);
  if (h == INVALID_HANDLE_VALUE) return std::nullopt;
  LARGE_INTEGER size;
  const size_t want = GetFileSizeEx(h, &size)
                          ? std::min<size_t>(max_bytes, static_cast<size_t>(size.QuadPart))
                          : max_bytes;
  std::vector<uint8_t> bytes(want);
  const auto n = ReadOpen(h, bytes.data(), bytes.size());
  CloseHandle(h);
#else
  const int fd = OpenRegular(path, links);
  if (fd < 0) return std::nullopt;
  struct stat st;
  const size_t want = fstat(fd, &st) == 0
                          ? std::min<size_t>(max_bytes, static_cast<size_t>(st.st_size))
                          : max_bytes;
  std::vector<uint8_t> bytes(want);
  const auto n = ReadOpen(fd, bytes.data(), bytes.size());
  close(fd);
#endif
  if (!n) return std::nullopt;
  bytes.resize(*n);
  return bytes;
}

std::optional<size_t> ReadFileInto(const fs::path& path, std::span<uint8_t> buffer, Links links) {
#ifdef _WIN32
  HANDLE h = OpenRegular(path, links);
  if (h == INVALID_HANDLE_VALUE) return std::nullopt;
  const auto n = ReadOpen(h, buffer.data(), buffer.size());
  CloseHandle(h);
#else
  const int fd = OpenRegular(path, links);
  if (fd < 0) return std::nullopt;
  const auto n = ReadOpen(fd, buffer.data(), buffer.size());
  close(fd);
#endif
  return n;
}

// Tries the path as written, then walks it part by part, preferring an exact name and otherwise
// ignoring ASCII case. Each part is settled before the next with no going back, and a part without
// a match ends the search.
std::optional<fs::path> FindPathIgnoringCase(const fs::path& base, std::string_view relative) {
  std::error_code ec;
  const fs::path exact = base / fs::path(std::string(relative));
  if (fs::exists(exact, ec)) return exact;

  fs::path current = base;
  size_t start = 0;
  while (start <= relative.size()) {
    // "a//b" gives the parts "a", empty and "b". Empty parts are passed over, so doubled or
    // trailing slashes change nothing.
    size_t end = relative.find('/', start);
    if (end == std::string_view::npos) end = relative.size();
    const std::string_view part = relative.substr(start, end - start);
    start = end + 1;
    if (part.empty()) {
      if (end == relative.size()) break;
      continue;
    }
    const fs::path direct = current / fs::path(std::string(part));
    if (fs::exists(direct, ec)) {
      current = direct;
    } else {
      std::vector<fs::path> matches;
      for (fs::directory_iterator it(current, ec), last; !ec && it != last; it.increment(ec)) {
        if (EqualsIgnoringAsciiCase(it->path().filename().string(), part))
          matches.push_back(it->path());
      }
      if (matches.empty()) return std::nullopt;
      // Folders are listed in whatever order the file system has. Sorting makes the choice
      // repeatable: of "Data" and "DATA" the second is taken, since "A" sorts before "a".
      std::sort(matches.begin(), matches.end());
      current = matches.front();
    }
    if (end == relative.size()) break;
  }
  return current;
}

AtomicFileWriter::AtomicFileWriter(fs::path target) : target_(std::move(target)) {
  // A folder in the target's place could never be replaced: fail before writing.
#ifdef _WIN32
  const DWORD attributes = GetFileAttributesW(target_.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return;
#else
  struct stat st;
  // lstat looks at the name itself, so a link to a folder passes: the rename replaces the link,
  // not what it leads to.
  if (lstat(target_.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    errno = EISDIR;  // the reason a caller reports
    return;
  }
#endif
  // Each name is recorded before it is created, so that no moment exists in which
  // the file is there but a signal handler would not know it. The names carry
  // this process's id, so no other process creates them.
  for (int attempt = 0; attempt < 16; ++attempt) {
    temp_ = TempNameFor(target_);
    const CreationScope scope;
    if (!scope.allowed()) return;
    live_slot_ = RegisterLive(temp_, false);
#ifdef _WIN32
    HANDLE h = CreateFileW(temp_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
      handle_ = reinterpret_cast<intptr_t>(h);
      break;
    }
    UnregisterLive(live_slot_);
    live_slot_ = -1;
    if (GetLastError() != ERROR_FILE_EXISTS) return;
#else
    const int fd = open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0) {
      handle_ = fd;
      break;
    }
    const int error = errno;
    UnregisterLive(live_slot_);
    live_slot_ = -1;
    // Only a name already taken is worth another try; a missing folder or denied access would fail
    // again under the next name.
    if (error != EEXIST) return;
#endif
  }
  if (handle_ == -1) return;
  ok_ = true;
}

AtomicFileWriter::~AtomicFileWriter() {
  Abandon();
}

// Closes and deletes the temporary and frees its slot. Handle and slot are reset to -1, so a
// second call does nothing, and after a successful Commit the destructor finds no handle and
// deletes nothing.
void AtomicFileWriter::Abandon() {
  if (handle_ != -1) {
#ifdef _WIN32
    CloseHandle(AsHandle(handle_));
    DeleteFileW(temp_.c_str());
#else
    close(static_cast<int>(handle_));
    unlink(temp_.c_str());
#endif
    handle_ = -1;
  }
  // Freed after the deletion: a signal in between makes the handler unlink a name that is already
  // gone, while the other order could leave the file behind.
  UnregisterLive(live_slot_);
  live_slot_ = -1;
  ok_ = false;
}

// A failure sticks: ok_ stays false, later calls write nothing, and Commit gives up the temporary
// instead of publishing a file with a gap.
bool AtomicFileWriter::Write(std::span<const uint8_t> bytes) {
  if (!ok_) return false;
#ifdef _WIN32
  ok_ = WriteOpen(AsHandle(handle_), bytes.data(), bytes.size());
#else
  ok_ = WriteOpen(static_cast<int>(handle_), bytes.data(), bytes.size());
#endif
  return ok_;
}

bool AtomicFileWriter::Seek(uint64_t offset) {
  if (!ok_) return false;
#ifdef _WIN32
  LARGE_INTEGER to;
  to.QuadPart = static_cast<LONGLONG>(offset);
  ok_ = SetFilePointerEx(AsHandle(handle_), to, nullptr, FILE_BEGIN) != 0;
#else
  ok_ = lseek(static_cast<int>(handle_), static_cast<off_t>(offset), SEEK_SET) ==
        static_cast<off_t>(offset);
#endif
  return ok_;
}

// Asks Linux to start writing this range to disk without waiting for it, which leaves less for the
// fsync in Commit. It is a hint whose result is ignored, and it does not replace that fsync.
void AtomicFileWriter::StartWriteback(uint64_t offset, uint64_t length) {
#if defined(__linux__)
  if (ok_) {
    sync_file_range(static_cast<int>(handle_), static_cast<off_t>(offset),
                    static_cast<off_t>(length), SYNC_FILE_RANGE_WRITE);
  }
#else
  (void)offset;
  (void)length;
#endif
}

// The order is flush, close, rename. Renaming before the content is on disk could leave the target
// name on an incomplete file after a power failure. When a step fails, the old target stays as it
// was.
bool AtomicFileWriter::Commit() {
  if (!ok_) {
    Abandon();
    return false;
  }
#ifdef _WIN32
  HANDLE h = AsHandle(handle_);
  const bool flushed = FlushFileBuffers(h) != 0;
  const bool closed = CloseHandle(h) != 0;
  handle_ = -1;
  if (!flushed || !closed ||
      !MoveFileExW(temp_.c_str(), target_.c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    DeleteFileW(temp_.c_str());
    Abandon();
    return false;
  }
#else
  const int fd = static_cast<int>(handle_);
  const bool synced = fsync(fd) == 0;
  const bool closed = close(fd) == 0;
  // The descriptor is spent whatever close returned. Abandon must not close it again and will
  // therefore skip the deletion, which is why the failure branch unlinks the name itself.
  handle_ = -1;
  if (!synced || !closed || rename(temp_.c_str(), target_.c_str()) != 0) {
    unlink(temp_.c_str());
    Abandon();
    return false;
  }
  SyncFolder(target_.parent_path());
#endif
  UnregisterLive(live_slot_);
  live_slot_ = -1;
  return true;
}

// Writes the pieces one after another. The results of Write can be ignored because the writer
// remembers a failure and Commit reports it.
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
  // Buffered bytes may fail to reach the file only at this point, so the flush must come before
  // the stream is tested.
  out.flush();
  return static_cast<bool>(out);
}

// Looks at the folder itself, not its subfolders. An entry goes only when its name, its type and
// its dead owner all fit; one that cannot be removed is skipped and not counted.
int RemoveStaleTemporaries(const fs::path& folder, std::span<const std::string_view> targets) {
  int removed = 0;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), last; !ec && it != last; it.increment(ec)) {
    const unsigned long owner = TempOwner(it->path().filename().string(), targets);
    if (owner == 0) continue;
    std::error_code type_ec;
    if (!it->is_regular_file(type_ec) || it->is_symlink(type_ec)) continue;
    if (!ProcessIsGone(owner)) continue;
    std::error_code rm_ec;
    if (fs::remove(it->path(), rm_ec)) ++removed;
  }
  return removed;
}

// Works on the fixed table alone, without locking or allocating. The stop flag is never set back,
// so afterwards the writer and the working folder can create nothing more in this process.
void RemoveLiveTemporariesNow() {
#ifndef _WIN32
  g_stopping.store(1);
  // Waits at most 200 times one millisecond. The limit is needed because the signal may have
  // interrupted the very thread that is inside a bracket, and that thread cannot go on while the
  // handler runs.
  for (int waited = 0; waited < 200 && g_creating.load() != 0; ++waited) {
    timespec pause{0, 1000000};
    nanosleep(&pause, nullptr);
  }
  // Files go in the first pass and folders in the second, because rmdir removes only empty
  // folders.
  for (int pass = 0; pass < 2; ++pass) {
    for (int i = kLiveSlots - 1; i >= 0; --i) {
      if (g_live[i].state.load() != 2 || g_live[i].folder != (pass == 1)) continue;
      if (pass == 0) {
        unlink(g_live[i].path);
      } else {
        rmdir(g_live[i].path);
      }
    }
  }
#endif
}

// --- WorkingFolder -----------------------------------------------------------

WorkingFolder::WorkingFolder(fs::path path, int live_slot)
    : path_(std::move(path)), live_slot_(live_slot) {}

// The source is left inactive and without a slot, so its destructor removes nothing and the folder
// has one owner.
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

// Tries "tmp" first, then up to 63 names of "tmp-" and six random letters or digits. A folder that
// already exists is not taken over, so the one returned was made by this call.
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
    // Recorded first (see AtomicFileWriter); forgotten again when the folder
    // turns out to exist already, before anything could remove it.
    const CreationScope scope;
    if (!scope.allowed()) break;
    const int slot = RegisterLive(candidate, true);
#ifdef _WIN32
    if (CreateDirectoryW(candidate.c_str(), nullptr)) return WorkingFolder(candidate, slot);
    const bool exists = GetLastError() == ERROR_ALREADY_EXISTS;
#else
    if (mkdir(candidate.c_str(), 0777) == 0) return WorkingFolder(candidate, slot);
    const bool exists = errno == EEXIST;
#endif
    UnregisterLive(slot);
    if (!exists) break;
  }
  return std::nullopt;
}

// Creates the file exclusively, so one that somebody else put under this name makes the call fail.
// An earlier file of this run is deleted first; if the new write then fails, neither version
// remains.
bool WorkingFolder::WriteFile(const std::string& name, std::span<const uint8_t> bytes) {
  if (!active_) return false;
  const fs::path file = path_ / name;
  if (const auto it = files_.find(name); it != files_.end()) {
    // Ours from earlier in this run: written anew.
#ifdef _WIN32
    DeleteFileW(file.c_str());
#else
    unlink(file.c_str());
#endif
    UnregisterLive(it->second);
    files_.erase(it);
  }
  // Recorded before it is created (see AtomicFileWriter): the folder is this
  // run's own, so nothing else of that name can be removed by mistake.
  int slot = -1;
#ifdef _WIN32
  HANDLE h = INVALID_HANDLE_VALUE;
  {
    const CreationScope scope;
    if (!scope.allowed()) return false;
    slot = RegisterLive(file, false);
    h = CreateFileW(file.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                    FILE_ATTRIBUTE_NORMAL, nullptr);
  }
  if (h == INVALID_HANDLE_VALUE) {
    UnregisterLive(slot);
    return false;
  }
  files_[name] = slot;
  const bool written = WriteOpen(h, bytes.data(), bytes.size());
  const bool closed = CloseHandle(h) != 0;
  if (!written || !closed) {
    DeleteFileW(file.c_str());
    files_.erase(name);
    return false;
  }
#else
  int fd = -1;
  {
    // The block ends the bracket right after the creation. Held during the write as well, it would
    // keep the handler waiting for the whole content.
    const CreationScope scope;
    if (!scope.allowed()) return false;
    slot = RegisterLive(file, false);
    fd = open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  }
  if (fd < 0) {
    UnregisterLive(slot);
    return false;
  }
  files_[name] = slot;
  const bool written = WriteOpen(fd, bytes.data(), bytes.size());
  const bool closed = close(fd) == 0;
  if (!written || !closed) {
    unlink(file.c_str());
    UnregisterLive(files_[name]);
    files_.erase(name);
    return false;
  }
#endif
  return true;
}

std::optional<size_t> WorkingFolder::ReadFile(const std::string& name,
                                              std::span<uint8_t> buffer) const {
  if (!Wrote(name)) return std::nullopt;
  return ReadFileInto(path_ / name, buffer, Links::kRefuse);
}

// Gives up ownership: the files and the folder stay on disk, neither the destructor nor the
// handler removes them, and later WriteFile calls are refused.
void WorkingFolder::Keep() {
  for (const auto& [name, slot] : files_) UnregisterLive(slot);
  UnregisterLive(live_slot_);
  live_slot_ = -1;
  files_.clear();
  active_ = false;
}

void WorkingFolder::Remove() {
  if (!active_) return;
  for (const auto& [name, slot] : files_) {
    const fs::path file = path_ / name;
#ifdef _WIN32
    DeleteFileW(file.c_str());
#else
    unlink(file.c_str());
#endif
    UnregisterLive(slot);
  }
  files_.clear();
  // Only when empty: whatever someone else put into it stays, and so does the folder.
#ifdef _WIN32
  RemoveDirectoryW(path_.c_str());
#else
  rmdir(path_.c_str());
#endif
  UnregisterLive(live_slot_);
  live_slot_ = -1;
  active_ = false;
}

// --- FolderLock ----------------------------------------------------------------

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

FolderLock::~FolderLock() {
  if (handle_ == -1) return;
#ifdef _WIN32
  // The file was opened with delete-on-close when this run created it.
  CloseHandle(AsHandle(handle_));
#else
  // Removed while still locked: a run that opened it meanwhile sees that the
  // name no longer leads to the file it locked and starts over.
  if (remove_) unlink(path_.c_str());
  UnregisterLive(live_slot_);
  close(static_cast<int>(handle_));
#endif
}

// Tries without waiting and reports kBusy when the lock is held elsewhere. The lock is the open
// handle on Windows and the flock elsewhere; a lock file merely lying there blocks nobody.
FolderLock FolderLock::Acquire(const fs::path& folder) {
  FolderLock lock;
  lock.path_ = (folder.empty() ? fs::path(".") : folder) / std::string(kFolderLockName);
#ifdef _WIN32
  // Share mode 0 bars any other open while this handle lives, so opening is locking.
  // Delete-on-close also works when the process is killed, because the system then closes its
  // handles.
  HANDLE h = CreateFileW(lock.path_.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                         FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (h == INVALID_HANDLE_VALUE && GetLastError() == ERROR_FILE_EXISTS) {
    h = CreateFileW(lock.path_.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                    FILE_ATTRIBUTE_NORMAL, nullptr);
  }
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    lock.outcome_ = error == ERROR_SHARING_VIOLATION ? Outcome::kBusy : Outcome::kUnavailable;
    return lock;
  }
  lock.handle_ = reinterpret_cast<intptr_t>(h);
  lock.outcome_ = Outcome::kAcquired;
  return lock;
#else
  for (int attempt = 0; attempt < 16; ++attempt) {
    bool created = true;
    int fd = open(lock.path_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0) {
      WriteOpen(fd, reinterpret_cast<const uint8_t*>(kLockSignature.data()), kLockSignature.size());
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
    // LOCK_NB answers at once. The system drops the lock when the process ends, so a killed run
    // leaves a file but no lock.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
      const int error = errno;
      close(fd);
      lock.outcome_ = error == EWOULDBLOCK ? Outcome::kBusy : Outcome::kUnavailable;
      return lock;
    }
    struct stat named;
    // The holder may have unlinked the file between the open and the flock here. This lock would
    // then sit on a file without a name, while another run creates and locks a new one beside it.
    // Comparing inode and device of descriptor and name reveals that, and the loop starts over.
    if (stat(lock.path_.c_str(), &named) != 0 || named.st_ino != held.st_ino ||
        named.st_dev != held.st_dev) {
      close(fd);
      continue;
    }
    if (!created) {
      // A lock file of a run that was killed is ours to remove at the end too.
      char content[64] = {};
      // A file with other content still serves as the lock but is not deleted afterwards. The
      // buffer exceeds the 27-byte signature, so longer content that merely begins with it does
      // not match.
      const auto n = ReadOpen(fd, reinterpret_cast<uint8_t*>(content), sizeof content);
      // Empty: its creator was stopped (or is being overtaken) before it wrote the signature.
      created = n && (*n == 0 || std::string_view(content, *n) == kLockSignature);
    }
    lock.handle_ = fd;
    lock.remove_ = created;
    // The handler deletes whatever the table lists, so the file is entered only once the lock is
    // held, and only if this run may remove it.
    if (created) lock.live_slot_ = RegisterLive(lock.path_, false);
    lock.outcome_ = Outcome::kAcquired;
    return lock;
  }
  return lock;
#endif
}

}  // namespace zodader
