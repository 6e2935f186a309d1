#include "support/scenario_mix.h"

#include <string>

#include "image/image_names.h"
#include "samples/rng.h"
#include "samples/scenario_assembler.h"

namespace zodader::testing {
namespace {

using samples::Label;
using samples::Rng;
using samples::ScenarioAssembler;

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

  void T() { a_.T(RandomText(true)); }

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

  // s: a name, another text, or a constant-string reference.
  void S(bool picture) {
    if (rng_.Chance(15)) {
      const uint32_t index = rng_.Chance(20) ? 0x7FF0 + rng_.Below(32) : rng_.Below(300);
      a_.SRef(index);
    } else if (picture) {
      a_.S(PictureName());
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
      default:
        a_.A(labels_[rng_.Below(static_cast<uint32_t>(labels_.size()))]);
    }
  }

  void Expression() {
    a_.Op(0x15).N(0x28);
    int level = 1;
    int elements = 0;
    while (level > 0) {
      const uint32_t pick = rng_.Below(100);
      if (pick < 3) {
        static constexpr uint8_t kUnknown[] = {0x00, 0x25, 0x2B, 0x35, 0x56, 0x77, 0xFF};
        a_.N(kUnknown[rng_.Below(7)]);  // abandoned: no address
        return;
      }
      if (pick < 20 && elements < 12) {
        a_.N(0x28);
        ++level;
      } else if (pick < 40 || elements >= 12) {
        a_.N(0x29);
        --level;
      } else if (pick < 55) {
        static constexpr uint8_t kOps[] = {0x26, 0x27, 0x2A};
        a_.N(kOps[rng_.Below(3)]);
      } else {
        a_.N(static_cast<uint8_t>(0x36 + rng_.Below(0x20)));
        V();
        V();
      }
      ++elements;
    }
    Target();
  }

  void Choice() {
    const uint8_t sub = static_cast<uint8_t>(rng_.Chance(85) ? 1 + rng_.Below(3) : rng_.Below(8));
    a_.Op(0x58, sub);
    if (sub < 1 || sub > 3) return;
    V();
    if (sub == 3) V();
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
          const uint8_t kind = static_cast<uint8_t>(rng_.Below(6));
          a_.N(0x10).N(kind);
          if (kind == 1 || kind == 3) V();
          if (kind == 2) Vs(2);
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
    const uint8_t kind = static_cast<uint8_t>(rng_.Chance(85) ? 1 + rng_.Below(4) : rng_.Below(10));
    a_.N(kind);
    switch (kind) {
      case 1:
        S(false);
        break;
      case 2:
        S(true);
        V();
        break;
      case 3:
        S(false);
        Vs(6);
        break;
      case 4:
        S(false);
        Vs(7);
        break;
      default:
        break;
    }
  }

  void Picture() {
    static constexpr uint8_t kSubs[] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x10, 0x22, 0x24,
                                        0x23, 0x25, 0x30, 0x31, 0x32, 0x33, 0x50, 0x54, 0x07};
    const uint8_t sub = kSubs[rng_.Below(sizeof kSubs)];
    a_.Op(0x0B, sub);
    switch (sub) {
      case 0x01:
      case 0x03:
      case 0x05:
      case 0x10:
        S(true);
        V();
        break;
      case 0x02:
      case 0x04:
      case 0x06:
        S(true);
        Vs(15);
        break;
      case 0x22:
      case 0x24: {
        const uint32_t k = rng_.Chance(90) ? rng_.Below(6) : rng_.Below(40);
        a_.N(static_cast<uint8_t>(k));
        if (sub == 0x22) {
          S(true);
        } else {
          V();
        }
        V();
        for (uint32_t i = 0; i < k; ++i) PictureItem();
        break;
      }
      case 0x23:
      case 0x25:
        a_.N(static_cast<uint8_t>(rng_.Below(256)));
        V();
        break;
      case 0x31:
      case 0x32:
      case 0x33:
        V();
        break;
      default:
        break;
    }
  }

  void Music() {
    static constexpr uint8_t kSubs[] = {0x01, 0x02, 0x03, 0x05, 0x06, 0x07, 0x10, 0x30, 0x31,
                                        0x50, 0x51, 0x52, 0x60, 0x70, 0x72, 0x78, 0x04, 0x79};
    const uint8_t sub = kSubs[rng_.Below(sizeof kSubs)];
    a_.Op(0x0E, sub);
    switch (sub) {
      case 0x01:
      case 0x02:
      case 0x03:
      case 0x05:
      case 0x06:
      case 0x07:
        if (rng_.Chance(10)) {
          a_.SRef(rng_.Below(100));
        } else {
          static const char* const kNames[] = {"BGM12", "300",     "1x2",         "12x",
                                               "",      "track07", "\x82\xa0\x35"};  // あ5
          a_.S(kNames[rng_.Below(7)]);
        }
        break;
      case 0x10:
        V();
        break;
      case 0x30:
        S(false);
        break;
      case 0x31:
        S(false);
        V();
        break;
      case 0x50:
      case 0x70:
        a_.T(RandomText(true));
        Vs(4);
        break;
      case 0x51:
      case 0x72:
        Vs(4);
        break;
      case 0x52:
        a_.T(RandomText(true));
        break;
      default:
        break;
    }
  }

