/*
 * Supplies the wording a Windows dialog shows in Japanese or English, chosen from the UI language
 * id. The dialog's own strings are looked up by id, while messages from a conversion job arrive as
 * finished Shift-JIS text and are recognised by comparing them with the known job texts and
 * formats. A match gives back the table row and whatever stood in the format's holes, from which
 * the message can be rebuilt in English. Paths in UTF-8 can travel inside Shift-JIS text between
 * markers, and the splitter later separates the two encodings again. A finished job's counts are
 * also turned into a summary line.
 */
#include "app/win32/dialog_texts.h"

#include <array>
#include <utility>

#include "app/outcome.h"
#include "app/result_details.h"
#include "common/texts.h"
#include "pdb/pdb.h"

namespace zodader::win32 {
namespace {

// Rows must stand in the order of TextId, because Text() uses the id as an index and never looks
// at the id stored in the row. A row left out at the end would still compile and yield empty
// strings.
constexpr std::array<OwnText, static_cast<size_t>(TextId::kCount)> kOwnTexts{{
    {TextId::kOutputFolderTitle, "出力フォルダの選択", "Choose the output folder"},
    {TextId::kAnd, "と", " and "},
    {TextId::kListingWrittenFormat, "seen.dmpを%sに書き出しました",
     "The listing seen.dmp was written to %s"},
    {TextId::kUnpackedKeptFormat, "展開したシナリオファイルは%sに残してあります",
     "The unpacked scenario files are kept in %s"},
    {TextId::kFileOffset, "ファイル位置", "file offset"},
    {TextId::kNoGameFolderFormat, "%sにはゲームのフォルダもgameexe.iniもありません",
     "There is no game folder or gameexe.ini at %s"},
    {TextId::kOutputFolderFailedFormat, "出力フォルダ%sを作成できませんでした",
     "Cannot create the output folder %s"},
    {TextId::kNotFileSystemFolder, "選んだ項目はディスク上のフォルダではありません",
     "The chosen item is not a folder on a disk"},
    {TextId::kDropNotGame, "ゲームのフォルダかgameexe.iniをドロップしてください",
     "Drop the game folder or its gameexe.ini"},
    {TextId::kEmptyFolder, "フォルダが指定されていません", "No folder is given"},
}};

// MatchJobText() takes the first row that fits, so a format general enough to cover another row's
// text must come after it.
constexpr JobText kJobTexts[] = {
    {texts::kConversionDone, "Conversion finished", {}, Severity::kInformation},
    {texts::kConversionCancelled, "Conversion cancelled", {}, Severity::kInformation},
    {texts::kModeNotSupported, "This display mode is not supported", {}, Severity::kInformation},
    {texts::kStartCaption, "Start conversion", {}, Severity::kInformation},
    {texts::kCancelCaption, "Cancel conversion", {}, Severity::kInformation},
    {texts::kImageDbCreateFailed, "Cannot write ulvpdt.pdb", {}, Severity::kError},
    {texts::kScenarioDbCreateFailed, "Cannot write ulvseen.pdb", {}, Severity::kError},
    {texts::kArchiveOpenFailed, "Cannot read the scenario archive", {}, Severity::kError},
    {texts::kNoPicturesFormat,
     "Not one picture file could be read from the picture folder %s",
     {},
     Severity::kError},
    {texts::kOutputFolderBusyFormat,
     "Another conversion is using the output folder %s",
     {},
     Severity::kError},
    {texts::kWorkingFolderFailedFormat,
     "Cannot create a folder for the unpacked scenario files in %s",
     {},
     Severity::kError},
    {texts::kOutputFolderNotWritableFormat,
     "Cannot write into the output folder %s",
     {},
     Severity::kError},
    {texts::kOutputFolderLockFailedFormat,
     "Cannot lock the output folder %s",
     {},
     Severity::kError},
    {texts::kArchiveDamagedFormat, "The scenario archive %s is damaged: %s", {}, Severity::kError},
    {texts::kNoScenarioFilesFormat,
     "The scenario archive %s holds no scenario file to convert",
     {},
     Severity::kError},
    {texts::kNoPicturesConvertedFormat,
     "Not one picture of the picture folder %s could be converted: %s",
     {},
     Severity::kError},
    {texts::kNotWrittenFormat, "Not written: %s", {}, Severity::kWarning},
    {texts::kUnknownPdtNameFormat, "Unknown picture name [%s]", {}, Severity::kWarning},
    {texts::kListingCreateFailed, "Cannot write seen.dmp", {}, Severity::kError},
    {texts::kLevelNotZero, "level!=0", {}, Severity::kWarning},
    {texts::kScopeAll, "All", {}, Severity::kInformation},
    {texts::kScopeScenario, "Scenario files only", {}, Severity::kInformation},
    {texts::kScopeImages, "Picture files only", {}, Severity::kInformation},
    {texts::kThreadStartFailed, "Could not start the conversion thread",
     "変換のスレッドを開始できませんでした", Severity::kError},
};

std::string Count(int n) {
  return std::to_string(n);
}

}  // namespace

Language LanguageForUi(uint16_t language_id) {
  // The low ten bits of a Windows language id are the primary language and the rest the regional
  // variant. For 0x0411 the mask leaves 0x11, Japanese; every other primary language falls back to
  // English.
  return (language_id & 0x3FF) == 0x11 ? Language::kJapanese : Language::kEnglish;
}

std::span<const OwnText> OwnTexts() {
  return kOwnTexts;
}

std::string_view Text(Language language, TextId id) {
  const OwnText& t = kOwnTexts[static_cast<size_t>(id)];
  return language == Language::kJapanese ? t.japanese : t.english;
}

std::span<const JobText> JobTexts() {
  return kJobTexts;
}

// The returned match points into the static table, so it stays valid for the life of the program.
// Text that fits no row gives nullopt.
std::optional<JobTextMatch> MatchJobText(std::string_view sjis) {
  for (const JobText& t : kJobTexts) {
    if (t.sjis.find("%s") == std::string_view::npos) {
      if (sjis == t.sjis) return JobTextMatch{&t, {}};
      continue;
    }
    // Created anew for each row, so fills from a format that failed part way cannot reach the next
    // attempt.
    std::vector<std::string> fills;
    if (MatchFormat(t.sjis, sjis, fills)) return JobTextMatch{&t, std::move(fills)};
  }
  return std::nullopt;
}

std::string Fill(std::string_view format, std::string_view fill) {
  std::string out(format);
  const size_t at = out.find("%s");
  // Only the first hole is replaced, so a format with two comes back with the second still open.
  // The fill goes in verbatim, and a format without a hole is returned unchanged.
  if (at != std::string::npos) out.replace(at, 2, fill);
  return out;
}

std::string MarkPath(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size() + 2);
  out.push_back(kPathMarker);
  for (const char c : utf8) {
    if (c != kPathMarker) out.push_back(c);  // a marker inside would cut the path
  }
  out.push_back(kPathMarker);
  return out;
}

