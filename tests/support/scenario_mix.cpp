#include "support/scenario_mix.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "image/image_names.h"
#include "samples/rng.h"
#include "samples/scenario_assembler.h"
#include "scenario/catalogue.h"
#include "scenario/catalogue_table.h"

namespace zodader::testing {
namespace {

using samples::Label;
using samples::Rng;
using samples::ScenarioAssembler;

std::vector<uint8_t> BytesWhere(bool (*keep)(uint8_t)) {
  std::vector<uint8_t> bytes;
  for (int b = 0; b < 256; ++b) {
    if (keep(static_cast<uint8_t>(b))) bytes.push_back(static_cast<uint8_t>(b));
  }
  return bytes;
}

// The byte sets the mix draws from, read off the catalogue and the decoder's
// inner tables.
struct Tables {
  std::vector<uint8_t> known_opcodes =
      BytesWhere([](uint8_t op) { return catalogue::RowFor(op, Flavor::kConversion) != nullptr; });
  std::vector<uint8_t> unknown_opcodes =
      BytesWhere([](uint8_t op) { return catalogue::RowFor(op, Flavor::kConversion) == nullptr; });
  std::vector<uint8_t> comparisons = BytesWhere([](uint8_t e) { return IsComparison(e); });
  // 0x28 and 0x29 (the braces) are written apart.
  std::vector<uint8_t> plain_elements = BytesWhere([](uint8_t e) {
    return catalogue::IsKnownElement(e) && !IsComparison(e) && e != 0x28 && e != 0x29;
  });
  std::vector<uint8_t> unknown_elements =
      BytesWhere([](uint8_t e) { return !catalogue::IsKnownElement(e); });
  std::vector<uint8_t> number_kinds =
      BytesWhere([](uint8_t k) { return *catalogue::NumberKindLayout(k) != '\0'; });
  std::vector<uint8_t> item_kinds =
      BytesWhere([](uint8_t k) { return catalogue::ItemKindValues(k) >= 0; });
  std::vector<uint8_t> addend_kinds =
      BytesWhere([](uint8_t k) { return *catalogue::AddendLayout(k) != '\0'; });
};

const Tables& MixTables() {
  static const Tables tables;
  return tables;
}

enum class Names { kText, kPicture, kMusic };

struct Roles {
  Names strings = Names::kText;
  bool scenario_numbers = false;
  bool picture_texts = false;
};

class Mixer {
 public:
  Mixer(uint64_t seed, const MixOptions& options)
      : rng_(seed), options_(options), a_(options.entry_count) {}

  std::vector<uint8_t> Run() {
    const size_t n = options_.instructions;
    labels_.reserve(n + 1);
    for (size_t i = 0; i <= n; ++i) labels_.push_back(a_.NewLabel());
    for (size_t i = 0; i < n; ++i) {
      a_.Bind(labels_[i]);
      One();
    }
    a_.Bind(labels_[n]);
    return a_.Finish(options_.terminator);
  }

 private:
  // Values: mostly small, some at the packed-size boundaries, some long
  // encodings and side flags.
  uint32_t RandomValue() {
    switch (rng_.Below(8)) {
      case 0:
        return rng_.Below(16);
      case 1:
      case 2:
        return rng_.Below(64);
      case 3: {
        static constexpr uint32_t kEdges[] = {63, 64, 4095, 4096, 262143, 262144, 0x12345, 0x123};
        return kEdges[rng_.Below(8)];
      }
      case 4:
        return rng_.Below(4096);
      case 5:
        return rng_.Below(0x40000);
      case 6:
        return static_cast<uint32_t>(rng_.Next());
      default:
        return rng_.Below(300);
    }
  }

  void V() { V(RandomValue()); }
  void V(uint32_t value) {
    const int shortest = samples::ShortestValueLength(value);
    if (rng_.Chance(20)) {
      // A longer encoding than needed, or L = 0 for a small value; a side flag.
      int length = shortest + static_cast<int>(rng_.Below(3));
      if (value < 16 && rng_.Chance(30)) length = 0;
      if (length > 5) length = 5;
      a_.V(value, length, rng_.Chance(50));
    } else {
      a_.V(value);
    }
  }
  void Vs(int k) {
    for (int i = 0; i < k; ++i) V();
  }

