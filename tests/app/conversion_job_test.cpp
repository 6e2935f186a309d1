/*
 * Runs ConversionJob against a recording UI and checks the calls it makes, the result it stores
 * and the files it leaves. In the fixture, starting a job only parks its body, so a test can
 * inspect the busy job first and then run the body on its own thread. The fixture's converters
 * note the order and span they are given, report progress and poll for a cancel, and the tests
 * compare those notes with the UI events and last_result(). Later tests use a real thread, a
 * locked output folder, and the real converters, whose reports and databases must not depend on
 * the number of threads.
 */
#include "app/conversion_job.h"

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "common/files.h"
#include "common/texts.h"
#include "image/image_names.h"
#include "samples/pdt_encoder.h"
#include "samples/sample_scenarios.h"
#include "support/recording_ui.h"
#include "support/temp_files.h"
#include "support/test_pictures.h"

namespace zodader {
namespace {

using testing::RecordingUi;
using testing::UiEvent;

// Each converter run pushes to both vectors, so the same index in order and spans belongs to the
// same run.
struct Calls {
  std::vector<std::string> order;
  std::vector<ProgressSpan> spans;
};

// A job whose converters record their spans and follow the progress contract
// over `files` units of work.
struct Fixture {
  testing::TempDir out;  // the job locks it
  RecordingUi ui;
  Calls calls;
  // The job body as handed to the starter. It stays here until RunPending(), which keeps the job
  // busy in between.
  std::function<void()> pending;
  // Declared after ui, calls and pending, which its lambdas use: it is built after them and
  // destroyed before them. Returning true tells the job that its body was accepted;
  // ThreadThatCannotStartLeavesJobIdle covers false.
  ConversionJob job{ui, [this](std::function<void()> body) {
                      pending = std::move(body);
                      return true;
                    }};
  // Read when a converter runs, not when it is set, so a test may still change it after building
  // the fixture.
  int files = 4;

  Fixture() {
    job.SetConverters(
        [this](const ConversionContext& ctx, ProgressSpan s) {
          calls.order.push_back("scenario");
          calls.spans.push_back(s);
          ScenarioSummary sum;
          sum.ran = true;
          for (int i = 0; i < files; ++i) {
            // Multiplies before dividing, so integer division does not lose the fraction early:
            // base 0, span 500 and 4 files report 0, 125, 250 and 375, and the call after the loop
            // adds 500.
            ReportProgress(ctx, s.base + i * s.span / files);
            // Polled after the report, so a run that is already cancelled still reports its base
            // once. It then returns with ran set and written false.
            if (PollCancel(ctx)) return sum;
          }
          ReportProgress(ctx, s.base + s.span);
          sum.written = true;
          return sum;
        },
        [this](const ConversionContext& ctx, ProgressSpan s, PictureWork*) {
          calls.order.push_back("images");
          calls.spans.push_back(s);
          ImageSummary sum;
          sum.ran = true;
          for (int i = 0; i < files; ++i) {
            // Dividing by files + 1 leaves a step for the work after the last picture: base 500,
            // span 500 and 4 files report 500, 600, 700 and 800, then 1000 at the end.
            // CancelDuringImagesKeepsScenarioResult relies on the 600.
            ReportProgress(ctx, s.base + i * s.span / (files + 1));
            if (PollCancel(ctx)) return sum;
          }
          ReportProgress(ctx, s.base + s.span);
          sum.written = true;
          return sum;
        });
  }

