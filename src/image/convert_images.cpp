// The image database builder. The job thread walks the picture table in order and
// makes every progress report, cancel poll and status report itself, one per
// picture; workers take the pictures from a shared counter and convert them
// ahead of it, each into a record of its own size, so the records, the reports
// and the cancellation points are those of a one-picture-at-a-time conversion.
// The workers may be started before the builder runs (StartPictureConversion):
// they only read the pictures and fill their records, which wait until the job
// thread takes them in order.
#include "image/convert_images.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "common/files.h"
#include "common/folder_index.h"
#include "common/parallel.h"
#include "common/texts.h"
#include "image/image_names.h"
#include "image/pdt.h"
#include "image/record.h"
#include "image/reduce.h"
#include "image/scale.h"
#include "pdb/pdb.h"

namespace zodader {
namespace {

namespace fs = std::filesystem;

// "27,654": a byte count as the messages show it.
std::string WithThousands(uint64_t n) {
  const std::string digits = std::to_string(n);
  std::string shown;
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) shown.push_back(',');
    shown.push_back(digits[i]);
  }
  return shown;
}

// A picture that cannot be opened or converted.
constexpr std::array<uint8_t, 4> kPlaceholderRecord{0xFF, 0xFF, 0xFF, 0xFF};

// The record header keeps W2 / 2 and H2 in one byte each.
constexpr int32_t kMaxReducedWidth = 510;
constexpr int32_t kMaxReducedHeight = 255;
constexpr size_t kRecordBufferBytes =
    MaxRecordSize(static_cast<size_t>(kMaxReducedWidth) * kMaxReducedHeight);

enum class Outcome { kRecord, kMissing, kUnreadable, kNotPicture, kTooLarge, kDamaged };

// One converter's working storage, allocated once per conversion and not
// cleared: the decoder reads no input byte past the file's, and only the
// pixel and mask bytes a picture's streams leave unwritten are cleared. The
// pixel buffer receives every reduced bitmap; the whole-picture part of it
// and the mask buffer are used (and their pages touched) only by pictures too
// wide for the bands.
struct PictureBuffers {
  std::unique_ptr<uint8_t[]> input{new uint8_t[kPdtInputBytes]};
  std::unique_ptr<uint8_t[]> pixels{new uint8_t[kPixelBufferBytes]};
  std::unique_ptr<uint8_t[]> mask{new uint8_t[kMaskBufferBytes]};
  std::unique_ptr<uint8_t[]> record{new uint8_t[kRecordBufferBytes]};
  BandBuffers bands;
};

// The record of one picture.
struct PictureResult {
  Outcome outcome = Outcome::kMissing;
  std::vector<uint8_t> record;
  int error = 0;            // kUnreadable: the system's reason
  size_t file_bytes = 0;    // the bytes read, when fewer than the header's file size
  uint32_t size_field = 0;  // that size (0: the file is not short)
};

void SetPlaceholder(PictureResult& out, Outcome why) {
  out.outcome = why;
  out.record.assign(kPlaceholderRecord.begin(), kPlaceholderRecord.end());
}

