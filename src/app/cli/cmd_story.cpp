// zodader story: the converted game as a small static web site, read back from
// the two databases of an output folder.
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "app/cli/commands.h"
#include "app/cli/inspect_io.h"
#include "app/cli/png.h"
#include "app/cli/terminal_ui.h"
#include "common/files.h"
#include "common/parallel.h"
#include "inspect/story.h"

namespace zodader::cli {
namespace {

namespace fs = std::filesystem;

// Reads the databases back, has ReadStory build a Story from them and writes it out as pictures
// and pages. The scenario database is required; without a usable image database the run goes on
// and ends with a problem status. Nothing is written until both have been looked at. Pictures are
// written in parallel and the pages afterwards in a plain loop, and both count failures in the
// same atomic.
struct StoryOptions {
  std::string out;
  std::string html;
};

// Hands over a view of the text's bytes with no conversion, so the encoding and the line ends are
// those of the string.
bool WriteText(const fs::path& path, const std::string& text) {
  const std::array<std::span<const uint8_t>, 1> pieces{
      std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size())};
  return WriteFileAtomically(path, pieces);
}

int RunStory(const StoryOptions& o) {
  const auto seen_path = FindPathIgnoringCase(ArgumentPath(o.out), "ulvseen.pdb");
  // With no match the expected path is read anyway, so a missing file leaves by the same way as an
  // unreadable one.
  const auto seen = ReadInputFile(seen_path ? *seen_path : ArgumentPath(o.out) / "ulvseen.pdb");
  if (!seen) return kExitUsage;
  const auto scenario = ReadDatabase(*seen);
  if (!scenario || scenario->kind != DatabaseKind::kScenario) {
    std::fprintf(stderr, "zodader: error: %s: not a scenario database (expected aSNX with Tavx)\n",
                 seen_path ? seen_path->string().c_str() : o.out.c_str());
    return kExitUsage;
  }
  int status = kExitOk;
  const auto pdt_path = FindPathIgnoringCase(ArgumentPath(o.out), "ulvpdt.pdb");
  std::optional<std::vector<uint8_t>> pdt;
  std::optional<Database> images;
  if (pdt_path) pdt = ReadInputFile(*pdt_path);
  if (pdt) images = ReadDatabase(*pdt);
  if (!images || images->kind != DatabaseKind::kImage) {
    std::fprintf(stderr, "zodader: error: %s: no image database to show the pictures from\n",
                 (ArgumentPath(o.out) / "ulvpdt.pdb").string().c_str());
    // Matters for a file that was read but is of another kind: without the reset it would be
    // passed to ReadStory as the image database.
    images.reset();
    status = kExitProblem;
  }
  const Story story = ReadStory(*scenario, images ? &*images : nullptr);
  if (!MakeOutputFolder(o.html) ||
      !MakeOutputFolder((ArgumentPath(o.html) / "pictures").string())) {
    return kExitWriteFailed;
  }
  std::atomic<size_t> next{0}, failed{0}, written{0};
  RunOnEveryCore([&] {
    // next++ returns the old value, so each index goes to exactly one worker. With three pictures
    // and two workers, 0 and 1 are taken first, whoever is done takes 2, and both stop on reading
    // 3 or more.
    for (size_t i = next++; i < story.pictures.size(); i = next++) {
      const StoryPicture& p = story.pictures[i];
      if (p.state != PictureState::kPicture) continue;
      // Relies on ReadStory giving kPicture only when it was passed an image database, since
      // images is empty otherwise. The workers share *images and must only read it.
      const auto image = RenderStoryPicture(*images, p.record);
      (image && WritePng(ArgumentPath(o.html) / p.file, *image) ? written : failed)++;
    }
  });
  const ShowText show = [](std::string_view t) { return ShiftJisToUtf8(t); };
  const size_t files = StorySiteFiles(story);
  // Each file is built and written before the next one, so the site is not held in memory as a
  // whole.
  for (size_t i = 0; i < files; ++i) {
    const SiteFile f = StorySiteFile(story, i, show);
    if (!WriteText(ArgumentPath(o.html) / f.path, f.bytes)) {
      std::fprintf(stderr, "zodader: error: %s: cannot write: %s\n",
                   (ArgumentPath(o.html) / f.path).string().c_str(), std::strerror(errno));
      ++failed;
    }
  }
  // Counts pictures and pages together; this function has named only the pages by their path.
  if (failed > 0) {
    std::fprintf(stderr, "zodader: error: %zu file(s) of the site could not be written\n",
                 failed.load());
    return kExitWriteFailed;
  }
  for (const std::string& p : story.problems) {
    std::fprintf(stderr, "zodader: problem: %s\n", TerminalSafe(p, TextBytes::kUtf8).c_str());
  }
  // The list may hold fewer problems than were counted: 120 counted with 100 listed gives "... and
  // 20 more". The test also keeps the unsigned subtraction from wrapping.
  if (story.problem_count > story.problems.size()) {
    std::fprintf(stderr, "zodader: ... and %zu more problem(s)\n",
                 story.problem_count - story.problems.size());
  }
  if (story.problem_count > 0) status = kExitProblem;
  std::printf("wrote %zu pages and %zu pictures into %s (index.html); %zu problem(s)\n", files - 1,
              written.load(), o.html.c_str(), story.problem_count);
  return status;
}

}  // namespace

// The options are shared with the callback, which runs after this function has returned.
void AddStoryCommand(CLI::App& app, int* status) {
  auto opts = std::make_shared<StoryOptions>();
  auto* cmd = app.add_subcommand(
      "story", "Write the converted game as web pages: every text, choice and picture in order");
  cmd->add_option("out_dir", opts->out, "The output folder holding ulvseen.pdb and ulvpdt.pdb")
      ->required();
  cmd->add_option("html_dir", opts->html, "Folder for the pages (created if needed)")->required();
  cmd->callback([opts, status] { *status = RunStory(*opts); });
}

}  // namespace zodader::cli
