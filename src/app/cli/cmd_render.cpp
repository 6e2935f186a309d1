// zodader render: the records of an image database as PNG files in the Palm's
// colours, a labelled contact sheet of all of them and an index.html to browse
// them (inspect/render.h draws them; this command reads the game's picture
// files and writes the PNG files).
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "app/cli/commands.h"
#include "app/cli/inspect_io.h"
#include "app/cli/png.h"
#include "app/cli/terminal_ui.h"
#include "common/files.h"
#include "image/image_names.h"
#include "image/pdt.h"
#include "image/preview.h"
#include "inspect/render.h"

namespace zodader::cli {
namespace {

namespace fs = std::filesystem;

// Draws an image database by joining two sides: RenderImageDatabase asks for source pictures and
// hands over finished images, and PngOutput answers by reading the game folder and writing files.
// RunRender checks the database first, runs the render, then turns refusals, write failures and
// container faults into messages and exit codes. The writing methods of PngOutput share one
// convention, 0 for success and an errno value otherwise. The contact sheet is state kept between
// calls, so it has to be begun, appended to and finished in that order.
struct RenderOptions {
  std::string database;
  std::string out;
  // -1 means that no single record was chosen; RunRender puts a record into the request only from
  // 0 up.
  int record = -1;
  std::string game;
  bool side_by_side = false;
};

// The game's picture file, read and decoded; `reason` says why there is none.
SourcePicture ReadSource(const fs::path& game, size_t row, bool decode) {
  SourcePicture s;
  // Found without regard to case, so the folder and the file may be spelled otherwise than in the
  // table of names.
  const auto path =
      FindPathIgnoringCase(game, std::string(kPictureFolder) + "/" + PictureFileName(row));
  std::error_code ec;
  if (!path || !fs::is_regular_file(*path, ec)) {
    s.reason = "missing";
    return s;
  }
  const auto bytes = ReadFileUpTo(*path, kPdtInputBytes);
  PdtHeader header;
  // The header alone tells whether there is a mask, so a caller that passes decode = false does
  // not pay for decoding the pixels.
  const PdtResult checked = bytes ? ReadPdtHeader(*bytes, header) : PdtResult::kNotPdt;
  // An unreadable file was turned into kNotPdt above and leaves here, which is what makes the
  // later *bytes valid. Other header results go on, and the decoder below gives their reason if
  // decoding was asked for.
  if (checked == PdtResult::kNotPdt) {
    s.reason = "not a pdt";
    return s;
  }
  if (checked == PdtResult::kOk) s.masked = header.has_mask;
  if (!decode) return s;
  RgbaImage picture;
  const PdtResult r = DecodePdtPicture(*bytes, picture);
  if (r == PdtResult::kOk) {
    s.picture = std::move(picture);
  } else {
    // Every failure but kTooLarge is shown as "damaged".
    s.reason = r == PdtResult::kTooLarge ? "too large" : "damaged";
  }
  return s;
}

// Pictures as PNG files in the output folder, sources from the game folder.
class PngOutput : public RenderOutput {
 public:
  PngOutput(fs::path out, fs::path game) : out_(std::move(out)), game_(std::move(game)) {}

  SourcePicture Source(size_t row, bool decode) override { return ReadSource(game_, row, decode); }
  int WritePicture(const std::string& file, const RgbImage& image) override {
    // Cleared so that a leftover value of an earlier call is not returned as the cause; the other
    // writing methods do the same.
    errno = 0;
    return WritePng(out_ / file, image) ? 0 : ErrorOr(errno);
  }
  // Opens the stream that AppendSheetBand and FinishSheet go on with. The size is given up front,
  // and the rows follow band by band, so this class does not need the whole sheet at once.
  int BeginSheet(int width, int height) override {
    errno = 0;
    return sheet_.Open(out_ / "contact_sheet.png", width, height) ? 0 : ErrorOr(errno);
  }
  int AppendSheetBand(const RgbImage& band) override {
    errno = 0;
    return sheet_.Append(band) ? 0 : ErrorOr(errno);
  }
  int FinishSheet() override {
    errno = 0;
    return sheet_.Finish() ? 0 : ErrorOr(errno);
  }
  int WriteIndex(std::string_view html) override {
    // WriteFileAtomically takes a list of pieces, and the whole text is the only one. The span is
    // a view, so html must stay valid until the call returns.
    const std::array<std::span<const uint8_t>, 1> pieces{
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(html.data()), html.size())};
    errno = 0;
    return WriteFileAtomically(out_ / "index.html", pieces) ? 0 : ErrorOr(errno);
  }