  // The fixture's converters do not open the game folder, so a bare name is enough; the output
  // folder must exist because the job locks it.
  void Start(int32_t mode, int32_t scope) { job.StartOrCancelJob(mode, scope, "game", out.path); }
  void RunPending() {
    auto body = std::move(pending);
    // A moved-from std::function has no specified content, so it is cleared by hand; a second call
    // then runs nothing.
    pending = nullptr;
    if (body) body();
  }
};

TEST(FormatPercent, TenthsOfAPerCent) {
  EXPECT_EQ(FormatPercent(0), "0.0%");
  EXPECT_EQ(FormatPercent(5), "0.5%");
  EXPECT_EQ(FormatPercent(537), "53.7%");
  EXPECT_EQ(FormatPercent(999), "99.9%");
  EXPECT_EQ(FormatPercent(1000), "100.0%");
}

// Progress counts in thousandths. The bar takes whole per cents, cut off rather than rounded (999
// gives 99, 5 gives 0), while the text keeps the tenth.
TEST(ReportProgress, SetsBarAndText) {
  RecordingUi ui;
  ConversionContext ctx;
  ctx.ui = &ui;
  ReportProgress(ctx, 999);
  ReportProgress(ctx, 5);
  EXPECT_EQ(ui.Positions(), (std::vector<int>{99, 0}));
  EXPECT_EQ(ui.Texts(UiEvent::kPercent), (std::vector<std::string>{"99.9%", "0.5%"}));
}

TEST(Job, SpansOfEachScope) {
  struct Case {
    int32_t scope;
    std::vector<std::string> order;
    // Each pair is span first, then base: {500, 500} is the second half of the 0 to 1000 range.
    std::vector<std::pair<int, int>> spans;
  };
  const Case cases[] = {
      {0, {"scenario", "images"}, {{500, 0}, {500, 500}}},
      {1, {"scenario"}, {{1000, 0}}},
      {2, {"images"}, {{1000, 0}}},
      {3, {}, {}},
      {-1, {}, {}},
  };
  for (const auto& c : cases) {
    Fixture f;
    f.Start(0x10, c.scope);
    // The job is busy from the moment it is started, before any of its body has run.
    ASSERT_TRUE(f.job.busy());
    f.RunPending();
    EXPECT_EQ(f.calls.order, c.order) << "scope " << c.scope;
    ASSERT_EQ(f.calls.spans.size(), c.spans.size());
    for (size_t i = 0; i < c.spans.size(); ++i) {
      EXPECT_EQ(f.calls.spans[i].span, c.spans[i].first);
      EXPECT_EQ(f.calls.spans[i].base, c.spans[i].second);
    }
    EXPECT_FALSE(f.job.busy());
    // A scope that selects no converter (3 or -1) still ends as a finished conversion, with the
    // same text.
    EXPECT_EQ(f.ui.Texts(UiEvent::kResult),
              (std::vector<std::string>{std::string(texts::kConversionDone)}));
  }
}

TEST(Job, RefusedModesShowMessageAndStayIdle) {
  for (int32_t mode : {0, 32, 160}) {
    Fixture f;
    f.Start(mode, 0);
    EXPECT_FALSE(f.job.busy());
    EXPECT_FALSE(f.pending);
    EXPECT_EQ(f.job.settings().DisplayMode, mode);  // stored before the check
    const auto events = f.ui.Events();
    // The message is the sole event: a refused mode touches neither the cursor nor the caption, so
    // there is nothing to restore.
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0], (UiEvent{UiEvent::kMessage, std::string(texts::kModeNotSupported)}));
  }
  // 0x10 and 0x90 in decimal, the two modes that the other tests start jobs with.
  for (int32_t mode : {16, 144}) {
    Fixture f;
    f.Start(mode, 2);
    EXPECT_TRUE(f.job.busy());
    f.RunPending();
    EXPECT_EQ(f.calls.order.size(), 1u);
  }
}

TEST(Job, FullSequenceOfUiCalls) {
  Fixture f;
  // With one file the image converter reports just its base and its end, which keeps the expected
  // list short.
  f.files = 1;
  f.Start(0x90, 2);
  f.RunPending();
  const std::vector<UiEvent> expected = {
      {UiEvent::kCursor, {}, 1},
      {UiEvent::kCaption, std::string(texts::kCancelCaption)},
      {UiEvent::kPosition, {}, 0},
      {UiEvent::kPercent, "0.0%"},
      {UiEvent::kPosition, {}, 100},
      {UiEvent::kPercent, "100.0%"},
      {UiEvent::kResult, std::string(texts::kConversionDone)},
      {UiEvent::kCaption, std::string(texts::kStartCaption)},
      {UiEvent::kCursor, {}, 0},
  };
  EXPECT_EQ(f.ui.Events(), expected);
}

