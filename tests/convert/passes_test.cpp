#include "convert/passes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "convert/encoding.h"
#include "pass_fixture.h"
#include "samples/scenario_assembler.h"
#include "scenario/catalogue.h"
#include "scenario/catalogue_table.h"
#include "scenario/reader.h"
#include "support/scenario_mix.h"

namespace zodader::testing {
namespace {

using samples::ScenarioAssembler;

constexpr uint32_t kEmpty = kNoAddress;

// --- Pass 2 ---

TEST(PassesMapAddresses, KeyWaitAndTerminator) {
  // The map is first filled for a longer file.
  ScenarioAssembler longer;
  for (int i = 0; i < 300; ++i) longer.Op(0x3B).V(i, 2).V(7);
  longer.Op(0x01);
  AddressMap map;
  MapAddresses(longer.Finish(), map);
  ASSERT_GE(std::ranges::count_if(map.entries(), [](uint32_t e) { return e != kEmpty; }), 300);

  ScenarioAssembler a;
  a.Op(0x01);
  const Bytes file = a.Finish();
  EXPECT_EQ(MapAddresses(file, map), 0u);
  ASSERT_EQ(map.size(), kAddressMapEntries);
  EXPECT_EQ(map[0], 0u);
  EXPECT_EQ(map[1], kEmpty);  // the final 0x00 gets no entry
  // The map is cleared before each file: nothing of the earlier file is left.
  for (size_t i = 1; i < map.size(); ++i) ASSERT_EQ(map[i], kEmpty) << i;
}

TEST(PassesMapAddresses, GrowsAnEmptyMapAndCountsFromTheCodeStart) {
  ScenarioAssembler a(3);             // the code starts at 0x6F
  a.Op(0x3B).V(0x123, 4).V(0x12345);  // 8 input bytes, 1 + 2 + 3 output bytes
  a.Op(0x3B).V(5, 2).V(5);            // 4 input bytes, 1 + 1 + 1 output bytes
  a.Op(0x01);
  const Bytes file = a.Finish();
  ASSERT_EQ(CodeStart(file), 0x6Fu);
  AddressMap map;
  EXPECT_EQ(MapAddresses(file, map), 0u);
  ASSERT_EQ(map.size(), kAddressMapEntries);
  EXPECT_EQ(map[0], 0u);
  EXPECT_EQ(map[8], 6u);
  EXPECT_EQ(map[12], 9u);
  EXPECT_EQ(map[13], kEmpty);
}

TEST(PassesMapAddresses, JumpToTheNextInstructionIsDropped) {
  ScenarioAssembler a;
  a.Op(0x01);
  a.Op(0x1C).A(1 + 5);
  a.Op(0x1C).A(0);
  a.Op(0x01);
  const Bytes file = a.Finish();
  AddressMap map;
  MapAddresses(file, map);
  EXPECT_EQ(map[0], 0u);
  EXPECT_EQ(map[1], 1u);
  EXPECT_EQ(map[6], 1u);  // same as the dropped jump's
  EXPECT_EQ(map[11], 5u);
}

TEST(PassesMapAddresses, MergedKeyWaitHasItsOwnEntry) {
  ScenarioAssembler a;
  a.Op(0xFE).T("T");
  a.Op(0x01);
  a.Op(0x01);
  const Bytes file = a.Finish();
  AddressMap map;
  MapAddresses(file, map);
  EXPECT_EQ(map[0], 0u);
  EXPECT_EQ(map[3], 4u);  // the merged 0x01
  EXPECT_EQ(map[4], 4u);  // the next instruction
}

TEST(PassesMapAddresses, DroppedAndUnknownInstructionsShareTheNextEntry) {
  ScenarioAssembler a;
  a.Op(0x64, 0x02).Vs({1, 2, 3, 4, 5, 6, 7, 0x12345});
  const uint32_t key = a.Here();
  a.Op(0x01);
  a.Op(0x10);  // unknown to the passes, one byte
  a.Op(0x01);
  const Bytes file = a.Finish();
  AddressMap map;
  MapAddresses(file, map);
  EXPECT_EQ(map[0], 0u);
  EXPECT_EQ(map[key], 0u);
  EXPECT_EQ(map[key + 1], 1u);
  EXPECT_EQ(map[key + 2], 1u);
}

// n instructions of four output bytes (0x56 with 0x1000), `extra` and a jump to 0.
Bytes SplitFile(int n, std::initializer_list<uint8_t> extra, int after = 1) {
  ScenarioAssembler a;
  for (int i = 0; i < n; ++i) a.Op(0x56).V(0x1000);
  a.Raw(extra);
  a.Op(0x1C).A(0);
  for (int i = 0; i < after; ++i) a.Op(0x01);
  return a.Finish();
}

TEST(PassesMapAddresses, SplitsBehindTheFirstWrittenJumpPastTheLimit) {
  const Bytes file = SplitFile(15360, {});
  AddressMap map;
  EXPECT_EQ(MapAddresses(file, map), 0xF004u);
  const uint32_t jump = 15360 * 4;  // each 0x56 is 4 input bytes too
  EXPECT_EQ(map[jump], 0xF000u);
  EXPECT_EQ(map[jump + 5], 0xF008u);

  const Bytes odd = SplitFile(15360, {0x01});
  EXPECT_EQ(MapAddresses(odd, map), 0xF005u);
  EXPECT_EQ(map[jump + 1], 0xF001u);
  EXPECT_EQ(map[jump + 6], 0xF00Au);
}

TEST(PassesMapAddresses, OnlyAWrittenJumpPastTheLimitSplits) {
  ScenarioAssembler a;
  for (int i = 0; i < 15359; ++i) a.Op(0x56).V(0x1000);
  const uint32_t first = a.Here();
  a.Op(0x1C).A(0);  // ends exactly at 0xF000: no split
  const uint32_t dropped = a.Here();
  a.Op(0x1C).A(dropped + 5);
  a.Op(0x1B).A(0);                                      // calls never split
  a.Op(0x1D).N(1).V(0).A(0);                            // nor indirect jumps
  a.Op(0x15).Raw({0x28, 0x3B, 0x10, 0x10, 0x29}).A(0);  // nor conditions
  const uint32_t second = a.Here();
  a.Op(0x1C).A(0);
  const uint32_t third = a.Here();
  a.Op(0x1C).A(0);
  const uint32_t end = a.Here();
  a.Op(0x01);
  const Bytes file = a.Finish();
  AddressMap map;
  // 0xF000 + 4 (0x1B) + 5 (0x1D) + 8 (0x15) = 0xF011, the jump makes it 0xF015.
  EXPECT_EQ(MapAddresses(file, map), 0xF015u);
  EXPECT_EQ(map[first], 0xEFFCu);
  EXPECT_EQ(map[dropped], 0xF000u);
  EXPECT_EQ(map[second], 0xF011u);
  EXPECT_EQ(map[third], 0xF015u + 1 + 4);  // pad byte and marker
  EXPECT_EQ(map[end], 0xF01Au + 4);        // the second jump past the limit adds 4 only
}

// --- Pass 3 frame ---

TEST(PassesEmitCode, KeyWaitAndTerminator) {
  ScenarioAssembler a;
  a.Op(0x01);
  const Converted c = ConvertFile(a.Finish());
  EXPECT_EQ(c.code, (Bytes{0x01, 0x00}));
  EXPECT_EQ(c.length, 2u);
}

TEST(PassesEmitCode, OddLengthIsPaddedToEven) {
  ScenarioAssembler a;
  a.Op(0x57).Vs({5, 0x123, 0x12345});  // 7 bytes
  const Converted c = ConvertFile(a.Finish());
  EXPECT_EQ(c.code, (Bytes{0x57, 0x05, 0x44, 0x23, 0x52, 0x4D, 0x05, 0x00}));
  EXPECT_EQ(c.length, 8u);
}

TEST(PassesEmitCode, AppendsBehindEarlierCodeWithFileRelativeAddresses) {
  ScenarioAssembler a;
  a.Op(0x01);
  a.Op(0x1C).A(0);
  a.Op(0x1B).A(1);
  const Bytes file = a.Finish();
  AddressMap map;
  const uint32_t split = MapAddresses(file, map);
  Bytes code = {0xAA, 0xBB};
  TextPool pool;
  pool.LayOutTextPool();
  PassContext ctx{&pool};
  EXPECT_EQ(EmitCode(file, code, map, split, ctx), 10u);
  EXPECT_EQ(code, (Bytes{0xAA, 0xBB, 0x01, 0x1C, 0, 0, 0, 0x1B, 0, 0, 1, 0x00}));
}

TEST(PassesEmitCode, EmptyAndShortFiles) {
  for (const Bytes& file : {Bytes{}, Bytes(0x40, 0), Bytes(0x63, 0), Bytes(0x64, 0)}) {
    const Converted c = ConvertFile(file);
    EXPECT_EQ(c.length, 0u) << file.size();
    EXPECT_EQ(c.split, 0u);
  }
  // An entry count that puts the code past the data.
  Bytes huge(0x70, 0x01);
  for (size_t i = 0x18; i < 0x1C; ++i) huge[i] = 0xFF;
  EXPECT_EQ(ConvertFile(huge).length, 0u);
  // A file that does not end with 0x00 ends where its data ends.
  ScenarioAssembler a;
  a.Op(0x01).Op(0x01);
  const Converted c = ConvertFile(a.Finish(/*terminator=*/false));
  EXPECT_EQ(c.code, (Bytes{0x01, 0x01}));
  // An instruction cut by the end of the data is not converted.
  ScenarioAssembler b;
  b.Op(0x01).Op(0x57).V(5).V(0x123);
  const Converted d = ConvertFile(b.Finish(false));
  EXPECT_EQ(d.code, (Bytes{0x01, 0x00}));
  EXPECT_EQ(d.map[1], kEmpty);
}

TEST(PassesEmitCode, WritesTheSplitMarkerBeforeTheNextInstruction) {
  const Bytes file = SplitFile(15360, {}, 1);
  const Converted c = ConvertFile(file);
  ASSERT_EQ(c.split, 0xF004u);
  ASSERT_EQ(c.code.size(), 0xF004u + 4 + 2);
  EXPECT_EQ(Bytes(c.code.begin() + 0xEFFC, c.code.begin() + 0xF000),
            (Bytes{0x56, 0x41, 0x40, 0x00}));
  EXPECT_EQ(Bytes(c.code.begin() + 0xF000, c.code.end()),
            (Bytes{0x1C, 0, 0, 0, 0x00, 0x00, 0xF0, 0x08, 0x01, 0x00}));

  const Converted odd = ConvertFile(SplitFile(15360, {0x01}, 2));
  ASSERT_EQ(odd.split, 0xF005u);
  EXPECT_EQ(Bytes(odd.code.begin() + 0xF000, odd.code.end()),
            (Bytes{0x01, 0x1C, 0, 0, 0, 0x00, 0x00, 0x00, 0xF0, 0x0A, 0x01, 0x01}));
  EXPECT_EQ(odd.map[15360 * 4 + 6], 0xF00Au);
}

TEST(PassesEmitCode, NoMarkerWhenTheSplittingJumpIsLast) {
  const Converted c = ConvertFile(SplitFile(15360, {0x01}, 0));
  ASSERT_EQ(c.split, 0xF005u);
  EXPECT_EQ(c.code.size(), 0xF006u);  // the jump, then only the pad byte
  EXPECT_EQ(Bytes(c.code.end() - 6, c.code.end()), (Bytes{0x01, 0x1C, 0, 0, 0, 0x00}));
}

TEST(PassesEmitCode, MarkerPrecedesAnInstructionThatRunsPastTheData) {
  // The jump splits; what follows it is cut off (a condition without its
  // address), so it is not converted, but the marker due before it is written.
  Bytes file = SplitFile(15360, {0x01}, 0);
  file.pop_back();  // the final 0x00
  const Bytes cut{0x15, 0x28, 0x29, 0x00};
  file.insert(file.end(), cut.begin(), cut.end());
  const Converted c = ConvertFile(file);
  ASSERT_EQ(c.split, 0xF005u);
  EXPECT_EQ(c.code.size(), 0xF00Au);
  EXPECT_EQ(Bytes(c.code.end() - 10, c.code.end()),
            (Bytes{0x01, 0x1C, 0, 0, 0, 0x00, 0x00, 0x00, 0xF0, 0x0A}));
  EXPECT_EQ(c.map[15360 * 4 + 6], kEmpty);  // the cut instruction has no entry
}

TEST(PassesEmitCode, MarkerFollowsTheGivenSplitOffset) {
  // The marker is due before the first instruction that starts at or past the
  // limit, whatever pass 2 said.
  ScenarioAssembler a;
  a.Op(0x01).Op(0x01).Op(0x01);
  const Bytes file = a.Finish();
  AddressMap map;
  MapAddresses(file, map);
  TextPool pool;
  pool.LayOutTextPool();
  PassContext ctx{&pool};
  Bytes code;
  EXPECT_EQ(EmitCode(file, code, map, 1, ctx), 8u);
  EXPECT_EQ(code, (Bytes{0x01, 0x00, 0x00, 0x00, 0x00, 0x06, 0x01, 0x01}));
  code.clear();
  EXPECT_EQ(EmitCode(file, code, map, 2, ctx), 8u);
  EXPECT_EQ(code, (Bytes{0x01, 0x01, 0x00, 0x00, 0x00, 0x06, 0x01, 0x00}));
}

// --- Pass 2 against pass 3 on generated files ---

// The output length of each instruction, by the length table of pass 2, written
// apart from the rules. P is taken at the operand's input position.
uint32_t ModelLength(const Instruction& ins, const Bytes& file, uint64_t code_start) {
  auto p = [&](const Operand& op) { return PackedValueSize(file, op.pos); };
  auto is_value = [](const Operand& op) {
    return op.kind == OperandKind::kValue || op.kind == OperandKind::kFlag ||
           op.kind == OperandKind::kBit || op.kind == OperandKind::kConstStr;
  };
  auto all_p = [&]() {
    uint32_t sum = 0;
    for (const Operand& op : ins.ops) {
      if (is_value(op)) sum += p(op);
    }
    return sum;
  };
  auto nth_p = [&](size_t n) -> uint32_t {
    for (const Operand& op : ins.ops) {
      if (is_value(op) && n-- == 0) return p(op);
    }
    ADD_FAILURE() << "missing value";
    return 0;
  };
  auto count = [&]() {
    for (const Operand& op : ins.ops) {
      if (op.kind == OperandKind::kCount) return op.value;
    }
    ADD_FAILURE() << "missing count";
    return 0u;
  };
  if (ins.status == InstrStatus::kUnknownOpcode) return 0;
  const bool known = ins.status == InstrStatus::kKnown;
  const uint8_t op = ins.opcode;
  const uint8_t sub = ins.sub;
  switch (op) {
    case 0x01:
      return 1;
    case 0x15: {
      uint32_t e = 0;
      for (const Operand& o : ins.ops) {
        if (o.kind == OperandKind::kElement) e += 1;
        if (is_value(o)) e += p(o);
      }
      return 1 + e + (ins.expr_end == ExprEnd::kLevelZero ? 3 : 0);
    }
    case 0x16:
    case 0x1B:
      return 4;
    case 0x1C:
      return ins.ops.at(0).value == ins.pos - code_start + 5 ? 0 : 4;
    case 0x1D:
    case 0x1E:
      return 2 + 3 * count();
    case 0xFE:
    case 0xFF:
      return 4;
    case 0x58: {
      if (!(known && sub >= 1 && sub <= 3)) return 1;
      uint32_t n = 2;
      bool in_list = false;
      for (size_t i = 0; i < ins.ops.size(); ++i) {
        const Operand& o = ins.ops[i];
        if (o.kind != OperandKind::kChoiceItem) {
          if (in_list && o.kind == OperandKind::kNumberKind) {
            n += 1;
            if (o.value == 1 || o.value == 3) n += p(ins.ops.at(i + 1));
            if (o.value == 2) n += p(ins.ops.at(i + 1)) + p(ins.ops.at(i + 2));
          }
          continue;
        }
        in_list = true;
        if (o.value == 0xFE || o.value == 0xFF) n += 3;
      }
      return n;
    }
    case 0x37:
    case 0x39:
    case 0x56:
    case 0x57:
      return 1 + all_p();
    case 0x59:
      if (!known) return 2 + nth_p(0);
      switch (sub) {
        case 0x01:
          return 2 + nth_p(0) + 2;
        case 0x02:
        case 0x04:
        case 0x05:
          return 2 + nth_p(0) + nth_p(1);
        case 0x03:
          return 2 + nth_p(0) + nth_p(1) + nth_p(2);
        default:
          return 2 + nth_p(0);
      }
    case 0x5B:
      return known && (sub == 1 || sub == 2) ? 2 + all_p() : 2;
    case 0x5C:
    case 0x5D:
      return 2 + nth_p(0) + nth_p(1) + nth_p(2);
    case 0x5F:
      if (known && sub == 0x01) return 3 + all_p();
      if (known && sub == 0x10) return 2 + all_p();
      return 2;
    case 0x0B: {
      if (!known) return 2;
      uint32_t kind2 = 0;
      for (const Operand& o : ins.ops) {
        if (o.kind == OperandKind::kItemKind && o.value == 2) ++kind2;
      }
      switch (sub) {
        case 0x01:
        case 0x03:
        case 0x05:
          return 4;
        case 0x10:
          return 4 + nth_p(0);
        case 0x22:
          return 5 + count() + 2 * kind2;
        case 0x24:
          return 3 + count() + 2 * kind2;
        default:
          return 2;
      }
    }
    case 0x0E:
      return known && ((sub >= 1 && sub <= 3) || (sub >= 5 && sub <= 7) || sub == 0x10) ? 3 : 0;
    case 0x18:
      return known && sub == 0x01 ? 2 + nth_p(0) : 2;
    case 0x19:
      if (known && (sub == 0x01 || sub == 0x04 || sub == 0x06)) return 2 + nth_p(0);
      if (known && (sub == 0x02 || sub == 0x05)) return 2 + nth_p(0) + nth_p(1);
      return 2;
    default:
      if ((op >= 0x3B && op <= 0x43) || (op >= 0x49 && op <= 0x51)) return 1 + all_p();
      return 0;
  }
}

struct Model {
  std::vector<uint32_t> map = std::vector<uint32_t>(kAddressMapEntries, kEmpty);
  uint32_t split = 0;
  uint32_t written = 0;          // bytes pass 3 writes, before the pad
  std::vector<uint32_t> starts;  // file offsets of the instructions walked
};

Model RunModel(const Bytes& file) {
  Model m;
  const uint64_t c = CodeStart(file);
  uint32_t o = 0;
  bool marker_pending = false;
  WalkCode(file, file.size(), c, DecodeOptions{Flavor::kConversion, true},
           [&](const Instruction& ins) {
             m.starts.push_back(ins.pos);
             if (marker_pending) {
               m.written = o;
               marker_pending = false;
             }
             const uint64_t at = ins.pos - c;
             if (at < m.map.size()) m.map[at] = o;
             const uint32_t len = ModelLength(ins, file, c);
             o += len;
             if (ins.key_wait && ins.key_wait_pos - c < m.map.size())
               m.map[ins.key_wait_pos - c] = o;
             m.written = o;
             if (ins.opcode == 0x1C && len == 4 && o > kCodeSplitLimit && m.split == 0) {
               m.split = o;
               o += o % 2 + 4;
               marker_pending = true;  // written only if an instruction follows
             }
           });
  return m;
}

// Where pass 3 began writing the instruction at file offset `start`: pass 3 over
// the file cut there, followed by 0x58 0x00 (one output byte, 0x58) and the
// terminator.
uint32_t Pass3StartOf(const Bytes& file, uint32_t start, const AddressMap& map, uint32_t split,
                      const PassContext& ctx) {
  Bytes cut(file.begin(), file.begin() + start);
  cut.insert(cut.end(), {0x58, 0x00, 0x00});
  Bytes code;
  EmitCode(cut, code, map, split, ctx);
  size_t end = code.size();
  if (end > 0 && code[end - 1] == 0x00) --end;  // the pad byte
  EXPECT_TRUE(end > 0 && code[end - 1] == 0x58);
  return static_cast<uint32_t>(end - 1);
}

// Pass 2 against the length table and against where pass 3 writes. Every
// `stride`-th instruction start is checked in pass 3, and every one near the
// split.
void CheckPassesAgree(const Bytes& file, size_t stride) {
  TextPool pool;
  CollectTexts(file, pool);
  ASSERT_TRUE(pool.LayOutTextPool());
  PassContext ctx{&pool};

  AddressMap map;
  const uint32_t split = MapAddresses(file, map);
  Bytes code;
  EmitIssues issues;
  const size_t length = EmitCode(file, code, map, split, ctx, &issues);

  const Model model = RunModel(file);
  EXPECT_EQ(split, model.split);
  EXPECT_TRUE(std::ranges::equal(map.entries(), model.map))
      << "pass 2 differs from the length table";
  EXPECT_EQ(length, model.written + model.written % 2);
  EXPECT_EQ(code.size(), length);
  EXPECT_EQ(pool.misses(), 0u) << "pass 3 looked up a text that pass 1 did not collect";

  const uint64_t c = CodeStart(file);
  for (size_t i = 0; i < model.starts.size(); ++i) {
    const uint32_t start = model.starts[i];
    const uint32_t entry = map[start - c];
    const bool near_split = split != 0 && entry + 16 >= split && entry <= split + 16;
    if (i % stride != 0 && !near_split) continue;
    ASSERT_EQ(Pass3StartOf(file, start, map, split, ctx), entry)
        << "instruction at file offset " << start;
  }
}

TEST(PassesAgree, OnGeneratedInstructionMixes) {
  for (uint64_t seed = 1; seed <= 60; ++seed) {
    MixOptions options;
    options.instructions = 150 + seed % 7 * 20;
    options.entry_count = static_cast<uint32_t>(seed % 4);
    options.noise_percent = seed % 3 == 0 ? 15 : 3;
    options.terminator = seed % 5 != 0;
    SCOPED_TRACE(seed);
    CheckPassesAgree(GenerateScenarioMix(seed, options), /*stride=*/1);
  }
}

TEST(PassesAgree, OnGeneratedFilesPastTheSplitLimit) {
  for (uint64_t seed = 100; seed < 106; ++seed) {
    MixOptions options;
    options.instructions = 24000;
    options.filler_percent = 50;
    SCOPED_TRACE(seed);
    const Bytes file = GenerateScenarioMix(seed, options);
    CheckPassesAgree(file, /*stride=*/500);
    AddressMap map;
    EXPECT_NE(MapAddresses(file, map), 0u) << "expected a split";
  }
}

// Every field of a decoded instruction and of its operands, as text.
std::string Describe(const Instruction& ins) {
  std::string s = std::to_string(ins.pos) + "-" + std::to_string(ins.end) + " " +
                  std::to_string(ins.opcode) + "/" + std::to_string(ins.has_sub) + ":" +
                  std::to_string(ins.sub) + " " + std::to_string(static_cast<int>(ins.status)) +
                  " " + std::to_string(static_cast<int>(ins.expr_end)) + " " +
                  std::to_string(ins.key_wait) + "@" + std::to_string(ins.key_wait_pos) + " " +
                  std::to_string(ins.truncated) + " [";
  for (const Operand& op : ins.ops) {
    s += std::to_string(static_cast<int>(op.kind)) + "," + std::to_string(op.const_ref) + "," +
         std::to_string(op.pos) + "," + std::to_string(op.value) + "," +
         std::to_string(op.text.pos) + "+" + std::to_string(op.text.len) + ";";
  }
  return s + "]";
}

// One DecodedInstructions kept from file to file, as the converter keeps it: each file
// gets the instructions WalkCode visits, and the passes over them give what a
// fresh decoding gives. The files shrink and grow so that stale instructions of
// a longer file would show.
TEST(PassesDecodedInstructions, ReusedAcrossFilesMatchesAFreshWalk) {
  std::vector<Bytes> files;
  for (const size_t n : {2000u, 40u, 0u, 600u, 1u, 24000u, 300u}) {
    MixOptions options;
    options.instructions = n;
    options.noise_percent = 10;
    options.terminator = n % 3 != 0;
    options.filler_percent = n > 10000 ? 50 : 0;
    files.push_back(GenerateScenarioMix(n + 11, options));
  }
  files.push_back({});                                           // nothing at all
  files.push_back(Bytes(files[0].begin(), files[0].end() - 3));  // cut inside an instruction

  DecodedInstructions decoded;
  AddressMap kept_map;
  for (size_t k = 0; k < files.size(); ++k) {
    SCOPED_TRACE(k);
    const Bytes& file = files[k];
    TextPool pool;
    CollectTexts(file, pool);
    ASSERT_TRUE(pool.LayOutTextPool());
    const PassContext ctx{&pool};

    decoded.Decode(file);
    std::vector<std::string> walked;
    WalkCode(file, file.size(), CodeStart(file), DecodeOptions{},
             [&](const Instruction& ins) { walked.push_back(Describe(ins)); });
    std::vector<std::string> listed;
    decoded.ForEach([&](const Instruction& ins) { listed.push_back(Describe(ins)); });
    EXPECT_EQ(listed, walked);
    EXPECT_EQ(decoded.size(), walked.size());

    // Pass 1 over the decoded instructions interns what its own walk interns.
    TextPool from_walk, from_decoded;
    std::vector<KnownText> walk_known, decoded_known;
    CollectTexts(file, from_walk, &walk_known);
    CollectTexts(file, decoded, from_decoded, &decoded_known);
    ASSERT_EQ(from_decoded.size(), from_walk.size());
    for (uint32_t t = 0; t < from_walk.size(); ++t)
      EXPECT_EQ(from_decoded.Text(t), from_walk.Text(t));
    ASSERT_EQ(decoded_known.size(), walk_known.size());
    for (size_t t = 0; t < walk_known.size(); ++t) {
      EXPECT_EQ(decoded_known[t].pos, walk_known[t].pos);
      EXPECT_EQ(decoded_known[t].index, walk_known[t].index);
    }

    AddressMap fresh_map;
    const uint32_t split = MapAddresses(file, fresh_map);
    Bytes fresh_code;
    EmitCode(file, fresh_code, fresh_map, split, ctx);

    EXPECT_EQ(MapAddresses(file, decoded, kept_map), split);
    EXPECT_TRUE(std::ranges::equal(kept_map.entries(), fresh_map.entries()));
    Bytes code{0xAA};  // behind earlier code
    EmitCode(file, decoded, code, kept_map, split, ctx);
    EXPECT_EQ(Bytes(code.begin() + 1, code.end()), fresh_code);

    // As the converter runs pass 3: with the indexes pass 1 gave each text. The
    // pool is another whose texts have other indexes, unless pass 1's known
    // indexes are used where found (and only there).
    TextPool second;
    second.InternText("\x82\xa0 not in the file");
    std::vector<KnownText> known;
    CollectTexts(file, second, &known);
    ASSERT_TRUE(second.LayOutTextPool());
    ASSERT_TRUE(std::ranges::is_sorted(known, {}, &KnownText::pos));
    PassContext with_known(&second);
    with_known.known_texts = known;
    Bytes looked_up, taken;
    EmitCode(file, decoded, looked_up, kept_map, split, PassContext(&second));
    EmitCode(file, decoded, taken, kept_map, split, with_known);
    EXPECT_EQ(taken, looked_up);
    EXPECT_EQ(second.misses(), 0u);
    if (!known.empty()) {
      // A known index is taken as it is: every text pointed at the first one.
      std::vector<KnownText> wrong = known;
      for (KnownText& entry : wrong) entry.index = known.front().index == 0 ? 1 : 0;
      with_known.known_texts = wrong;
      Bytes misled;
      EmitCode(file, decoded, misled, kept_map, split, with_known);
      EXPECT_NE(misled, looked_up);
    }
  }
}

// The mixes above are only as strong as their variety: decoded, they reach
// every row of the catalogue, a sub-opcode without a row for every opcode that
// reads operands for one, every inner kind, and both ends of an expression.
TEST(ScenarioMix, ReachesEveryRowAndInnerKind) {
  std::set<std::pair<int, int>> rows;  // (opcode, first sub-opcode of the row or -1)
  std::set<int> unknown_subs;
  std::set<std::pair<OperandKind, uint32_t>> kinds;
  std::set<ExprEnd> expr_ends;
  bool unknown_opcode = false, key_wait = false, const_ref = false, repeated_group = false;
  for (uint64_t seed = 1; seed <= 60; ++seed) {
    MixOptions options;
    options.instructions = 150 + seed % 7 * 20;
    const Bytes file = GenerateScenarioMix(seed, options);
    WalkCode(file, file.size(), CodeStart(file), DecodeOptions{}, [&](const Instruction& ins) {
      if (ins.status == InstrStatus::kUnknownOpcode) unknown_opcode = true;
      if (ins.status == InstrStatus::kUnknownSub) unknown_subs.insert(ins.opcode);
      if (ins.status == InstrStatus::kKnown) {
        const catalogue::OpcodeRow& row = catalogue::kCatalogue[ins.opcode];
        rows.insert({ins.opcode, ins.has_sub ? catalogue::SubRowFor(row, ins.sub)->first : -1});
      }
      expr_ends.insert(ins.expr_end);
      key_wait = key_wait || ins.key_wait;
      for (const Operand& o : ins.ops) {
        const_ref = const_ref || o.const_ref;
        if (o.kind == OperandKind::kCount && o.value > 1) repeated_group = true;
        if (o.kind == OperandKind::kNumberKind || o.kind == OperandKind::kItemKind ||
            o.kind == OperandKind::kAddendKind) {
          kinds.insert({o.kind, o.value});
        }
      }
    });
  }
  for (int op = 0; op < 256; ++op) {
    const catalogue::OpcodeRow* row =
        catalogue::RowFor(static_cast<uint8_t>(op), Flavor::kConversion);
    if (row == nullptr) continue;
    if (!row->has_sub) {
      EXPECT_TRUE(rows.contains({op, -1})) << "opcode " << op;
      continue;
    }
    for (const catalogue::SubRow& s : row->subs) {
      EXPECT_TRUE(rows.contains({op, s.first})) << "opcode " << op << " sub " << int{s.first};
    }
    if (row->unknown_sub_layout[0] != '\0') {
      EXPECT_TRUE(unknown_subs.contains(op)) << "opcode " << op;
    }
  }
  for (int k = 0; k < 256; ++k) {
    const auto b = static_cast<uint8_t>(k);
    if (catalogue::NumberKindLayout(b)[0] != '\0') {
      EXPECT_TRUE(kinds.contains({OperandKind::kNumberKind, b})) << k;
    }
    if (catalogue::ItemKindValues(b) >= 0) {
      EXPECT_TRUE(kinds.contains({OperandKind::kItemKind, b})) << k;
    }
    if (catalogue::AddendLayout(b)[0] != '\0') {
      EXPECT_TRUE(kinds.contains({OperandKind::kAddendKind, b})) << k;
    }
  }
  EXPECT_TRUE(expr_ends.contains(ExprEnd::kLevelZero));
  EXPECT_TRUE(expr_ends.contains(ExprEnd::kUnknownElement));
  EXPECT_TRUE(unknown_opcode && key_wait && const_ref && repeated_group);
}

}  // namespace
}  // namespace zodader::testing
