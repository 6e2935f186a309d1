/*
 * Turns the two databases into the story the site is written from. ReadStory maps the records to
 * files, parses their output code, settles which of several possible readings to keep by looking
 * at the texts left without a reference, and only then hands the instructions to ReadItems.
 * ReadItems fills a file's items, anchors and counts, draws on one item budget shared by the files
 * and tallies the picture fields, from which ReadStory builds the picture list. Faults in the data
 * do not stop the work: they become problems and the rest is still read.
 */
#include "inspect/story.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>

#include "common/characters.h"
#include "image/image_names.h"
#include "image/record_decoder.h"
#include "scenario/scenario_names.h"

namespace zodader {
namespace {

// `format` must take exactly one unsigned value. A result longer than 63 characters is cut by
// snprintf.
std::string Printf(const char* format, uint32_t v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, format, v);
  return buf;
}

// Only the list is capped, the count goes on: after 250 problems the list holds 200 and
// problem_count is 250.
void AddProblem(Story& s, std::string what) {
  if (s.problems.size() < kStoryMaxProblems) s.problems.push_back(std::move(what));
  ++s.problem_count;
}

std::string At(const StoryFile& f, uint32_t offset) {
  return f.name + " at " + Printf("0x%06X", offset) + ": ";
}

// A binary search, so `sorted` has to be in ascending order before the first call.
bool Contains(const std::vector<uint32_t>& sorted, uint32_t v) {
  return std::binary_search(sorted.begin(), sorted.end(), v);
}

// Keeps the order of the fields: a choice pairs its text i with entry i of the jump table by
// position.
std::vector<uint32_t> Fields(const OutInstruction& ins, OutKind kind) {
  std::vector<uint32_t> out;
  for (const OutField& f : ins.fields) {
    if (f.kind == kind) out.push_back(f.value);
  }
  return out;
}

// The bytes and values of an instruction after its sub-opcode (or opcode).
std::vector<uint32_t> LabelValues(const OutInstruction& ins, bool has_sub) {
  std::vector<uint32_t> out;
  for (size_t i = has_sub ? 1 : 0; i < ins.fields.size(); ++i) out.push_back(ins.fields[i].value);
  return out;
}

// Turns the decoded instructions of one file into its story items.
void ReadItems(Story& s, StoryFile& f, const DecodedFile& code, size_t& budget,
               std::map<size_t, size_t>& uses) {
  // All starts are gathered and sorted before the main loop, so a jump forward can be checked as
  // well as one backward.
  for (const OutInstruction& ins : code.instructions) f.starts.push_back(ins.offset);
  std::sort(f.starts.begin(), f.starts.end());
  std::vector<uint32_t> anchors;
  // Only an address that starts an instruction becomes an anchor; another one is reported, and the
  // page then shows it without a link.
  const auto target = [&](uint32_t address, uint32_t at) {
    if (Contains(f.starts, address)) {
      anchors.push_back(address);
    } else {
      AddProblem(s, At(f, at) + "code address " + Printf("0x%06X", address) +
                        " is no instruction start of the file");
    }
  };
  const auto& list = code.instructions;
  for (size_t k = 0; k < list.size(); ++k) {
    const OutInstruction& ins = list[k];
    StoryItem item;
    item.offset = ins.offset;
    item.opcode = ins.opcode;
    // The opcodes whose first field is a sub-opcode. LabelValues is told the same below, so that
    // byte does not appear a second time among the values.
    const bool has_sub = ins.opcode == 0x0B || ins.opcode == 0x0E || ins.opcode == 0x16 ||
                         ins.opcode == 0x18 || ins.opcode == 0x19 || ins.opcode == 0x59;
    if (has_sub && !ins.fields.empty()) item.sub = static_cast<uint8_t>(ins.fields[0].value);
    bool shown = true;
    switch (ins.opcode) {
      case 0xFC:
      case 0xFD:
      case 0xFE:
      case 0xFF: {
        item.kind = StoryItemKind::kText;
        const auto refs = Fields(ins, OutKind::kTextRef);
        item.text_ref = refs.empty() ? 0 : refs[0];
        item.waits = ins.opcode == 0xFC || ins.opcode == 0xFD;
        item.substituted = ins.opcode == 0xFD || ins.opcode == 0xFF;
        // The file's counts are taken before the caps at the end of the loop, so they include
        // items that are later omitted.
        ++f.texts;
        break;
      }
      case 0x58: {
        if (ins.fields.empty()) {  // 0x58 alone: no list
          shown = false;
          break;
        }
        item.kind = StoryItemKind::kChoice;
        ++f.choices;
        // With three texts and a jump table of two entries, the third item gets no target. With an
        // empty table, or none, every item leads to the instruction right behind the choice, and
        // to nowhere when the choice is the last one.
        const bool table = k + 1 < list.size() && list[k + 1].opcode == 0x1E;
        const std::vector<uint32_t> entries =
            table ? Fields(list[k + 1], OutKind::kAddress) : std::vector<uint32_t>{};
        item.choice_by_table = table && !entries.empty();
        size_t i = 0;
        for (uint32_t ref : Fields(ins, OutKind::kTextRef)) {
          StoryChoiceItem c;
          c.text_ref = ref;
          if (item.choice_by_table) {
            if (i < entries.size()) c.target = entries[i];
          } else if (k + 1 < list.size()) {
            c.target = list[k + 1].offset;
          }
          // A choice keeps its targets in its items and not in item.targets, so the loop over
          // item.targets below would miss them.
          if (c.target) target(*c.target, ins.offset);
          item.choice.push_back(c);
          ++i;
        }
        break;
      }
      case 0x0B:
      case 0x59: {
        item.pictures = Fields(ins, OutKind::kPicture);
        if (!item.pictures.empty()) {
          item.kind = StoryItemKind::kPicture;
          for (uint32_t v : item.pictures) {
            const auto record = PictureFieldRecord(v);
            if (record) {
              ++f.pictures;
              ++uses[*record];
            } else if (v != 0 && v < 0x8000) {
              // With 995 names in the table, 996 to 0x7FFF ends up here. 0 and the values from
              // 0x8000 name no fixed record, but they are regular forms and no problem.
              AddProblem(s, At(f, ins.offset) + "picture reference " + std::to_string(v) +
                                " is past the picture table (0 to 995)");
            }
          }
        } else if (ins.opcode == 0x0B) {
          item.kind = StoryItemKind::kEffect;
          item.values = LabelValues(ins, true);
        } else {
          shown = false;  // the other constant-string instructions
        }
        break;
      }
      case 0x0E:
        item.kind = StoryItemKind::kSound;
        item.values = LabelValues(ins, true);
        break;
      case 0x01:
      case 0x19:
        item.kind = StoryItemKind::kWait;
        item.values = LabelValues(ins, ins.opcode == 0x19);
        break;
      case 0x18:
        item.kind = StoryItemKind::kEffect;
        item.values = LabelValues(ins, true);
        break;
      case 0x15:
        item.kind = StoryItemKind::kCondition;
        item.targets = Fields(ins, OutKind::kAddress);
        break;
      case 0x1B:
      case 0x1C:
      case 0x1D:
      case 0x1E:
        item.kind =
            ins.opcode == 0x1B || ins.opcode == 0x1D ? StoryItemKind::kCall : StoryItemKind::kJump;
        item.targets = Fields(ins, OutKind::kAddress);
        break;
      case 0x16: {
        // An instruction without fields has no sub, which compares unequal to 0x01 and so counts
        // as a call.
        item.kind = item.sub == 0x01 ? StoryItemKind::kFileJump : StoryItemKind::kFileCall;
        const auto refs = Fields(ins, OutKind::kScenario);
        item.scenario = refs.empty() ? 0 : refs[0];
        ++f.file_links;
        // 0 is what the conversion writes for a file the table does not hold.
        if (item.scenario > ScenarioNameTable.size()) {
          AddProblem(s, At(f, ins.offset) + "scenario reference " + std::to_string(item.scenario) +
                            " is past the scenario table (0 to 77)");
        }
        break;
      }
      default:
        shown = false;
        break;
    }
    // Runs for hidden instructions too, though the cases that fill targets all leave the item
    // shown.
    for (uint32_t a : item.targets) target(a, ins.offset);
    const auto text = item.kind == StoryItemKind::kText && shown ? TextAt(s.texts, item.text_ref)
                                                                 : std::optional<std::string>();
    if (text) item.speaker = SpeakerLength(*text);
    if (item.kind == StoryItemKind::kText && shown && !text) {
      AddProblem(s, At(f, ins.offset) + "text reference " + Printf("0x%06X", item.text_ref) +
                        " names no text of the text records");
    }
    if (!shown) {
      ++f.hidden;
    } else if (f.items.size() >= kStoryMaxItemsPerFile || budget == 0) {
      ++f.omitted;
    } else {
      // The budget is the caller's variable, so what one file uses is gone for the files read
      // after it.
      --budget;
      f.items.push_back(std::move(item));
    }
  }
  std::sort(anchors.begin(), anchors.end());
  // Several jumps may lead to one place, but the page writes an element id for each anchor, and an
  // id may stand only once on a page.
  anchors.erase(std::unique(anchors.begin(), anchors.end()), anchors.end());
  f.anchors = std::move(anchors);
}

// The references of every text the text records hold.
std::set<uint32_t> PoolTextRefs(const TextRecords& texts) {
  std::set<uint32_t> refs;
  // A reference is the record number in the top byte and a 16-bit position below it, so records
  // from 0x100 and positions from 0x10000 cannot be named.
  for (size_t j = 0; j < texts.size() && j < 0x100; ++j) {
    const auto rec = texts[j];
    for (size_t pos = j == 0 ? 2 : 0; pos < rec.size() && pos < 0x10000;) {
      const auto nul = std::find(rec.begin() + static_cast<std::ptrdiff_t>(pos), rec.end(), 0);
      // Bytes behind the last NUL are not a finished text and get no reference.
      if (nul == rec.end()) break;
      const size_t end = static_cast<size_t>(nul - rec.begin());
      // A record of six bytes "abcd\0\0" holds one text at 0. The search goes on at 5 and finds an
      // empty text in the last byte, at an odd position: padding to an even length, not a text.
      if (end == pos && end + 1 == rec.size() && end % 2 == 1) break;  // the pad byte
      refs.insert(static_cast<uint32_t>(j << 16 | pos));
      pos = end + 1;
    }
  }
  return refs;
}

// Whether three bytes of the records spell one of the references.
bool MayName(const std::vector<std::span<const uint8_t>>& records, const std::set<uint32_t>& refs) {
  for (const auto rec : records) {
    // A cheap test before a second parse: it tries every byte position without decoding. A chance
    // match costs only that parse. Writing i + 3 <= size keeps records under three bytes from
    // wrapping below zero.
    for (size_t i = 0; i + 3 <= rec.size(); ++i) {
      const uint32_t v = uint32_t{rec[i]} << 16 | uint32_t{rec[i + 1]} << 8 | rec[i + 2];
      if (refs.count(v) != 0) return true;
    }
  }
  return false;
}

}  // namespace

