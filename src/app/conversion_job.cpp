#include "app/conversion_job.h"

#include <cerrno>
#include <utility>

#include "app/outcome.h"
#include "common/files.h"
#include "common/texts.h"
#include "convert/convert_scenario.h"
#include "image/convert_images.h"
#include "listing/listing.h"

namespace zodader {

const std::array<ScopeRow, 3> ScopeTable{{
    {texts::kScopeAll, kScopeAll, "all"},
    {texts::kScopeScenario, kScopeScenario, "scenario"},
    {texts::kScopeImages, kScopeImages, "images"},
}};

void JobUserInterface::ShowUnclosedExpression(const UnclosedExpression&) {
  ShowMessage(texts::kLevelNotZero);
}

ScenarioSummary RunScenarioStep(const ConversionContext& ctx, ProgressSpan span,
                                JobUserInterface* ui) {
  UnpackedScenario unpacked = UnpackScenarioFiles(ctx);
  const bool listing = ui != nullptr && ui->ListingKeyHeld();
  if (listing && !unpacked.folder) {
    // Nothing unpacked (the message said why): an old listing stays.
    ScenarioSummary refused;
    refused.ran = true;
    refused.listing = true;
    refused.archive_unreadable = unpacked.archive_unreadable;
    refused.path = ListingPathFor(ctx.output_folder);
    refused.cause = unpacked.cause;
    return refused;
  }
  if (listing) {
    if (IsCancelRequested(ctx)) {
      // Cancelled while unpacking: an old listing is not replaced by an empty one.
      ScenarioSummary cancelled;
      cancelled.ran = true;
      cancelled.listing = true;
      cancelled.path = ListingPathFor(ctx.output_folder);
      return cancelled;
    }
    // The developer listing instead of the database; the unpacked files stay,
    // and the developer is told where.
    ScenarioSummary listed =
        DumpScenarioListing(ctx, [&unpacked](std::string_view file, std::span<uint8_t> into) {
          return unpacked.Read(file, into);
        });
    for (const UnclosedExpression& notice : listed.unclosed_expressions) {
      ui->ShowUnclosedExpression(notice);
    }
    if (!listed.written) {
      listed.cause =
          ShowFailureBox(ctx, texts::kListingCreateFailed, listed.path, listed.listing_error);
    }
    unpacked.folder->Keep();
    listed.working_folder = unpacked.folder->path();
    listed.skipped_entries = unpacked.extraction.refused;
    ReportDiagnostic(ctx,
                     "the unpacked scenario files are kept in " + unpacked.folder->path().string());
    return listed;
  }
  return ConvertScenarioFiles(ctx, span, unpacked);
}

bool IsAcceptedDisplayMode(int32_t display_mode) {
  // The modes the list offers but the converters do not produce are refused;
  // every other value goes through.
  for (const DisplayModeRow& row : DisplayModeTable) {
    if (row.value == display_mode && !row.accepted) return false;
  }
  return true;
}

ScopePlan PlanForScope(int32_t scope) {
  switch (scope) {
    case kScopeAll:
      return {true, {500, 0}, true, {500, 500}};
    case kScopeScenario:
      return {true, {1000, 0}, false, {0, 0}};
    case kScopeImages:
      return {false, {0, 0}, true, {1000, 0}};
    default:
      return {false, {0, 0}, false, {0, 0}};
  }
}

ConversionJob::ConversionJob(JobUserInterface& ui, ThreadStarter start_thread)
    : ui_(ui),
      start_thread_(std::move(start_thread)),
      scenario_([this](const ConversionContext& ctx, ProgressSpan span) {
        return RunScenarioStep(ctx, span, &ui_);
      }),
      images_(ConvertImages),
      start_pictures_(StartPictureConversion) {}

void ConversionJob::SetConverters(ScenarioConverter scenario, ImageConverter images,
                                  PictureStarter start_pictures) {
  scenario_ = std::move(scenario);
  images_ = std::move(images);
  start_pictures_ = std::move(start_pictures);
}

void ConversionJob::StartOrCancelJob(int32_t display_mode, int32_t scope,
                                     const std::filesystem::path& game_folder,
                                     const std::filesystem::path& output_folder) {
  if (JobBusy.load() != 0) {
    CancelRequested.store(1);
    return;
  }
  settings_.DisplayMode = display_mode;
  settings_.ConversionScope = scope;
  if (!IsAcceptedDisplayMode(display_mode)) {
    ui_.ShowMessage(texts::kModeNotSupported);
    return;
  }
  game_folder_ = game_folder;
  output_folder_ = output_folder;
  JobBusy.store(1);
  if (!start_thread_([this] { RunConversionJob(); })) {
    // Without a worker the button would only ever request a cancel: go back to idle.
    JobBusy.store(0);
    ui_.ShowMessage(texts::kThreadStartFailed);
  }
}

void ConversionJob::RunConversionJob() {
  ui_.SetCursor(CursorKind::Wait);
  ui_.SetStartCaption(texts::kCancelCaption);

  ConversionContext ctx;
  ctx.settings = settings_;
  ctx.game_folder = game_folder_;
  ctx.output_folder = output_folder_;
  ctx.cancel_requested = &CancelRequested;
  ctx.ui = &ui_;
  ctx.worker_threads = worker_threads_;

  JobResult result;
  const ScopePlan plan = PlanForScope(settings_.ConversionScope);
  result.scope = settings_.ConversionScope;
  result.wants_scenario = plan.run_scenario && scenario_;
  result.wants_images = plan.run_images && images_;
  {
    // One conversion per output folder at a time; held until both converters
    // are done. A folder that cannot be locked is not converted into: the
    // lock is what keeps two runs apart, and a folder that refuses the lock
    // file (read-only, say) would refuse the databases as well, one knock-on
    // message each.
    errno = 0;
    const FolderLock lock = FolderLock::Acquire(output_folder_);
    const int lock_error = errno;
    if (lock.outcome() == FolderLock::Outcome::kBusy) {
      result.folder_busy = true;
      result.refused = ShowFailureBox(
          ctx, WithPath(&ui_, texts::kOutputFolderBusyFormat, output_folder_), output_folder_, 0);
    } else if (lock.outcome() == FolderLock::Outcome::kUnavailable) {
      const bool not_writable = lock_error == EACCES || lock_error == EPERM || lock_error == EROFS;
      result.refused = ShowFailureBox(ctx,
                                      WithPath(&ui_,
                                               not_writable ? texts::kOutputFolderNotWritableFormat
                                                            : texts::kOutputFolderLockFailedFormat,
                                               output_folder_),
                                      output_folder_, lock_error);
    } else {
      constexpr std::array<std::string_view, 2> kOwnTemporaries{"ulvpdt.pdb", "ulvseen.pdb"};
      RemoveStaleTemporaries(output_folder_, kOwnTemporaries);
      // The picture workers start now and convert while the scenario runs on
      // this thread; the image converter still makes every report after the
      // scenario's, in record order, and on a cancel drops what they did.
      StartedPictures pictures;
      if (result.wants_scenario && result.wants_images && start_pictures_) {
        pictures = start_pictures_(ctx);
      }
      if (result.wants_scenario) result.scenario = scenario_(ctx, plan.scenario);
      if (result.wants_images) result.images = images_(ctx, plan.images, pictures.get());
    }
  }

  result.cancelled = CancelRequested.load() != 0;
  result.result_text = ResultText(OutcomeOf(result), &ui_);
  last_result_ = result;
  ui_.ShowResult(result.result_text);
  ui_.SetStartCaption(texts::kStartCaption);
  ui_.SetCursor(CursorKind::Arrow);
  JobBusy.store(0);
  CancelRequested.store(0);
}

}  // namespace zodader
