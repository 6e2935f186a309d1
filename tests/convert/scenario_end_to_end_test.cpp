// The whole scenario conversion of the sample game's 77 scenario files, read
// back by independent readers: Perl's Palm::PDB for the container and the
// output code decoder for every code record, checked against the input files
// as the catalogue decodes them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "convert/convert_scenario.h"
#include "convert/lookups.h"
#include "convert/text_pool.h"
#include "inspect/output_code.h"
#include "pdb/pdb.h"
#include "samples/sample_scenarios.h"
#include "scenario/catalogue.h"
#include "scenario/scenario_names.h"
#include "support/posix_only.h"
#include "support/recording_ui.h"
#include "support/temp_files.h"

namespace zodader {
namespace {

namespace fs = std::filesystem;
using testing::ReadAll;
using testing::RunCommand;
using testing::TempDir;
using Bytes = std::vector<uint8_t>;

// The input side: every instruction of a file as the conversion passes read
// it, with a key wait after a message taken into the message.
constexpr uint32_t kSplitLimit = 0xF000;

// With the merge on, a message and its key wait arrive as one Instruction with key_wait set and
// the wait's own position in key_wait_pos. OutputOpcode and the start map in the decode test
// depend on both fields, so switching it off would break the pairing with the output.
constexpr DecodeOptions kInputReading{Flavor::kConversion, /*merge_key_wait=*/true};

// Walks from the start of the code to the end of the file and keeps a copy of each instruction.
// The positions are file offsets, so callers subtract or add CodeStart when they compare them with
// address operands, which count from the start of the code.
std::vector<Instruction> InputInstructions(const Bytes& file) {
  std::vector<Instruction> out;
  WalkCode(file, file.size(), CodeStart(file), kInputReading,
           [&](const Instruction& ins) { out.push_back(ins); });
  return out;
}

// Does the instruction leave anything in the output code?
bool IsWritten(const Instruction& ins, uint64_t code_start) {
  // The opcode tests below would be meaningless here, so an unknown opcode counts as leaving
  // nothing behind.
  if (ins.status == InstrStatus::kUnknownOpcode) return false;
  const uint8_t op = ins.opcode;
  switch (op) {
    case 0x01:
    case 0x0B:
    case 0x15:
    case 0x16:
    case 0x18:
    case 0x19:
    case 0x1B:
    case 0x1D:
    case 0x1E:
    case 0x37:
    case 0x39:
    case 0x56:
    case 0x57:
    case 0x58:
    case 0x59:
    case 0x5B:
    case 0x5C:
    case 0x5D:
    case 0x5F:
    case 0xFE:
    case 0xFF:
      return true;
    // A jump to the instruction directly behind it has no effect and is dropped. At code offset
    // 0x10 a target of 0x15 drops the jump, while a target of 0x20 keeps it.
    case 0x1C:
      return ins.ops.at(0).value != ins.pos - code_start + 5;
    // Whether this opcode is written depends on its sub-opcode: 0x04, for one, leaves nothing in
    // the output although its neighbours do.
    case 0x0E:
      return (ins.sub >= 0x01 && ins.sub <= 0x03) || (ins.sub >= 0x05 && ins.sub <= 0x07) ||
             ins.sub == 0x10;
    default:
      // The two ranges leave a gap, 0x44 to 0x48, which is not written. An opcode named neither
      // here nor above is expected to vanish from the output, and the count check in the decode
      // test fails if this list and the converter disagree.
      return (op >= 0x3B && op <= 0x43) || (op >= 0x49 && op <= 0x51);
  }
}

// The merged key wait shows up in the output as a different message opcode: 0xFE becomes 0xFC and
// 0xFF becomes 0xFD. Other opcodes keep their value.
uint8_t OutputOpcode(const Instruction& ins) {
  if (ins.opcode == 0xFE && ins.key_wait) return 0xFC;
  if (ins.opcode == 0xFF && ins.key_wait) return 0xFD;
  return ins.opcode;
}

// Runs the converter's own NormalizeText, so expected and stored texts are compared after the same
// treatment. The string is built from the returned length, because the rest of the buffer is
// uninitialised.
std::string Normalized(std::string_view text) {
  std::array<uint8_t, kMaxTextBytes + 1> buf;
  const size_t n = NormalizeText(text, buf);
  return std::string(reinterpret_cast<const char*>(buf.data()), n);
}

// The name a string operand gives a picture lookup.
std::string PictureName(const Bytes& file, const Operand& op) {
  // A reference to a string constant has no literal name, so one is made from its number: value
  // 0x21 gives "@0021".
  if (op.const_ref) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "@%04x", op.value);
    return buf;
  }
  // Literal names are cut to 255 bytes before the lookup.
  return std::string(op.text.View(file).substr(0, 255));
}

