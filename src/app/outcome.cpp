#include "app/outcome.h"

#include <algorithm>
#include <cstring>

#include "common/texts.h"

namespace zodader {
namespace {

bool IsAscii(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// "と" and "。" in Shift-JIS, for the Japanese half of a result.
constexpr std::string_view kJapaneseAnd{"\x82\xc6"};
constexpr std::string_view kJapaneseStop{"\x81\x42"};

}  // namespace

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
  std::replace(words.japanese.begin(), words.japanese.end(), '\n', ' ');
  for (const Known& k : kKnown) {
    if (sjis == k.text) words.english = k.english;
  }
  // The texts with a hole (a picture name, a file or a folder), in English around it.
  struct Format {
    std::string_view format;
    const char* before;
    const char* after;
  };
  static const Format kFormats[] = {
      {texts::kUnknownPdtNameFormat, "unknown picture name \"", "\""},
      {texts::kNoPicturesFormat, "", ": not one picture file could be read"},
      {texts::kOutputFolderBusyFormat, "", ": another conversion is using the output folder"},
      {texts::kOutputFolderNotWritableFormat, "", ": output folder not writable"},
      {texts::kOutputFolderLockFailedFormat, "", ": cannot lock the output folder"},
      {texts::kWorkingFolderFailedFormat,
       "cannot create a folder for the unpacked scenario files in ", ""},
  };
  for (const Format& f : kFormats) {
    const size_t hole = f.format.find("%s");
    const std::string_view before = f.format.substr(0, hole);
    const std::string_view after = f.format.substr(hole + 2);
    if (sjis.size() >= before.size() + after.size() && sjis.substr(0, before.size()) == before &&
        sjis.substr(sjis.size() - after.size()) == after) {
      const std::string_view filled =
          sjis.substr(before.size(), sjis.size() - before.size() - after.size());
      words.english = f.before + std::string(filled) + f.after;
      break;
    }
  }
  return words;
}

std::string FailureEnglish(std::string_view english, std::string_view path_text, int error) {
  std::string line(english);
  if (!path_text.empty() && line.find(path_text) == std::string::npos) {
    line = std::string(path_text) + ": " + line;
  }
  if (error != 0) line += ": " + std::string(std::strerror(error));
  return line;
}

JobOutcome OutcomeOf(const JobResult& result) {
  JobOutcome outcome;
  if (result.cancelled) {
    outcome.kind = JobOutcome::Kind::kCancelled;
    return outcome;
  }
  outcome.cause = result.refused;
  if (result.wants_scenario && !(result.scenario.ran && result.scenario.written)) {
    outcome.not_written.emplace_back(result.scenario.listing ? "seen.dmp" : "ulvseen.pdb");
    if (outcome.cause.empty()) outcome.cause = result.scenario.cause;
  }
  if (result.wants_images && !(result.images.ran && result.images.written)) {
    outcome.not_written.emplace_back("ulvpdt.pdb");
    if (outcome.cause.empty()) outcome.cause = result.images.cause;
  }
  outcome.kind =
      outcome.not_written.empty() ? JobOutcome::Kind::kDone : JobOutcome::Kind::kNotWritten;
  if (outcome.kind == JobOutcome::Kind::kDone) outcome.cause = {};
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
    if (!words.japanese.empty()) japanese += std::string(kJapaneseStop) + words.japanese;
  }
  return english + " (" + japanese + ")";
}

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