bool StoryFile::HasAnchor(uint32_t offset) const {
  return Contains(anchors, offset);
}

const StoryPicture* Story::Picture(size_t record) const {
  // Relies on ReadStory appending the pictures in ascending record order.
  const auto it = std::lower_bound(pictures.begin(), pictures.end(), record,
                                   [](const StoryPicture& p, size_t r) { return p.record < r; });
  return it != pictures.end() && it->record == record ? &*it : nullptr;
}

size_t SpeakerLength(std::string_view t) {
  // Quotes and punctuation as the pool holds them: narrowed to one byte, or
  // left two bytes where a one-byte character before them shifted the pairs.
  const auto at = [&](size_t i) { return static_cast<uint8_t>(t[i]); };
  const auto two = [&](size_t i, uint8_t second) {
    return i + 1 < t.size() && at(i) == 0x81 && at(i + 1) == second;
  };
  // The closing quote is tested first, as one byte 0xA3 or as the pair 0x81 0x76, so most
  // narration leaves before the scan.
  const bool closed =
      (!t.empty() && at(t.size() - 1) == 0xA3) || (t.size() >= 2 && two(t.size() - 2, 0x76));
  if (!closed) return 0;
  constexpr size_t kLongestName = 24;
  for (size_t i = 0; i < t.size() && i <= kLongestName;) {
    const uint8_t c = at(i);
    // Has to come before the punctuation test, which would reject both forms of the opening quote.
    // A name of two two-byte characters followed by 0xA2 gives 4; a quote at the very start gives
    // 0.
    if (c == 0xA2 || two(i, 0x75)) return i > 0 && i + 1 < t.size() ? i : 0;
    // Punctuation and spaces end a name: ASCII other than letters and digits,
    // the one-byte marks 0xA0 to 0xA5, the two-byte symbols 0x8140 to 0x81FF.
    const bool ascii_word =
        (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    if ((c < 0x80 && !ascii_word) || (c >= 0xA0 && c <= 0xA5) || c == 0x81) return 0;
    // Steps over whole characters, so the second byte of a pair is never taken for a quote or
    // punctuation.
    i += IsShiftJisLead(c) ? 2 : 1;
  }
  return 0;
}

std::optional<size_t> PictureFieldRecord(uint32_t value) {
  if (value >= 1 && value <= kImageNameCount) return value - 1;
  return std::nullopt;
}

std::string RenderedPictureName(size_t record, std::string_view name) {
  char buf[64];
  // A string_view need not end in a NUL, hence the explicit length. The number is padded to three
  // digits and grows beyond that from 1000.
  std::snprintf(buf, sizeof buf, "%03zu_%.*s.png", record, static_cast<int>(name.size()),
                name.data());
  return buf;
}

std::optional<RgbImage> RenderStoryPicture(const Database& images, size_t record) {
  if (record >= images.counted_records()) return std::nullopt;
  const auto decoded = DecodeImageRecord(images.records[record]);
  if (!decoded) return std::nullopt;
  // Without the game's picture file there is nothing that says whether the record has a mask, so
  // it is guessed from the decoded bytes.
  return RenderRecord(*decoded, GuessMask(*decoded).masked);
}

Story ReadStory(const Database& scenario, const Database* images) {
  Story s;
  s.database_name = scenario.name;
  std::vector<Problem> layout_problems;
  const ScenarioLayout layout = MapScenarioRecords(scenario, &layout_problems);
  for (const Problem& p : layout_problems) {
    AddProblem(s, (p.record ? "record " + std::to_string(*p.record) : std::string("header")) +
                      Printf(" at 0x%X: ", static_cast<uint32_t>(p.offset)) + p.what);
  }
  s.texts = layout.texts;
  for (size_t j = 0; j < s.texts.size(); ++j) s.pool_texts += CountTexts(s.texts[j], j == 0);
  // Every file of the table gets an entry, with code or not, so files[i] is table row i. The
  // vector must not grow after this loop: Code keeps pointers into it.
  for (size_t i = 0; i < ScenarioNameTable.size(); ++i) {
    StoryFile f;
    f.table_index = i;
    f.name = std::string(ScenarioNameTable[i]);
    s.files.push_back(std::move(f));
  }
  std::map<size_t, size_t> uses;  // record -> picture fields naming it
  size_t budget = kStoryMaxItems;
  struct Code {
    StoryFile* file;
    std::vector<std::span<const uint8_t>> records;
    ParsedFile parsed;
  };
  std::vector<Code> codes;
  for (const ScenarioFileRecords& r : layout.files) {
    StoryFile& f = s.files[r.table_index];
    f.has_code = true;
    Code c{&f, {}, {}};
    size_t bytes = 0;
    for (size_t k : r.records) {
      c.records.push_back(scenario.records[k]);
      bytes += scenario.records[k].size();
    }
    // Such a file keeps its error but never enters `codes`. It therefore has no items, and texts
    // that only it names are counted as unplaced.
    if (bytes > kStoryMaxCodeBytes) {
      f.error = "code of " + std::to_string(bytes) + " bytes, more than the " +
                std::to_string(kStoryMaxCodeBytes) + " bytes shown of a file";
      AddProblem(s, f.name + ": " + f.error);
      continue;
    }
    c.parsed = ParseOutputFile(c.records, layout.texts);
    codes.push_back(std::move(c));
  }
  // Where the output code can be read in more than one way (a choice or a bare
  // 0x58, a number item or a text), the first reading is kept. Every text of the
  // pool is there because some instruction shows it, so a file whose bytes can
  // name a text that nothing references is read again preferring readings that
  // reference such texts, and that reading is kept when it leaves fewer texts
  // unreferenced.
  std::map<uint32_t, size_t> references;  // text -> fields naming it, all files
  // With a larger pool the map stays empty, which turns off both the second reading and the list
  // of unplaced texts.
  if (s.pool_texts <= kStoryMaxPoolTexts) {
    for (uint32_t ref : PoolTextRefs(layout.texts)) references[ref] = 0;
  }
  const auto count = [&references](const ParsedFile& p, int step) {
    for (const OutInstruction& ins : p.file.instructions) {
      for (const OutField& field : ins.fields) {
        if (field.kind != OutKind::kTextRef) continue;
        const auto it = references.find(field.value);
        // A step of -1 becomes the largest size_t, and the unsigned sum wraps round to one less.
        if (it != references.end()) it->second += static_cast<size_t>(step);
      }
    }
  };
  // The texts nothing but `p` would reference.
  const auto covers = [&references](const ParsedFile& p) {
    // Only meaningful while the file's own counts are taken out of `references`. A set, because a
    // text named twice is still one text.
    std::set<uint32_t> only;
    for (const OutInstruction& ins : p.file.instructions) {
      for (const OutField& field : ins.fields) {
        const auto it = references.find(field.value);
        if (field.kind == OutKind::kTextRef && it != references.end() && it->second == 0) {
          only.insert(field.value);
        }
      }
    }
    return only.size();
  };
  for (const Code& c : codes) count(c.parsed, 1);
  for (Code& c : codes) {
    std::set<uint32_t> unreferenced;
    // The file's own fields are taken out first, so a count of 0 means that no other file names
    // the text. They go back in at the end of the loop, from whichever reading was kept, and the
    // next file sees the new counts.
    count(c.parsed, -1);
    for (const auto& [ref, n] : references) {
      if (n == 0) unreferenced.insert(ref);
    }
    if (!unreferenced.empty() && c.parsed.file.ok() && MayName(c.records, unreferenced)) {
      ParsedFile again = ParseOutputFile(
          c.records, layout.texts, [&](uint32_t ref) { return unreferenced.count(ref) != 0; });
      // A tie keeps the first reading. If the first one alone covers 3 texts, the second has to
      // cover at least 4.
      if (again.file.ok() && covers(again) > covers(c.parsed)) c.parsed = std::move(again);
    }
    count(c.parsed, 1);
  }
  for (const auto& [ref, n] : references) {
    if (n == 0 && s.unplaced.size() < kStoryMaxUnplaced) s.unplaced.push_back(ref);
    s.unplaced_count += n == 0;
  }
  for (Code& c : codes) {
    StoryFile& f = *c.file;
    // A failed parse is replaced by a plain decode, whose instructions up to the fault can still
    // be shown.
    const DecodedFile code =
        c.parsed.file.ok() ? c.parsed.file : DecodeOutputFile(c.records, {layout.texts, {}, {}});
    if (!c.parsed.file.ok()) {
      f.error = c.parsed.file.error;
      f.error_offset = c.parsed.file.error_offset;
      AddProblem(s, At(f, f.error_offset) + f.error);
    }
    ReadItems(s, f, code, budget, uses);
  }

  s.have_images = images != nullptr;
  s.image_records = images ? images->counted_records() : 0;
  // The map runs in ascending record order, which Story::Picture needs for its search.
  for (const auto& [record, n] : uses) {
    StoryPicture p;
    p.record = record;
    p.name = std::string(StripImageMarker(ImageNameTable[record]));
    p.uses = n;
    // A record past the end keeps the default state kMissing, and is a problem only when an image
    // database was given.
    if (record < s.image_records) {
      const auto bytes = images->records[record];
      if (IsPlaceholderRecord(bytes)) {
        p.state = PictureState::kPlaceholder;
        ++s.placeholders_shown;
      } else if (const auto decoded = DecodeImageRecord(bytes)) {
        p.state = PictureState::kPicture;
        p.width = decoded->width;
        p.height = decoded->height;
        // `render` names the records of a database of another size "record".
        p.file = "pictures/" + RenderedPictureName(
                                   record, s.image_records == kImageNameCount ? p.name : "record");
      } else {
        p.state = PictureState::kDamaged;
        AddProblem(s, "picture record " + std::to_string(record) + " (" + p.name +
                          ") is damaged: neither a picture nor the placeholder");
      }
    } else if (images) {
      AddProblem(s, "picture record " + std::to_string(record) + " (" + p.name +
                        ") is named by the story but the image database holds " +
                        std::to_string(s.image_records) + " records");
    }
    s.pictures.push_back(std::move(p));
  }
  for (size_t r = 0; r < s.image_records; ++r) {
    // Only records that decode are counted, so damaged ones do not appear as unused pictures.
    if (uses.count(r) == 0 && DecodeImageRecord(images->records[r])) ++s.pictures_never_shown;
  }
  return s;
}

std::string HtmlText(std::string_view text) {
  static constexpr char kReplacement[] = "\xEF\xBF\xBD";
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      switch (c) {
        case '&':
          out += "&amp;";
          break;
        case '<':
          out += "&lt;";
          break;
        case '>':
          out += "&gt;";
          break;
        case '"':
          out += "&quot;";
          break;
        case '\'':
          out += "&#39;";
          break;
        default:
          // Line breaks and tabs are below 0x20 and are replaced as well.
          if (c < 0x20 || c == 0x7F) {
            out += kReplacement;
          } else {
            out += static_cast<char>(c);
          }
      }
      ++i;
      continue;
    }
    const size_t n = Utf8SequenceLength(text, i);
    // The control characters U+0080 to U+009F are valid UTF-8 (0xC2 0x80 to 0xC2 0x9F) and need a
    // test of their own. Such a pair becomes one replacement character.
    const bool c1 = n == 2 && c == 0xC2 && static_cast<unsigned char>(text[i + 1]) < 0xA0;
    if (n == 0 || c1) {
      out += kReplacement;
      // After an invalid byte only that byte is skipped, so a valid character right behind it is
      // kept.
      i += n == 0 ? 1 : n;
      continue;
    }
    out.append(text.substr(i, n));
    i += n;
  }
  return out;
}

}  // namespace zodader