uint32_t ByName(const Bytes& file, const Operand& op) {
  return static_cast<uint32_t>(FindImageIndex(PictureName(file, op)));
}
// A string constant is passed on as a number with 0x8000 added, so 0x21 becomes 0x8021; a literal
// name is looked up as in ByName. ByName differs in that it looks up the "@" name even for a
// constant.
uint32_t ByNameOrString(const Bytes& file, const Operand& op) {
  return op.const_ref ? 0x8000 + op.value : ByName(file, op);
}

// The picture references an input instruction must have in the output.
std::vector<uint32_t> ExpectedPictures(const Bytes& file, const Instruction& ins) {
  // The entries are collected in operand order, since the test compares them with the output's
  // picture fields as a sequence.
  std::vector<uint32_t> out;
  if (ins.opcode == 0x0B && ins.status == InstrStatus::kKnown) {
    if (ins.sub == 0x01 || ins.sub == 0x03 || ins.sub == 0x05)
      out.push_back(ByName(file, ins.ops[0]));
    if (ins.sub == 0x10) out.push_back(ByNameOrString(file, ins.ops[0]));
    if (ins.sub == 0x22 || ins.sub == 0x24) {
      // Sub-opcode 0x22 starts with a picture of its own, which may be a string constant.
      // Sub-opcode 0x24 has none, so its strings count only when an item kind announces them.
      bool first = ins.sub == 0x22;
      for (size_t i = 0; i < ins.ops.size(); ++i) {
        const Operand& op = ins.ops[i];
        if (op.kind == OperandKind::kString && first) {
          out.push_back(ByNameOrString(file, op));
          first = false;
        } else if (op.kind == OperandKind::kItemKind && op.value == 0x02) {
          // An item of kind 0x02 is followed by its picture name, hence the look at the next
          // operand. The at() throws if that operand is absent instead of reading past the end.
          out.push_back(ByName(file, ins.ops.at(i + 1)));
        }
      }
    }
  }
  if (ins.opcode == 0x59 && ins.sub == 0x01) {
    for (const Operand& op : ins.ops) {
      if (op.kind == OperandKind::kText) {
        out.push_back(
            static_cast<uint32_t>(FindImageIndex(std::string(op.text.View(file).substr(0, 255)))));
      }
    }
  }
  return out;
}

// The message and choice texts of an input instruction, normalised.
std::vector<std::string> ExpectedTexts(const Bytes& file, const Instruction& ins) {
  std::vector<std::string> out;
  // Choices outside sub-opcodes 0x01 to 0x03 contribute no texts. ShapeOf calls the same group
  // bare, so the two ranges have to stay in step.
  const bool choice = ins.opcode == 0x58 && ins.sub >= 0x01 && ins.sub <= 0x03;
  if (ins.opcode == 0xFE || ins.opcode == 0xFF || choice) {
    for (const Operand& op : ins.ops) {
      if (op.kind == OperandKind::kText) out.push_back(Normalized(op.text.View(file)));
    }
  }
  return out;
}

