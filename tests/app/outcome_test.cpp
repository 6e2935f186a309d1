/*
 * Checks how the result of a conversion job becomes one verdict and one message. Small builders
 * assemble a JobResult from a scope and the two converter summaries; OutcomeOf reduces it to a
 * kind, the output files not written and a cause, and ResultText turns that into the Shift-JIS
 * text for the user. The expectations are written in UTF-8, so the text is converted before it is
 * compared. The last test looks at the parts of such a message separately: the English and
 * Japanese words of a fixed text, and the failure phrase with its path and system error.
 */
#include "app/outcome.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "common/texts.h"
#include "support/code_page.h"
#include "support/recording_ui.h"

namespace zodader {
namespace {

// Shift-JIS -> UTF-8, for readable expectations.
std::string Utf8(const std::string& sjis) {
  // Bytes that are not Shift-JIS become a visible marker, so a broken text shows up as a failed
  // comparison and not as an exception.
  return testing::ShiftJisAsUtf8(sjis).value_or("<not Shift-JIS>");
}

// The summary is marked as having run. A converter that did not run is written as {} in the cases
// below.
ScenarioSummary Scenario(bool written, FailureCause cause = {}, bool listing = false) {
  ScenarioSummary s;
  s.ran = true;
  s.written = written;
  s.listing = listing;
  s.cause = std::move(cause);
  return s;
}

ImageSummary Images(bool written, FailureCause cause = {}) {
  ImageSummary s;
  s.ran = true;
  s.written = written;
  s.cause = std::move(cause);
  return s;
}

// Starts from a refused result with an empty cause, which carries the scope, then replaces both
// summaries with those of the case.
JobResult Result(int32_t scope, ScenarioSummary scenario, ImageSummary images) {
  JobResult r = RefusedJobResult(scope, {});
  r.scenario = std::move(scenario);
  r.images = std::move(images);
  return r;
}

// The outcome of every kind of job, and the one text that tells it: done only
// when every database of the scope was written; otherwise which were not and
// the first cause, in English with the Japanese after it.
TEST(JobOutcome, ResultTextSaysWhatWasWrittenAndTheFirstCause) {
  testing::RecordingUi ui;  // paths as ASCII
  // The three parts are the message, the path it concerns and the errno value. The path goes in
  // front of the English text and the system's words for the error behind it.
  const FailureCause archive{std::string(texts::kArchiveOpenFailed), "/g/dat/seen.txt", ENOENT};
  // WithPath has already put the folder into the message, so the English must name it once
  // although the path is given again. The error number 0 adds no reason.
  const FailureCause pictures{WithPath(&ui, texts::kNoPicturesFormat, "/g/pdt"), "/g/pdt", 0};
  const FailureCause write{std::string(texts::kImageDbCreateFailed), "/o/ulvpdt.pdb", ENOSPC};
  // An ASCII message has no Japanese wording, so the Japanese bracket ends after saying which
  // files were not written.
  const FailureCause too_big{"more than 255 code records: ulvseen.pdb is not written", {}, 0};
  // One database is written and the other is not: the kind has to be cancelled, yet the missing
  // file is still listed.
  JobResult cancelled = Result(kScopeAll, Scenario(true), Images(false));
  cancelled.cancelled = true;
  struct Case {
    const char* what;
    JobResult result;
    JobOutcome::Kind kind;
    std::vector<std::string> not_written;
    std::string text;  // UTF-8
  };
  // With two files missing, the names are joined and the verb turns plural ("was" to "were"). If
  // both converters failed, the scenario's cause is the one told. A listing job reports seen.dmp
  // in place of ulvseen.pdb.
  const Case cases[] = {
      {"both written",
       Result(kScopeAll, Scenario(true), Images(true)),
       JobOutcome::Kind::kDone,
       {},
       "変換終了しました"},
      {"the scope's one database written (the other did not run)",
       Result(kScopeImages, {}, Images(true)),
       JobOutcome::Kind::kDone,
       {},
       "変換終了しました"},
      {"a cancel, whatever was written",
       cancelled,
       JobOutcome::Kind::kCancelled,
       {"ulvpdt.pdb"},
       "変換中止しました"},
      {"the archive unreadable, the pictures written",
       Result(kScopeAll, Scenario(false, archive), Images(true)),
       JobOutcome::Kind::kNotWritten,
       {"ulvseen.pdb"},
       "ulvseen.pdb was not written: /g/dat/seen.txt: cannot read the scenario archive: "
       "No such file or directory "
       "(ulvseen.pdbは書き込まれていません。アーカイブファイルが読み込めませんでした)"},
      {"both failed: the first cause is told",
       Result(kScopeAll, Scenario(false, too_big), Images(false, write)),
       JobOutcome::Kind::kNotWritten,
       {"ulvseen.pdb", "ulvpdt.pdb"},
       "ulvseen.pdb and ulvpdt.pdb were not written: more than 255 code records: ulvseen.pdb is "
       "not written (ulvseen.pdbとulvpdt.pdbは書き込まれていません)"},
      {"no picture: the message names the folder, which is not put in front again",
       Result(kScopeImages, {}, Images(false, pictures)),
       JobOutcome::Kind::kNotWritten,
       {"ulvpdt.pdb"},
       "ulvpdt.pdb was not written: /g/pdt: not one picture file could be read "
       "(ulvpdt.pdbは書き込まれていません。画像フォルダ/g/pdtから画像ファイルを1つも読み込めません"
       "でした)"},
      {"the listing",
       Result(kScopeScenario, Scenario(false, write, true), {}),
       JobOutcome::Kind::kNotWritten,
       {"seen.dmp"},
       "seen.dmp was not written: /o/ulvpdt.pdb: cannot write ulvpdt.pdb: No space left on device "
       "(seen.dmpは書き込まれていません。ulvpdt.pdbの作成に失敗しました)"},
      {"a converter that gave no cause",
       Result(kScopeScenario, Scenario(false), {}),
       JobOutcome::Kind::kNotWritten,
       {"ulvseen.pdb"},
       "ulvseen.pdb was not written (ulvseen.pdbは書き込まれていません)"},
  };
  for (const Case& c : cases) {
    // Names the case in each failure message, since the checks below are the same lines for all of
    // them.
    SCOPED_TRACE(c.what);
    const JobOutcome outcome = OutcomeOf(c.result);
    EXPECT_EQ(outcome.kind, c.kind);
    EXPECT_EQ(outcome.not_written, c.not_written);
    EXPECT_EQ(Utf8(ResultText(outcome, &ui)), c.text);
  }
}

// A job refused before it ran: every database of the scope is not written, and
// the refusal is the cause even when a converter would give one.
TEST(JobOutcome, ARefusedJobWroteNothing) {
  testing::RecordingUi ui;
  const std::string busy = WithPath(&ui, texts::kOutputFolderBusyFormat, "/o");
  JobResult r = RefusedJobResult(kScopeAll, {busy, "/o", 0});
  // Gives a converter a cause of its own as well; the text expected below must still tell the
  // refusal.
  r.images.cause = {"later", {}, 0};
  const JobOutcome outcome = OutcomeOf(r);
  EXPECT_EQ(outcome.kind, JobOutcome::Kind::kNotWritten);
  EXPECT_EQ(outcome.not_written, (std::vector<std::string>{"ulvseen.pdb", "ulvpdt.pdb"}));
  EXPECT_EQ(Utf8(ResultText(outcome, &ui)),
            "ulvseen.pdb and ulvpdt.pdb were not written: /o: another conversion is using the "
            "output folder (ulvseen.pdbとulvpdt.pdbは書き込まれていません。出力フォルダ/oは別の変換"
            "が使用中です)");
  // With an empty cause the scope alone decides the list, so a scenario job names ulvseen.pdb and
  // not the picture database.
  const JobOutcome nothing = OutcomeOf(RefusedJobResult(kScopeScenario, {}));
  EXPECT_EQ(nothing.not_written, (std::vector<std::string>{"ulvseen.pdb"}));
}

// The English of the fixed texts, with what a format's hole was filled with.
TEST(JobOutcome, EnglishWordsOfTheFixedTexts) {
  testing::RecordingUi ui;
  struct Case {
    std::string sjis;
    const char* english;
  };
  // Some wordings put the filled path in front, others take it into the sentence. A text with
  // non-ASCII bytes and no known wording gives the neutral word "message", so unreadable bytes do
  // not reach the English part.
  const Case cases[] = {
      {"plain ASCII stays", "plain ASCII stays"},
      {std::string(texts::kScenarioDbCreateFailed), "cannot write ulvseen.pdb"},
      {WithPath(&ui, texts::kOutputFolderNotWritableFormat, "/o"),
       "/o: output folder not writable"},
      {WithPath(&ui, texts::kOutputFolderLockFailedFormat, "/o"),
       "/o: cannot lock the output folder"},
      {WithPath(&ui, texts::kWorkingFolderFailedFormat, "/o"),
       "cannot create a folder for the unpacked scenario files in /o"},
      {WithPath(&ui, texts::kUnknownPdtNameFormat, "BG9"), "unknown picture name \"BG9\""},
      {"\x82\xa0", "message"},  // a Japanese text without English wording
  };
  for (const Case& c : cases) EXPECT_EQ(WordsOf(c.sjis).english, c.english) << c.english;
  EXPECT_EQ(WordsOf("ascii").japanese, "");
  // The fixed text has a line break between its two sentences; here a space stands in its place,
  // which keeps the outcome text on one line.
  EXPECT_EQ(WordsOf(texts::kModeNotSupported).japanese,
            "\x82\xdc\x82\xbe\x96\xa2\x91\xce\x89\x9e\x82\xc5\x82\xb7 \x82\xb7\x82\xdc\x82\xca");
  // The full form is path, message, system reason. A message that already starts with the path
  // does not get it twice, and an empty path or an error of 0 leaves its part out together with
  // the separator.
  EXPECT_EQ(FailureEnglish("x", "/p", EACCES), "/p: x: Permission denied");
  EXPECT_EQ(FailureEnglish("/p: x", "/p", 0), "/p: x");
  EXPECT_EQ(FailureEnglish("x", "", 0), "x");
}

}  // namespace
}  // namespace zodader