  std::string RandomText(bool may_start_with_at) {
    std::string text;
    size_t length = rng_.Below(12);
    if (rng_.Chance(3)) length = 250 + rng_.Below(20);  // around the 255-byte cut
    static const char* const kPieces[] = {"\x82\xa0",
                                          "\x81\x96\x82\x60",
                                          "\x81\x96\x82\x63",
                                          "\x81\x79",
                                          "\x81\x7a",
                                          "\x82\xb1\x82\xea",
                                          "A",
                                          "z",
                                          "1",
                                          "\x81\x40",
                                          "\x83\x41",
                                          " "};
    while (text.size() < length) text += kPieces[rng_.Below(12)];
    if (!may_start_with_at && !text.empty() && text[0] == '@') text[0] = 'A';
    if (may_start_with_at && rng_.Chance(5)) text.insert(text.begin(), '@');
    return text;
  }

  std::string PictureName() {
    switch (rng_.Below(10)) {
      case 0:
        return "?";
      case 1:
        return "NOSUCH" + std::to_string(rng_.Below(100));
      case 2: {
        std::string name(ImageNameTable[rng_.Below(kImageNameCount)]);
        for (char& c : name) {
          if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        }
        return name;
      }
      default:
        return std::string(StripImageMarker(ImageNameTable[rng_.Below(kImageNameCount)]));
    }
  }

  std::string MusicName() {
    static const char* const kNames[] = {"BGM12", "300",     "1x2",         "12x",
                                         "",      "track07", "\x82\xa0\x35"};  // あ5
    return kNames[rng_.Below(7)];
  }

  // s: a name, another text, or a constant-string reference.
  void S(Names names) {
    if (rng_.Chance(15)) {
      const uint32_t index = rng_.Chance(20) ? 0x7FF0 + rng_.Below(32) : rng_.Below(300);
      a_.SRef(index);
    } else if (names == Names::kPicture) {
      a_.S(PictureName());
    } else if (names == Names::kMusic && rng_.Chance(60)) {
      a_.S(MusicName());
    } else {
      a_.S(RandomText(false));
    }
  }

  void Target() {
    switch (rng_.Below(10)) {
      case 0:
        a_.A(static_cast<uint32_t>(rng_.Next()));  // anywhere, mostly outside the map
        return;
      case 1:
        a_.A(rng_.Below(2000));  // maybe no instruction start
        return;
      case 2:
        // Just past the address: the next instruction when it is the last
        // operand (a 0x1C there is dropped).
        a_.A(a_.Here() + 4);
        return;
      default:
        a_.A(labels_[rng_.Below(static_cast<uint32_t>(labels_.size()))]);
    }
  }

  // An expression: the opening brace, then known elements (braces, stand-alone
  // elements, comparisons with their two values) up to the closing brace and
  // the address, or, rarely, an unknown element that abandons it there.
  void Expression() {
    a_.N(0x28);
    int level = 1;
    int elements = 0;
    while (level > 0) {
      const uint32_t pick = rng_.Below(100);
      if (pick < 3) {
        a_.N(Pick(tables_.unknown_elements));
        return;
      }
      if (pick < 20 && elements < 12) {
        a_.N(0x28);
        ++level;
      } else if (pick < 40 || elements >= 12) {
        a_.N(0x29);
        --level;
      } else if (pick < 55) {
        a_.N(Pick(tables_.plain_elements));
      } else {
        a_.N(Pick(tables_.comparisons));
        V();
        V();
      }
      ++elements;
    }
    Target();
  }