 private:
  // The caller reads 0 as success, so a failure that left errno at 0 is reported as EIO.
  static int ErrorOr(int error) { return error != 0 ? error : EIO; }
  fs::path out_;
  fs::path game_;
  PngStreamWriter sheet_;
};

int RunRender(const RenderOptions& o) {
  // Needs no file, so it is tested before the database is read.
  if (o.side_by_side && o.game.empty()) {
    std::fprintf(stderr, "zodader: error: --side-by-side needs --game\n");
    return kExitUsage;
  }
  const auto bytes = ReadInputFile(ArgumentPath(o.database));
  if (!bytes) return kExitUsage;
  const std::string shown = TerminalSafe(o.database, TextBytes::kUtf8);
  // An empty path stands for no game folder, and request.sources follows from it.
  const fs::path game = o.game.empty() ? fs::path() : GameFolderFrom(o.game);
  RenderRequest request;
  // Cast only when not negative: -1 as a size_t would become a huge record number.
  if (o.record >= 0) request.record = static_cast<size_t>(o.record);
  request.sources = !game.empty();
  request.side_by_side = o.side_by_side;
  request.title = o.database;
  // Only stores the paths, so it may be built before the folder exists; files are opened by the
  // calls made while rendering.
  PngOutput output(ArgumentPath(o.out), game);
  // The folder is made only for a database that renders.
  const auto refusal = CheckRenderable(*bytes, request);
  if (refusal.refusal == RenderRefusal::kNone && !MakeOutputFolder(o.out)) return kExitUsage;
  // A refusal from the check is passed on as the result, so the switch below handles it together
  // with one that RenderImageDatabase returns itself.
  const RenderResult result = refusal.refusal == RenderRefusal::kNone
                                  ? RenderImageDatabase(*bytes, request, output)
                                  : refusal;
  switch (result.refusal) {
    case RenderRefusal::kNone:
      break;
    case RenderRefusal::kTooShort:
      std::fprintf(stderr, "zodader: error: %s: shorter than a database header\n", shown.c_str());
      return kExitUsage;
    case RenderRefusal::kNotImageDatabase:
      std::fprintf(stderr, "zodader: error: %s: not an image database (type \"%s\")\n",
                   shown.c_str(), TerminalSafe(result.detail, TextBytes::kAscii).c_str());
      return kExitUsage;
    case RenderRefusal::kNoSuchRecord:
      std::fprintf(stderr, "zodader: error: there is no record %d (the database has %s)\n",
                   o.record, result.detail.c_str());
      return kExitUsage;
  }
  const RenderSummary& s = result.summary;
  for (const std::string& fault : s.container_faults) {
    std::fprintf(stderr, "zodader: warning: %s: %s (see zodader verify)\n", shown.c_str(),
                 TerminalSafe(fault, TextBytes::kUtf8).c_str());
  }
  if (s.guessed > 0) {
    // The opening words depend on whether a game folder was given at all. The undecided records
    // are a part of the guessed ones and do not add to them.
    std::fprintf(stderr,
                 "zodader: %s: masks of %d record(s) guessed from the byte values "
                 "(%d of them by their corners alone)\n",
                 o.game.empty() ? "no --game given" : "picture files not found", s.guessed,
                 s.undecided);
  }
  if (s.damaged > 0) {
    std::string list;
    // Lists 20 record numbers at most. With 25 damaged records the list stops after the 20th and
    // ", ..." follows it.
    for (size_t k = 0; k < s.damaged_records.size() && k < 20; ++k) {
      list += (k > 0 ? ", " : "") + std::to_string(s.damaged_records[k]);
    }
    std::fprintf(stderr,
                 "zodader: warning: %d damaged record(s) (neither a picture nor the "
                 "placeholder): %s%s\n",
                 s.damaged, list.c_str(), s.damaged_records.size() > 20 ? ", ..." : "");
  }
  if (s.failed > 0) {
    // No summary of files that are not there: the first failure, and how many.
    std::fprintf(stderr, "zodader: error: %s: cannot write: %s (%d file(s) could not be written)\n",
                 (ArgumentPath(o.out) / s.first_failure).string().c_str(),
                 std::strerror(s.first_error), s.failed);
    return kExitWriteFailed;
  }
  // The string built for the "cut off" part is a temporary that lives until printf returns, so its
  // c_str() stays valid for the call.
  std::printf(
      "rendered %d of %zu record(s) into %s: %d masked, %d placeholder(s), %d damaged%s%s\n",
      s.pictures, s.records, o.out.c_str(), s.masked, s.placeholders, s.damaged,
      s.cut > 0 ? (", " + std::to_string(s.cut) + " cut off").c_str() : "",
      s.sheet ? ", contact_sheet.png, index.html" : "");
  // Container faults give the problem status even when the records could be drawn. Damaged records
  // alone are warned about above and leave it at kExitOk.
  return s.container_faults.empty() ? kExitOk : kExitProblem;
}

}  // namespace

void AddRenderCommand(CLI::App& app, int* status) {
  auto opts = std::make_shared<RenderOptions>();
  auto* cmd = app.add_subcommand(
      "render", "Decode the records of ulvpdt.pdb into PNG files as the Palm shows them");
  cmd->add_option("database", opts->database, "The image database (ulvpdt.pdb)")
      ->required()
      ->check(ExistingFileArgument());
  cmd->add_option("dir", opts->out, "Folder for the PNG files (created if needed)")->required();
  // The check keeps a negative number typed by the user from acting like the default -1, which
  // renders all records.
  cmd->add_option("--record", opts->record, "Render only this record (0-based)")
      ->check(CLI::NonNegativeNumber);
  cmd->add_option("--game", opts->game,
                  "The game folder: masks and the reasons for placeholders are read from its "
                  "PDT files");
  cmd->add_flag("--side-by-side", opts->side_by_side,
                "Put the source picture from --game beside each converted record");
  cmd->callback([opts, status] { *status = RunRender(*opts); });
}

}  // namespace zodader::cli