TEST(Job, SecondPressOnlyRequestsCancel) {
  Fixture f;
  f.Start(0x10, 0);
  ASSERT_TRUE(f.job.busy());
  // Mode and scope both differ from the first press, so settings taken over by mistake would show
  // in the checks below.
  f.Start(0x90, 1);  // pressed again while busy
  EXPECT_EQ(f.job.CancelRequested.load(), 1);
  EXPECT_EQ(f.job.settings().DisplayMode, 0x10);  // settings unchanged during a job
  f.RunPending();
  // Scope 0 cancelled: the scenario stops at once, the images report their base
  // once, see the flag and write nothing.
  EXPECT_EQ(f.calls.order, (std::vector<std::string>{"scenario", "images"}));
  // Each converter reports its base before it polls: 0 for the scenario and 500, shown as 50, for
  // the images.
  EXPECT_EQ(f.ui.Positions(), (std::vector<int>{0, 50}));
  EXPECT_TRUE(f.job.last_result().cancelled);
  EXPECT_FALSE(f.job.last_result().images.written);
  EXPECT_EQ(f.ui.Texts(UiEvent::kResult),
            (std::vector<std::string>{std::string(texts::kConversionCancelled)}));
  // The flag is cleared when the job ends, otherwise the next job would start out cancelled.
  EXPECT_EQ(f.job.CancelRequested.load(), 0);
  EXPECT_FALSE(f.job.busy());
}

TEST(Job, CancelDuringImagesKeepsScenarioResult) {
  Fixture f;
  f.ui.on_event = [&f](const UiEvent& e) {
    // 60.0% is the second image report, 500 + 1 * 500 / 5. The scenario half ends at 50.0%, so it
    // cannot trigger this. The hook runs inside the report, and the poll right after it sees the
    // request.
    if (e.kind == UiEvent::kPercent && e.text == "60.0%") f.job.RequestCancel();
  };
  f.Start(0x10, 0);
  f.RunPending();
  EXPECT_TRUE(f.job.last_result().scenario.written);
  EXPECT_FALSE(f.job.last_result().images.written);
  EXPECT_TRUE(f.job.last_result().cancelled);
}

TEST(Job, ThreadThatCannotStartLeavesJobIdle) {
  RecordingUi ui;
  // The starter refuses the body, as when no thread can be created; the job must drop its busy
  // state again and show one message.
  ConversionJob job(ui, [](std::function<void()>) { return false; });
  job.StartOrCancelJob(0x10, 0, "g", "o");
  EXPECT_FALSE(job.busy());
  EXPECT_EQ(ui.Texts(UiEvent::kMessage).size(), 1u);
}

TEST(Job, RunsOnARealThread) {
  Fixture f;
  std::thread worker;
  ConversionJob job(f.ui, [&worker](std::function<void()> body) {
    worker = std::thread(std::move(body));
    return true;
  });
  // Scope 2 runs the images alone, so no scenario converter is needed.
  job.SetConverters(nullptr, [](const ConversionContext& ctx, ProgressSpan s, PictureWork*) {
    ImageSummary sum;
    sum.ran = true;
    sum.written = !PollCancel(ctx);
    ReportProgress(ctx, s.base + s.span);
    return sum;
  });
  job.StartOrCancelJob(0x10, 2, "g", f.out.path);
  // The join must come before the checks: it makes all that the worker wrote to the job visible to
  // this thread.
  worker.join();
  EXPECT_FALSE(job.busy());
  EXPECT_TRUE(job.last_result().images.written);
}

// A folder held by another conversion: the job says so, naming the folder, runs
// no converter and keeps its usual order of calls; once the folder is free the
// next job runs and leaves no lock file behind.
TEST(Job, OutputFolderInUseRunsNothing) {
  testing::TempDir out;
  Fixture f;
  {
    // Held until the end of the enclosing block, so the second job below finds the folder free.
    const FolderLock other = FolderLock::Acquire(out.path);
    ASSERT_EQ(other.outcome(), FolderLock::Outcome::kAcquired);
    f.job.StartOrCancelJob(0x10, kScopeAll, "game", out.path);
    f.RunPending();
    EXPECT_TRUE(f.calls.order.empty());
    EXPECT_TRUE(f.job.last_result().folder_busy);
    const std::string busy = WithPath(&f.ui, texts::kOutputFolderBusyFormat, out.path);
    EXPECT_NE(busy.find(out.path.string()), std::string::npos);
    const std::string result = f.job.last_result().result_text;
    // rfind with position 0 tests for a prefix; the rest of the text, from the parenthesis on, is
    // left open.
    EXPECT_EQ(result.rfind("ulvseen.pdb and ulvpdt.pdb were not written: " + out.path.string() +
                               ": another conversion is using the output folder (",
                           0),
              0u)
        << result;
    // No position or percent event appears, since no converter ran, yet cursor and caption are
    // still put back.
    EXPECT_EQ(f.ui.Events(),
              (std::vector<UiEvent>{{UiEvent::kCursor, {}, 1},
                                    {UiEvent::kCaption, std::string(texts::kCancelCaption)},
                                    {UiEvent::kMessage, busy},
                                    {UiEvent::kResult, result},
                                    {UiEvent::kCaption, std::string(texts::kStartCaption)},
                                    {UiEvent::kCursor, {}, 0}}));
  }
  f.job.StartOrCancelJob(0x10, kScopeAll, "game", out.path);
  f.RunPending();
  EXPECT_EQ(f.calls.order, (std::vector<std::string>{"scenario", "images"}));
  EXPECT_FALSE(f.job.last_result().folder_busy);
  EXPECT_EQ(f.job.last_result().result_text, texts::kConversionDone);
  EXPECT_TRUE(testing::FolderContents(out.path).empty());
}