// Builds the item list that the output decoder asks for, in operand order. A choice item of 0xFE
// or 0xFF becomes a text item, and a number kind becomes a number item carrying that kind; other
// operands are passed over.
ChoiceShape ShapeOf(const Instruction& ins) {
  ChoiceShape shape;
  shape.bare = !(ins.sub >= 0x01 && ins.sub <= 0x03);
  for (const Operand& op : ins.ops) {
    if (op.kind == OperandKind::kChoiceItem && (op.value == 0xFE || op.value == 0xFF)) {
      shape.items.push_back({true, 0});
    } else if (op.kind == OperandKind::kNumberKind) {
      shape.items.push_back({false, static_cast<uint8_t>(op.value)});
    }
  }
  return shape;
}

// Picks the values of one kind and keeps their order, so a result can be compared directly with a
// list built from the input operands.
std::vector<uint32_t> FieldsOf(const OutInstruction& out, OutKind kind) {
  std::vector<uint32_t> v;
  for (const OutField& f : out.fields) {
    if (f.kind == kind) v.push_back(f.value);
  }
  return v;
}

// The spans in text_records and code point into bytes, so they hold only while that buffer lives.
// Moving a Database keeps the buffer and the spans valid; a copy would still point into the
// original's buffer.
struct Database {
  Bytes bytes;
  PdbContents pdb;
  std::vector<std::span<const uint8_t>> text_records;
  // Code records of file i: one, or two for a split file.
  std::vector<std::vector<std::span<const uint8_t>>> code;
};

class ScenarioEndToEnd : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new TempDir;
    files_ = new std::vector<samples::SampleScenarioFile>(
        samples::MakeSampleScenarios(samples::kDefaultSampleSeed));
    const fs::path game = dir_->path / "game";
    ASSERT_TRUE(samples::WriteSampleScenarioArchive(game, samples::kDefaultSampleSeed));
    const fs::path out = dir_->path / "out";
    fs::create_directories(out);
    testing::RecordingUi ui;
    ConversionContext ctx;
    ctx.game_folder = game;
    ctx.output_folder = out;
    ctx.ui = &ui;
    summary_ = new ScenarioSummary(ConvertScenario(ctx, {1000, 0}));
    db_path_ = new fs::path(out / "ulvseen.pdb");
    messages_ = new std::vector<std::string>(ui.Texts(testing::UiEvent::kMessage));
  }
  static void TearDownTestSuite() {
    delete summary_;
    delete files_;
    delete db_path_;
    delete messages_;
    delete dir_;
  }

  static Database Load() {
    Database d;
    d.bytes = ReadAll(*db_path_);
    const auto pdb = ReadPdb(d.bytes);
    // An ASSERT cannot be used in a function that returns a value, so the failure is recorded here
    // and the next line returns the incomplete Database.
    EXPECT_TRUE(pdb);
    if (!pdb) return d;
    d.pdb = *pdb;
    // One slot per scenario name, so that the low part of a record's unique ID can serve directly
    // as the file index.
    d.code.resize(ScenarioNameTable.size());
    for (size_t k = 0; k < d.pdb.entries.size(); ++k) {
      const uint32_t id = d.pdb.entries[k].unique_id;
      const auto rec = std::span<const uint8_t>(d.bytes).subspan(d.pdb.entries[k].offset,
                                                                 d.pdb.records[k].size());
      // The unique ID tells the record's role, tested from the highest range down so that one
      // lower bound is enough for each. IDs 0x34F305 and 0x34F405 are the first and second code
      // record of file 5 and land in code[5] in container order. An index beyond the name table
      // makes at() throw.
      if (id >= 0x34F500) {
        d.text_records.push_back(rec);
      } else if (id >= 0x34F400) {
        d.code.at(id - 0x34F400).push_back(rec);
      } else {
        d.code.at(id - 0x34F300).push_back(rec);
      }
    }
    // The end entry is a record of its own, not a text record.
    if (!d.text_records.empty()) d.text_records.pop_back();
    return d;
  }

  static TempDir* dir_;
  static std::vector<samples::SampleScenarioFile>* files_;
  static ScenarioSummary* summary_;
  static fs::path* db_path_;
  static std::vector<std::string>* messages_;  // the message boxes the conversion showed
};

