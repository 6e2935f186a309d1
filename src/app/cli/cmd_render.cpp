// zodader render: the records of an image database as PNG files in the Palm's
// colours, and a contact sheet of all of them.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "app/cli/commands.h"
#include "app/cli/png.h"
#include "common/files.h"
#include "common/parallel.h"
#include "image/image_names.h"
#include "image/pdt.h"
#include "image/preview.h"
#include "image/record_decoder.h"
#include "pdb/pdb.h"

namespace zodader::cli {
namespace {

namespace fs = std::filesystem;

struct RenderOptions {
  std::string database;
  std::string out;
  int record = -1;
  std::string game;
};

// Whether the game's picture file of table row `row` carries a mask (a non-zero mask offset);
// nullopt when the file is missing or not a PDT picture.
std::optional<bool> MaskFromGame(const fs::path& game, size_t row) {
  const auto path =
      FindPathIgnoringCase(game, std::string(kPictureFolder) + "/" + PictureFileName(row));
  if (!path) return std::nullopt;
  std::array<uint8_t, kPdtHeaderBytes> bytes{};
  const auto n = ReadFileInto(*path, bytes);
  PdtHeader header;
  if (!n || ReadPdtHeader(std::span<const uint8_t>(bytes.data(), *n), header) != PdtResult::kOk) return std::nullopt;
  return header.has_mask;
}

std::string RecordName(size_t i, size_t count) {
  if (count == kImageNameCount) return std::string(StripImageMarker(ImageNameTable[i]));
  return "record";
}

struct Rendered {
  std::optional<RgbImage> image;  // nullopt: no picture in the record
  bool masked = false;
  bool guessed = false;    // the mask was guessed from the bytes
  bool undecided = false;  // and the bytes did not tell
  bool written = false;
};

int RunRender(const RenderOptions& o) {
  std::error_code size_ec;
  const uintmax_t size = fs::file_size(o.database, size_ec);
  const auto bytes = size_ec || size > (uintmax_t{1} << 30)
                         ? std::nullopt
                         : ReadFileUpTo(o.database, static_cast<size_t>(size));
  if (!bytes) {
    std::fprintf(stderr, "zodader: cannot read %s\n", o.database.c_str());
    return kExitUsage;
  }
  const auto db = ReadPdb(*bytes);
  if (!db) {
    std::fprintf(stderr, "zodader: %s is not a Palm database\n", o.database.c_str());
    return kExitUsage;
  }
  if (db->type != kImageDbType) {
    std::fprintf(stderr, "zodader: %s is not an image database (type \"%s\")\n", o.database.c_str(),
                 db->type.c_str());
    return kExitUsage;
  }
  const size_t count = db->records.size();
  if (o.record >= 0 && static_cast<size_t>(o.record) >= count) {
    std::fprintf(stderr, "zodader: there is no record %d (the database has %zu)\n", o.record,
                 count);
    return kExitUsage;
  }
  std::error_code ec;
  fs::create_directories(o.out, ec);
  const fs::path game = o.game.empty() ? fs::path() : GameFolderFrom(o.game);

  const size_t first = o.record >= 0 ? static_cast<size_t>(o.record) : 0;
  const size_t last = o.record >= 0 ? first + 1 : count;
  std::vector<Rendered> done(count);
  std::atomic<size_t> next{first};
  const auto work = [&] {
    for (size_t i = next++; i < last; i = next++) {
      Rendered& r = done[i];
      const auto rec = DecodeImageRecord(db->records[i]);
      if (!rec) continue;
      const std::string name = RecordName(i, count);
      std::optional<bool> from_game;
      if (!game.empty() && count == kImageNameCount) from_game = MaskFromGame(game, i);
      if (from_game) {
        r.masked = *from_game;
      } else {
        r.guessed = true;
        const MaskGuess guess = GuessMask(*rec);
        r.undecided = !guess.proven;
        r.masked = guess.masked;
      }
      r.image = RenderRecord(*rec, r.masked);
      char file[64];
      std::snprintf(file, sizeof file, "%03zu_%s.png", i, name.c_str());
      r.written = WritePng(fs::path(o.out) / file, *r.image);
    }
  };
  RunOnEveryCore(work);

  int pictures = 0;
  int masked = 0;
  int guessed = 0;
  int undecided = 0;
  int failed = 0;
  for (size_t i = first; i < last; ++i) {
    const Rendered& r = done[i];
    if (!r.image) continue;
    ++pictures;
    masked += r.masked;
    guessed += r.guessed;
    undecided += r.undecided;
    failed += !r.written;
  }
  if (guessed > 0) {
    std::fprintf(stderr,
                 "zodader: %s: masks of %d record(s) guessed from the byte values "
                 "(%d of them by their corners alone)\n",
                 o.game.empty() ? "no --game given" : "picture files not found", guessed,
                 undecided);
  }
  if (o.record < 0) {
    std::vector<SheetCell> cells(count);
    for (size_t i = 0; i < count; ++i) {
      if (done[i].image) cells[i].image = &*done[i].image;
    }
    if (!WritePng(fs::path(o.out) / "contact_sheet.png", ContactSheet(cells, 32, 64, 48))) {
      ++failed;
    }
  }
  std::printf("rendered %d of %zu record(s) into %s: %d masked, %d without a picture%s\n", pictures,
              last - first, o.out.c_str(), masked, static_cast<int>(last - first) - pictures,
              o.record < 0 ? ", contact_sheet.png" : "");
  if (failed > 0) {
    std::fprintf(stderr, "zodader: %d PNG file(s) could not be written\n", failed);
    return kExitWriteFailed;
  }
  return kExitOk;
}

}  // namespace

void AddRenderCommand(CLI::App& app, int* status) {
  auto opts = std::make_shared<RenderOptions>();
  auto* cmd = app.add_subcommand(
      "render", "Decode the records of ulvpdt.pdb into PNG files as the Palm shows them");
  cmd->add_option("database", opts->database, "The image database (ulvpdt.pdb)")
      ->required()
      ->check(CLI::ExistingFile);
  cmd->add_option("dir", opts->out, "Folder for the PNG files (created if needed)")->required();
  cmd->add_option("--record", opts->record, "Render only this record (0-based)")
      ->check(CLI::NonNegativeNumber);
  cmd->add_option("--game", opts->game,
                  "The game folder: whether a picture is masked is read from its PDT file");
  cmd->callback([opts, status] { *status = RunRender(*opts); });
}

}  // namespace zodader::cli
