/*
 * Turns an image database's bytes into one picture file per decodable record and, when no single
 * record is asked for, a contact sheet and an HTML index over them all. RenderImageDatabase
 * refuses unsuitable input first, then works out where the file was cut and hands over to
 * Renderer. Renderer goes through the records in chunks: workers decode and write pictures into
 * separate result slots, then one thread reads the slots in record order to fill the summary, the
 * index and the sheet. Write failures are counted in the summary and do not stop the run.
 */
#include "inspect/render.h"

#include <algorithm>
#include <atomic>
#include <cstdio>

#include "common/parallel.h"
#include "image/image_names.h"
#include "image/record_decoder.h"
#include "inspect/database.h"

namespace zodader {
namespace {

// The name table is indexed only when the database has exactly kImageNameCount records; with
// another count the positions would not match the names, so each record gets the same generic
// word.
std::string RecordName(size_t i, size_t count) {
  if (count == kImageNameCount) return std::string(StripImageMarker(ImageNameTable[i]));
  return "record";
}

enum class Content : uint8_t { kPicture, kPlaceholder, kDamaged, kCut };

// Filled by one worker in RenderOne and read by Chunk after the workers are done, so it needs no
// lock.
struct Rendered {
  Content content = Content::kPlaceholder;
  std::string reason;            // for a cell without a picture
  std::optional<RgbImage> cell;  // the picture as its cell shows it
  int width = 0, height = 0;
  bool masked = false;
  bool guessed = false;    // the mask was guessed from the bytes
  bool undecided = false;  // and the bytes did not tell
  int error = 0;           // of a write that failed
  std::string file;        // the picture file's name
};

// Goes over the input once, so the ampersands of the entities it writes are not escaped again.
// Single quotes pass unchanged, so an attribute holding the result must be in double quotes.
std::string HtmlEscape(std::string_view s) {
  std::string out;
  for (char c : s) {
    if (c == '<') {
      out += "&lt;";
    } else if (c == '>') {
      out += "&gt;";
    } else if (c == '&') {
      out += "&amp;";
    } else if (c == '"') {
      out += "&quot;";
    } else {
      out += c;
    }
  }
  return out;
}

class Renderer {
 public:
  Renderer(const Database& db, const RenderRequest& request, RenderOutput& output,
           RenderSummary& summary, size_t cut_from)
      : db_(db), request_(request), output_(output), summary_(summary), cut_from_(cut_from) {}

  void Run() {
    count_ = db_.counted_records();
    first_ = request_.record.value_or(0);
    // A single record gives the range [record, record + 1). CheckRenderable has already refused a
    // number at or past the count, so the range stays inside the database.
    last_ = request_.record ? first_ + 1 : count_;
    sheet_ = !request_.record;
    summary_.records = last_ - first_;
    summary_.sheet = sheet_;
    if (sheet_) {
      Check("contact_sheet.png",
            output_.BeginSheet(SheetWidth(layout_), SheetHeight(layout_, count_)));
      index_ = "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>" +
               HtmlEscape(request_.title) +
               "</title>\n<style>body{font-family:sans-serif;background:#222;color:#ddd}"
               "td,th{padding:2px 8px;text-align:left}img{image-rendering:pixelated}</style>"
               "</head>\n<body><h1>" +
               HtmlEscape(request_.title) +
               "</h1>\n<table>\n<tr><th>record</th><th>name</th><th>size</th><th>record "
               "bytes</th><th>picture</th></tr>\n";
    }
    // A chunk is a few bands of the sheet.
    const size_t chunk = static_cast<size_t>(layout_.columns) * 8;
    // The chunk size is a multiple of the column count and a sheet run starts at record 0, so each
    // chunk begins at the start of a band. With 10 columns a chunk would be 80 records, and only
    // the last one can be short. Chunking also limits how many fitted cells are held at once.
    for (size_t begin = first_; begin < last_; begin += chunk) {
      Chunk(begin, std::min(last_, begin + chunk));
    }
    if (!sheet_) return;
    // The bottom gap, or an empty band for a database without records.
    RgbImage rest;
    rest.width = SheetWidth(layout_);
    rest.height = count_ == 0 ? SheetBandHeight(layout_) + kSheetGap : kSheetGap;
    // Three bytes per pixel, all 48, a dark grey. The cast comes first so that the product is
    // computed in size_t and not in int.
    rest.rgb.assign(static_cast<size_t>(rest.width) * rest.height * 3, 48);
    if (sheet_ok_) Check("contact_sheet.png", output_.AppendSheetBand(rest));
    if (sheet_ok_) Check("contact_sheet.png", output_.FinishSheet());
    index_ += "</table>\n<p><a href=\"contact_sheet.png\">contact sheet</a></p>\n</body></html>\n";
    // Written even after the sheet has failed, since the index also links the single pictures.
    const int error = output_.WriteIndex(index_);
    if (error != 0) Failed("index.html", error);
  }