TempDir* ScenarioEndToEnd::dir_ = nullptr;
std::vector<samples::SampleScenarioFile>* ScenarioEndToEnd::files_ = nullptr;
ScenarioSummary* ScenarioEndToEnd::summary_ = nullptr;
fs::path* ScenarioEndToEnd::db_path_ = nullptr;
std::vector<std::string>* ScenarioEndToEnd::messages_ = nullptr;

// Every picture and scenario name the sample's scenarios use is in its table,
// whatever its letter case: the conversion shows no message, no "unknown PDT
// name" in particular.
TEST_F(ScenarioEndToEnd, ShowsNoMessage) {
  ASSERT_TRUE(summary_->written);
  EXPECT_EQ(*messages_, std::vector<std::string>{});
}

TEST_F(ScenarioEndToEnd, ContainerReadsBackWithPalmPdb) {
  ZODADER_SKIP_ON_WINDOWS("Perl's Palm::PDB through a POSIX shell");
  ASSERT_TRUE(summary_->written);
  const Database d = Load();
  const std::string script =
      "use Palm::PDB; use Palm::Raw; my $p = Palm::PDB->new; $p->Load($ARGV[0]) or die; "
      "printf \"%s|%s|%s|%d\\n\", $p->{name}, $p->{type}, $p->{creator}, "
      "scalar @{$p->{records}}; "
      "printf \"%d %d\\n\", $_->{id}, length($_->{data}) for @{$p->{records}};";
  const std::string out =
      RunCommand("perl -e '" + script + "' '" + db_path_->string() + "' 2>/dev/null");
  std::istringstream lines(out);
  std::string head;
  std::getline(lines, head);
  const size_t records = d.pdb.entries.size();
  EXPECT_EQ(head, "Tavixrune seen File|aSNX|Tavx|" + std::to_string(records));
  EXPECT_EQ(records, static_cast<size_t>(summary_->code_records + summary_->text_records + 1));
  for (size_t k = 0; k < records; ++k) {
    uint32_t id = 0;
    size_t size = 0;
    ASSERT_TRUE(lines >> id >> size) << k;
    EXPECT_EQ(id, d.pdb.entries[k].unique_id) << k;
    EXPECT_EQ(size, d.pdb.records[k].size()) << k;
  }
  // The end record is the four zero bytes at the end of the file.
  EXPECT_EQ(d.pdb.entries.back().offset, d.bytes.size() - 4);
  EXPECT_EQ(d.pdb.records.back().size(), 4u);
  const size_t t = static_cast<size_t>(summary_->code_records);
  const size_t s = static_cast<size_t>(summary_->text_records);
  EXPECT_EQ(d.pdb.entries.front().offset, 88 + 8 * (t + s));
}

TEST_F(ScenarioEndToEnd, HasASplitFileAndSeveralTextRecords) {
  ASSERT_TRUE(summary_->written);
  const Database d = Load();
  EXPECT_GE(d.text_records.size(), 3u);
  // One record for each of the 77 files and a second one for the split file.
  EXPECT_EQ(summary_->code_records, 78);
  for (size_t i = 0; i < d.code.size(); ++i) {
    const bool split = std::string(ScenarioNameTable[i]) + ".TXT" == samples::kSampleSplitFile;
    EXPECT_EQ(d.code[i].size(), split ? 2u : 1u) << ScenarioNameTable[i];
  }
  // Unique IDs: the second record follows its file's first record.
  for (size_t k = 0; k + 1 < d.pdb.entries.size(); ++k) {
    // For example, 0x34F405 must stand directly behind 0x34F305. Load relies on this order,
    // because it appends a file's records as it meets them.
    const uint32_t id = d.pdb.entries[k + 1].unique_id;
    if (id >= 0x34F400 && id < 0x34F500) {
      EXPECT_EQ(d.pdb.entries[k].unique_id, id - 0x100);
    }
  }
}

