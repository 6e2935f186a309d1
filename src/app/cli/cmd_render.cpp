// zodader render: the records of an image database as PNG files in the Palm's
// colours, a labelled contact sheet of all of them and an index.html to browse
// them. Records are taken in chunks: each chunk is decoded on every core, its
// PNG files written, and its cells drawn into the sheet band by band, so the
// memory needed does not grow with the number of records.
#include <algorithm>
#include <atomic>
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
  // -1 stands for all records. The option accepts no negative number, so this value can only mean
  // that it was not given.
  int record = -1;
  std::string game;
  bool side_by_side = false;
};

// The game's picture file, read and decoded; `reason` says why there is none.
struct Source {
  std::optional<RgbaImage> picture;
  std::optional<bool> masked;  // from the file's mask offset
  std::string reason;          // "missing", "not a pdt", "too large", "damaged"
};

// Finds the picture for a table row and reads as much of it as the caller needs. With `decode`
// false it stops after the header: the mask flag may be known, but `picture` stays empty and no
// reason is given for pixels that would not decode.
Source ReadSource(const fs::path& game, size_t row, bool decode) {
  Source s;
  const auto path =
      FindPathIgnoringCase(game, std::string(kPictureFolder) + "/" + PictureFileName(row));
  std::error_code ec;
  if (!path || !fs::is_regular_file(*path, ec)) {
    s.reason = "missing";
    return s;
  }
  const auto bytes = ReadFileUpTo(*path, kPdtInputBytes);
  PdtHeader header;
  const PdtResult checked = bytes ? ReadPdtHeader(*bytes, header) : PdtResult::kNotPdt;
  if (checked == PdtResult::kNotPdt) {
    s.reason = "not a pdt";
    return s;
  }
  // Left unset when the header check gives any other result, which makes RunRender guess the mask
  // from the record instead.
  if (checked == PdtResult::kOk) s.masked = header.has_mask;
  if (!decode) return s;
  RgbaImage picture;
  // The bytes are present here, since a file without them counted as kNotPdt and has returned
  // above.
  const PdtResult r = DecodePdtPicture(*bytes, picture);
  if (r == PdtResult::kOk) {
    s.picture = std::move(picture);
  } else {
    s.reason = r == PdtResult::kTooLarge ? "too large" : "damaged";
  }
  return s;
}

// The table names records by position, so it applies only when the database has exactly as many
// records as the table has names. That also keeps the index in range; any other database gets
// "record" for each one.
std::string RecordName(size_t i, size_t count) {
  if (count == kImageNameCount) return std::string(StripImageMarker(ImageNameTable[i]));
  return "record";
}

enum class Content { kPicture, kPlaceholder, kDamaged };

// The outcome for one record of a chunk. A single worker fills it, and the main thread reads it
// once the workers are done, so the fields need no lock.
struct Rendered {
  Content content = Content::kPlaceholder;
  std::string reason;            // for a cell without a picture
  std::optional<RgbImage> cell;  // the picture as its cell shows it
  int width = 0, height = 0;
  bool masked = false;
  bool guessed = false;    // the mask was guessed from the bytes
  bool undecided = false;  // and the bytes did not tell
  bool written = true;
  int error = 0;     // errno of a write that failed
  std::string file;  // the PNG's name
};

// Works one character at a time, so the ampersands it writes are not escaped again. Single quotes
// pass unchanged, which means attribute values built with it must stand in double quotes.
std::string HtmlEscape(std::string_view s) {
  std::string out;
  for (char c : s) {
    if (c == '<')
      out += "&lt;";
    else if (c == '>')
      out += "&gt;";
    else if (c == '&')
      out += "&amp;";
    else if (c == '"')
      out += "&quot;";
    else
      out += c;
  }
  return out;
}