// Reads the picture file at `path` (none: no such file) and turns it into its record.
void ConvertPicture(const std::optional<fs::path>& path, int32_t display_mode, PictureBuffers& buf,
                    PictureResult& out) {
  if (!path) return SetPlaceholder(out, Outcome::kMissing);
  errno = 0;
  const auto read = ReadFileInto(*path, std::span<uint8_t>(buf.input.get(), kPdtInputBytes));
  if (!read) {
    // Gone since the folder was read, or not a regular file: missing. Any
    // other failure (no permission, an I/O error) is the file's own.
    const int error = errno;
    if (error == 0 || error == ENOENT || error == ENOTDIR) {
      return SetPlaceholder(out, Outcome::kMissing);
    }
    out.error = error;
    return SetPlaceholder(out, Outcome::kUnreadable);
  }

  // A picture that the record header cannot hold is refused before its
  // streams are decoded.
  const std::span<const uint8_t> file(buf.input.get(), *read);
  PdtHeader header;
  switch (ReadPdtHeader(file, header)) {
    case PdtResult::kOk:
      // A cut copy: decoded from the bytes there are, as the reader's rules
      // say, and told.
      if (header.size_field > *read) {
        out.file_bytes = *read;
        out.size_field = header.size_field;
      }
      break;
    case PdtResult::kNotPdt:
      return SetPlaceholder(out, Outcome::kNotPicture);
    case PdtResult::kTooLarge:
      return SetPlaceholder(out, Outcome::kTooLarge);
    case PdtResult::kDamaged:
      return SetPlaceholder(out, Outcome::kDamaged);
  }
  const int factor = ScaleFactor(display_mode);
  if (ReducedWidth(header.width, factor) > kMaxReducedWidth ||
      ReducedHeight(header.height, factor) > kMaxReducedHeight) {
    return SetPlaceholder(out, Outcome::kTooLarge);
  }

  PdtImage image;
  image.file = file;
  image.pixels = std::span<uint8_t>(buf.pixels.get(), kPixelBufferBytes);
  image.mask = std::span<uint8_t>(buf.mask.get(), kMaskBufferBytes);
  if (ReducePicture(image, display_mode, buf.bands) != PdtResult::kOk) {
    return SetPlaceholder(out, Outcome::kDamaged);
  }
  const size_t length =
      CompressImage(image, display_mode, std::span<uint8_t>(buf.record.get(), kRecordBufferBytes));
  if (length == 0) return SetPlaceholder(out, Outcome::kTooLarge);  // the record does not fit
  out.record.assign(buf.record.get(), buf.record.get() + length);
  out.outcome = Outcome::kRecord;
}

// The database's entries: entry i + 1 is where record i ends (until a next
// record follows, the end entry), with the record's unique id.
PdbRecordEntry EntryAfter(size_t i, size_t data_end) {
  return {static_cast<uint32_t>(data_end), kPdbUniqueIdBase + static_cast<uint32_t>(i + 1)};
}
constexpr PdbRecordEntry kFirstEntry{0, kPdbUniqueIdBase};

// Workers take pictures from a shared counter, in table order, and keep going
// until every picture is taken or the job thread is done with them; the job
// thread waits for each picture in turn. A writer may put the records into the
// database's temporary file as they are made (StartWriter); the job thread
// then takes a record only once it is written.
class PicturePipeline {
 public:
  PicturePipeline(const std::vector<std::optional<fs::path>>& paths, int32_t display_mode,
                  unsigned workers)
      : paths_(paths), display_mode_(display_mode), results_(paths.size()), ready_(paths.size()) {
    for (unsigned t = 0; t < workers; ++t) {
      if (!AddWorker()) break;  // go on with the workers that did start
    }
  }

  // One more worker; false when no thread could be started.
  bool AddWorker() {
    try {
      threads_.emplace_back([this] { WorkerLoop(); });
    } catch (const std::system_error&) {
      return false;
    }
    return true;
  }

  ~PicturePipeline() { Stop(); }

  // Workers finish the picture in hand and end; the records not taken are
  // dropped. A writer that has every record seals its file first; one that
  // has not ends at once and removes it.
  void Stop() {
    Publish([&] { stop_.store(true, std::memory_order_relaxed); });
    for (auto& t : threads_) t.join();
    threads_.clear();
    if (writer_.joinable()) writer_.join();
  }

  // Starts the writer of `path`; false when its file or thread cannot be made
  // (the records then wait for the job thread alone).
  bool StartWriter(const fs::path& path) {
    stream_.emplace(path, results_.size() + 1);
    if (!stream_->ok()) {
      stream_.reset();
      return false;
    }
    // Set before the thread runs: from now on a record is taken only once written.
    writing_.store(true, std::memory_order_release);
    try {
      writer_ = std::thread([this] { WriterLoop(); });
    } catch (const std::system_error&) {
      writing_.store(false, std::memory_order_release);
      stream_.reset();
      return false;
    }
    has_writer_ = true;
    return true;
  }

  bool has_writer() const { return has_writer_; }

  // After Stop: whether the writer wrote and sealed every record.
  bool sealed() const { return sealed_; }

