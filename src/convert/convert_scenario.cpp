// The scenario converter: unpacks the archive into a working folder of the
// run's own under the output folder (`tmp` when it can be made fresh), then
// runs the three passes over the scenario files and writes ulvseen.pdb.
//
// Only files this run unpacked are read, and only they are deleted. Every path
// is built from the output folder; the process's current directory is never
// changed.
#include "convert/convert_scenario.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "common/characters.h"
#include "common/files.h"
#include "common/texts.h"
#include "convert/passes.h"
#include "convert/text_pool.h"
#include "pdb/pdb.h"
#include "scenario/archive.h"
#include "scenario/reader.h"
#include "scenario/scenario_names.h"
#include "seendb/layout.h"

namespace zodader {
namespace {

namespace fs = std::filesystem;

constexpr size_t kFileCount = ScenarioNameTable.size();
// Texts of pass 1 kept for pass 3 at most (8 bytes each); the texts of files
// past that are looked up again.
constexpr size_t kMaxKnownTexts = size_t{1} << 21;
// Files up to this size are decoded once for passes 2 and 3; a larger one is
// decoded by each pass as it goes, since its decoded lists (about ten times
// its size) would set the conversion's peak memory.
constexpr size_t kDecodeOnceBytes = 32 * 1024;

int32_t ProgressValue(size_t step, ProgressSpan span) {
  return static_cast<int32_t>(
      static_cast<int64_t>(step) * span.span / static_cast<int64_t>(2 * kFileCount) + span.base);
}

std::string FileName(std::string_view name) {
  return std::string(name) + ".TXT";
}

// The code records in creation order: positions in the code area.
struct CodeRecords {
  std::vector<PdbRecordEntry> entries;
  std::vector<size_t> file_of;  // the file position each record belongs to
};

// Warns about every record of the database that a Palm device cannot install;
// answers how many there are.
int WarnAboutLargeRecords(const ConversionContext& ctx, const CodeRecords& code, size_t code_length,
                          const TextPool& pool) {
  int count = 0;
  const std::string limit = " (" + std::to_string(kPalmRecordLimit) + ")";
  for (size_t k = 0; k < code.entries.size(); ++k) {
    const size_t end =
        k + 1 < code.entries.size() ? code.entries[k + 1].data_position : code_length;
    const size_t bytes = end - code.entries[k].data_position;
    if (bytes > kPalmRecordLimit) {
      ++count;
      char id[16];
      std::snprintf(id, sizeof id, "0x%06X", code.entries[k].unique_id);
      ReportDiagnostic(ctx, "code record " + std::string(id) + " (" +
                                FileName(ScenarioNameTable[code.file_of[k]]) + ") is " +
                                std::to_string(bytes) + " bytes, more than a Palm device installs" +
                                limit);
    }
  }
  const auto texts = pool.TextRecordTable();
  for (size_t j = 0; j + 1 < texts.size(); ++j) {
    const size_t bytes = texts[j + 1].data_position - texts[j].data_position;
    if (bytes > kPalmRecordLimit) {
      ++count;
      ReportDiagnostic(ctx, "text record " + std::to_string(j) + " is " + std::to_string(bytes) +
                                " bytes, more than a Palm device installs" + limit);
    }
  }
  return count;
}

// Writes ulvseen.pdb: the code records, the text records with their end entry,
// the code area and then the text area.
bool WriteScenarioDatabase(const fs::path& path, const CodeRecords& code,
                           std::span<const uint8_t> code_area, const TextPool& pool) {
  std::vector<PdbRecordEntry> entries = code.entries;
  const auto texts = pool.TextRecordTable();
  const auto code_length = static_cast<uint32_t>(code_area.size());
  for (const PdbRecordEntry& e : texts) {
    entries.push_back({code_length + e.data_position, e.unique_id});
  }
  const auto record_count = static_cast<uint32_t>(entries.size());  // T + S + 1
  const std::array<std::span<const uint8_t>, 2> data{code_area, pool.TextArea()};
  return WritePdbFile(path, SCENARIO_DB_HEADER, entries, record_count, data);
}

}  // namespace

std::optional<std::span<const uint8_t>> UnpackedScenario::Bytes(std::string_view file_name) const {
  if (!folder) return std::nullopt;
  return extraction.Bytes(file_name);
}

std::optional<size_t> UnpackedScenario::Read(std::string_view file_name,
                                             std::span<uint8_t> buffer) const {
  if (!folder) return std::nullopt;
  return extraction.Read(file_name, buffer);
}

UnpackedScenario UnpackScenarioFiles(const ConversionContext& ctx) {
  UnpackedScenario unpacked;
  ReportStatus(ctx, texts::kStatusExtract);
  ReportStep(ctx, "unpacking", 0, 1, "dat/seen.txt");
  // The archive as FindScenarioArchive finds it, with any folder or file that
  // differs from it only in letter case named.
  const CaseLookup found = LookUpIgnoringCase(ctx.game_folder, "dat/seen.txt");
  for (const std::string& clash : found.clashes) ReportDiagnostic(ctx, clash);
  const fs::path archive_path = found.path.value_or(ctx.game_folder / "dat" / "seen.txt");
  errno = 0;
  std::optional<std::vector<uint8_t>> archive = ReadFileUpTo(archive_path, kArchiveReadLimit);
  if (!archive) {
    // Converting nothing would replace a good database with an empty one.
    unpacked.cause = ShowFailureBox(ctx, texts::kArchiveOpenFailed, archive_path, errno);
    unpacked.archive_unreadable = true;
    return unpacked;
  }
  // A damaged archive is refused whole: what it still yields is no good game.
  std::error_code size_error;
  const uintmax_t file_size = fs::file_size(archive_path, size_error);
  const ArchiveLayout layout =
      CheckArchiveLayout(*archive, size_error ? archive->size() : file_size);
  if (!layout.ok()) {
    unpacked.cause = ShowFailureBox(
        ctx,
        FillLastHole(WithPath(ctx.ui, texts::kArchiveDamagedFormat, archive_path), layout.detail),
        archive_path, 0);
    unpacked.archive_unreadable = true;
    return unpacked;
  }
  // Working folders of killed runs go first (then "tmp" is free again); what
  // cannot be proven abandoned is named once.
  const WorkingFolderLeftovers leftovers =
      RemoveAbandonedWorkingFolders(ctx.output_folder, IsScenarioTableFile);
  if (!leftovers.left.empty()) {
    std::string names;
    for (const fs::path& folder : leftovers.left) {
      names += names.empty() ? "" : ", ";
      names += folder.filename().string();
    }
    ReportDiagnostic(ctx, "left in " + ctx.output_folder.string() + " by earlier runs or others: " +
                              names + " (not zodader's to remove)");
  }
  if (std::optional<WorkingFolder> own = WorkingFolder::Create(ctx.output_folder)) {
    unpacked.folder.emplace(std::move(*own));
  } else {
    unpacked.cause =
        ShowFailureBox(ctx, WithPath(ctx.ui, texts::kWorkingFolderFailedFormat, ctx.output_folder),
                       ctx.output_folder, errno);
    return unpacked;
  }
  unpacked.extraction = ExtractScenarioArchive(ctx, *archive, archive_path.filename().string(),
                                               *unpacked.folder, IsScenarioTableFile);
  if (unpacked.extraction.files.empty() && !unpacked.extraction.cancelled) {
    // Not one file of the table: 77 empty files would be no game either.
    unpacked.cause = ShowFailureBox(
        ctx, WithPath(ctx.ui, texts::kNoScenarioFilesFormat, archive_path), archive_path, 0);
    unpacked.archive_unreadable = true;
    unpacked.folder->Remove();
    unpacked.folder.reset();
  }
  return unpacked;
}

ScenarioSummary ConvertScenarioFiles(const ConversionContext& ctx, ProgressSpan span,
                                     UnpackedScenario& unpacked) {
  ScenarioSummary summary;
  summary.ran = true;
  summary.archive_unreadable = unpacked.archive_unreadable;
  summary.skipped_entries = unpacked.extraction.refused;
  summary.path = ctx.output_folder / "ulvseen.pdb";
  summary.cause = unpacked.cause;
  if (!unpacked.folder) return summary;  // nothing to convert; the message said why
  TextPool pool;
  // Each file's texts as pass 1 interned them, so that pass 3 over the same
  // bytes need not look them up again.
  std::vector<std::vector<KnownText>> known(kFileCount);
  size_t known_count = 0;
  // One file's decoded instructions at a time, for passes 2 and 3 of a file of
  // at most kDecodeOnceBytes; pass 1 decodes as it walks, keeping none.
  DecodedInstructions decoded;

  // Pass 1: the texts of every file.
  for (size_t i = 0; i < kFileCount; ++i) {
    ReportProgress(ctx, ProgressValue(i, span));
    if (PollCancel(ctx)) break;
    const std::string_view name = ScenarioNameTable[i];
    ReportStatus(ctx, name);
    ReportStep(ctx, "scenario pass 1", i, kFileCount, FileName(name));
    const auto got = unpacked.Bytes(FileName(name));
    if (!got)
      ReportDiagnostic(ctx, FileName(name) + " is not in the archive; converted as an empty file");
    const std::span<const uint8_t> file = got.value_or(std::span<const uint8_t>());
    CollectTexts(file, pool, known_count < kMaxKnownTexts ? &known[i] : nullptr);
    known_count += known[i].size();
  }

  // Laid out even after a cancel, over whatever pass 1 collected.
  bool failed = !pool.LayOutTextPool();
  ReportStatus(ctx, texts::kStatusPass1End);
  if (failed) {
    summary.cause = ShowMessageBox(
        ctx, std::string(DescribeTextPoolError(pool.error())) + ": ulvseen.pdb is not written");
  }

  // Passes 2 and 3, file by file.
  AddressMap map;  // MapAddresses fills it anew for every file
  std::vector<uint8_t> code;
  code.reserve(kCodeAreaBytes);
  CodeRecords records;
  PassContext pass{&pool};
  for (size_t i = 0; i < kFileCount && !failed; ++i) {
    ReportProgress(ctx, ProgressValue(kFileCount + i, span));
    if (PollCancel(ctx)) break;
    const std::string_view name = ScenarioNameTable[i];
    ReportStatus(ctx, name);
    ReportStep(ctx, "scenario passes 2-3", i, kFileCount, FileName(name));
    const auto got = unpacked.Bytes(FileName(name));
    ++(got ? summary.files : summary.missing_files);
    const std::span<const uint8_t> file = got.value_or(std::span<const uint8_t>());

    pass.known_texts = known[i];
    const auto start = static_cast<uint32_t>(code.size());
    EmitIssues issues;
    uint32_t split = 0;
    if (file.size() <= kDecodeOnceBytes) {
      decoded.Decode(file);
      split = MapAddresses(file, decoded, map);
      EmitCode(file, decoded, code, map, split, pass, &issues);
    } else {
      split = MapAddresses(file, map);
      EmitCode(file, code, map, split, pass, &issues);
    }
    for (const std::string& message : issues.messages) ShowMessageBox(ctx, message);

    records.entries.push_back({start, kFirstCodeIdBase + static_cast<uint32_t>(i)});
    records.file_of.push_back(i);
    if (split != 0) {
      const uint64_t second = uint64_t{start} + split + split % 2;
      records.entries.push_back(
          {static_cast<uint32_t>(second), kSecondCodeIdBase + static_cast<uint32_t>(i)});
      records.file_of.push_back(i);
    }

    // What the format cannot hold stops the conversion: no database rather
    // than a corrupt one.
    if (!issues.ok()) {
      char detail[96];
      std::snprintf(detail, sizeof detail,
                    "constant-string index 0x%X (0x8000 or more) in a picture reference at offset "
                    "0x%X",
                    issues.overflow_index, issues.overflow_offset);
      summary.cause =
          ShowMessageBox(ctx, FileName(name) + ": " + detail + ": ulvseen.pdb is not written");
      failed = true;
    } else if (records.entries.size() > kMaxCodeRecords) {
      summary.cause = ShowMessageBox(ctx, "more than 255 code records: ulvseen.pdb is not written");
      failed = true;
    } else if (code.size() > kCodeAreaBytes) {
      summary.cause = ShowMessageBox(ctx, "the scenario code needs more than 8 MiB (at " +
                                              FileName(name) + "): ulvseen.pdb is not written");
      failed = true;
    }
  }
  ReportStatus(ctx, texts::kStatusPass23End);

  if (pool.misses() != 0) {
    ReportDiagnostic(ctx, std::to_string(pool.misses()) +
                              " message texts were looked up that pass 1 had not collected");
  }

  if (!IsCancelRequested(ctx) && !failed) {
    ReportProgress(ctx, span.span + span.base);
    summary.code_records = static_cast<int>(records.entries.size());
    summary.text_records = static_cast<int>(pool.RecordCount());
    summary.texts = static_cast<int>(pool.size());
    summary.oversize = WarnAboutLargeRecords(ctx, records, code.size(), pool);
    ReportStep(ctx, "writing", 0, 1, "ulvseen.pdb");
    if (WriteScenarioDatabase(summary.path, records, code, pool)) {
      summary.written = true;
    } else {
      summary.cause = ShowFailureBox(ctx, texts::kScenarioDbCreateFailed, summary.path, errno);
    }
  }

  unpacked.folder->Remove();
  return summary;
}

ScenarioSummary ConvertScenario(const ConversionContext& ctx, ProgressSpan span) {
  UnpackedScenario unpacked = UnpackScenarioFiles(ctx);
  return ConvertScenarioFiles(ctx, span, unpacked);
}

}  // namespace zodader
