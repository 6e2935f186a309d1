// What a finished job came to, and the one result text that says it: the
// front ends show this text (the command line as its last line, the dialog in
// its result box) and take their exit status or icon from the outcome.
//
// Every message the user reads is English, naming the file or folder and the
// system's reason, with the fixed Japanese text in parentheses after it; the
// English of the fixed texts is kept here, for the result text and the
// command line alike.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "app/conversion_job.h"

namespace zodader {

// A fixed text (Shift-JIS) in English. `english` is ASCII apart from what a
// format's "%s" was filled with (kept as it was); `japanese` is the text itself
// with line breaks as spaces, empty when the text is ASCII (then `english` is
// the text). A Japanese text without an English wording reads "message".
struct MessageWords {
  std::string english;
  std::string japanese;
};
MessageWords WordsOf(std::string_view sjis);

// Does `text` read as `format` (at least one "%s") with each hole filled in?
// Fills `filled` with what each hole holds. A later hole is found from the
// end, so a path in an earlier one may hold anything.
bool MatchFormat(std::string_view format, std::string_view text, std::vector<std::string>& filled);

// "PATH: english: reason": the path goes in front unless `english` names it
// already (empty `path_text`: none), the system's reason for `error` behind
// (0: none). Bytes in, bytes out, whatever their encoding.
std::string FailureEnglish(std::string_view english, std::string_view path_text, int error);

struct JobOutcome {
  enum class Kind {
    kDone,        // every database of the scope was written
    kCancelled,   // the user cancelled
    kNotWritten,  // a database of the scope was not written
  };
  Kind kind = Kind::kDone;
  // The files of the scope that were not written, in running order:
  // "ulvseen.pdb" (or "seen.dmp" for the listing), "ulvpdt.pdb".
  std::vector<std::string> not_written;
  // The first cause: why the job refused to run, else the first converter's
  // reason for the first file not written. Empty when none was given, and
  // unless kNotWritten (a cancel is its own cause).
  FailureCause cause;
};

JobOutcome OutcomeOf(const JobResult& result);

// The result text (Shift-JIS): "変換終了しました" when every database of the
// scope was written, "変換中止しました" after a cancel, else for example
// "ulvseen.pdb was not written: /g/dat/seen.txt: cannot read the scenario
// archive: No such file or directory (ulvseen.pdbは書き込まれていません。
// アーカイブファイルが読み込めませんでした)". Paths as `ui` shows them.
std::string ResultText(const JobOutcome& outcome, UserInterface* ui);

// The result of a job that was refused before it ran, for a front end that
// refuses it itself (an output folder the command line cannot make).
JobResult RefusedJobResult(int32_t scope, FailureCause cause);

}  // namespace zodader