  // After Stop, with sealed(): puts the written database in place; errno tells why not.
  bool CommitWritten() {
    sealed_ = false;
    return stream_ && stream_->Commit();
  }

  // The written file is not wanted: it is removed.
  void DropWritten() {
    sealed_ = false;
    stream_.reset();
  }

  bool started() const { return !threads_.empty(); }

  // Waits for picture i and hands its result over. A mutex and condition
  // variable, not std::atomic::wait: the waiting of the atomics in the
  // libstdc++ that the Win32 build uses notifies without taking its lock, so a
  // wake-up can fall between the waiter's check and its sleep, and the job
  // would wait for ever (seen as a rare hang of zodader.exe under wine).
  PictureResult Take(size_t i) {
    WaitUntil([&] { return Available(i); });
    return std::move(results_[i]);
  }

 private:
  // Every flag a thread waits for is changed under the lock, so that a waiter
  // cannot miss it between its check and its wait.
  template <typename Change>
  void Publish(Change change) {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      change();
    }
    ready_changed_.notify_all();  // the job thread and the writer may wait
  }

  template <typename Done>
  void WaitUntil(Done done) {
    if (done()) return;
    std::unique_lock<std::mutex> lock(mutex_);
    ready_changed_.wait(lock, done);
  }

  // Picture i is converted and, while a writer runs, written.
  bool Available(size_t i) const {
    return ready_[i].load(std::memory_order_acquire) != 0 &&
           (!writing_.load(std::memory_order_acquire) ||
            written_.load(std::memory_order_acquire) > i);
  }

  // Appends each record as it is ready, in table order (reading it while the
  // job thread waits for it), then writes the entries and puts the file on
  // disk, so that only the rename is left when the job thread gets here.
  void WriterLoop() {
    const size_t count = results_.size();
    std::vector<PdbRecordEntry> entries;
    entries.reserve(count + 1);
    entries.push_back(kFirstEntry);
    size_t end = 0;
    size_t i = 0;
    for (; i < count; ++i) {
      WaitUntil([&] {
        return ready_[i].load(std::memory_order_acquire) != 0 ||
               stop_.load(std::memory_order_relaxed);
      });
      if (ready_[i].load(std::memory_order_acquire) == 0) break;  // stopped
      const std::vector<uint8_t>& record = results_[i].record;
      stream_->Append(record);
      if (!stream_->ok()) break;
      end += record.size();
      entries.push_back(EntryAfter(i, end));
      Publish([&] { written_.store(i + 1, std::memory_order_release); });
    }
    if (i == count) {
      sealed_ = stream_->Seal(IMAGE_DB_HEADER, entries, static_cast<uint32_t>(count));
    }
    if (!sealed_) stream_.reset();
    Publish([&] { writing_.store(false, std::memory_order_release); });
  }

  void WorkerLoop() {
    PictureBuffers buffers;
    while (!stop_.load(std::memory_order_relaxed)) {
      const size_t p = next_.fetch_add(1, std::memory_order_relaxed);
      if (p >= paths_.size()) return;
      ConvertPicture(paths_[p], display_mode_, buffers, results_[p]);
      Publish([&] { ready_[p].store(1, std::memory_order_release); });
    }
  }

  const std::vector<std::optional<fs::path>>& paths_;
  const int32_t display_mode_;
  std::vector<PictureResult> results_;
  std::vector<std::atomic<uint8_t>> ready_;
  std::mutex mutex_;
  std::condition_variable ready_changed_;
  std::atomic<size_t> next_{0};
  std::atomic<bool> stop_{false};
  std::vector<std::thread> threads_;
  // The writer, if started: `writing_` from its start until it ends.
  std::optional<PdbFileStream> stream_;
  std::thread writer_;
  bool has_writer_ = false;
  std::atomic<bool> writing_{false};
  std::atomic<size_t> written_{0};  // records in the file
  bool sealed_ = false;             // read after the writer is joined
};

// More workers than usable cores only compete for them.
constexpr unsigned kMaxWorkers = 64;