 private:
  void Failed(const std::string& file, int error) {
    // Counts every failure but keeps the name and error of the first only.
    if (summary_.failed++ == 0) {
      summary_.first_failure = file;
      summary_.first_error = error;
    }
  }
  // A step of the sheet: a failure ends the sheet, once.
  void Check(const std::string& file, int error) {
    if (error == 0 || !sheet_ok_) return;
    sheet_ok_ = false;
    Failed(file, error);
  }

  // Runs on several workers at once: it writes only to its own slot `r`, and leaves the summary
  // and index to Chunk. The output's Source and WritePicture must therefore bear concurrent calls.
  void RenderOne(size_t i, Rendered& r) {
    const auto record = db_.records[i];
    const auto rec = DecodeImageRecord(record);
    std::optional<SourcePicture> source;
    if (request_.sources && count_ == kImageNameCount) {
      // The flag is true when side-by-side output is wanted or the record did not decode.
      source = output_.Source(i, request_.side_by_side || !rec);
    }
    if (!rec) {
      const bool placeholder = IsPlaceholderRecord(record);
      // The cut matters only for a record that did not decode and is no placeholder. With
      // cut_from_ at 25, an undecodable record 30 is cut and record 10 is damaged, while a record
      // 30 that still decodes is rendered as usual.
      const bool cut = !placeholder && i >= cut_from_;
      r.content = placeholder ? Content::kPlaceholder : cut ? Content::kCut : Content::kDamaged;
      r.reason = cut                                 ? "cut off"
                 : !placeholder                      ? "damaged"
                 : source && !source->reason.empty() ? source->reason
                                                     : "no picture";
      return;
    }
    r.content = Content::kPicture;
    r.width = rec->width;
    r.height = rec->height;
    // A mask setting known from the source wins; the guess from the bytes is made only without
    // one.
    if (source && source->masked) {
      r.masked = *source->masked;
    } else {
      r.guessed = true;
      const MaskGuess guess = GuessMask(*rec);
      r.undecided = !guess.proven;
      r.masked = guess.masked;
    }
    const RgbImage image = RenderRecord(*rec, r.masked);
    r.file = RenderedFileName(i, count_);
    const bool beside = request_.side_by_side && source && source->picture;
    r.error = output_.WritePicture(r.file, beside ? SideBySide(*source->picture, image) : image);
    // The cell is fitted from the rendered image alone, even when the written file shows the
    // source beside it.
    if (sheet_) r.cell = FitToCell(image, layout_);
  }

  void Chunk(size_t begin, size_t end) {
    std::vector<Rendered> done(end - begin);
    std::atomic<size_t> next{begin};
    RunOnEveryCore([&] {
      // Each fetch from the shared counter hands out an index once, so no two workers share a
      // slot.
      for (size_t i = next++; i < end; i = next++) RenderOne(i, done[i - begin]);
    });
    // Back on one thread and in record order, which keeps the index rows sorted and the first
    // failure independent of which worker finished first.
    for (size_t i = begin; i < end; ++i) {
      const Rendered& r = done[i - begin];
      const std::string name = RecordName(i, count_);
      switch (r.content) {
        case Content::kPicture:
          ++summary_.pictures;
          summary_.masked += r.masked;
          summary_.guessed += r.guessed;
          summary_.undecided += r.undecided;
          if (r.error != 0) Failed(r.file, r.error);
          break;
        case Content::kDamaged:
          ++summary_.damaged;
          summary_.damaged_records.push_back(i);
          break;
        case Content::kCut:
          ++summary_.cut;
          break;
        case Content::kPlaceholder:
          ++summary_.placeholders;
          break;
      }
      if (!sheet_) continue;
      index_ +=
          "<tr><td>" + std::to_string(i) + "</td><td>" + HtmlEscape(name) + "</td><td>" +
          (r.content == Content::kPicture
               ? std::to_string(r.width) + " x " + std::to_string(r.height) +
                     (r.masked ? ", masked" : "")
               : HtmlEscape(r.reason)) +
          "</td><td>" + std::to_string(db_.records[i].size()) + "</td><td>" +
          (r.content == Content::kPicture ? "<a href=\"" + r.file + "\"><img src=\"" + r.file +
                                                "\" alt=\"" + HtmlEscape(name) + "\"></a>"
                                          : "") +
          "</td></tr>\n";
    }
    if (!sheet_) return;
    for (size_t b = begin; b < end && sheet_ok_; b += static_cast<size_t>(layout_.columns)) {
      const size_t band_end = std::min(end, b + static_cast<size_t>(layout_.columns));
      std::vector<SheetCell> cells;
      for (size_t i = b; i < band_end; ++i) {
        const Rendered& r = done[i - begin];
        SheetCell c;
        // Points into `done`, which must outlive the SheetBand call below.
        c.image = r.cell ? &*r.cell : nullptr;
        c.number = std::to_string(i);
        c.name = RecordName(i, count_);
        c.reason = r.content == Content::kPicture ? "" : r.reason;
        cells.push_back(std::move(c));
      }
      Check("contact_sheet.png", output_.AppendSheetBand(SheetBand(cells, layout_)));
    }
  }

