// The image database builder. The job thread walks the picture table in order and
// makes every progress report, cancel poll and status report itself, one per
// picture; a pool of workers decodes, scales and compresses the pictures ahead of
// it into a bounded ring of result slots, so the records, the reports and the
// cancellation points are those of a one-picture-at-a-time conversion.
#include "image/convert_images.h"

#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "common/files.h"
#include "common/texts.h"
#include "image/image_names.h"
#include "image/pdt.h"
#include "image/record.h"
#include "image/scale.h"
#include "pdb/pdb.h"

namespace zodader {
namespace {

namespace fs = std::filesystem;

// A picture that cannot be opened or converted.
constexpr std::array<uint8_t, 4> kPlaceholderRecord{0xFF, 0xFF, 0xFF, 0xFF};

// The record header keeps W2 / 2 and H2 in one byte each.
constexpr int32_t kMaxReducedWidth = 510;
constexpr int32_t kMaxReducedHeight = 255;
constexpr size_t kRecordBufferBytes =
    MaxRecordSize(static_cast<size_t>(kMaxReducedWidth) * kMaxReducedHeight);

enum class Outcome { kRecord, kMissing, kNotPicture, kTooLarge, kDamaged };

// One converter's working storage, allocated once per conversion.
struct PictureBuffers {
  std::vector<uint8_t> input = std::vector<uint8_t>(kPdtInputBytes);
  std::vector<uint8_t> pixels = std::vector<uint8_t>(kPixelBufferBytes);
  std::vector<uint8_t> mask = std::vector<uint8_t>(kMaskBufferBytes);
};

// The record of one picture.
struct PictureResult {
  Outcome outcome = Outcome::kMissing;
  std::vector<uint8_t> record = std::vector<uint8_t>(kRecordBufferBytes);
  size_t length = 0;
};

void SetPlaceholder(PictureResult& out, Outcome why) {
  out.outcome = why;
  std::copy(kPlaceholderRecord.begin(), kPlaceholderRecord.end(), out.record.begin());
  out.length = kPlaceholderRecord.size();
}

// Reads pdt/NAME.PDT of the game folder and turns it into its record.
void ConvertPicture(const fs::path& game_folder, std::string_view name, int32_t display_mode,
                    PictureBuffers& buf, PictureResult& out) {
  const std::string relative = "pdt/" + std::string(name) + ".PDT";
  const auto path = FindPathIgnoringCase(game_folder, relative);
  if (!path) return SetPlaceholder(out, Outcome::kMissing);
  const auto read = ReadFileInto(*path, buf.input);
  if (!read) return SetPlaceholder(out, Outcome::kMissing);

  // Pixels and mask bytes that a short stream leaves unwritten read as 0, so a
  // record never depends on the picture converted before it.
  std::memset(buf.pixels.data(), 0, buf.pixels.size());
  std::memset(buf.mask.data(), 0, buf.mask.size());

  PdtImage image;
  image.file = buf.input.data();
  image.file_size = *read;
  image.pixels = buf.pixels.data();
  image.mask = buf.mask.data();
  switch (DecodePdt(image)) {
    case PdtResult::kOk:
      break;
    case PdtResult::kNotPdt:
      return SetPlaceholder(out, Outcome::kNotPicture);
    case PdtResult::kTooLarge:
      return SetPlaceholder(out, Outcome::kTooLarge);
    case PdtResult::kDamaged:
      return SetPlaceholder(out, Outcome::kDamaged);
  }
  const int factor = ScaleFactor(display_mode);
  if (ReducedWidth(image.width, factor) > kMaxReducedWidth ||
      ReducedHeight(image.height, factor) > kMaxReducedHeight) {
    return SetPlaceholder(out, Outcome::kTooLarge);
  }

  ScaleImage(image, display_mode);
  out.length = CompressImage(image, display_mode, out.record.data());
  out.outcome = Outcome::kRecord;
}

// Workers convert pictures ahead of the job thread into a ring of `window`
// result slots; picture p goes to slot p % window once picture p - window has
// been consumed. The ring is deep enough that the workers keep going while the
// job thread gives up its time slice in PollCancel.
class PicturePipeline {
 public:
  PicturePipeline(const fs::path& game_folder, int32_t display_mode, size_t count, unsigned workers)
      : game_folder_(game_folder),
        display_mode_(display_mode),
        count_(count),
        window_(4 * static_cast<size_t>(workers)),
        slots_(window_),
        ready_(window_, 0) {
    for (unsigned t = 0; t < workers; ++t) {
      try {
        threads_.emplace_back([this] { WorkerLoop(); });
      } catch (const std::system_error&) {
        break;  // go on with the workers that did start
      }
    }
  }

  ~PicturePipeline() {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    slot_free_.notify_all();
    for (auto& t : threads_) t.join();
  }

  bool started() const { return !threads_.empty(); }

  // Waits for picture i, which must be the next one not yet released.
  const PictureResult& Wait(size_t i) {
    std::unique_lock lock(mutex_);
    picture_ready_.wait(lock, [&] { return ready_[i % window_] != 0; });
    return slots_[i % window_];
  }

  void Release(size_t i) {
    {
      std::lock_guard lock(mutex_);
      ready_[i % window_] = 0;
      consumed_ = i + 1;
    }
    slot_free_.notify_one();  // one more picture may be claimed
  }