// Decodes each file twice, from the input and from its output records, drops the input
// instructions that are not written, and compares the rest pair by pair: opcode, texts, addresses,
// pictures, scenario references and values.
TEST_F(ScenarioEndToEnd, EveryCodeRecordDecodesAgainstItsInput) {
  ASSERT_TRUE(summary_->written);
  const Database d = Load();
  // Gathered over all files, because the final check compares its size with the converter's text
  // count, and equal texts in different files count once.
  std::set<std::string> distinct_texts;
  size_t instructions = 0;
  // What the sample exercised, so that a thinner sample cannot pass unnoticed.
  size_t text_refs = 0, addresses_seen = 0, pictures = 0, number_items = 0, list_values = 0;
  // The index i also selects the output records in d.code, so the sample files must be in the
  // order of ScenarioNameTable.
  for (size_t i = 0; i < files_->size(); ++i) {
    const Bytes& file = (*files_)[i].bytes;
    SCOPED_TRACE((*files_)[i].name);
    const uint64_t code_start = CodeStart(file);
    const std::vector<Instruction> input = InputInstructions(file);

    // The shapes the output does not spell out, taken from the input.
    std::vector<size_t> lists;
    std::vector<ChoiceShape> choices;
    for (const Instruction& ins : input) {
      // The output bytes do not say how many values such a list holds, so the decoder has to be
      // told. The counts are queued in input order.
      if (ins.opcode == 0x5B && (ins.sub == 0x01 || ins.sub == 0x02)) {
        size_t n = 0;
        for (const Operand& op : ins.ops) n += op.kind == OperandKind::kValue ? 1 : 0;
        lists.push_back(n);
        list_values += n;
      }
      if (ins.opcode == 0x58) {
        choices.push_back(ShapeOf(ins));
        for (const ChoiceItem& item : choices.back().items) number_items += item.text ? 0 : 1;
      }
    }
    size_t next_list = 0;
    size_t next_choice = 0;
    OutputDecodeOptions options;
    options.text_records = d.text_records;
    // The decoder calls this once per list it meets. The callbacks advance their counters by
    // reference, and an exhausted queue yields nullopt instead of reading past the end.
    options.list_length = [&]() -> std::optional<size_t> {
      if (next_list >= lists.size()) return std::nullopt;
      return lists[next_list++];
    };
    options.choice_shape = [&]() -> std::optional<ChoiceShape> {
      if (next_choice >= choices.size()) return std::nullopt;
      return choices[next_choice++];
    };
    const DecodedFile out = DecodeOutputFile(d.code[i], options);
    ASSERT_TRUE(out.ok()) << out.error;
    // Without the input, the bytes alone decode whole, with an instruction
    // wherever the input says one starts.
    const ParsedFile parsed = ParseOutputFile(d.code[i], d.text_records);
    ASSERT_TRUE(parsed.file.ok()) << parsed.file.error << " at " << parsed.file.error_offset;
    for (const OutInstruction& o : out.instructions) {
      ASSERT_TRUE(std::binary_search(parsed.starts.begin(), parsed.starts.end(), o.offset))
          << o.offset;
    }

    // Written input instructions and output instructions pair up in order.
    std::vector<size_t> written;
    for (size_t k = 0; k < input.size(); ++k) {
      if (IsWritten(input[k], code_start)) written.push_back(k);
    }
    // This has to stop the test: the code below uses one index for both sequences.
    ASSERT_EQ(written.size(), out.instructions.size());
    instructions += written.size();

    // The split: behind the first written jump that ends past 0xF000.
    std::optional<size_t> splitter;
    for (size_t w = 0; w < out.instructions.size() && !splitter; ++w) {
      const auto& o = out.instructions[w];
      // The end of the jump decides, not its start. A four-byte jump at 0xEFFC ends at exactly
      // 0xF000 and does not split; one at 0xEFFD ends at 0xF001 and does.
      if (o.opcode == 0x1C && o.offset + o.size > kSplitLimit) splitter = w;
    }

    // Output offset of the first written instruction at or after input k (past
    // the last one: where a next one would start, behind a marker when the
    // splitting jump is last).
    uint32_t end = out.instructions.empty()
                       ? 0
                       : out.instructions.back().offset + out.instructions.back().size;
    // Adds the pad to an even length and the four marker bytes: an end of 0xF001 becomes 0xF006.
    // When more instructions follow the splitting jump, their offsets already include this gap.
    if (splitter && *splitter + 1 == out.instructions.size()) end += end % 2 + 4;
    // The extra last entry serves a target behind the final instruction, which a key wait merged
    // into the last message produces as k + 1.
    std::vector<uint32_t> at_or_after(input.size() + 1, end);
    {
      size_t w = written.size();
      // Runs backwards so that w stays at the first written instruction at or after k. With four
      // inputs of which 0 and 2 are written, input 3 gets end, 2 and 1 get the second output
      // instruction, and 0 gets the first.
      for (size_t k = input.size(); k-- > 0;) {
        if (w > 0 && written[w - 1] == k) --w;
        at_or_after[k] = w < written.size() ? out.instructions[w].offset : end;
      }
    }
    std::map<uint64_t, size_t> starts;  // file offset -> the instruction the map sends it to
    for (size_t k = 0; k < input.size(); ++k) {
      starts[input[k].pos] = k;
      // A merged key wait has no start of its own in the output. A jump aimed at it therefore goes
      // to the instruction after the message, not back to the message.
      if (input[k].key_wait) starts[input[k].key_wait_pos] = k + 1;
    }
    std::set<uint32_t> out_starts;
    for (const auto& o : out.instructions) out_starts.insert(o.offset);

    for (size_t w = 0; w < written.size(); ++w) {
      const Instruction& ins = input[written[w]];
      const OutInstruction& o = out.instructions[w];
      // Once the opcodes disagree the pairing is lost, and the field comparisons below would only
      // report follow-up errors.
      ASSERT_EQ(o.opcode, OutputOpcode(ins)) << "input offset " << ins.pos;

      // Texts: every reference names the text the input shows.
      std::vector<std::string> texts;
      for (uint32_t ref : FieldsOf(o, OutKind::kTextRef)) {
        const auto text = TextAt(d.text_records, ref);
        ASSERT_TRUE(text) << "text reference " << ref << " at output offset " << o.offset;
        texts.push_back(*text);
        ++text_refs;
      }
      const std::vector<std::string> expected_texts = ExpectedTexts(file, ins);
      EXPECT_EQ(texts, expected_texts) << "input offset " << ins.pos;
      distinct_texts.insert(expected_texts.begin(), expected_texts.end());

      // Code addresses: the output offset the input target maps to.
      std::vector<uint32_t> expected_addresses;
      for (const Operand& op : ins.ops) {
        if (op.kind != OperandKind::kAddress) continue;
        const auto it = starts.find(code_start + op.value);
        // A target that is no instruction start in the input is expected as address 0. A target
        // that was dropped maps to the next written instruction.
        expected_addresses.push_back(it == starts.end() ? 0 : at_or_after[it->second]);
      }
      const std::vector<uint32_t> addresses = FieldsOf(o, OutKind::kAddress);
      addresses_seen += addresses.size();
      EXPECT_EQ(addresses, expected_addresses) << "input offset " << ins.pos;
      for (uint32_t a : addresses) {
        // An address must hit an instruction start or the end position. This catches a target
        // inside an instruction or in the gap at the split even if the expected value were wrong
        // as well.
        EXPECT_TRUE(out_starts.count(a) == 1 || a == end) << "address " << a;
      }

      pictures += FieldsOf(o, OutKind::kPicture).size();
      EXPECT_EQ(FieldsOf(o, OutKind::kPicture), ExpectedPictures(file, ins))
          << "input offset " << ins.pos;
      // The input holds a scenario number, the output the index found for it.
      if (ins.opcode == 0x16) {
        EXPECT_EQ(FieldsOf(o, OutKind::kScenario),
                  std::vector<uint32_t>{static_cast<uint32_t>(
                      FindScenarioIndex(static_cast<int32_t>(ins.ops.at(0).value)))});
      }
      const uint8_t op = ins.opcode;
      if (op == 0x37 || op == 0x39 || (op >= 0x3B && op <= 0x43) || (op >= 0x49 && op <= 0x51) ||
          op == 0x56 || op == 0x57) {
        std::vector<uint32_t> values;
        // Values are compared in their low 18 bits, so an input of 0x40005 is expected as 5.
        for (const Operand& operand : ins.ops) values.push_back(operand.value & 0x3FFFF);
        EXPECT_EQ(FieldsOf(o, OutKind::kValue), values) << "input offset " << ins.pos;
      }
    }
    // A queue with entries left over means the decoder met fewer lists or choices than the input
    // has.
    EXPECT_EQ(next_list, lists.size());
    EXPECT_EQ(next_choice, choices.size());

    // The split record starts behind the splitting jump.
    if (splitter) {
      const auto& jump = out.instructions[*splitter];
      // With the jump ending at s = 0xF001, the first record is padded to 0xF002 bytes, the marker
      // fills the next four, and code goes on at 0xF006. Offsets thus run on across both records.
      const uint32_t s = jump.offset + jump.size;
      ASSERT_EQ(d.code[i].size(), 2u);
      EXPECT_EQ(d.code[i][0].size(), s + s % 2);
      if (*splitter + 1 < out.instructions.size()) {
        EXPECT_EQ(out.marker, s + s % 2 + 4);
        EXPECT_EQ(out.instructions[*splitter + 1].offset, s + s % 2 + 4);
      } else {
        // With nothing behind the splitting jump there is still a second record, but an empty one,
        // without a marker.
        EXPECT_TRUE(d.code[i][1].empty());
      }
    } else {
      EXPECT_EQ(d.code[i].size(), 1u);
    }
    EXPECT_EQ(out.length % 2, 0u);
  }
  EXPECT_GT(instructions, 10000u);
  EXPECT_GT(text_refs, 10000u);
  EXPECT_GT(addresses_seen, 2000u);
  EXPECT_GT(pictures, 1000u);
  EXPECT_GT(number_items, 100u);
  EXPECT_GT(list_values, 40u);
  // Ties the converter's reported number of texts to the distinct normalised texts of the input.
  EXPECT_EQ(distinct_texts.size(), static_cast<size_t>(summary_->texts));
}

