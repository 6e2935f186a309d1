/*
 * Reduces a job's result to done, cancelled or not written, and words that as one English line
 * with the Japanese text in parentheses. OutcomeOf picks the files and the single cause to report,
 * and ResultText builds the sentence from them. For the cause it calls WordsOf, which recognises a
 * finished Shift-JIS message by comparing it with the known texts and, through MatchFormat, with
 * the known formats; FailureEnglish then adds path and system reason. A new message therefore
 * needs a row in one of the WordsOf tables to get its own English.
 */
#include "app/outcome.h"

#include <algorithm>
#include <cstring>

#include "common/texts.h"

namespace zodader {
namespace {

// The cast matters where plain char is signed: a byte such as 0x82 would be negative there and
// pass as below 0x80. Empty text counts as ASCII.
bool IsAscii(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// "と" and "。" in Shift-JIS, for the Japanese half of a result.
constexpr std::string_view kJapaneseAnd{"\x82\xc6"};
constexpr std::string_view kJapaneseStop{"\x81\x42"};

}  // namespace

// Cuts the format at its holes, pins the first and last piece to the ends of the text, then
// searches the middle pieces from right to left. With "%s: bad: %s", the text "a: bad: b: bad: c"
// gives "a: bad: b" and "c". `filled` is left untouched when the answer is false.
bool MatchFormat(std::string_view format, std::string_view text, std::vector<std::string>& filled) {
  std::vector<std::string_view> pieces;
  for (size_t at = 0;;) {
    const size_t hole = format.find("%s", at);
    pieces.push_back(format.substr(at, hole == std::string_view::npos ? format.npos : hole - at));
    if (hole == std::string_view::npos) break;
    at = hole + 2;
  }
  const std::string_view first = pieces.front();
  const std::string_view last = pieces.back();
  // A format without a hole is one piece and is turned down here, which also keeps `pieces.size()
  // - 2` below from wrapping around. The length test stops the first and last piece from matching
  // overlapping bytes.
  if (pieces.size() < 2 || text.size() < first.size() + last.size() ||
      text.substr(0, first.size()) != first || text.substr(text.size() - last.size()) != last) {
    return false;
  }
  std::string_view rest = text.substr(first.size(), text.size() - first.size() - last.size());
  std::vector<std::string> backwards;
  for (size_t k = pieces.size() - 2; k > 0; --k) {
    const size_t at = rest.rfind(pieces[k]);
    if (at == std::string_view::npos) return false;
    backwards.emplace_back(rest.substr(at + pieces[k].size()));
    rest = rest.substr(0, at);
  }
  // What remains on the left belongs to the first hole; the others were collected last to first
  // and are turned round here.
  filled.assign(1, std::string(rest));
  filled.insert(filled.end(), backwards.rbegin(), backwards.rend());
  return true;
}

MessageWords WordsOf(std::string_view sjis) {
  if (IsAscii(sjis)) return {std::string(sjis), {}};
  struct Known {
    std::string_view text;
    const char* english;
  };
  static const Known kKnown[] = {
      {texts::kImageDbCreateFailed, "cannot write ulvpdt.pdb"},
      {texts::kScenarioDbCreateFailed, "cannot write ulvseen.pdb"},
      {texts::kArchiveOpenFailed, "cannot read the scenario archive"},
      {texts::kListingCreateFailed, "cannot write seen.dmp"},
      {texts::kModeNotSupported, "this display mode is not supported"},
  };
  MessageWords words{"message", std::string(sjis)};
  // Replacing single bytes cannot split a character, as the second byte of a Shift-JIS pair is
  // never 0x0A. The comparisons below use `sjis`, which still has its line breaks.
  std::replace(words.japanese.begin(), words.japanese.end(), '\n', ' ');
  for (const Known& k : kKnown) {
    if (sjis == k.text) words.english = k.english;
  }
  // The texts with holes (a picture name, a file or a folder, what is wrong):
  // their English, with %1 and %2 for what the holes were filled with.
  struct Format {
    std::string_view format;
    std::string_view english;
  };
  static const Format kFormats[] = {
      {texts::kUnknownPdtNameFormat, "unknown picture name \"%1\""},
      {texts::kNoPicturesFormat, "%1: not one picture file could be read"},
      {texts::kNoPicturesConvertedFormat, "%1: not one picture could be converted: %2"},
      {texts::kOutputFolderBusyFormat, "%1: another conversion is using the output folder"},
      {texts::kOutputFolderNotWritableFormat, "%1: output folder not writable"},
      {texts::kOutputFolderLockFailedFormat, "%1: cannot lock the output folder"},
      {texts::kWorkingFolderFailedFormat,
       "cannot create a folder for the unpacked scenario files in %1"},
      {texts::kArchiveDamagedFormat, "%1: the scenario archive is damaged: %2"},
      {texts::kNoScenarioFilesFormat, "no scenario file of the table in %1"},
  };
  // The first format that matches wins, so one that also fits another's texts must come after it.
  for (const Format& f : kFormats) {
    std::vector<std::string> filled;
    if (!MatchFormat(f.format, sjis, filled)) continue;
    words.english.clear();
    for (size_t i = 0; i < f.english.size(); ++i) {
      const char c = f.english[i];
      if (c == '%' && i + 1 < f.english.size() &&
          (f.english[i + 1] == '1' || f.english[i + 1] == '2')) {
        const size_t hole = static_cast<size_t>(f.english[i + 1] - '1');
        // Digit '1' is index 0. The inserted text is not scanned again, so a "%2" inside a path
        // stays as it is.
        if (hole < filled.size()) words.english += filled[hole];
        ++i;
      } else {
        words.english.push_back(c);
      }
    }
    break;
  }
  return words;
}

std::string FailureEnglish(std::string_view english, std::string_view path_text, int error) {
  std::string line(english);
  // Messages built from a "%1" format may hold the path already; this test keeps it from appearing
  // twice.
  if (!path_text.empty() && line.find(path_text) == std::string::npos) {
    line = std::string(path_text) + ": " + line;
  }
  if (error != 0) line += ": " + std::string(std::strerror(error));
  return line;
}

JobOutcome OutcomeOf(const JobResult& result) {
  JobOutcome outcome;
  outcome.cause = result.refused;
  if (result.wants_scenario && !(result.scenario.ran && result.scenario.written)) {
    outcome.not_written.emplace_back(result.scenario.listing ? "seen.dmp" : "ulvseen.pdb");
    // A refusal, set above, outranks the converters' causes, and the scenario's outranks the
    // images'. A cause that is empty leaves the place to the next one.
    if (outcome.cause.empty()) outcome.cause = result.scenario.cause;
  }
  if (result.wants_images && !(result.images.ran && result.images.written)) {
    outcome.not_written.emplace_back("ulvpdt.pdb");
    if (outcome.cause.empty()) outcome.cause = result.images.cause;
  }
  // Cancellation is tested first, so it wins even when files are missing; `not_written` then stays
  // filled, but ResultText does not read it.
  outcome.kind = result.cancelled              ? JobOutcome::Kind::kCancelled
                 : outcome.not_written.empty() ? JobOutcome::Kind::kDone
                                               : JobOutcome::Kind::kNotWritten;
  if (outcome.kind != JobOutcome::Kind::kNotWritten) outcome.cause = {};
  return outcome;
}

std::string ResultText(const JobOutcome& outcome, UserInterface* ui) {
  switch (outcome.kind) {
    case JobOutcome::Kind::kDone:
      return std::string(texts::kConversionDone);
    case JobOutcome::Kind::kCancelled:
      return std::string(texts::kConversionCancelled);
    case JobOutcome::Kind::kNotWritten:
      break;
  }
  std::string english;
  std::string files;  // the Japanese list
  for (size_t i = 0; i < outcome.not_written.size(); ++i) {
    if (i > 0) {
      english += " and ";
      files += kJapaneseAnd;
    }
    english += outcome.not_written[i];
    files += outcome.not_written[i];
  }
  english += outcome.not_written.size() == 1 ? " was not written" : " were not written";
  const std::string_view format = texts::kNotWrittenFormat;
  // Without a "%s" the hole falls at the end of the format, so the file list is appended and both
  // substr calls stay in range.
  const size_t hole = std::min(format.find("%s"), format.size());
  std::string japanese = std::string(format.substr(0, hole)) + files +
                         std::string(format.substr(std::min(hole + 2, format.size())));
  const FailureCause& cause = outcome.cause;
  if (!cause.empty()) {
    const MessageWords words = WordsOf(cause.message);
    const std::string path =
        cause.path.empty()
            ? std::string()
            : (ui != nullptr ? ui->PathText(cause.path) : WithPath(nullptr, "%s", cause.path));
    english += ": " + FailureEnglish(words.english, path, cause.error);
    // An ASCII cause has no Japanese half, so the parentheses then hold just the list of files.
    if (!words.japanese.empty()) japanese += std::string(kJapaneseStop) + words.japanese;
  }
  return english + " (" + japanese + ")";
}

// Sets which files the scope wanted but no summary, so OutcomeOf counts each wanted file as not
// written and reports `cause` as the reason.
JobResult RefusedJobResult(int32_t scope, FailureCause cause) {
  JobResult result;
  const ScopePlan plan = PlanForScope(scope);
  result.scope = scope;
  result.wants_scenario = plan.run_scenario;
  result.wants_images = plan.run_images;
  result.refused = std::move(cause);
  return result;
}

}  // namespace zodader