// All arguments and the database are checked before the output folder is made, so a refused call
// leaves nothing behind. After that, chunks are decoded in parallel, and their results are
// counted, indexed and drawn in record order on this thread.
int RunRender(const RenderOptions& o) {
  std::error_code size_ec;
  const uintmax_t size = fs::file_size(o.database, size_ec);
  // The error code is tested before the size, because file_size returns the largest possible value
  // on failure. The limit of 1 << 30 is 1,073,741,824 bytes, and a file of exactly that size is
  // still read.
  const auto bytes = size_ec || size > (uintmax_t{1} << 30)
                         ? std::nullopt
                         : ReadFileUpTo(o.database, static_cast<size_t>(size));
  if (!bytes) {
    std::fprintf(stderr, "zodader: error: %s: cannot read: %s\n", o.database.c_str(),
                 size_ec                       ? size_ec.message().c_str()
                 : size > (uintmax_t{1} << 30) ? "larger than 1 GiB"
                                               : std::strerror(errno));
    return kExitUsage;
  }
  const auto db = ReadPdb(*bytes);
  if (!db) {
    std::fprintf(stderr, "zodader: error: %s: not a Palm database\n", o.database.c_str());
    return kExitUsage;
  }
  if (db->type != kImageDbType) {
    std::fprintf(stderr, "zodader: error: %s: not an image database (type \"%s\")\n",
                 o.database.c_str(), TerminalSafe(db->type, TextBytes::kAscii).c_str());
    return kExitUsage;
  }
  const size_t count = db->records.size();
  // With 5 records the highest accepted number is 4. The sign is tested first, as -1 cast to
  // size_t would be a huge index.
  if (o.record >= 0 && static_cast<size_t>(o.record) >= count) {
    std::fprintf(stderr, "zodader: error: there is no record %d (the database has %zu)\n", o.record,
                 count);
    return kExitUsage;
  }
  if (o.side_by_side && o.game.empty()) {
    std::fprintf(stderr, "zodader: error: --side-by-side needs --game\n");
    return kExitUsage;
  }
  if (!MakeOutputFolder(o.out)) return kExitUsage;
  const fs::path game = o.game.empty() ? fs::path() : GameFolderFrom(o.game);

  // The range is half open: --record 7 gives 7 to 8, and without it the range is 0 to the record
  // count. The sheet and index.html belong to a full run only.
  const size_t first = o.record >= 0 ? static_cast<size_t>(o.record) : 0;
  const size_t last = o.record >= 0 ? first + 1 : count;
  const bool sheet = o.record < 0;
  const SheetLayout layout;
  PngStreamWriter sheet_png;
  // A PNG states its height ahead of its pixels, so the sheet's height has to be worked out from
  // the record count before anything is decoded. Without a sheet the flag starts out true and is
  // not consulted.
  bool sheet_ok = !sheet || sheet_png.Open(fs::path(o.out) / "contact_sheet.png",
                                           SheetWidth(layout), SheetHeight(layout, count));
  std::string index =
      "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>" + HtmlEscape(o.database) +
      "</title>\n<style>body{font-family:sans-serif;background:#222;color:#ddd}"
      "td,th{padding:2px 8px;text-align:left}img{image-rendering:pixelated}</style></head>\n"
      "<body><h1>" +
      HtmlEscape(o.database) +
      "</h1>\n<table>\n<tr><th>record</th><th>name</th><th>size</th><th>record bytes</th>"
      "<th>picture</th></tr>\n";

  int pictures = 0, masked = 0, guessed = 0, undecided = 0, failed = 0, damaged = 0;
  fs::path first_failure;  // the first file that could not be written, and why
  int first_error = 0;
  // Counts every failure but keeps the file and error code of the first, which is the one named in
  // the final message.
  const auto write_failed = [&](const std::string& file, int error) {
    if (failed++ == 0) {
      first_failure = fs::path(o.out) / file;
      first_error = error;
    }
  };
  std::vector<size_t> damaged_records;
  // A chunk is a few bands of the sheet.
  const size_t chunk = static_cast<size_t>(layout.columns) * 8;
  for (size_t begin = first; begin < last; begin += chunk) {
    const size_t end = std::min(last, begin + chunk);
    std::vector<Rendered> done(end - begin);
    std::atomic<size_t> next{begin};
    const auto work = [&] {
      // Each worker draws its next index from the shared counter, and the atomic increment gives
      // no index twice. Slow records therefore do not hold up the others, and each worker writes
      // only to the slot of its own index.
      for (size_t i = next++; i < end; i = next++) {
        Rendered& r = done[i - begin];
        const auto rec = DecodeImageRecord(db->records[i]);
        const std::string name = RecordName(i, count);
        std::optional<Source> source;
        // The row number is a position in the name table, so the game's files are consulted only
        // when the record count matches it. Pixels are decoded only for the side-by-side picture
        // or to find out why a record has none; otherwise the header suffices.
        if (!game.empty() && count == kImageNameCount) {
          source = ReadSource(game, i, o.side_by_side || !rec);
        }
        if (!rec) {
          const bool placeholder = IsPlaceholderRecord(db->records[i]);
          r.content = placeholder ? Content::kPlaceholder : Content::kDamaged;
          // Damage to the record itself outranks whatever the source file says. For a placeholder
          // the source's reason is shown if there is one, and "no picture" if no source was read
          // or it decoded well.
          r.reason = !placeholder                        ? "damaged"
                     : source && !source->reason.empty() ? source->reason
                                                         : "no picture";
          continue;
        }
        r.content = Content::kPicture;
        r.width = rec->width;
        r.height = rec->height;
        // What the source's header says about the mask takes precedence, and the bytes are used
        // for a guess only when it is not known.
        if (source && source->masked) {
          r.masked = *source->masked;
        } else {
          r.guessed = true;
          const MaskGuess guess = GuessMask(*rec);
          r.undecided = !guess.proven;
          r.masked = guess.masked;
        }
        const RgbImage image = RenderRecord(*rec, r.masked);
        char file[64];
        // The record number keeps file names apart when the names are equal: record 7 in a
        // database without known names becomes 007_record.png. The buffer holds 63 characters, and
        // snprintf cuts off anything longer.
        std::snprintf(file, sizeof file, "%03zu_%s.png", i, name.c_str());
        r.file = file;
        // If the source picture did not decode, the record is written alone and the run goes on.
        const bool beside = o.side_by_side && source && source->picture;
        errno = 0;
        r.written =
            WritePng(fs::path(o.out) / file, beside ? SideBySide(*source->picture, image) : image);
        // errno belongs to the thread, so the worker must copy it here; the main thread could not
        // read it later.
        if (!r.written) r.error = errno;
        // Only the version fitted to the cell outlives this iteration. The full image is dropped,
        // so a chunk does not hold all its pictures at full size.
        if (sheet) r.cell = FitToCell(image, layout);
      }
    };
    RunOnEveryCore(work);

    // Workers finish in any order, so counting and the index rows wait until RunOnEveryCore has
    // returned. Going through the slots in order keeps the table and the list of damaged records
    // sorted.
    for (size_t i = begin; i < end; ++i) {
      const Rendered& r = done[i - begin];
      const std::string name = RecordName(i, count);
      if (r.content == Content::kPicture) {
        ++pictures;
        masked += r.masked;
        guessed += r.guessed;
        undecided += r.undecided;
        if (!r.written) write_failed(r.file, r.error);
      } else if (r.content == Content::kDamaged) {
        ++damaged;
        damaged_records.push_back(i);
      }
      index += "<tr><td>" + std::to_string(i) + "</td><td>" + HtmlEscape(name) + "</td><td>" +
               (r.content == Content::kPicture
                    ? std::to_string(r.width) + " x " + std::to_string(r.height) +
                          (r.masked ? ", masked" : "")
                    : HtmlEscape(r.reason)) +
               "</td><td>" + std::to_string(db->records[i].size()) + "</td><td>" +
               (r.content == Content::kPicture ? "<a href=\"" + r.file + "\"><img src=\"" + r.file +
                                                     "\" alt=\"" + HtmlEscape(name) + "\"></a>"
                                               : "") +
               "</td></tr>\n";
    }
    if (!sheet) continue;
    // One band is one row of the sheet. The last may have fewer cells than columns: 23 records in
    // 10 columns would make bands of 10, 10 and 3.
    for (size_t b = begin; b < end; b += static_cast<size_t>(layout.columns)) {
      const size_t band_end = std::min(end, b + static_cast<size_t>(layout.columns));
      std::vector<SheetCell> cells;
      for (size_t i = b; i < band_end; ++i) {
        const Rendered& r = done[i - begin];
        SheetCell c;
        // Points into `done`, which lives until the end of this chunk, so the band has to be drawn
        // before then.
        c.image = r.cell ? &*r.cell : nullptr;
        c.number = std::to_string(i);
        c.name = RecordName(i, count);
        c.reason = r.content == Content::kPicture ? "" : r.reason;
        cells.push_back(std::move(c));
      }
      // After the first failure the flag stays false, and no further band is drawn or appended.
      // The PNG files of later records are still written.
      sheet_ok = sheet_ok && sheet_png.Append(SheetBand(cells, layout));
    }
  }
  if (sheet) {
    // The bottom gap, or an empty band for a database without records.
    RgbImage rest;
    rest.width = SheetWidth(layout);
    rest.height = count == 0 ? SheetBandHeight(layout) + kSheetGap : kSheetGap;
    // Three bytes per pixel, all set to 48, fill the strip with a dark grey.
    rest.rgb.assign(static_cast<size_t>(rest.width) * rest.height * 3, 48);
    sheet_ok = sheet_ok && sheet_png.Append(rest) && sheet_png.Finish();
    if (!sheet_ok) write_failed("contact_sheet.png", errno);
    index += "</table>\n<p><a href=\"contact_sheet.png\">contact sheet</a></p>\n";
    const std::string html = index + "</body></html>\n";
    const std::array<std::span<const uint8_t>, 1> pieces{
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(html.data()), html.size())};
    errno = 0;
    if (!WriteFileAtomically(fs::path(o.out) / "index.html", pieces)) {
      write_failed("index.html", errno);
    }
  }

  if (guessed > 0) {
    std::fprintf(stderr,
                 "zodader: %s: masks of %d record(s) guessed from the byte values "
                 "(%d of them by their corners alone)\n",
                 o.game.empty() ? "no --game given" : "picture files not found", guessed,
                 undecided);
  }
  if (damaged > 0) {
    std::string list;
    // At most 20 record numbers are listed. With 25 damaged records the line gives the total of
    // 25, the first 20 numbers and then an ellipsis.
    for (size_t k = 0; k < damaged_records.size() && k < 20; ++k) {
      list += (k > 0 ? ", " : "") + std::to_string(damaged_records[k]);
    }
    std::fprintf(stderr,
                 "zodader: warning: %d damaged record(s) (neither a picture nor the "
                 "placeholder): %s%s\n",
                 damaged, list.c_str(), damaged_records.size() > 20 ? ", ..." : "");
  }
  if (failed > 0) {
    // No summary of files that are not there: the first failure, and how many.
    std::fprintf(stderr, "zodader: error: %s: cannot write: %s (%d file(s) could not be written)\n",
                 first_failure.string().c_str(),
                 first_error != 0 ? std::strerror(first_error) : "write error", failed);
    return kExitWriteFailed;
  }
  // A record is a picture, damaged or a placeholder, so the remainder is the placeholders: 100
  // records with 90 pictures and 3 damaged leave 7. Damaged records are reported but do not change
  // the exit code.
  const int without = static_cast<int>(last - first) - pictures - damaged;
  std::printf("rendered %d of %zu record(s) into %s: %d masked, %d placeholder(s), %d damaged%s\n",
              pictures, last - first, o.out.c_str(), masked, without, damaged,
              sheet ? ", contact_sheet.png, index.html" : "");
  return kExitOk;
}

}  // namespace

// As the callback runs only during parsing, it holds its own share of the options. The checks
// attached to the arguments have passed by then, so RunRender is not called for a database path
// that does not exist.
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
                  "The game folder: masks and the reasons for placeholders are read from its "
                  "PDT files");
  cmd->add_flag("--side-by-side", opts->side_by_side,
                "Put the source picture from --game beside each converted record");
  cmd->callback([opts, status] { *status = RunRender(*opts); });
}

}  // namespace zodader::cli