// The decoder on streams written out by hand from the output format.
TEST(OutputCodeDecoder, ReadsTheOutputFormat) {
  // The two leading zero bytes put "T1" at offset 2 and "T2" at offset 5, the references used in
  // the code bytes below.
  const Bytes text0 = {0, 0, 'T', '1', 0, 'T', '2', 0};
  OutputDecodeOptions options;
  options.text_records = {text0};
  const Bytes code = {
      0x15, 0x28, 0x37, 0x05, 0x44, 0x23, 0x26, 0x38, 0x52, 0x4D, 0x05,
      0x07, 0x29, 0x27, 0x55, 0x01, 0x02, 0x2A, 0x29, 0x00, 0x00, 0x1D,  // condition, address 0x1D
      0x15, 0x36, 0x05, 0x44, 0x23, 0x77,                                // abandoned: no address
      0x58, 0x02, 0x00, 0x00, 0x02, 0x01, 0x44, 0x23,  // choice: T1, number item 0x01
      0x00, 0x00, 0x05,                                // T2
      0xFC, 0x00, 0x00, 0x02,                          // message and key wait
      0x16, 0x01, 0x00, 0x01,                          // scenario reference
      0x0B, 0x10, 0x80, 0x21, 0x44, 0x23,              // picture 0x8021, value
      0x00};                                           // pad
  const std::array<std::span<const uint8_t>, 1> records{code};
  // No shape callback is set, so the decoder has to separate the choice's texts from its number
  // item by itself.
  const DecodedFile out = DecodeOutputFile(records, options);
  ASSERT_TRUE(out.ok()) << out.error;
  ASSERT_EQ(out.instructions.size(), 6u);
  EXPECT_EQ(FieldsOf(out.instructions[0], OutKind::kAddress), std::vector<uint32_t>{0x1D});
  // Packed values come in groups of six bits, highest first, with 0x40 set while another byte
  // follows. So 0x44 0x23 is 4 * 64 + 0x23 = 0x123, and 0x52 0x4D 0x05 carries the groups 0x12,
  // 0x0D and 0x05, which make 0x12345.
  EXPECT_EQ(FieldsOf(out.instructions[0], OutKind::kValue),
            (std::vector<uint32_t>{5, 0x123, 0x12345, 7, 1, 2}));
  EXPECT_EQ(out.instructions[1].offset, 22u);
  EXPECT_TRUE(FieldsOf(out.instructions[1], OutKind::kAddress).empty());
  EXPECT_EQ(out.instructions[2].opcode, 0x58);
  EXPECT_EQ(FieldsOf(out.instructions[2], OutKind::kTextRef), (std::vector<uint32_t>{2, 5}));
  EXPECT_EQ(FieldsOf(out.instructions[3], OutKind::kTextRef), std::vector<uint32_t>{2});
  EXPECT_EQ(FieldsOf(out.instructions[4], OutKind::kScenario), std::vector<uint32_t>{1});
  EXPECT_EQ(FieldsOf(out.instructions[5], OutKind::kPicture), std::vector<uint32_t>{0x8021});
  // The six instructions take 22, 6, 11, 4, 4 and 6 bytes, 53 in all, so the pad that makes the
  // length even sits at offset 53.
  EXPECT_EQ(out.pads, std::vector<uint32_t>{53});
  EXPECT_EQ(TextAt(options.text_records, 5), "T2");
  EXPECT_FALSE(TextAt(options.text_records, 3));  // inside "T1"
}