// With | as the marker, "a|b|c" gives a (outside), b (inside), c (outside), and "a|b" gives a and
// b, both outside.
std::vector<TextPiece> SplitMarked(std::string_view text) {
  std::vector<TextPiece> pieces;
  bool inside = false;
  while (!text.empty()) {
    const size_t marker = text.find(kPathMarker);
    const std::string_view piece = text.substr(0, marker);
    // Adjacent markers, or one at the very start, produce no empty piece.
    if (!piece.empty()) pieces.push_back({inside, piece});
    if (marker == std::string_view::npos) break;
    // A marker that opens and never closes leaves the rest as Shift-JIS.
    if (!inside && text.find(kPathMarker, marker + 1) == std::string_view::npos) {
      pieces.push_back({false, text.substr(marker + 1)});
      break;
    }
    // Reached on opening only when a closing marker exists, so an inside piece is always properly
    // ended.
    inside = !inside;
    text.remove_prefix(marker + 1);
  }
  return pieces;
}

// The Japanese line has one part for each stage that both ran and wrote its output, and is empty
// if neither did.
std::string SummaryLine(Language language, const JobResult& r) {
  if (language == Language::kEnglish) return ResultDetails(r);
  std::string line;
  auto add = [&line](const std::string& part) {
    if (!line.empty()) line += " / ";
    line += part;
  };
  const std::string limit = std::to_string(kPalmRecordLimit);
  const ScenarioSummary& s = r.scenario;
  if (s.ran && s.written) {
    const std::string skipped = "飛ばしたアーカイブ項目 " + Count(s.skipped_entries);
    // The conditional covers the whole sum after the colon, so a listing reports skipped entries
    // only, without the record limit or oversize count.
    add(s.listing ? "リスト: " + skipped
                  : "シナリオ: " + skipped + "、" + limit + "バイトを超えるレコード " +
                        Count(s.oversize));
  }
  const ImageSummary& i = r.images;
  if (i.ran && i.written) {
    // Missing files are part of this total: 2 missing, 1 not a picture and 1 damaged show as 4
    // placeholders, of which 2 missing.
    const int placeholders = i.missing + i.not_picture + i.too_large + i.damaged;
    add("画像: 代わりの画像 " + Count(placeholders) + "（うちファイルなし " + Count(i.missing) +
        "）、" + limit + "バイトを超えるレコード " + Count(i.oversize));
  }
  return line;
}

}  // namespace zodader::win32