 private:
  void WorkerLoop() {
    PictureBuffers buffers;
    for (;;) {
      size_t p;
      {
        std::unique_lock lock(mutex_);
        slot_free_.wait(lock,
                        [&] { return stop_ || next_ >= count_ || next_ < consumed_ + window_; });
        if (stop_ || next_ >= count_) return;
        p = next_++;
      }
      PictureResult& slot = slots_[p % window_];
      ConvertPicture(game_folder_, StripImageMarker(ImageNameTable[p]), display_mode_, buffers,
                     slot);
      {
        std::lock_guard lock(mutex_);
        ready_[p % window_] = 1;
      }
      picture_ready_.notify_one();  // only the job thread waits for pictures
    }
  }

  const fs::path game_folder_;
  const int32_t display_mode_;
  const size_t count_;
  const size_t window_;
  std::vector<PictureResult> slots_;
  std::vector<char> ready_;
  std::mutex mutex_;
  std::condition_variable slot_free_;      // workers wait for a slot
  std::condition_variable picture_ready_;  // the job thread waits for its picture
  size_t next_ = 0;                        // next picture a worker claims
  size_t consumed_ = 0;                    // pictures the job thread has taken
  bool stop_ = false;
  std::vector<std::thread> threads_;
};

// Each worker holds about 3.5 MB; more than this many gain nothing.
constexpr unsigned kMaxWorkers = 64;

unsigned WorkerCount(const ConversionContext& ctx, size_t pictures) {
  unsigned n = ctx.worker_threads != 0 ? ctx.worker_threads : std::thread::hardware_concurrency();
  if (n == 0) n = 1;
  return static_cast<unsigned>(std::min<size_t>({n, pictures, kMaxWorkers}));
}

// The records in table order and what became of each picture.
class RecordList {
 public:
  explicit RecordList(size_t count) {
    entries_.reserve(count + 1);
    block_.reserve(size_t{8} << 20);  // most games' records fit without regrowing
    entries_.push_back({0, kPdbUniqueIdBase});
  }

  void Append(const ConversionContext& ctx, size_t i, std::string_view name, const PictureResult& r,
              ImageSummary& summary) {
    switch (r.outcome) {
      case Outcome::kRecord:
        break;
      case Outcome::kMissing:
        ++summary.missing;
        break;
      case Outcome::kNotPicture:
        ++summary.not_picture;
        break;
      case Outcome::kTooLarge:
        ++summary.too_large;
        break;
      case Outcome::kDamaged:
        ++summary.damaged;
        break;
    }
    if (r.length > kPalmRecordLimit) {
      ++summary.oversize;
      if (ctx.ui != nullptr) {
        ctx.ui->Diagnostic("record " + std::to_string(i) + " (" + std::string(name) + ") is " +
                           std::to_string(r.length) + " bytes, more than a Palm device installs (" +
                           std::to_string(kPalmRecordLimit) + ")");
      }
    }
    block_.insert(block_.end(), r.record.begin(),
                  r.record.begin() + static_cast<std::ptrdiff_t>(r.length));
    // Slot i + 1 is the end entry until a next record follows.
    entries_.push_back(
        {static_cast<uint32_t>(block_.size()), kPdbUniqueIdBase + static_cast<uint32_t>(i + 1)});
  }

  const std::vector<PdbRecordEntry>& entries() const { return entries_; }
  const std::vector<uint8_t>& block() const { return block_; }

 private:
  std::vector<PdbRecordEntry> entries_;
  std::vector<uint8_t> block_;
};

}  // namespace

ImageSummary ConvertImages(const ConversionContext& ctx, ProgressSpan span) {
  ImageSummary summary;
  summary.ran = true;
  const size_t count = ImageNameTable.size();
  const int64_t divisor = static_cast<int64_t>(count) + 1;
  const int32_t mode = ctx.settings.DisplayMode;
  RecordList records(count);

  {
    const unsigned workers = WorkerCount(ctx, count);
    std::unique_ptr<PicturePipeline> pipeline;
    if (workers > 1) {
      pipeline = std::make_unique<PicturePipeline>(ctx.game_folder, mode, count, workers);
      if (!pipeline->started()) pipeline.reset();
    }
    std::unique_ptr<PictureBuffers> buffers;
    std::unique_ptr<PictureResult> result;
    if (!pipeline) {
      buffers = std::make_unique<PictureBuffers>();
      result = std::make_unique<PictureResult>();
    }

    for (size_t i = 0; i < count; ++i) {
      ReportProgress(
          ctx, span.base + static_cast<int32_t>(static_cast<int64_t>(i) * span.span / divisor));
      if (PollCancel(ctx)) break;
      const std::string_view name = StripImageMarker(ImageNameTable[i]);
      ReportStatus(ctx, name);
      if (pipeline) {
        records.Append(ctx, i, name, pipeline->Wait(i), summary);
        pipeline->Release(i);
      } else {
        ConvertPicture(ctx.game_folder, name, mode, *buffers, *result);
        records.Append(ctx, i, name, *result, summary);
      }
    }
  }  // the workers and their buffers are gone before the file is written

  if (CancelRequested(ctx)) return summary;

  ReportProgress(ctx, span.base + span.span);
  ReportStatus(ctx, texts::kStatusOutputPdb);
  summary.records = static_cast<int>(count);
  summary.path = ctx.output_folder / "ulvpdt.pdb";
  const std::array<std::span<const uint8_t>, 1> data{std::span<const uint8_t>(records.block())};
  summary.written = WritePdbFile(summary.path, IMAGE_DB_HEADER, records.entries(),
                                 static_cast<uint32_t>(count), data);
  if (!summary.written && ctx.ui != nullptr) ctx.ui->ShowMessage(texts::kImageDbCreateFailed);
  return summary;
}

}  // namespace zodader