  void ConstString() {
    const uint8_t sub = static_cast<uint8_t>(rng_.Chance(90) ? 1 + rng_.Below(8) : rng_.Below(40));
    a_.Op(0x59, sub);
    V();  // the first value, for every sub-opcode
    switch (sub) {
      case 0x01:
        a_.T(PictureName());
        break;
      case 0x02:
      case 0x04:
      case 0x05:
      case 0x08:
        V();
        break;
      case 0x03:
      case 0x06:
        Vs(2);
        break;
      default:  // 0x07 and unknown sub-opcodes: the first value only
        break;
    }
  }

  void Flags() {
    switch (rng_.Below(10)) {
      case 0: {
        const uint8_t sub =
            static_cast<uint8_t>(rng_.Chance(85) ? 1 + rng_.Below(2) : rng_.Below(6));
        a_.Op(0x5B, sub);
        if (sub == 1 || sub == 2) {
          V();
          const uint32_t k = rng_.Below(5);
          for (uint32_t i = 0; i < k; ++i) {
            uint32_t v = RandomValue();
            a_.V(v, samples::ShortestValueLength(v));  // a list value never starts with 0x00
          }
          a_.N(0x00);
        }
        return;
      }
      case 1:
      case 2:
        a_.Op(rng_.Chance(50) ? 0x5C : 0x5D, static_cast<uint8_t>(rng_.Below(4)));
        Vs(3);
        return;
      case 3: {
        static constexpr uint8_t kSubs[] = {0x01, 0x01, 0x10, 0x20, 0x02, 0x30};
        const uint8_t sub = kSubs[rng_.Below(6)];
        a_.Op(0x5F, sub);
        if (sub == 0x01) {
          V();
          static constexpr uint8_t kKinds[] = {0x01, 0x02, 0x11, 0x12, 0x05, 0x00};
          const uint8_t kind = kKinds[rng_.Below(6)];
          a_.N(kind);
          if (kind == 0x01 || kind == 0x11) V();
          if (kind == 0x02 || kind == 0x12) Vs(2);
        } else if (sub == 0x10) {
          Vs(3);
        } else if (sub == 0x20) {
          const uint32_t k = rng_.Below(4);
          a_.N(static_cast<uint8_t>(k));
          Vs(2 + static_cast<int>(k));
        }
        return;
      }
      case 4:
        a_.Op(0x56);
        V();
        return;
      case 5:
        a_.Op(0x57);
        Vs(3);
        return;
      default: {
        static constexpr uint8_t kOps[] = {0x37, 0x39, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F,
                                           0x40, 0x41, 0x42, 0x43, 0x49, 0x4A, 0x4B,
                                           0x4C, 0x4D, 0x4E, 0x4F, 0x50, 0x51};
        a_.Op(kOps[rng_.Below(sizeof kOps)]);
        Vs(2);
      }
    }
  }