// A folder whose lock cannot be taken (here its lock file is a folder) is not
// converted into: the job says so once, naming the folder, and leaves it as it was.
TEST(Job, OutputFolderThatCannotBeLockedRunsNothing) {
  Fixture f;
  // A folder under the lock file's own name keeps the lock from being taken, though no other
  // conversion holds it.
  const std::filesystem::path blocker = f.out.path / std::string(kFolderLockName);
  std::filesystem::create_directories(blocker);
  f.Start(0x10, kScopeAll);
  f.RunPending();
  EXPECT_TRUE(f.calls.order.empty());
  // The two failures stay apart: folder_busy means another holder, while refused carries the
  // message and path of a lock that failed.
  EXPECT_FALSE(f.job.last_result().folder_busy);
  const std::string message = WithPath(&f.ui, texts::kOutputFolderLockFailedFormat, f.out.path);
  EXPECT_EQ(f.job.last_result().refused.message, message);
  EXPECT_EQ(f.job.last_result().refused.path, f.out.path);
  EXPECT_EQ(testing::FolderContents(f.out.path),
            std::vector<std::string>{std::string(kFolderLockName)});
  EXPECT_TRUE(std::filesystem::is_directory(blocker));
}

// Every call the real converters make, in order, as one line each.
class TranscriptUi : public RecordingUi {
 public:
  // These overrides do not pass the call on to RecordingUi, so such calls show up in lines and not
  // in Events().
  void SetProgressPosition(int position) override { Add("position " + std::to_string(position)); }
  void SetPercentText(std::string_view text) override { Add("percent " + std::string(text)); }
  void SetStatus(std::string_view text) override { Add("status " + std::string(text)); }
  void ShowMessage(std::string_view text) override { Add("message " + std::string(text)); }
  void ShowResult(std::string_view text) override { Add("result " + std::string(text)); }
  void Step(std::string_view phase, int done, int total, std::string_view file) override {
    Add("step " + std::string(phase) + " " + std::to_string(done) + "/" + std::to_string(total) +
        " " + std::string(file));
  }
  void Diagnostic(std::string_view utf8) override { Add("diagnostic " + std::string(utf8)); }
  void Detail(std::string_view utf8) override { Add("detail " + std::string(utf8)); }

  std::vector<std::string> lines;
  // Called after the line is stored and before the UI call returns, so a test can act at an exact
  // point of the transcript.
  std::function<void(const std::string&)> on_line;

 private:
  void Add(std::string line) {
    lines.push_back(line);
    if (on_line) on_line(line);
  }
};

// A game of the sample scenarios and a few dozen small pictures (some masked,
// one damaged, the rest missing).
void WriteSmallGame(const std::filesystem::path& game) {
  std::filesystem::create_directories(game / "pdt");
  std::ofstream(game / "gameexe.ini") << "#CAPTION=\"t\"\r\n";
  // ASSERT_TRUE returns from the function it stands in, so this helper has to return void.
  ASSERT_TRUE(samples::WriteSampleScenarioArchive(game, 3));
  for (size_t row = 0; row < ImageNameTable.size(); row += 23) {
    // Sizes vary with the row: row 23 gives 63 x 33, row 46 gives 86 x 36.
    const int32_t w = 40 + static_cast<int32_t>(row % 50);
    const int32_t h = 30 + static_cast<int32_t>(row % 20);
    // Since 23 is not a multiple of 3, every third picture written gets a mask: rows 0, 69, 138
    // and so on.
    const std::vector<uint8_t> mask =
        row % 3 == 0 ? testing::MakeSceneMask(w, h) : std::vector<uint8_t>{};
    std::vector<uint8_t> file =
        samples::EncodePdt(w, h, testing::MakeScenePicture(row, w, h), mask);
    // Row 161, which has no mask because 161 % 3 is 2. It is the one picture that the test below
    // expects to be counted as damaged.
    if (row == 23 * 7) file[32] = 0x00;  // the first item refers back before the first pixel
    ASSERT_TRUE(WriteWholeFile(game / "pdt" / PictureFileName(row), file));
  }
}

