// A folder of the run's own for the files it unpacks, created fresh and removed
// again with exactly what the run put into it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zodader {

// A folder of this run's own under `parent`: "tmp" when it can be created fresh,
// otherwise a new "tmp-XXXXXX". Files are created in it exclusively (never over
// an existing file, never through a link), only files this folder wrote are read
// back, and Remove deletes exactly those files and then the folder. While it
// lives, the folder holds a token file (kWorkingFolderToken) that the run keeps
// locked, so that a later run can tell the folder of a killed run from a live
// one (RemoveAbandonedWorkingFolders).
class WorkingFolder {
 public:
  // nullopt when no folder could be created under `parent`.
  static std::optional<WorkingFolder> Create(const std::filesystem::path& parent);

  WorkingFolder(WorkingFolder&& other) noexcept;
  WorkingFolder& operator=(WorkingFolder&&) = delete;
  WorkingFolder(const WorkingFolder&) = delete;
  ~WorkingFolder();

  const std::filesystem::path& path() const { return path_; }

  // Writes `name` (a plain file name) with exactly `bytes`. A name this folder
  // already wrote is written again; any other existing entry makes it fail.
  bool WriteFile(const std::string& name, std::span<const uint8_t> bytes);
  // Reads back a file this folder wrote; nullopt for any other name.
  std::optional<size_t> ReadFile(const std::string& name, std::span<uint8_t> buffer) const;
  bool Wrote(const std::string& name) const { return files_.count(name) != 0; }

  // Leaves the folder and its files in place (the developer listing); its token
  // goes, so no later run takes the folder for a killed run's.
  void Keep();
  // Deletes the files this folder wrote and the folder (when nothing else is in it).
  void Remove();

 private:
  WorkingFolder(std::filesystem::path path, int live_slot);
  void DropToken();
  std::filesystem::path path_;
  std::map<std::string, int> files_;  // name -> live-temporary slot
  int live_slot_ = -1;
  intptr_t token_ = -1;  // the locked token file, open
  int token_slot_ = -1;
  bool active_ = true;
};

inline constexpr std::string_view kWorkingFolderToken{"zodader-working.lock"};

// The working folders ("tmp", "tmp-XXXXXX") under `parent` that killed runs
// left. One is removed when its token proves its run gone (the run wrote the
// token after locking it, and nobody holds the lock now) and it holds nothing
// but the token and regular files whose names `tool_file` accepts (what a run
// unpacks). The others are left as they are and listed: a folder of a live
// run, one the listing kept, one of an older version without a token, or one
// holding anything else (the user's, say).
struct WorkingFolderLeftovers {
  std::vector<std::filesystem::path> removed;
  std::vector<std::filesystem::path> left;
};
WorkingFolderLeftovers RemoveAbandonedWorkingFolders(
    const std::filesystem::path& parent, const std::function<bool(std::string_view)>& tool_file);

}  // namespace zodader
