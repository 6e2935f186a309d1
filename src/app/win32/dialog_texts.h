// The texts the Win32 program shows at run time, in its two languages, kept free
// of Windows calls so that the tests check the tables on every platform.
//
// Two tables: the program's own texts (UTF-8, Japanese and English), and the
// job's fixed texts (common/texts.h, Shift-JIS) with their English wording. A
// Japanese user sees the job's texts exactly as the job gives them; an English
// user sees their English wording. Texts with a hole take one "%s".
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/conversion_job.h"

namespace zodader::win32 {

enum class Language { kJapanese, kEnglish };

// Japanese for a Japanese user-interface language (primary language 0x11 of a
// Windows language id), English for every other.
Language LanguageForUi(uint16_t language_id);

enum class TextId {
  kOutputFolderTitle,         // title of the browse-for-folder dialog
  kAnd,                       // joins two database names in the not-written result
  kListingWrittenFormat,      // result line: where seen.dmp went
  kUnpackedKeptFormat,        // result line: where the unpacked files stay
  kFileOffset,                // "file offset" in the level!=0 box
  kNoGameFolderFormat,        // the game folder typed or stored is no game
  kOutputFolderFailedFormat,  // the output folder cannot be made
  kNotFileSystemFolder,       // the browse dialog gave no folder on a disk
  kDropNotGame,               // something other than a folder or gameexe.ini dropped
  kEmptyFolder,               // an empty edit box names no folder
  kCount
};

struct OwnText {
  TextId id;
  std::string_view japanese;  // UTF-8
  std::string_view english;   // UTF-8
};
std::span<const OwnText> OwnTexts();
std::string_view Text(Language language, TextId id);

// How a message box looks.
enum class Severity { kInformation, kWarning, kError };

struct JobText {
  std::string_view sjis;      // the job's text (common/texts.h), "%s" for a hole
  std::string_view english;   // UTF-8
  std::string_view japanese;  // UTF-8 for a job text in English; empty: `sjis` as it is
  Severity severity;          // of a message box with this text
};
std::span<const JobText> JobTexts();

// The job's text that `sjis` is, with what fills each of its holes (none
// without one); nullopt for a text the table does not know (the converters'
// English lines).
struct JobTextMatch {
  const JobText* text;
  std::vector<std::string> fills;
};
std::optional<JobTextMatch> MatchJobText(std::string_view sjis);

// The line under the result: what the databases' summaries say beyond "done"
// (UTF-8; empty when the job wrote nothing). The English line is ResultDetails'.
std::string SummaryLine(Language language, const JobResult& result);

// `format` with its first "%s" replaced by `fill`.
std::string Fill(std::string_view format, std::string_view fill);

// Paths travel inside the job's Shift-JIS texts as UTF-8 between two marker
// bytes, so that the front end shows every character of them. MarkPath wraps
// one; SplitMarked cuts a text into its Shift-JIS and UTF-8 pieces, in order.
inline constexpr char kPathMarker = '\x1b';
std::string MarkPath(std::string_view utf8);
struct TextPiece {
  bool utf8;  // a marked path; else Shift-JIS
  std::string_view bytes;
};
std::vector<TextPiece> SplitMarked(std::string_view text);

}  // namespace zodader::win32
