// zodader sample-game: writes a synthetic game folder to try the converter on.
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "app/cli/commands.h"
#include "samples/sample_game.h"
#include "samples/sample_scenarios.h"

namespace zodader::cli {
namespace {

// Guards and reports a call of samples::WriteSampleGame. The callback refuses a folder that
// already holds something, unless --force is given, then refuses symbolic links at four places,
// and only after that lets the sample be written. The summary that follows uses Joined to put
// lists of names on one line. Each way out of the callback sets *status itself.
std::string Joined(const std::vector<std::string>& names) {
  std::string s;
  // The space goes in front of a name once there is text before it, so the names a and b give "a
  // b".
  for (const auto& n : names) s += (s.empty() ? "" : " ") + n;
  return s.empty() ? "none" : s;
}

}  // namespace

void AddSampleGameCommand(CLI::App& app, int* status) {
  struct Options {
    std::string dir;
    uint64_t seed = samples::kDefaultSampleSeed;
    bool force = false;
  };
  // The type is local to this function but the object is not: the callback's copy of the pointer
  // keeps it alive until CLI11 runs it.
  auto opts = std::make_shared<Options>();
  auto* cmd = app.add_subcommand(
      "sample-game", "Write a synthetic game folder (gameexe.ini, pictures, scenario archive)");
  cmd->add_option("dir", opts->dir, "The folder to write (created if needed)")->required();
  cmd->add_option("--seed", opts->seed, "Seed of the synthetic content (default 1)");
  cmd->add_flag("--force", opts->force, "Write into a folder that is not empty");
  cmd->callback([opts, status] {
    // Writing over a folder that holds something (an installed game, say) would
    // replace its files.
    std::error_code ec;
    const std::filesystem::path dir = ArgumentPath(opts->dir);
    // With ec given these calls do not throw. A path that does not exist is no directory and
    // passes; a folder that cannot be listed makes is_empty return false and so counts as not
    // empty.
    if (!opts->force && std::filesystem::is_directory(dir, ec) &&
        !std::filesystem::is_empty(dir, ec)) {
      std::fprintf(stderr,
                   "zodader: %s is not empty; give --force to write the sample game into it\n",
                   opts->dir.c_str());
      *status = kExitUsage;
      return;
    }
    // Nor through links inside the folder, which may point anywhere.
    for (const char* part : {"dat", "pdt", "gameexe.ini", "dat/seen.txt"}) {
      const std::filesystem::path path = dir / part;
      if (std::filesystem::is_symlink(path, ec)) {
        std::fprintf(stderr,
                     "zodader: error: %s is a symbolic link; the sample game is not written "
                     "through it\n",
                     path.string().c_str());
        *status = kExitUsage;
        return;
      }
    }
    const auto s = samples::WriteSampleGame(dir, opts->seed);
    if (!s.ok) {
      std::fprintf(stderr, "zodader: error: %s: cannot write the sample game\n", opts->dir.c_str());
      *status = kExitWriteFailed;
      return;
    }
    std::printf("sample game in %s: %d pictures (%d masked, %.1f MB of files)\n", opts->dir.c_str(),
                s.pictures, s.masked, static_cast<double>(s.bytes) / 1e6);
    std::printf("  left out: %s\n", Joined(s.left_out).c_str());
    std::printf("  lower-case file names: %s\n", Joined(s.lower_case).c_str());
    std::printf("  not a picture: %s; too large: %s\n", s.not_picture.c_str(), s.too_large.c_str());
    std::printf("  scenario archive dat/seen.txt: %s\n",
                s.scenario_archive ? "written" : "NOT written");
    // The archive can be missing although s.ok was true, so the summary is printed first and the
    // status still becomes a write failure.
    if (!s.scenario_archive) {
      std::fprintf(stderr, "zodader: error: %s/dat/seen.txt: cannot write\n", opts->dir.c_str());
      *status = kExitWriteFailed;
      return;
    }
    *status = kExitOk;
  });
}

}  // namespace zodader::cli