TEST(OutputCodeDecoder, ChecksTheSplitMarkerAndRejectsStrayBytes) {
  const Bytes first_padded = {0x1C, 0x00, 0x00, 0x00, 0x01, 0x00};  // jump, key wait, pad
  // The first four bytes are the marker, which holds the offset where code resumes: six bytes of
  // the first record plus the marker's own four give 0x0A. The key wait behind it therefore starts
  // at 10.
  const Bytes second = {0x00, 0x00, 0x00, 0x0A, 0x01, 0x00};
  const std::array<std::span<const uint8_t>, 2> good{first_padded, second};
  const DecodedFile ok = DecodeOutputFile(good, {});
  ASSERT_TRUE(ok.ok()) << ok.error;
  EXPECT_EQ(ok.marker, 10u);
  EXPECT_EQ(ok.instructions.back().offset, 10u);

  // This marker says 0xF008 while code resumes at 10, so the decoder must refuse the pair of
  // records.
  const Bytes wrong_marker = {0x00, 0x00, 0xF0, 0x08, 0x01, 0x00};
  const std::array<std::span<const uint8_t>, 2> bad{first_padded, wrong_marker};
  EXPECT_FALSE(DecodeOutputFile(bad, {}).ok());
  const Bytes short_call = {0x1B, 0x00};  // an address cut by the record's end
  const std::array<std::span<const uint8_t>, 1> straddle{short_call};
  EXPECT_FALSE(DecodeOutputFile(straddle, {}).ok());
  const Bytes stray = {0x01, 0x00, 0x01, 0x00};  // a 0x00 that is no pad
  const std::array<std::span<const uint8_t>, 1> stray_records{stray};
  EXPECT_FALSE(DecodeOutputFile(stray_records, {}).ok());
  const Bytes dropped = {0x64, 0x02};  // an input opcode that is never written
  const std::array<std::span<const uint8_t>, 1> dropped_records{dropped};
  EXPECT_FALSE(DecodeOutputFile(dropped_records, {}).ok());
  // Without the top bit the second byte would be the plain value 5.
  const Bytes flagged = {0x56, 0x85};  // a packed value with its flag set
  const std::array<std::span<const uint8_t>, 1> flagged_records{flagged};
  EXPECT_FALSE(DecodeOutputFile(flagged_records, {}).ok());
}

}  // namespace
}  // namespace zodader