// Scope all with the real converters. With workers the pictures are converted
// while the scenario runs; the reports, their order and both databases are
// those of a job on one thread. A cancel during the scenario writes neither
// database and the pictures report their base once.
TEST(Job, PicturesConvertedDuringTheScenarioChangeNoReportNorByte) {
  testing::TempDir dir;
  WriteSmallGame(dir.path / "game");
  // Runs one whole job on the calling thread with the given number of workers. arm is called
  // before the start, so its hooks see the first report; the lines are copied out because ui ends
  // with the call.
  const auto run = [&](unsigned threads,
                       const std::function<void(ConversionJob&, TranscriptUi&)>& arm) {
    TranscriptUi ui;
    std::function<void()> body;
    ConversionJob job(ui, [&body](std::function<void()> b) {
      body = std::move(b);
      return true;
    });
    job.set_worker_threads(threads);
    std::filesystem::create_directories(dir.path / "out");
    if (arm) arm(job, ui);
    job.StartOrCancelJob(0x90, kScopeAll, dir.path / "game", dir.path / "out");
    EXPECT_TRUE(body);
    if (body) body();
    return std::make_pair(ui.lines, job.last_result());
  };
  const auto read = [&](const char* name) { return testing::ReadAll(dir.path / "out" / name); };

  // The run on one thread is the reference for all the others.
  const auto [one_lines, one_result] = run(1, nullptr);
  ASSERT_TRUE(one_result.scenario.written);
  ASSERT_TRUE(one_result.images.written);
  const auto one_pdt = read("ulvpdt.pdb");
  const auto one_seen = read("ulvseen.pdb");
  ASSERT_FALSE(one_pdt.empty() || one_seen.empty());
  // A damaged picture is counted but does not stop the job: the database was still written.
  EXPECT_EQ(one_result.images.damaged, 1);
  for (unsigned threads : {2u, 4u}) {
    SCOPED_TRACE(threads);
    // Removes the earlier output, so the bytes compared below can only come from this run.
    std::filesystem::remove_all(dir.path / "out");
    const auto [lines, result] = run(threads, nullptr);
    EXPECT_EQ(lines, one_lines);
    EXPECT_EQ(read("ulvpdt.pdb"), one_pdt);
    EXPECT_EQ(read("ulvseen.pdb"), one_seen);
  }

  std::filesystem::remove_all(dir.path / "out");
  const auto [lines, result] = run(4, [](ConversionJob& job, TranscriptUi& ui) {
    ui.on_line = [&job](const std::string& line) {
      // The slash after 10 matters: it matches the tenth step whatever the total, but not step
      // 100.
      if (line.rfind("step scenario pass 1 10/", 0) == 0) job.RequestCancel();
    };
  });
  EXPECT_TRUE(result.cancelled);
  EXPECT_FALSE(result.scenario.written);
  EXPECT_FALSE(result.images.written);
  EXPECT_FALSE(std::filesystem::exists(dir.path / "out" / "ulvpdt.pdb"));
  EXPECT_FALSE(std::filesystem::exists(dir.path / "out" / "ulvseen.pdb"));
  // The scenario stops at the cancel; the pictures report 50.0% once and stop.
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(std::vector<std::string>(lines.end() - 3, lines.end()),
            (std::vector<std::string>{"position 50", "percent 50.0%",
                                      "result " + std::string(texts::kConversionCancelled)}));
  // A scenario that ran to its end would report 50.0% as well (base 0 plus span 500), so a single
  // line also shows that it stopped early.
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "percent 50.0%"), 1);
}

}  // namespace
}  // namespace zodader