  void ChoiceList() {
    const uint32_t items = rng_.Below(8);
    for (uint32_t i = 0; i < items; ++i) {
      switch (rng_.Below(8)) {
        case 0:
        case 1:
          a_.N(0xFF);
          a_.T(RandomText(true));
          break;
        case 2:
        case 3:
          a_.N(0xFE);
          a_.T(RandomText(true));
          break;
        case 4: {
          const uint8_t kind =
              rng_.Chance(70) ? Pick(tables_.number_kinds) : static_cast<uint8_t>(rng_.Below(8));
          a_.N(0x10).N(kind);
          Layout(catalogue::NumberKindLayout(kind));
          break;
        }
        default: {
          static constexpr uint8_t kOther[] = {0x00, 0x22, 0x28, 0x41, 0x99};
          a_.N(kOther[rng_.Below(5)]);
        }
      }
    }
    a_.N(0x23);
  }

  void PictureItem() {
    const uint8_t kind =
        rng_.Chance(85) ? Pick(tables_.item_kinds) : static_cast<uint8_t>(rng_.Below(10));
    a_.N(kind);
    const int values = catalogue::ItemKindValues(kind);
    if (values < 0) return;
    S(rng_.Chance(50) ? Names::kPicture : Names::kText);
    Vs(values);
  }

  void Addend() {
    const uint8_t kind =
        rng_.Chance(80) ? Pick(tables_.addend_kinds) : static_cast<uint8_t>(rng_.Below(256));
    a_.N(kind);
    Layout(catalogue::AddendLayout(kind));
  }

  void TitlePairs() {
    for (uint32_t k = rng_.Below(3); k > 0; --k) {
      a_.N(static_cast<uint8_t>(1 + rng_.Below(255)));
      a_.T(RandomText(true));
    }
    a_.N(0x00);
  }

  // Values up to the ending 0x00: shortest encodings, which never start with 0x00.
  void ValueList() {
    for (uint32_t k = rng_.Below(5); k > 0; --k) {
      const uint32_t v = RandomValue();
      a_.V(v, samples::ShortestValueLength(v));
    }
    a_.N(0x00);
  }

  uint8_t CountByte() {
    return static_cast<uint8_t>(rng_.Chance(90) ? rng_.Below(6) : rng_.Below(40));
  }

  // Writes operands for the layout characters [begin, end) of a catalogue row.
  void Group(const char* begin, const char* end) {
    uint32_t count = 0;
    for (const char* p = begin; p < end; ++p) {
      switch (*p) {
        case 'n':
          a_.N(static_cast<uint8_t>(rng_.Below(256)));
          break;
        case 'v':
          if (roles_.scenario_numbers && rng_.Chance(80)) {
            static constexpr uint32_t kNumbers[] = {163, 444, 703, 7, 501, 250, 0};
            V(kNumbers[rng_.Below(7)]);
          } else {
            V();
          }
          break;
        case 'f':
        case 'b':
        case '@':
          V();
          break;
        case 's':
          S(roles_.strings);
          break;
        case 't':
          if (roles_.picture_texts && rng_.Chance(70)) {
            a_.T(PictureName());
          } else {
            a_.T(RandomText(true));
          }
          break;
        case 'a':
          Target();
          break;
        case 'x':
          a_.X(static_cast<uint32_t>(rng_.Next()));
          break;
        case 'k':
          count = CountByte();
          a_.N(static_cast<uint8_t>(count));
          break;
        case '[': {
          const char* close = p + 1;
          while (close < end && *close != ']') ++close;
          for (uint32_t i = 0; i < count; ++i) Group(p + 1, close);
          p = close;
          break;
        }
        case 'Z':
          ValueList();
          break;
        case 'E':
          Expression();
          break;
        case 'C':
          ChoiceList();
          break;
        case 'I':
          PictureItem();
          break;
        case 'J':
          Addend();
          break;
        case 'P':
          TitlePairs();
          break;
        default:
          // A structure the catalogue gained and the mix cannot write yet: stop
          // loudly rather than write files that miss it.
          std::fprintf(stderr, "scenario mix: unknown layout character '%c'\n", *p);
          std::abort();
      }
    }
  }

  void Layout(const char* layout) {
    const char* end = layout;
    while (*end != '\0') ++end;
    Group(layout, end);
  }