  void Timing() {
    if (rng_.Chance(40)) {
      const uint8_t sub = static_cast<uint8_t>(rng_.Chance(70) ? 0x01 : rng_.Below(5));
      a_.Op(0x18, sub);
      if (sub == 0x01) V();
      return;
    }
    static constexpr uint8_t kSubs[] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06,
                                        0x10, 0x11, 0x12, 0x13, 0x07, 0x20};
    const uint8_t sub = kSubs[rng_.Below(sizeof kSubs)];
    a_.Op(0x19, sub);
    if (sub == 0x01 || sub == 0x04 || sub == 0x06) V();
    if (sub == 0x02 || sub == 0x05) Vs(2);
  }

  // Instructions that the conversion reads and drops.
  void Dropped() {
    switch (rng_.Below(14)) {
      case 0:
        a_.Op(rng_.Chance(50) ? 0x02 : 0x04).N(static_cast<uint8_t>(rng_.Below(256)));
        return;
      case 1:
        a_.Op(rng_.Chance(50) ? 0x05 : 0x06);
        V();
        return;
      case 2:
        a_.Op(0x0C, 0x11);
        S(true);
        for (uint32_t k = rng_.Below(4); k > 0; --k) a_.V(1 + rng_.Below(200));
        a_.N(0x00);
        return;
      case 3:
        a_.Op(0x0C, 0x13);
        S(true);
        Vs(4);
        return;
      case 4:
        a_.Op(0x13, 0x04);
        Vs(4);
        return;
      case 5:
        a_.Op(0x60, 0x04);
        for (uint32_t k = rng_.Below(3); k > 0; --k) {
          a_.N(static_cast<uint8_t>(1 + rng_.Below(255)));
          a_.T(RandomText(true));
        }
        a_.N(0x00);
        return;
      case 6:
        a_.Op(0x64, 0x02);
        Vs(8);
        return;
      case 7:
        a_.Op(0x67, 0x22);
        Vs(18);
        return;
      case 8:
        a_.Op(0x69);
        Vs(6);
        return;
      case 9: {
        a_.Op(0x6A, 0x10).N(static_cast<uint8_t>(rng_.Below(4)));
        const uint32_t k = rng_.Below(3);
        a_.N(static_cast<uint8_t>(k));
        Vs(3);
        for (uint32_t i = 0; i < k; ++i) {
          a_.T(RandomText(true));
          V();
        }
        return;
      }
      case 10:
        a_.Op(0x73, static_cast<uint8_t>(0x10 + rng_.Below(0x20)));
        V();
        return;
      case 11:
        a_.Op(0x76);
        V();
        return;
      case 12:
        a_.Op(0x70, 0x01);
        Vs(4);
        return;
      default:
        a_.Op(0x75, static_cast<uint8_t>(rng_.Below(0x30)));  // known and unknown
        V();
        return;
    }
  }

  void Unknown() {
    static constexpr uint8_t kOps[] = {0x00, 0x03, 0x07, 0x0A, 0x0D, 0x0F, 0x10, 0x11, 0x14,
                                       0x1A, 0x1F, 0x21, 0x2B, 0x36, 0x38, 0x3A, 0x44, 0x48,
                                       0x52, 0x5A, 0x5E, 0x61, 0x6B, 0x77, 0x80, 0xFC, 0xFD};
    a_.Op(kOps[rng_.Below(sizeof kOps)]);
  }

  void Flow() {
    switch (rng_.Below(8)) {
      case 0:
        a_.Op(0x01);
        return;
      case 1: {
        const uint8_t sub =
            static_cast<uint8_t>(rng_.Chance(80) ? 1 + rng_.Below(2) : rng_.Below(8));
        a_.Op(0x16, sub);
        static constexpr uint32_t kNumbers[] = {163, 444, 703, 7, 501, 250, 0};
        V(rng_.Chance(80) ? kNumbers[rng_.Below(7)] : RandomValue());
        return;
      }
      case 2:
        a_.Op(0x1B);
        Target();
        return;
      case 3:
      case 4: {
        const uint32_t here = a_.Here();
        a_.Op(0x1C);
        if (rng_.Chance(25)) {
          a_.A(here + 5);  // to the next instruction: dropped
        } else {
          Target();
        }
        return;
      }
      case 5: {
        a_.Op(rng_.Chance(50) ? 0x1D : 0x1E);
        const uint32_t k = rng_.Below(5);
        a_.N(static_cast<uint8_t>(k));
        V();
        for (uint32_t i = 0; i < k; ++i) Target();
        return;
      }
      default:
        Expression();
        return;
    }
  }

  void Message() {
    if (rng_.Chance(50)) {
      a_.Op(0xFE);
    } else {
      a_.Op(0xFF).X(static_cast<uint32_t>(rng_.Next()));
    }
    a_.T(RandomText(true));
    if (rng_.Chance(40)) a_.Op(0x01);  // merged key wait
  }

  void Noise() {
    const uint32_t k = 1 + rng_.Below(4);
    for (uint32_t i = 0; i < k; ++i) a_.N(static_cast<uint8_t>(rng_.Below(256)));
  }

  void One() {
    if (options_.filler_percent != 0 && rng_.Chance(options_.filler_percent)) {
      a_.Op(0x3B).V(1).V(0x1000);
      return;
    }
    if (rng_.Below(100) < options_.noise_percent) {
      Noise();
      return;
    }
    switch (rng_.Below(20)) {
      case 0:
      case 1:
      case 2:
        Flow();
        return;
      case 3:
      case 4:
      case 5:
        Message();
        return;
      case 6:
        Choice();
        return;
      case 7:
      case 8:
      case 9:
        Flags();
        return;
      case 10:
        ConstString();
        return;
      case 11:
      case 12:
        Picture();
        return;
      case 13:
        Music();
        return;
      case 14:
        Timing();
        return;
      case 15:
      case 16:
        Dropped();
        return;
      default:
        Unknown();
        return;
    }
  }

  Rng rng_;
  MixOptions options_;
  ScenarioAssembler a_;
  std::vector<Label> labels_;
};

}  // namespace

std::vector<uint8_t> GenerateScenarioMix(uint64_t seed, const MixOptions& options) {
  return Mixer(seed, options).Run();
}

}  // namespace zodader::testing