unsigned WorkerCount(const ConversionContext& ctx, size_t pictures) {
  const unsigned n = ctx.worker_threads != 0 ? ctx.worker_threads : UsableCores();
  return static_cast<unsigned>(std::min<size_t>({n, pictures, kMaxWorkers}));
}

// The picture file of each table name, looked up in one reading of the pdt
// folder; a name that matches several files apart from letter case is
// reported once, when its record is added.
struct PicturePaths {
  std::vector<std::optional<fs::path>> paths;
  std::vector<std::string> clashes;         // per name: the diagnostic, or empty
  std::vector<std::string> folder_clashes;  // folders named pdt apart from letter case

  explicit PicturePaths(const fs::path& game_folder) {
    const size_t count = ImageNameTable.size();
    paths.resize(count);
    clashes.resize(count);
    CaseLookup found = LookUpIgnoringCase(game_folder, kPictureFolder);
    folder_clashes = std::move(found.clashes);
    const auto& folder = found.path;
    if (!folder) return;
    const FolderIndex index(*folder);
    std::set<std::string> reported;
    for (size_t i = 0; i < count; ++i) {
      const std::string file = PictureFileName(i);
      const auto entry = index.Find(file);
      if (!entry) continue;
      paths[i] = entry->path;
      if (entry->others == 0) continue;
      const std::vector<std::string> names = index.NamesLike(file);
      if (!reported.insert(names.front()).second) continue;
      std::string text = "the pdt folder holds " + std::to_string(names.size()) + " files named " +
                         file + " apart from letter case (";
      for (size_t k = 0; k < names.size(); ++k) text += (k == 0 ? "" : ", ") + names[k];
      text += "); " + entry->path.filename().string() + " is used";
      clashes[i] = std::move(text);
    }
  }
};

}  // namespace

// The picture files and, when more than one worker runs, the workers converting
// them. Members in this order: the workers are stopped before the paths they
// read go.
class PictureWork {
 public:
  // `workers` (more than one) convert the pictures; `later` of them start
  // only when ConvertImages does, leaving their cores to the calling thread.
  PictureWork(const ConversionContext& ctx, unsigned workers, unsigned later = 0)
      : held_back(later) {
    SetUp(ctx.game_folder, ctx.settings.DisplayMode, workers - later, {});
  }

  // The same, set up on a thread of its own (reading the pdt folder and
  // starting the workers take a few milliseconds the caller need not wait
  // for), with a writer of `database`; on the caller's thread when that thread
  // cannot start. Ready() waits for it.
  PictureWork(const ConversionContext& ctx, unsigned workers, unsigned later,
              const fs::path& database)
      : held_back(later) {
    try {
      setup_ = std::thread([this, game = ctx.game_folder, mode = ctx.settings.DisplayMode,
                            started = workers - later,
                            database] { SetUp(game, mode, started, database); });
    } catch (const std::system_error&) {
      SetUp(ctx.game_folder, ctx.settings.DisplayMode, workers - later, database);
    }
  }

  ~PictureWork() { Ready(); }

  // Waits until the set-up is done; `files` and `pipeline` may be read then.
  void Ready() {
    if (setup_.joinable()) setup_.join();
  }

  std::optional<PicturePaths> files;
  std::unique_ptr<PicturePipeline> pipeline;  // none: the job thread converts each picture
  unsigned held_back;

 private:
  void SetUp(const fs::path& game, int32_t mode, unsigned started, const fs::path& database) {
    files.emplace(game);
    if (started + held_back > 1) {
      pipeline = std::make_unique<PicturePipeline>(files->paths, mode, started);
      if (!pipeline->started()) {
        pipeline.reset();
      } else if (!database.empty()) {
        pipeline->StartWriter(database);
      }
    }
  }

  std::thread setup_;
};

void PictureWorkDeleter::operator()(PictureWork* work) const {
  delete work;
}

namespace {

// The records in table order and what became of each picture.
class RecordList {
 public:
  explicit RecordList(size_t count) {
    entries_.reserve(count + 1);
    records_.reserve(count);
    entries_.push_back(kFirstEntry);
  }

