// A folder of the run's own for the files it unpacks, created fresh and removed
// again with exactly what the run put into it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>

namespace zodader {

// A folder of this run's own under `parent`: "tmp" when it can be created fresh,
// otherwise a new "tmp-XXXXXX". Files are created in it exclusively (never over
// an existing file, never through a link), only files this folder wrote are read
// back, and Remove deletes exactly those files and then the folder.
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

  // Leaves the folder and its files in place (the developer listing).
  void Keep();
  // Deletes the files this folder wrote and the folder (when nothing else is in it).
  void Remove();

 private:
  WorkingFolder(std::filesystem::path path, int live_slot);
  std::filesystem::path path_;
  std::map<std::string, int> files_;  // name -> live-temporary slot
  int live_slot_ = -1;
  bool active_ = true;
};

}  // namespace zodader
