// The records of an image database as the Palm shows them: each picture
// record as a picture file, a labelled contact sheet of all of them and an
// index page to browse them. The records are taken in chunks: each chunk is
// decoded on every core, its pictures handed out, and its cells drawn into the
// sheet band by band, so the memory needed does not grow with the number of
// records. Reading the game's picture files and writing the output (its
// encoding as PNG, the files) are the caller's, through RenderOutput.
//
// The database is read leniently: a file cut short renders the records it
// holds, and the cut is named as `info` names it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "image/preview.h"

namespace zodader {

// The game's picture file of a table row, as the caller read it.
struct SourcePicture {
  std::optional<RgbaImage> picture;  // when its pixels were asked for and decode
  std::optional<bool> masked;        // from the file's header
  std::string reason;                // why there is no picture: "missing", "not a pdt", ...
};

class RenderOutput {
 public:
  virtual ~RenderOutput() = default;
  // The game's picture file of table row `row` (only asked when the caller
  // said there are sources); `decode`: its pixels are wanted. Called from
  // several threads at once.
  virtual SourcePicture Source(size_t row, bool decode) = 0;
  // Writes one record's picture as `file`; 0, or the system's error number.
  // Called from several threads at once, each with a file of its own.
  virtual int WritePicture(const std::string& file, const RgbImage& image) = 0;
  // The contact sheet "contact_sheet.png", band by band, then Finish; and the
  // index page. 0, or the system's error number. Called from one thread.
  virtual int BeginSheet(int width, int height) = 0;
  virtual int AppendSheetBand(const RgbImage& band) = 0;
  virtual int FinishSheet() = 0;
  virtual int WriteIndex(std::string_view html) = 0;
};

struct RenderRequest {
  std::optional<size_t> record;  // only this record: no sheet, no index
  bool sources = false;          // the game's picture files can be asked for
  bool side_by_side = false;     // each picture beside its source (needs sources)
  std::string title;             // the index page's title
};

struct RenderSummary {
  size_t records = 0;  // rendered, pictures or not
  int pictures = 0;
  int masked = 0;
  int guessed = 0;    // masks guessed from the bytes
  int undecided = 0;  // and the bytes did not tell
  int placeholders = 0;
  int damaged = 0;
  int cut = 0;  // records the file's end cuts off
  std::vector<size_t> damaged_records;
  bool sheet = false;  // the contact sheet and the index were made
  int failed = 0;      // files that could not be written
  std::string first_failure;
  int first_error = 0;
  // Where the header and entries disagree with the file (as `info` says it).
  std::vector<std::string> container_faults;
};

enum class RenderRefusal : uint8_t {
  kNone,
  kTooShort,          // shorter than a database header
  kNotImageDatabase,  // detail: the type found
  kNoSuchRecord,      // detail: the number of records
};

struct RenderResult {
  RenderRefusal refusal = RenderRefusal::kNone;
  std::string detail;
  RenderSummary summary;
};

RenderResult RenderImageDatabase(std::span<const uint8_t> bytes, const RenderRequest& request,
                                 RenderOutput& output);
// Only the refusal RenderImageDatabase would give (kNone: it renders).
RenderResult CheckRenderable(std::span<const uint8_t> bytes, const RenderRequest& request);

// One record as the Palm shows it, or nullopt when it holds no picture (a
// placeholder or a damaged record). `masked`: whether the picture has a mask;
// guessed from the bytes when not given.
std::optional<RgbImage> RenderImageRecord(std::span<const uint8_t> record,
                                          std::optional<bool> masked = std::nullopt);

// The picture file name of record i: "005_BG003.png".
std::string RenderedFileName(size_t record, size_t record_count);

}  // namespace zodader