  const Database& db_;
  const RenderRequest& request_;
  RenderOutput& output_;
  RenderSummary& summary_;
  size_t cut_from_;  // records from here on are cut off by the file's end
  const SheetLayout layout_;
  size_t count_ = 0, first_ = 0, last_ = 0;
  bool sheet_ = false;
  bool sheet_ok_ = true;
  std::string index_;
};

}  // namespace

std::string RenderedFileName(size_t record, size_t record_count) {
  char file[64];
  // Record 7 of a database without known names becomes 007_record.png. The number grows past three
  // digits when needed, and a result over 63 characters is cut to fit the buffer.
  std::snprintf(file, sizeof file, "%03zu_%s.png", record,
                RecordName(record, record_count).c_str());
  return file;
}

std::optional<RgbImage> RenderImageRecord(std::span<const uint8_t> record,
                                          std::optional<bool> masked) {
  const auto rec = DecodeImageRecord(record);
  if (!rec) return std::nullopt;
  // A mask setting from the caller wins over the guess.
  return RenderRecord(*rec, masked.value_or(GuessMask(*rec).masked));
}

// The tests build on each other: the kind is read only once the database parsed, and the record
// number is compared only for an image database. The detail carries the type found or the record
// count; with 50 records, number 50 is refused and 49 is the last accepted.
RenderResult CheckRenderable(std::span<const uint8_t> bytes, const RenderRequest& request) {
  RenderResult result;
  const auto db = ReadDatabase(bytes);
  if (!db) {
    result.refusal = RenderRefusal::kTooShort;
  } else if (db->kind != DatabaseKind::kImage) {
    result.refusal = RenderRefusal::kNotImageDatabase;
    result.detail = db->type;
  } else if (request.record && *request.record >= db->counted_records()) {
    result.refusal = RenderRefusal::kNoSuchRecord;
    result.detail = std::to_string(db->counted_records());
  }
  return result;
}

RenderResult RenderImageDatabase(std::span<const uint8_t> bytes, const RenderRequest& request,
                                 RenderOutput& output) {
  RenderResult result = CheckRenderable(bytes, request);
  if (result.refusal != RenderRefusal::kNone) return result;
  const auto db = ReadDatabase(bytes);
  const ContainerDiagnosis container = DiagnoseContainer(*db);
  // The largest value means nothing was cut. Of several cuts the earliest record counts: 40 and 25
  // give 25.
  size_t cut_from = SIZE_MAX;
  for (const ContainerCause& c : container.causes) {
    result.summary.container_faults.push_back(c.problem.what);
    if (c.kind == ContainerCause::Kind::kFileCut || c.kind == ContainerCause::Kind::kEntriesCut) {
      cut_from = std::min(cut_from, c.records_from);
    }
  }
  if (container.end_mismatch)
    result.summary.container_faults.push_back(container.end_mismatch->what);
  // Renderer keeps references to all but the cut position, so it lives for this statement only and
  // fills result.summary in place.
  Renderer(*db, request, output, result.summary, cut_from).Run();
  return result;
}

}  // namespace zodader