  void Append(const ConversionContext& ctx, size_t i, std::string_view name, PictureResult&& r,
              ImageSummary& summary) {
    const size_t length = r.record.size();
    const char* why = nullptr;
    switch (r.outcome) {
      case Outcome::kRecord:
        break;
      case Outcome::kMissing:
        ++summary.missing;
        why = "no such picture file";
        break;
      case Outcome::kUnreadable:
        ++summary.unreadable;
        why = "the picture file cannot be read";
        break;
      case Outcome::kNotPicture:
        ++summary.not_picture;
        why = "not a PDT file";
        break;
      case Outcome::kTooLarge:
        ++summary.too_large;
        why = "too large";
        break;
      case Outcome::kDamaged:
        ++summary.damaged;
        why = "damaged";
        break;
    }
    if (why != nullptr) {
      ReportDetail(ctx, "record " + std::to_string(i) + " (" + std::string(name) +
                            ") is a placeholder: " + why);
    }
    if (length > kPalmRecordLimit) {
      ++summary.oversize;
      ReportDiagnostic(ctx, "record " + std::to_string(i) + " (" + std::string(name) + ") is " +
                                std::to_string(length) +
                                " bytes, more than a Palm device installs (" +
                                std::to_string(kPalmRecordLimit) + ")");
    }
    end_ += length;
    records_.push_back(std::move(r.record));
    pieces_.emplace_back(records_.back());
    // Slot i + 1 is the end entry until a next record follows.
    entries_.push_back(EntryAfter(i, end_));
  }

  const std::vector<PdbRecordEntry>& entries() const { return entries_; }
  std::span<const uint8_t> last() const { return records_.back(); }
  // The data block: the records back to back, written without copying them
  // into one buffer.
  std::span<const std::span<const uint8_t>> data() const { return pieces_; }

 private:
  std::vector<PdbRecordEntry> entries_;
  std::vector<std::vector<uint8_t>> records_;
  std::vector<std::span<const uint8_t>> pieces_;
  size_t end_ = 0;  // data block bytes so far
};

}  // namespace

StartedPictures StartPictureConversion(const ConversionContext& ctx) {
  const unsigned workers = WorkerCount(ctx, ImageNameTable.size());
  if (workers <= 1) return nullptr;
  // The calling thread keeps a core for the scenario conversion meanwhile.
  // The database is written as the records come, by a thread that mostly
  // waits, so that the job thread finds it done after the scenario.
  return StartedPictures(new PictureWork(ctx, workers, 1, ctx.output_folder / "ulvpdt.pdb"));
}

