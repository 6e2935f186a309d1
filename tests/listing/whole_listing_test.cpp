// The whole listing of the sample game's 77 generated scenario files: no golden
// file exists, so the listing is checked for its structure. Every line has a
// known form, the entries stand exactly at the instruction starts the generator
// recorded (the key wait after a text merged), each file has its header and
// ends with its terminator, and every line ends with CR LF.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "job/context.h"
#include "listing/listing.h"
#include "listing_support.h"
#include "samples/sample_scenarios.h"
#include "scenario/catalogue.h"
#include "scenario/reader.h"
#include "scenario/scenario_names.h"
#include "support/recording_ui.h"

namespace zodader {
namespace {

namespace fs = std::filesystem;
using listing_test::Cp932;
using listing_test::FromCp932;
using listing_test::ReadAll;
using listing_test::TempDir;
using listing_test::WriteAll;

bool IsHex(std::string_view s) {
  if (s.empty()) return false;
  for (const char c : s) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

bool IsDecimal(std::string_view s) {
  if (!s.empty() && s[0] == '-') s.remove_prefix(1);
  if (s.empty()) return false;
  for (const char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// The part of a line from "\t\t;" on, if any; `body` receives what is before it.
// Texts in quotes may hold anything but a line feed, so the comment is the last
// "\t\t;" that does not stand inside quotes.
bool SplitComment(std::string_view line, std::string_view& body, std::string_view& comment) {
  bool quoted = false;
  for (size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '"') quoted = !quoted;
    if (!quoted && line.substr(i, 3) == "\t\t;") {
      body = line.substr(0, i);
      comment = line.substr(i + 3);
      return true;
    }
  }
  body = line;
  comment = {};
  return false;
}

// Operand fields behind an entry's opcode or an inner line's byte: each starts
// with a comma and is a hex byte, a decimal, v/f/b/@ forms, an address or a
// quoted text.
bool OperandsWellFormed(std::string_view body) {
  while (!body.empty()) {
    if (body[0] != ',') return false;
    body.remove_prefix(1);
    if (!body.empty() && body[0] == ' ') body.remove_prefix(1);  // 0x59 0x08
    if (!body.empty() && body[0] == '"') {
      // A text runs to the quote that is followed by a comma or the end.
      size_t close = std::string_view::npos;
      for (size_t i = 1; i < body.size(); ++i) {
        if (body[i] == '"' && (i + 1 == body.size() || body[i + 1] == ',')) {
          close = i;
          break;
        }
      }
      if (close == std::string_view::npos) return false;
      body.remove_prefix(close + 1);
      continue;
    }
    const size_t end = std::min(body.find(','), body.size());
    const std::string_view field = body.substr(0, end);
    body.remove_prefix(end);
    if (field.empty()) return false;
    const char kind = field[0];
    const std::string_view rest = field.substr(1);
    const bool value = kind == 'v' && IsDecimal(rest);
    const bool index =
        (kind == 'f' || kind == 'b' || kind == '@') && rest.size() >= 4 && IsHex(rest);
    if (!value && !index && !IsHex(field) && !IsDecimal(field)) return false;
  }
  return true;
}

struct FileListing {
  std::string name;
  std::string size;
  std::vector<std::string> lines;  // after the header, without CR LF
};

TEST(ListingWhole, SampleScenariosListStructurally) {
  const auto files = samples::MakeSampleScenarios(samples::kDefaultSampleSeed);
  ASSERT_EQ(files.size(), ScenarioNameTable.size());
  TempDir dir;
  const fs::path tmp = dir.path / "out" / "tmp";
  fs::create_directories(tmp);
  for (const auto& f : files) {
    WriteAll(tmp / f.name, std::string(f.bytes.begin(), f.bytes.end()));
  }
  testing::RecordingUi ui;
  std::atomic<int> cancel{0};
  ConversionContext ctx;
  ctx.output_folder = dir.path / "out";
  ctx.cancel_requested = &cancel;
  ctx.ui = &ui;
  const ScenarioSummary summary = DumpScenarioListing(ctx, listing_test::FolderReader(tmp));
  ASSERT_TRUE(summary.written);
  EXPECT_EQ(summary.files, 77);
  const std::string dump = ReadAll(dir.path / "seen.dmp");

  // CR LF only; then split into lines.
  std::vector<std::string> lines;
  {
    size_t start = 0;
    for (size_t i = 0; i < dump.size(); ++i) {
      if (dump[i] == '\r') {
        ASSERT_TRUE(i + 1 < dump.size() && dump[i + 1] == '\n') << "bare CR at " << i;
        lines.push_back(dump.substr(start, i - start));
        start = i + 2;
        ++i;
      } else {
        ASSERT_NE(dump[i], '\n') << "bare LF at " << i;
      }
    }
    ASSERT_EQ(start, dump.size()) << "the last line ends with CR LF";
  }

  // Headers: an empty line, the name and size, four fixed lines.
  const std::vector<std::string> fixed = {";\tfxxxx is flag.", ";\tbxxxx is bit flag.",
                                          ";\tvxxxx is variable length value.",
                                          ";\t@xxxx is constant string."};
  std::vector<FileListing> listings;
  for (size_t i = 0; i < lines.size();) {
    const bool header =
        lines[i].empty() && i + 1 < lines.size() && lines[i + 1].rfind(";SEEN", 0) == 0;
    if (header) {
      ASSERT_LE(i + 6, lines.size());
      FileListing l;
      const std::string& title = lines[i + 1];
      const size_t paren = title.find("(0x63+");
      ASSERT_NE(paren, std::string::npos) << title;
      ASSERT_EQ(title.back(), ')') << title;
      l.name = title.substr(1, paren - 1);
      l.size = title.substr(paren + 6, title.size() - paren - 7);
      for (size_t k = 0; k < 4; ++k) EXPECT_EQ(lines[i + 2 + k], fixed[k]);
      listings.push_back(l);
      i += 6;
      continue;
    }
    ASSERT_FALSE(listings.empty()) << "a line before the first header";
    listings.back().lines.push_back(lines[i]);
    ++i;
  }
  ASSERT_EQ(listings.size(), files.size());

  const std::string terminator = Cp932("終端");
  const std::string unknown = Cp932("未知のコマンド");
  const std::string expression_end = Cp932("式の評価終了");
  size_t level_messages = 0;

  for (size_t fi = 0; fi < files.size(); ++fi) {
    const auto& file = files[fi];
    const FileListing& l = listings[fi];
    SCOPED_TRACE(file.name);
    EXPECT_EQ(l.name + ".TXT", file.name);
    char size[16];
    std::snprintf(size, sizeof size, "%06x", static_cast<unsigned>(file.bytes.size() - 0x63));
    EXPECT_EQ(l.size, size);

    // Expected entry offsets: the recorded starts with the key wait behind a
    // text merged into it, then the terminator in the last byte.
    std::vector<uint32_t> expected;
    for (size_t k = 0; k < file.listing_starts.size(); ++k) {
      const uint32_t s = file.listing_starts[k];
      const bool merged = file.bytes[s] == 0x01 && k > 0 &&
                          (file.bytes[file.listing_starts[k - 1]] == 0xFE ||
                           file.bytes[file.listing_starts[k - 1]] == 0xFF) &&
                          !expected.empty() && expected.back() == file.listing_starts[k - 1] - 0x63;
      if (!merged) expected.push_back(s - 0x63);
    }
    expected.push_back(static_cast<uint32_t>(file.bytes.size() - 1 - 0x63));

    // Decoder facts to compare with: unknown instructions and abandoned expressions.
    size_t unknown_instructions = 0;
    size_t abandoned = 0;
    WalkCode(
        file.bytes, file.bytes.size(), 0x63, DecodeOptions{Flavor::kListing, true},
        [&](const Instruction& ins) {
          if (ins.status != InstrStatus::kKnown) ++unknown_instructions;
          for (const Operand& op : ins.ops) {
            // 0x5F 0x01 with an unknown addend kind carries the mark too.
            const uint32_t k = op.value;
            if (op.kind == OperandKind::kAddendKind && k != 0x01 && k != 0x02 && k != 0x11 &&
                k != 0x12) {
              ++unknown_instructions;
            }
          }
          if (ins.expr_end == ExprEnd::kUnknownElement || ins.expr_end == ExprEnd::kNegativeLevel) {
            ++abandoned;
          }
        });
    level_messages += abandoned;
    EXPECT_EQ(static_cast<size_t>(std::count_if(
                  summary.unclosed_expressions.begin(), summary.unclosed_expressions.end(),
                  [&](const UnclosedExpression& n) { return n.file == file.name; })),
              abandoned);

    std::vector<uint32_t> offsets;
    size_t marked_entries = 0;
    bool after_mid_terminator = false;
    char inner = 0;  // the kind of inner lines the current entry may have
    for (size_t k = 0; k < l.lines.size(); ++k) {
      const std::string_view line = l.lines[k];
      SCOPED_TRACE(l.lines[k]);
      if (line.empty()) {
        EXPECT_TRUE(after_mid_terminator) << "empty line not behind a 0x00 entry";
        after_mid_terminator = false;
        continue;
      }
      EXPECT_FALSE(after_mid_terminator) << "no empty line behind a 0x00 entry";
      std::string_view body, comment;
      const bool has_comment = SplitComment(line, body, comment);
      if (line[0] != '\t') {
        // An entry: offset, tab, opcode, operands, comment.
        ASSERT_GE(body.size(), 9u);
        ASSERT_TRUE(IsHex(body.substr(0, 6)));
        ASSERT_EQ(body[6], '\t');
        ASSERT_TRUE(IsHex(body.substr(7, 2)));
        const uint32_t offset =
            static_cast<uint32_t>(std::stoul(std::string(body.substr(0, 6)), nullptr, 16));
        const uint8_t opcode =
            static_cast<uint8_t>(std::stoul(std::string(body.substr(7, 2)), nullptr, 16));
        if (!offsets.empty()) {
          EXPECT_GT(offset, offsets.back());
        }
        offsets.push_back(offset);
        ASSERT_LT(offset + 0x63u, file.bytes.size());
        EXPECT_EQ(opcode, file.bytes[offset + 0x63]);
        EXPECT_TRUE(OperandsWellFormed(body.substr(9)));
        if (comment.find(unknown) != std::string_view::npos) ++marked_entries;
        if (opcode == 0x00) {
          EXPECT_EQ(comment, terminator);
          EXPECT_EQ(body.size(), 9u);
          after_mid_terminator = offset + 0x63 + 1 < file.bytes.size();
        }
        inner = opcode == 0x15                       ? 'e'
                : opcode == 0x58                     ? 'c'
                : opcode == 0x0B                     ? 'i'
                : (opcode == 0x1D || opcode == 0x1E) ? 'a'
                : opcode == 0x6A                     ? 'p'
                                                     : 0;
        continue;
      }
      // Inner lines belong to the entry above them, in the form of its kind.
      ASSERT_NE(inner, 0) << "inner line behind an entry without inner parts";
      switch (inner) {
        case 'e':
          ASSERT_EQ(body.substr(0, 4), "\t   ");
          ASSERT_TRUE(has_comment);
          if (comment == expression_end) {
            EXPECT_EQ(body.size(), 12u);
            EXPECT_TRUE(IsHex(body.substr(4)));
          } else {
            EXPECT_TRUE(IsHex(body.substr(4, 2)));
            EXPECT_TRUE(OperandsWellFormed(body.substr(6)));
          }
          break;
        case 'c':
          EXPECT_TRUE(IsHex(body.substr(1, 2)));
          EXPECT_TRUE(OperandsWellFormed(body.substr(3)));
          break;
        case 'i':
          ASSERT_EQ(body.substr(0, 2), "\t\t");
          EXPECT_TRUE(IsHex(body.substr(2, 2)));
          EXPECT_TRUE(OperandsWellFormed(body.substr(4)));
          EXPECT_TRUE(has_comment);
          break;
        case 'a':
          EXPECT_EQ(body.size(), 9u);
          EXPECT_TRUE(IsHex(body.substr(1)));
          EXPECT_FALSE(has_comment);
          break;
        case 'p':
          EXPECT_EQ(body[1], '"');
          EXPECT_TRUE(OperandsWellFormed("," + std::string(body.substr(1))));
          EXPECT_FALSE(has_comment);
          break;
      }
    }
    EXPECT_FALSE(after_mid_terminator);
    EXPECT_EQ(offsets, expected);
    EXPECT_EQ(marked_entries, unknown_instructions);
    // The file's listing ends with its terminator entry.
    ASSERT_FALSE(l.lines.empty());
    EXPECT_EQ(l.lines.back().substr(7), "00\t\t;" + terminator);
  }
  EXPECT_GT(level_messages, 0u);
  EXPECT_EQ(summary.unclosed_expressions.size(), level_messages);
  // The listing shows none itself: its caller does (RunScenarioStep).
  EXPECT_TRUE(ui.Texts(testing::UiEvent::kMessage).empty());

  // The fixed texts and the sample's texts are Shift-JIS that iconv reads back.
  EXPECT_EQ(FromCp932(dump).find("<iconv failed>"), std::string::npos);
}

}  // namespace
}  // namespace zodader
