/*
 * Checks that the generated sample scenarios are reproducible and varied enough to exercise the
 * decoder. One set of files, built from the default seed, is shared read-only by the tests, so
 * they can run in any order. The files are walked with WalkCode in two flavors, conversion and
 * listing, which may start at different offsets. Some tests compare the visited instructions with
 * the generator's own record; others gather what occurred and ask whether each expected opcode and
 * operand kind is there. The last ones check operand targets, the size of the file meant to be
 * split, and the round trip through an archive.
 */
#include "samples/sample_scenarios.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "image/image_names.h"
#include "scenario/archive.h"
#include "scenario/catalogue.h"
#include "scenario/scenario_names.h"

namespace zodader {
namespace {

using samples::SampleScenarioFile;

// Built on first use and kept for the whole run, since several tests walk the same files. Operand
// texts are views into these bytes, so the set has to stay unchanged.
const std::vector<SampleScenarioFile>& Files() {
  static const std::vector<SampleScenarioFile> files =
      samples::MakeSampleScenarios(samples::kDefaultSampleSeed);
  return files;
}

// Lists the offset of each instruction the walk visits, in visiting order. The listing flavor
// begins right after the fixed-size header, the conversion flavor at CodeStart, so the two lists
// for one file can differ.
std::vector<uint32_t> Starts(const SampleScenarioFile& f, Flavor flavor) {
  std::vector<uint32_t> starts;
  const std::span<const uint8_t> data(f.bytes);
  const uint64_t start = flavor == Flavor::kListing ? kScenarioHeaderBytes : CodeStart(data);
  WalkCode(data, data.size(), start, DecodeOptions{flavor, false},
           [&](const Instruction& ins) { starts.push_back(ins.pos); });
  return starts;
}

// True for "?" without a table lookup, otherwise when the name equals a table entry with its
// marker stripped, ignoring ASCII case. The marker is stripped from the entry only, so a name that
// still carries one does not match that entry. Bytes outside a to z, including those of
// double-byte text, are compared as they are.
bool IsPictureName(std::string_view name) {
  if (name == "?") return true;
  auto fold = [](char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; };
  for (std::string_view entry : ImageNameTable) {
    const std::string_view stripped = StripImageMarker(entry);
    // The sizes must be compared first: this form of std::equal reads as many characters from
    // `name` as the entry has and would run past the end of a shorter name.
    if (stripped.size() == name.size() &&
        std::equal(stripped.begin(), stripped.end(), name.begin(),
                   [&](char a, char b) { return fold(a) == fold(b); })) {
      return true;
    }
  }
  return false;
}

TEST(SampleScenarios, SeventySevenFilesInTableOrderFromTheSeed) {
  const auto& files = Files();
  ASSERT_EQ(files.size(), ScenarioNameTable.size());
  for (size_t i = 0; i < files.size(); ++i) {
    EXPECT_EQ(files[i].name, std::string(ScenarioNameTable[i]) + ".TXT");
    EXPECT_LE(files[i].bytes.size(), kScenarioFileBytes) << files[i].name;
    // Fatal, unlike the checks around it, because back() on an empty vector is undefined.
    ASSERT_FALSE(files[i].bytes.empty());
    EXPECT_EQ(files[i].bytes.back(), 0x00);
  }
  // The first two files pin both cases of the entry count, none and several, so code that reads it
  // meets each of them.
  EXPECT_EQ(EntryCount(files[0].bytes), 0u);
  EXPECT_EQ(EntryCount(files[1].bytes), 3u);

  const auto again = samples::MakeSampleScenarios(samples::kDefaultSampleSeed);
  // The default seed must give the same bytes again, while the next seed must change every file. A
  // file that ignored the seed would leave `different` one short.
  const auto other = samples::MakeSampleScenarios(samples::kDefaultSampleSeed + 1);
  size_t different = 0;
  for (size_t i = 0; i < files.size(); ++i) {
    EXPECT_EQ(again[i].bytes, files[i].bytes);
    if (other[i].bytes != files[i].bytes) ++different;
  }
  EXPECT_EQ(different, files.size());
}

// The generator records instruction starts from the layouts as it writes them;
// the catalogue's walk must find exactly those, for both readings.
TEST(SampleScenarios, CatalogueWalksStopAtTheRecordedStarts) {
  for (const SampleScenarioFile& f : Files()) {
    SCOPED_TRACE(f.name);
    // Whole vectors are compared, so a missing, extra or misplaced start fails, not just a wrong
    // one.
    EXPECT_EQ(Starts(f, Flavor::kConversion), f.conversion_starts);
    EXPECT_EQ(Starts(f, Flavor::kListing), f.listing_starts);
  }
}

// What one walk over all the files met. Sets are enough, since the tests ask whether something
// occurs, not where. `messages` counts repeats and `distinct_messages` does not; `abandoned`
// counts instructions whose expression ended at an unknown element.
struct Seen {
  std::set<std::pair<int, int>> known;  // (opcode, sub or -1)
  std::set<int> unknown_opcodes;
  std::set<int> unknown_subs_of;  // opcodes with an unknown sub-opcode seen
  std::set<int> elements, choice_items, number_kinds, item_kinds, addend_kinds;
  std::set<std::pair<int, uint32_t>> counts;  // (opcode, count)
  int abandoned = 0;
  size_t messages = 0;
  std::set<std::string> distinct_messages;
};

// Walks each file in one flavor and merges the results, so a kind needs to occur in only one of
// the files. Operands are collected whatever the instruction's status.
Seen Walk(Flavor flavor) {
  Seen seen;
  for (const SampleScenarioFile& f : Files()) {
    const std::span<const uint8_t> data(f.bytes);
    const uint64_t start = flavor == Flavor::kListing ? kScenarioHeaderBytes : CodeStart(data);
    WalkCode(data, data.size(), start, DecodeOptions{flavor, false}, [&](const Instruction& ins) {
      switch (ins.status) {
        case InstrStatus::kKnown:
          // The -1 keeps an opcode without a sub-opcode apart from one whose sub-opcode is 0: {op,
          // -1} and {op, 0} are different entries.
          seen.known.insert({ins.opcode, ins.has_sub ? ins.sub : -1});
          break;
        case InstrStatus::kUnknownOpcode:
          seen.unknown_opcodes.insert(ins.opcode);
          break;
        case InstrStatus::kUnknownSub:
          // Only the opcode is kept: one unknown sub-opcode is enough to show that the case occurs
          // for it.
          seen.unknown_subs_of.insert(ins.opcode);
          break;
      }
      if (ins.expr_end == ExprEnd::kUnknownElement) ++seen.abandoned;
      for (const Operand& op : ins.ops) {
        switch (op.kind) {
          case OperandKind::kElement:
            seen.elements.insert(static_cast<int>(op.value));
            break;
          case OperandKind::kChoiceItem:
            seen.choice_items.insert(static_cast<int>(op.value));
            break;
          case OperandKind::kNumberKind:
            seen.number_kinds.insert(static_cast<int>(op.value));
            break;
          case OperandKind::kItemKind:
            seen.item_kinds.insert(static_cast<int>(op.value));
            break;
          case OperandKind::kAddendKind:
            seen.addend_kinds.insert(static_cast<int>(op.value));
            break;
          case OperandKind::kCount:
            seen.counts.insert({ins.opcode, op.value});
            break;
          default:
            break;
        }
      }
      // Only the texts of these two opcodes count as messages. Other instructions carry text
      // operands too, such as the picture names of 0x59.
      if (ins.opcode == 0xFE || ins.opcode == 0xFF) {
        for (const Operand& op : ins.ops) {
          if (op.kind == OperandKind::kText) {
            ++seen.messages;
            seen.distinct_messages.insert(std::string(op.text.View(data)));
          }
        }
      }
    });
  }
  return seen;
}

TEST(SampleScenarios, EveryRowUnknownOpcodeAndSubOpcodeOccurs) {
  for (Flavor flavor : {Flavor::kConversion, Flavor::kListing}) {
    SCOPED_TRACE(flavor == Flavor::kListing ? "listing" : "conversion");
    const Seen seen = Walk(flavor);
    // The counter is an int because a uint8_t could never reach 256 and the loop would not end.
    // Each opcode takes one of three paths: unknown and seen as such, known without a sub-opcode,
    // or known with one, where each known sub-opcode and at least one unknown one must occur.
    for (int op = 0; op < 256; ++op) {
      const auto b = static_cast<uint8_t>(op);
      if (!IsKnownOpcode(b, flavor)) {
        EXPECT_TRUE(seen.unknown_opcodes.count(op)) << "unknown opcode " << op;
        continue;
      }
      if (!HasSubOpcode(b, flavor)) {
        EXPECT_TRUE(seen.known.count({op, -1})) << "opcode " << op;
        continue;
      }
      EXPECT_TRUE(seen.unknown_subs_of.count(op)) << "unknown sub-opcode of " << op;
      for (int sub = 0; sub < 256; ++sub) {
        if (IsKnownSubOpcode(b, static_cast<uint8_t>(sub), flavor)) {
          EXPECT_TRUE(seen.known.count({op, sub})) << "opcode " << op << " sub " << sub;
        }
      }
    }
  }
}

TEST(SampleScenarios, EveryInnerKindOccurs) {
  const Seen seen = Walk(Flavor::kConversion);
  for (int e : {0x26, 0x27, 0x28, 0x29, 0x2A}) EXPECT_TRUE(seen.elements.count(e)) << e;
  for (int e = 0x36; e <= 0x55; ++e) EXPECT_TRUE(seen.elements.count(e)) << e;
  // An exact count, not a minimum: a change to the generator that adds or loses an abandoned
  // expression shows up here.
  EXPECT_EQ(seen.abandoned, 2);
  for (int item : {0x23, 0xFE, 0xFF, 0x10, 0x00, 0x22, 0x28, 0x05}) {
    EXPECT_TRUE(seen.choice_items.count(item)) << item;
  }
  for (int kind : {1, 2, 3, 4}) EXPECT_TRUE(seen.number_kinds.count(kind)) << kind;
  for (int kind : {1, 2, 3, 4, 0, 7}) EXPECT_TRUE(seen.item_kinds.count(kind)) << kind;
  for (int kind : {1, 2, 0x11, 0x12, 0, 5}) EXPECT_TRUE(seen.addend_kinds.count(kind)) << kind;
  // Each of these opcodes must occur with an empty list as well as with one or two items, so that
  // reading no items at all is covered.
  for (int op : {0x1D, 0x1E, 0x0B, 0x5F, 0x6A}) {
    EXPECT_TRUE(seen.counts.count({op, 0})) << "count 0 of " << op;
    EXPECT_TRUE(seen.counts.count({op, 1}) || seen.counts.count({op, 2})) << op;
  }
}

TEST(SampleScenarios, ManyThousandsOfMessages) {
  const Seen seen = Walk(Flavor::kConversion);
  EXPECT_GT(seen.messages, 15000u);
  EXPECT_GT(seen.distinct_messages.size(), 8000u);
  size_t bytes = 0;
  for (const std::string& m : seen.distinct_messages) {
    EXPECT_FALSE(m.empty());
    EXPECT_LT(m.size(), 256u);
    // The extra byte is for a terminator after each text: a message of 20 bytes takes 21. The
    // limit below leaves 148,576 bytes of the 1,048,576 unused.
    bytes += m.size() + 1;
  }
  // Normalising never lengthens a text: the pool fits its 1 MiB area.
  EXPECT_LT(bytes, 900000u);
}

// Addresses are instruction starts; pictures come from the image table;
// scenario numbers mostly from the scenario table.
TEST(SampleScenarios, OperandsNameRealTargetsPicturesAndScenarios) {
  std::set<uint32_t> scenario_numbers;
  for (std::string_view name : ScenarioNameTable) {
    // Drops the four letters in front, so "SEEN163" gives 163. stoul reads base 10 by default, so
    // a leading zero would not turn the number octal.
    scenario_numbers.insert(static_cast<uint32_t>(std::stoul(std::string(name.substr(4)))));
  }
  size_t numbers = 0, numbers_in_table = 0, pictures = 0, question_marks = 0;
  for (const SampleScenarioFile& f : Files()) {
    SCOPED_TRACE(f.name);
    const std::span<const uint8_t> data(f.bytes);
    const uint64_t code = CodeStart(data);
    const std::set<uint32_t> starts(f.conversion_starts.begin(), f.conversion_starts.end());
    WalkCode(data, data.size(), code, DecodeOptions{Flavor::kConversion, false},
             [&](const Instruction& ins) {
               for (const Operand& op : ins.ops) {
                 if (op.kind == OperandKind::kAddress) {
                   // Address operands count from the start of the code, while recorded starts
                   // count from the start of the file. With code at 0x200, a value of 0x10 must
                   // match a start at 0x210.
                   EXPECT_TRUE(starts.count(static_cast<uint32_t>(code + op.value)))
                       << "address " << op.value << " at " << op.pos;
                 }
               }
               auto picture = [&](const Operand& op) {
                 // An operand marked const_ref is passed over, so only names spelled out in the
                 // file's bytes are checked and counted.
                 if (op.const_ref) return;
                 const std::string_view name = op.text.View(data);
                 EXPECT_TRUE(IsPictureName(name)) << std::string(name);
                 ++pictures;
                 if (name == "?") ++question_marks;
               };
               const bool named =
                   ins.opcode == 0x0B && (ins.sub == 0x01 || ins.sub == 0x03 || ins.sub == 0x05 ||
                                          ins.sub == 0x10 || ins.sub == 0x22);
               if (named && ins.status == InstrStatus::kKnown) {
                 for (const Operand& op : ins.ops) {
                   if (op.kind == OperandKind::kString) {
                     picture(op);
                     break;  // the first string names the picture
                   }
                 }
               }
               // Written as i + 1 < size() because size() - 1 would wrap around for an instruction
               // without operands. An item kind of 0x02 is followed by its picture operand, hence
               // the look one ahead.
               for (size_t i = 0; i + 1 < ins.ops.size(); ++i) {
                 if (ins.ops[i].kind == OperandKind::kItemKind && ins.ops[i].value == 0x02)
                   picture(ins.ops[i + 1]);
               }
               if (ins.opcode == 0x59 && ins.sub == 0x01) {
                 for (const Operand& op : ins.ops) {
                   if (op.kind == OperandKind::kText) picture(op);
                 }
               }
               // For these three sub-opcodes no operand may be a const_ref, so the skip in
               // `picture` never hides a name of theirs. 0x10 and 0x22 are left out of this rule.
               if (ins.opcode == 0x0B && (ins.sub == 0x01 || ins.sub == 0x03 || ins.sub == 0x05)) {
                 for (const Operand& op : ins.ops) EXPECT_FALSE(op.const_ref);
               }
               if (ins.opcode == 0x16) {
                 ++numbers;
                 // at() throws if the operand is missing, where [] would read out of bounds.
                 if (scenario_numbers.count(ins.ops.at(0).value)) ++numbers_in_table;
               }
             });
  }
  EXPECT_GT(pictures, 1000u);
  EXPECT_GT(question_marks, 0u);
  // Multiplying before dividing keeps the integer result close to 80 percent: 99 numbers give 79,
  // so at least 80 must be in the table. The strict comparison also fails when there are no
  // numbers at all.
  EXPECT_GT(numbers_in_table, numbers * 8 / 10);
}

// Enough code of known size to pass the split limit, with written jumps after it.
TEST(SampleScenarios, OneFileIsLongEnoughToBeSplit) {
  const auto& files = Files();
  const auto it = std::find_if(files.begin(), files.end(), [](const SampleScenarioFile& f) {
    return f.name == samples::kSampleSplitFile;
  });
  // Must stop the test here, as the iterator is dereferenced next.
  ASSERT_NE(it, files.end());
  const std::span<const uint8_t> data(it->bytes);
  const uint64_t code = CodeStart(data);
  // Each 0x56 with a value of 4,096 to 262,143 converts to four bytes.
  uint32_t at_least = 0;
  int jumps_past_limit = 0;
  WalkCode(data, data.size(), code, DecodeOptions{Flavor::kConversion, true},
           [&](const Instruction& ins) {
             // Only these instructions are added up, which makes the sum a lower bound on the
             // converted size. At four bytes each, 15,360 of them reach 61,440 and one more passes
             // it.
             if (ins.opcode == 0x56 && ins.ops[0].value >= 0x1000 && ins.ops[0].value < 0x40000) {
               at_least += 4;
             }
             // Relies on the walk going forward: a jump counts only once the code before it has
             // passed the limit. One whose target lies five bytes after its own start is left out,
             // for example a jump at code offset 100 with value 105.
             if (ins.opcode == 0x1C && at_least > 61440 && ins.ops[0].value != ins.pos - code + 5) {
               ++jumps_past_limit;
             }
           });
  EXPECT_GT(at_least, 61440u);
  EXPECT_GT(jumps_past_limit, 10);
}

TEST(SampleScenarios, ArchiveHoldsEveryFile) {
  const std::vector<uint8_t> archive = samples::PackSampleScenarioArchive(Files());
  EXPECT_LT(archive.size(), kArchiveReadLimit);
  const ParsedArchive parsed = ParseScenarioArchive(archive);
  // Fatal, because the loop indexes Files() by the parsed entries.
  ASSERT_EQ(parsed.entries.size(), Files().size());
  for (size_t i = 0; i < parsed.entries.size(); ++i) {
    EXPECT_EQ(parsed.entries[i].name, Files()[i].name);
    EXPECT_EQ(parsed.entries[i].bytes, Files()[i].bytes);
  }

  std::random_device rd;
  // The random suffix keeps test runs that share a temporary directory out of each other's folder.
  const auto game =
      std::filesystem::temp_directory_path() / ("zodader-sample-" + std::to_string(rd()));
  // Uses the same seed as Files(), so the file on disk must equal the archive packed in memory
  // above.
  ASSERT_TRUE(samples::WriteSampleScenarioArchive(game, samples::kDefaultSampleSeed));
  std::vector<uint8_t> written;
  {
    // Closed before the folder is removed (Windows refuses to remove an open file).
    std::ifstream in(game / "dat" / "seen.txt", std::ios::binary);
    written.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  EXPECT_EQ(written, archive);
  std::filesystem::remove_all(game);
}

}  // namespace
}  // namespace zodader