ImageSummary ConvertImages(const ConversionContext& ctx, ProgressSpan span, PictureWork* started) {
  ImageSummary summary;
  summary.ran = true;
  summary.path = ctx.output_folder / "ulvpdt.pdb";
  const size_t count = ImageNameTable.size();
  const int64_t divisor = static_cast<int64_t>(count) + 1;
  const int32_t mode = ctx.settings.DisplayMode;
  RecordList records(count);
  // Each record goes to the database's temporary file as it is taken, so the
  // disk is busy while the pictures are made. A file that cannot be made or
  // written now is tried once more, whole, at the end, as if there were no
  // stream; that attempt reports the failure.
  // Pictures started ahead may have their writer doing that already.
  const fs::path path = ctx.output_folder / "ulvpdt.pdb";
  if (started) started->Ready();
  PicturePipeline* const writer = started && started->pipeline && started->pipeline->has_writer()
                                      ? started->pipeline.get()
                                      : nullptr;
  std::optional<PdbFileStream> stream;
  if (writer == nullptr) {
    stream.emplace(path, count + 1);
    if (!stream->ok()) stream.reset();
  }

  {
    StartedPictures own;
    PictureWork* work = started;
    if (work == nullptr) {
      own.reset(new PictureWork(ctx, WorkerCount(ctx, count)));
      work = own.get();
    }
    const PicturePaths& files = *work->files;
    PicturePipeline* const pipeline = work->pipeline.get();
    if (pipeline) {
      for (; work->held_back > 0; --work->held_back) {
        if (!pipeline->AddWorker()) break;
      }
    }
    std::unique_ptr<PictureBuffers> buffers;
    if (!pipeline) buffers = std::make_unique<PictureBuffers>();

    for (const std::string& clash : files.folder_clashes) ReportDiagnostic(ctx, clash);
    for (size_t i = 0; i < count; ++i) {
      ReportProgress(
          ctx, span.base + static_cast<int32_t>(static_cast<int64_t>(i) * span.span / divisor));
      if (PollCancel(ctx)) break;
      const std::string_view name = StripImageMarker(ImageNameTable[i]);
      ReportStatus(ctx, name);
      ReportStep(ctx, "pictures", i, count, name);
      PictureResult result;
      if (pipeline) {
        result = pipeline->Take(i);
      } else {
        ConvertPicture(files.paths[i], mode, *buffers, result);
      }
      if (!files.clashes[i].empty()) ReportDiagnostic(ctx, files.clashes[i]);
      if (result.outcome == Outcome::kUnreadable) {
        ReportDiagnostic(ctx, files.paths[i]->string() + ": cannot read the picture file: " +
                                  std::strerror(result.error) + "; record " + std::to_string(i) +
                                  " (" + std::string(name) + ") is a placeholder");
      }
      if (result.size_field != 0) {
        ReportDiagnostic(ctx, files.paths[i]->filename().string() + " ends at " +
                                  WithThousands(result.file_bytes) + " bytes, its header says " +
                                  WithThousands(result.size_field));
      }
      records.Append(ctx, i, name, std::move(result), summary);
      if (stream) {
        stream->Append(records.last());
        if (!stream->ok()) stream.reset();
      }
    }
    if (pipeline) pipeline->Stop();
  }  // the workers and their buffers are gone before the file is written

  if (IsCancelRequested(ctx)) {
    if (writer) writer->DropWritten();
    return summary;  // the stream's temporary file goes with it
  }

  // A database of placeholders only would replace a good one with nothing: a
  // game folder without one picture that converts is named, with what became
  // of its files, and nothing is written.
  const int placeholders = summary.missing + summary.unreadable + summary.not_picture +
                           summary.too_large + summary.damaged;
  if (placeholders == static_cast<int>(count)) {
    stream.reset();
    if (writer) writer->DropWritten();
    summary.no_pictures = true;
    const auto found = FindPathIgnoringCase(ctx.game_folder, kPictureFolder);
    const fs::path folder = found ? *found : ctx.game_folder / kPictureFolder;
    if (summary.missing == placeholders) {
      summary.cause = ShowMessageBox(ctx, WithPath(ctx.ui, texts::kNoPicturesFormat, folder));
      return summary;
    }
    std::string reasons;
    const std::pair<int, const char*> kinds[] = {
        {summary.missing, "missing"},
        {summary.unreadable, "unreadable"},
        {summary.not_picture, "not a PDT file"},
        {summary.too_large, "too large"},
        {summary.damaged, "damaged"},
    };
    for (const auto& [n, what] : kinds) {
      if (n == 0) continue;
      if (!reasons.empty()) reasons += ", ";
      reasons += std::to_string(n) + " " + what;
    }
    summary.cause = ShowMessageBox(
        ctx, FillLastHole(WithPath(ctx.ui, texts::kNoPicturesConvertedFormat, folder), reasons));
    return summary;
  }

  ReportProgress(ctx, span.base + span.span);
  ReportStatus(ctx, texts::kStatusOutputPdb);
  ReportStep(ctx, "writing", 0, 1, "ulvpdt.pdb");
  summary.records = static_cast<int>(count);
  summary.path = path;
  if (writer && writer->sealed()) {
    summary.written = writer->CommitWritten();
  } else if (stream) {
    summary.written =
        stream->Finish(IMAGE_DB_HEADER, records.entries(), static_cast<uint32_t>(count));
  } else {
    if (writer) writer->DropWritten();
    summary.written = WritePdbFile(summary.path, IMAGE_DB_HEADER, records.entries(),
                                   static_cast<uint32_t>(count), records.data());
  }
  const int error = errno;
  stream.reset();
  if (!summary.written) {
    summary.cause = ShowFailureBox(ctx, texts::kImageDbCreateFailed, summary.path, error);
  }
  return summary;
}

}  // namespace zodader