  // What the conversion makes of some operands, which the layouts do not say:
  // the names of pictures and music, the scenario numbers of 0x16, the picture
  // names that 0x59 0x01 stores.
  static Roles RolesOf(uint8_t opcode) {
    Roles r;
    if (opcode == 0x0B || opcode == 0x0C) r.strings = Names::kPicture;
    if (opcode == 0x0E) r.strings = Names::kMusic;
    r.scenario_numbers = opcode == 0x16;
    r.picture_texts = opcode == 0x59;
    return r;
  }

  // A sub-opcode: mostly one of a row's, sometimes any byte (with or without a row).
  uint8_t PickSub(const catalogue::OpcodeRow& row) {
    if (!row.subs.empty() && rng_.Chance(85)) {
      const catalogue::SubRow& s = row.subs[rng_.Below(static_cast<uint32_t>(row.subs.size()))];
      return static_cast<uint8_t>(s.first + rng_.Below(s.last - s.first + 1u));
    }
    return static_cast<uint8_t>(rng_.Chance(50) ? rng_.Below(8) : rng_.Below(256));
  }

  // One instruction with operands from its catalogue row (the unknown-sub-opcode
  // layout for a sub-opcode without a row; the opcode alone for an unknown one).
  void Instruction(uint8_t opcode) {
    const catalogue::OpcodeRow* row = catalogue::RowFor(opcode, Flavor::kConversion);
    roles_ = RolesOf(opcode);
    if (row == nullptr) {
      a_.Op(opcode);
    } else if (!row->has_sub) {
      a_.Op(opcode);
      Layout(row->layout);
    } else {
      const uint8_t sub = PickSub(*row);
      a_.Op(opcode, sub);
      const char* layout = catalogue::SubLayout(*row, sub);
      Layout(layout != nullptr ? layout : row->unknown_sub_layout);
    }
  }

  void Message() {
    Instruction(rng_.Chance(50) ? 0xFE : 0xFF);
    if (rng_.Chance(40)) a_.Op(0x01);  // merged key wait
  }

  void Noise() {
    const uint32_t k = 1 + rng_.Below(4);
    for (uint32_t i = 0; i < k; ++i) a_.N(static_cast<uint8_t>(rng_.Below(256)));
  }

  void One() {
    if (options_.filler_percent != 0 && rng_.Chance(options_.filler_percent)) {
      a_.Op(catalogue::kFlagValueFirst).V(1).V(0x1000);  // f = v
      return;
    }
    if (rng_.Below(100) < options_.noise_percent) {
      Noise();
      return;
    }
    // Besides the whole catalogue, more of what the passes rewrite: messages,
    // jumps and conditions, names and choices.
    static constexpr uint8_t kFlow[] = {0x15, 0x16, 0x1B, 0x1C, 0x1C, 0x1D, 0x1E};
    static constexpr uint8_t kNamed[] = {0x0B, 0x0B, 0x0E, 0x58, 0x59, 0x18, 0x19};
    switch (rng_.Below(20)) {
      case 0:
      case 1:
      case 2:
        Message();
        return;
      case 3:
      case 4:
        Instruction(Pick(tables_.unknown_opcodes));
        return;
      case 5:
      case 6:
        Instruction(kFlow[rng_.Below(sizeof kFlow)]);
        return;
      case 7:
      case 8:
        Instruction(kNamed[rng_.Below(sizeof kNamed)]);
        return;
      default:
        Instruction(Pick(tables_.known_opcodes));
        return;
    }
  }

  uint8_t Pick(const std::vector<uint8_t>& bytes) {
    return bytes[rng_.Below(static_cast<uint32_t>(bytes.size()))];
  }

  const Tables& tables_ = MixTables();
  Rng rng_;
  MixOptions options_;
  Roles roles_;
  ScenarioAssembler a_;
  std::vector<Label> labels_;
};

}  // namespace

std::vector<uint8_t> GenerateScenarioMix(uint64_t seed, const MixOptions& options) {
  return Mixer(seed, options).Run();
}

}  // namespace zodader::testing
