/*
 * Checks, byte for byte, what the conversion writes for scenario instructions. A lambda assembles
 * a small input, Out runs ConvertFile on it and returns the resulting code, and the test compares
 * this with literal bytes, joined by Cat and completed by Padded where the length needs it. Tests
 * that also look at texts, messages or issues take the whole Converted result through a pointer,
 * and a later call with the same pointer replaces it. CheckCases runs tables of such inputs. Near
 * the end, converted code also goes back through DecodeOutputFile, and a set of table rows shows
 * which rows no case has written.
 */
#include "convert/rules.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "convert/lookups.h"
#include "image/image_names.h"
#include "inspect/output_code.h"
#include "pass_fixture.h"
#include "samples/scenario_assembler.h"
#include "seendb/instructions.h"

namespace zodader::testing {
namespace {

using samples::ScenarioAssembler;

// Pass 3's output (with its pad byte) for a file whose code is what `build`
// assembles; `keep` receives the whole result.
template <typename Build>
Bytes Out(Build build, std::initializer_list<std::string_view> texts = {},
          Converted* keep = nullptr) {
  // The assembler is new for each call, so an address in a lambda counts from the first
  // instruction that this lambda assembles, which stands at 0.
  ScenarioAssembler a;
  build(a);
  Converted c = ConvertFile(a.Finish(), texts);
  // The code is copied before `c` is moved into `keep`; reading it from `c` after the move would
  // return a moved-from buffer.
  Bytes code = c.code;
  if (keep != nullptr) *keep = std::move(c);
  return code;
}

// Gives the name as a scenario spells it, without the marker the table entry may carry. The
// position equals the number the conversion writes, so PictureName(564) is expected back as 0x02
// 0x34. Position 0 must not be passed, since the subtraction would wrap around.
std::string PictureName(size_t position) {  // 1-based
  return std::string(StripImageMarker(ImageNameTable.at(position - 1)));
}

// --- Program flow ---

TEST(RulesFlow, Jumps) {
  // To the instruction right behind it: nothing at all.
  EXPECT_EQ(Out([](ScenarioAssembler& a) { a.Op(0x1C).A(5); }), Bytes{});
  // Target 0 is the jump itself. It is not the jump's own offset plus 5, so the jump stays, with
  // an output address of three bytes.
  EXPECT_EQ(Out([](ScenarioAssembler& a) { a.Op(0x1C).A(0); }), (Bytes{0x1C, 0, 0, 0}));
  // The jump stands at input offset 2 and goes back to the instruction at 1. Nothing before it
  // changes length, so the output address is also 1, with the most significant byte first.
  EXPECT_EQ(Out([](ScenarioAssembler& a) {
              a.Op(0x01);
              a.Op(0x01);
              a.Op(0x1C).A(1);
            }),
            (Bytes{0x01, 0x01, 0x1C, 0, 0, 1}));
  // A target that is no instruction start, or outside the map.
  EXPECT_EQ(Out([](ScenarioAssembler& a) { a.Op(0x1B).A(3); }), (Bytes{0x1B, 0, 0, 0}));
  // The largest 32-bit address must end as address 0, like any other target without an
  // instruction, and must not be used as an index as it stands.
  EXPECT_EQ(Out([](ScenarioAssembler& a) { a.Op(0x1B).A(0xFFFFFFFF); }), (Bytes{0x1B, 0, 0, 0}));
  // 262144 is 2^18, a bound that a target must stay below to be found in the map.
  EXPECT_EQ(Out([](ScenarioAssembler& a) { a.Op(0x1B).A(262144); }), (Bytes{0x1B, 0, 0, 0}));
  // The drop compares with the jump's own offset + 5, whatever follows.
  EXPECT_EQ(Out([](ScenarioAssembler& a) {
              // The first jump is at 1 and targets 6, its own end, so it is dropped. The second is
              // at 6 and targets itself, which is not 6 + 5, so it stays. With the first one gone,
              // input offset 6 has become output offset 1, and that is the address written.
              a.Op(0x01);
              a.Op(0x1C).A(1 + 5);
              a.Op(0x1C).A(1 + 5);
            }),
            Padded({0x01, 0x1C, 0, 0, 1}));
}

// A jump table keeps its count byte and its addresses, but the value that selects the entry is
// read and left out of the output.
TEST(RulesFlow, IndirectCallsAndJumps) {
  // A count of 0 leaves opcode and count. The two bytes are already an even length, so no pad
  // follows.
  EXPECT_EQ(Out([](ScenarioAssembler& a) { a.Op(0x1D).N(0).V(0x123); }), (Bytes{0x1D, 0x00}));
  EXPECT_EQ(Out([](ScenarioAssembler& a) {
              a.Op(0x01);
              // The selecting value takes three input bytes, so the closing 0x01 stands at 1 + 1 +
              // 1 + 3 + 8 = 14. In the output the instruction is 1 + 1 + 2 * 3 = 8 bytes long and
              // starts at 1, which moves that 0x01 to 9, the second address written.
              a.Op(0x1E).N(2).V(0x12345).A(0).A(14);
              a.Op(0x01);
            }),
            (Bytes{0x01, 0x1E, 0x02, 0, 0, 0, 0, 0, 9, 0x01}));
}

// The input's file number is translated into another number, written as two bytes with the high
// byte first: 163 becomes 1 and 444 becomes 52. The result has this fixed width even when it is
// small, unlike ordinary values.
TEST(RulesFlow, OtherScenarioFiles) {
  EXPECT_EQ(Out([](ScenarioAssembler& a) { a.Op(0x16, 0x01).V(163); }),
            (Bytes{0x16, 0x01, 0x00, 0x01}));
  EXPECT_EQ(Out([](ScenarioAssembler& a) { a.Op(0x16, 0x02).V(444); }),
            (Bytes{0x16, 0x02, 0x00, 52}));
  EXPECT_EQ(Out([](ScenarioAssembler& a) { a.Op(0x16, 0x01).V(703); }),
            (Bytes{0x16, 0x01, 0x00, 0x00}));
  // A number without a translation still yields a complete instruction, with 0 in the two bytes,
  // so the output keeps its length.
  EXPECT_EQ(Out([](ScenarioAssembler& a) { a.Op(0x16, 0x01).V(7); }),
            (Bytes{0x16, 0x01, 0x00, 0x00}));
  // All bits set must take the same way to 0 as an ordinary number without a translation.
  EXPECT_EQ(Out([](ScenarioAssembler& a) { a.Op(0x16, 0x01).V(0xFFFFFFFF); }),  // -1
            (Bytes{0x16, 0x01, 0x00, 0x00}));
  // Any sub-opcode reads its value and is written.
  EXPECT_EQ(Out([](ScenarioAssembler& a) { a.Op(0x16, 0x05).V(163, 3); }),
            (Bytes{0x16, 0x05, 0x00, 0x01}));
}

// The condition is copied element by element with its values encoded again, while its first byte
// is left out. The end is found by nesting: the byte left out still counts as an opening brace,
// and the 0x29 that matches it is followed by the address.
TEST(RulesFlow, ConditionWithoutItsOpeningBrace) {
  const Bytes out = Out([](ScenarioAssembler& a) {
    a.Op(0x01);
    a.Op(0x15).Raw({0x28, 0x28, 0x37}).B(5).V(0x123).Raw({0x26, 0x38}).B(0x12345).B(7);
    // The first 0x29 closes the inner brace, so the condition goes on with 0x27. The second one
    // closes the outermost level, and the three address bytes come right behind it.
    a.Raw({0x29, 0x27, 0x55}).F(1).F(2).Raw({0x2A, 0x29}).A(0);
  });
  // Output values are split into groups of six bits, highest first, and 0x40 marks a byte that has
  // another behind it. 0x123 is 4 * 64 + 0x23 and becomes 0x44 0x23; 0x12345 splits into 0x12,
  // 0x0D and 0x05 and becomes 0x52 0x4D 0x05.
  EXPECT_EQ(out, Padded({0x01, 0x15, 0x28, 0x37, 0x05, 0x44, 0x23, 0x26, 0x38, 0x52, 0x4D, 0x05,
                         0x07, 0x29, 0x27, 0x55, 0x01, 0x02, 0x2A, 0x29, 0x00, 0x00, 0x00}));
  // Abandoned at an unknown element: that byte is written, no address; the next
  // input byte is an opcode.
  EXPECT_EQ(Out([](ScenarioAssembler& a) {
              // The elements written before the unknown 0x77 stay in the output. The 0x01 behind
              // it must come out as an instruction of its own, which shows that no address was
              // read from the input either.
              a.Op(0x15).Raw({0x28, 0x36}).B(5).V(0x123).Raw({0x77});
              a.Op(0x01);
            }),
            Padded({0x15, 0x36, 0x05, 0x44, 0x23, 0x77, 0x01}));
  // The first byte is stepped over unread, whatever it is.
  EXPECT_EQ(Out([](ScenarioAssembler& a) {
              // 0x99 stands where the opening brace would be. It is neither checked nor written,
              // and the 0x29 still ends the condition at the outermost level.
              a.Op(0x15).Raw({0x99, 0x3B}).F(1).V(2).N(0x29).A(0);
            }),
            (Bytes{0x15, 0x3B, 0x01, 0x02, 0x29, 0, 0, 0}));
  // Side flags and long encodings of the input are not carried over.
  EXPECT_EQ(Out([](ScenarioAssembler& a) {
              // 0x40000 is 2^18, one more than three groups of six bits can hold. Its low 18 bits
              // are all zero, yet three bytes are written, 0x40 0x40 0x00, because the length
              // follows from the size of the value and not from the bits that are left.
              a.Op(0x15).N(0x28).N(0x3B).V(1, 5, true).V(0x40000, 5).N(0x29).A(0);
            }),
            (Bytes{0x15, 0x3B, 0x01, 0x40, 0x40, 0x00, 0x29, 0, 0, 0}));
}

// --- Texts and choices ---

TEST(RulesTexts, MessagesAndKeyWaits) {
  // Filled by Out and needed afterwards, because the expected text references come from this very
  // conversion and cannot be written as literals.
  Converted c;
  Bytes out = Out(
      [](ScenarioAssembler& a) {
        // This text is followed by 0x18, not by a key wait, so its opcode stays 0xFE.
        a.Op(0xFE).T("TXT");
        a.Op(0x18, 0x02);
        // The same text directly before a 0x01 becomes 0xFC, and the 0x01 is absorbed: it does not
        // appear in the output as a separate byte.
        a.Op(0xFE).T("TXT");
        a.Op(0x01);
        // The 0xFF message merges with its key wait in the same way, into 0xFD. The number
        // 0x11223344 is read and leaves nothing in the output.
        a.Op(0xFF).X(0x11223344).T("OTHER");
        a.Op(0x01);
        // With no key wait behind it, the last message keeps 0xFF.
        a.Op(0xFF).X(0).T("@abc");  // a leading 0x40 is an ordinary character
      },
      {"TXT", "OTHER", "@abc"}, &c);
  EXPECT_EQ(out, Cat({{0xFE},
                      c.TextRef("TXT"),
                      {0x18, 0x02},
                      {0xFC},
                      c.TextRef("TXT"),
                      {0xFD},
                      c.TextRef("OTHER"),
                      {0xFF},
                      c.TextRef("@abc")}));
  // Guards the comparison above: if two different texts shared a reference, mixing them up would
  // go unnoticed.
  EXPECT_NE(c.TextRef("TXT"), c.TextRef("OTHER"));
  // No misses means that every text the conversion asked for was among those given to Out.
  EXPECT_EQ(c.pool->misses(), 0u);
}

TEST(RulesTexts, LongTextsAreLookedUpByTheirFirst255Bytes) {
  const std::string long_text(300, 'A');
  Converted c;
  // Only the 255-byte prefix is given as a known text. A lookup by the full 300 bytes would count
  // as a miss.
  const Bytes out =
      Out([&](ScenarioAssembler& a) { a.Op(0xFE).T(long_text); }, {long_text.substr(0, 255)}, &c);
  EXPECT_EQ(out, Cat({{0xFE}, c.TextRef(long_text.substr(0, 255))}));
  EXPECT_EQ(c.pool->misses(), 0u);
}

// The byte behind 0x58 is not the input's sub-opcode but the number of texts, known only once the
// list has been read. Here it is 2, for T1 and T2; the entries between them do not count.
TEST(RulesChoices, CountFilledInAtTheEnd) {
  Converted c;
  const Bytes out = Out(
      [](ScenarioAssembler& a) {
        // The flag number 5 and the byte 0x22 are read and dropped. 0xFF introduces the first
        // text, of which only the reference is written, without a kind byte.
        a.Op(0x58, 0x01).F(5).N(0x22).N(0xFF).T("T1");
        // The 0x10 is dropped, while the kind byte behind it is written, followed by the operands
        // of that kind.
        a.N(0x10).N(0x01).V(0x123);
        a.N(0x10).N(0x02).V(5).V(0x12345);
        a.N(0x10).N(0x03).At(9);
        // Both 0xFE and 0xFF introduce a text. The bytes 0x00 and 0x28 leave nothing, 0x10 0x04 is
        // a kind without operands, and 0x23 ends the list.
        a.N(0xFE).T("T2").Raw({0x00, 0x28, 0x10, 0x04, 0x23});
      },
      {"T1", "T2"}, &c);
  EXPECT_EQ(out, Padded(Cat({{0x58, 0x02},
                             c.TextRef("T1"),
                             {0x01, 0x44, 0x23},
                             {0x02, 0x05, 0x52, 0x4D, 0x05},
                             {0x03, 0x09},
                             c.TextRef("T2"),
                             {0x04}})));
}

// Sub-opcodes 0x02 and 0x03 share the list format of 0x01, and 0x03 has one more value in front,
// which is dropped. The output does not tell the three apart, since a count takes the place of the
// sub-opcode.
TEST(RulesChoices, SubOpcodes) {
  Converted c;
  const Bytes out =
      Out([](ScenarioAssembler& a) { a.Op(0x58, 0x03).F(5).V(0x123).N(0xFF).T("A").N(0x23); },
          {"A"}, &c);
  EXPECT_EQ(out, Padded(Cat({{0x58, 0x01}, c.TextRef("A")})));
  // An empty list is still written, with a count of 0.
  EXPECT_EQ(Out([](ScenarioAssembler& a) { a.Op(0x58, 0x02).F(5).N(0x23); }), (Bytes{0x58, 0x00}));
  // Other sub-opcodes: the byte 0x58; the next input byte is an opcode.
  EXPECT_EQ(Out([](ScenarioAssembler& a) { a.Op(0x58, 0x04).Op(0x01); }), (Bytes{0x58, 0x01}));
  // In these expectations the second byte is the key wait converted as its own instruction, not a
  // count of 1.
  EXPECT_EQ(Out([](ScenarioAssembler& a) { a.Op(0x58, 0x00).Op(0x01); }), (Bytes{0x58, 0x01}));
  EXPECT_EQ(Out([](ScenarioAssembler& a) { a.Op(0x58, 0x77).Op(0x01); }), (Bytes{0x58, 0x01}));
}

// The count has a single byte, so 257 texts give 257 - 256 = 1, while the texts themselves are all
// written.
TEST(RulesChoices, CountKeepsItsLow8Bits) {
  Converted c;
  const Bytes out = Out(
      [](ScenarioAssembler& a) {
        a.Op(0x58, 0x01).F(0);
        for (int i = 0; i < 257; ++i) a.N(0xFE).T("X");
        a.N(0x23);
      },
      {"X"}, &c);
  // Opcode and count take 2 bytes and each text reference takes 3, which makes 773; one pad byte
  // brings the length to an even 774. The assertion must hold before out[1] is read.
  ASSERT_EQ(out.size(), 2u + 3 * 257 + 1);
  EXPECT_EQ(out[1], 0x01);
}

// --- Flags, random numbers and constant strings ---

struct Case {
  // Shown when the case fails, since the comparison sits in a shared loop and its line number
  // would not tell which case it was.
  const char* what;
  // A plain function pointer accepts only lambdas without captures. Tests that need a local
  // variable in the lambda call Out directly.
  void (*build)(ScenarioAssembler&);
  Bytes out;  // without the pad
};

// Converts each case alone, without known texts. Padded adds a byte only where the expected length
// is odd, so a case that expects no output at all stays empty.
void CheckCases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    EXPECT_EQ(Out(c.build), Padded(c.out)) << c.what;
  }
}

// These instructions keep their opcode and operand order, and what changes is the encoding of the
// numbers. The cases sit at its limits: 0x3F is the last value in one byte, 64 the first in two
// (0x41 0x00) and 0x1000 the first in three (0x41 0x40 0x00). 0xFFFFFFFF is cut to its low 18 bits
// and becomes 0x7F 0x7F 0x3F.
TEST(RulesFlags, ArithmeticAndRandomNumbers) {
  CheckCases({
      {"3B",
       [](ScenarioAssembler& a) { a.Op(0x3B).F(0x123).V(0x12345); },
       {0x3B, 0x44, 0x23, 0x52, 0x4D, 0x05}},
      {"49", [](ScenarioAssembler& a) { a.Op(0x49).F(5).F(0x3F); }, {0x49, 0x05, 0x3F}},
      {"37", [](ScenarioAssembler& a) { a.Op(0x37).B(64).V(0); }, {0x37, 0x41, 0x00, 0x00}},
      {"39", [](ScenarioAssembler& a) { a.Op(0x39).B(1).B(2); }, {0x39, 0x01, 0x02}},
      {"43", [](ScenarioAssembler& a) { a.Op(0x43).F(1).V(2); }, {0x43, 0x01, 0x02}},
      {"51", [](ScenarioAssembler& a) { a.Op(0x51).F(1).F(2); }, {0x51, 0x01, 0x02}},
      {"56", [](ScenarioAssembler& a) { a.Op(0x56).V(0x1000); }, {0x56, 0x41, 0x40, 0x00}},
      {"57",
       [](ScenarioAssembler& a) { a.Op(0x57).V(5).V(0x123).V(0x12345); },
       {0x57, 0x05, 0x44, 0x23, 0x52, 0x4D, 0x05}},
      {"3C large",
       [](ScenarioAssembler& a) { a.Op(0x3C).F(0).V(0xFFFFFFFF); },
       {0x3C, 0x00, 0x7F, 0x7F, 0x3F}},
      {"3D side flag",
       [](ScenarioAssembler& a) { a.Op(0x3D).V(5, 1, true).V(5, 0); },
       {0x3D, 0x05, 0x05}},
  });
}

// The 0x5B lists end with a 0 in the input, but the output has neither this 0 nor a count. A
// reader of the output therefore has to be told the length, as the table test below does. For 0x5C
// and 0x5D, an unexpected sub-opcode still reads and writes three values.
TEST(RulesFlags, Ranges) {
  CheckCases({
      {"5B 01",
       [](ScenarioAssembler& a) { a.Op(0x5B, 0x01).F(0x123).V(5).V(0x12345).N(0); },
       {0x5B, 0x01, 0x44, 0x23, 0x05, 0x52, 0x4D, 0x05}},
      {"5B 01 empty", [](ScenarioAssembler& a) { a.Op(0x5B, 0x01).F(5).N(0); }, {0x5B, 0x01, 0x05}},
      {"5B 02",
       [](ScenarioAssembler& a) { a.Op(0x5B, 0x02).B(1).V(2).N(0); },
       {0x5B, 0x02, 0x01, 0x02}},
      {"5B 03", [](ScenarioAssembler& a) { a.Op(0x5B, 0x03).Op(0x01); }, {0x5B, 0x03, 0x01}},
      {"5C 01",
       [](ScenarioAssembler& a) { a.Op(0x5C, 0x01).F(1).F(2).V(0x123); },
       {0x5C, 0x01, 0x01, 0x02, 0x44, 0x23}},
      {"5C 77",
       [](ScenarioAssembler& a) { a.Op(0x5C, 0x77).V(1).V(2).V(3); },
       {0x5C, 0x77, 0x01, 0x02, 0x03}},
      {"5D 02",
       [](ScenarioAssembler& a) { a.Op(0x5D, 0x02).B(1).B(2).V(3); },
       {0x5D, 0x02, 0x01, 0x02, 0x03}},
      {"5D 00",
       [](ScenarioAssembler& a) { a.Op(0x5D, 0x00).V(1).V(2).V(64); },
       {0x5D, 0x00, 0x01, 0x02, 0x41, 0x00}},
  });
}

// Behind the first operand of 5F 01 comes a kind byte that decides how many operands follow: one
// for 0x01 and 0x11, two for 0x02 and 0x12. For 5F 20 the count and the operands are read in full,
// but just opcode and sub-opcode are written; the 0x01 behind them proves that reading went on at
// the right place.
TEST(RulesFlags, Sums) {
  CheckCases({
      {"5F 01 12",
       [](ScenarioAssembler& a) { a.Op(0x5F, 0x01).F(0x123).N(0x12).B(5).B(0x12345); },
       {0x5F, 0x01, 0x44, 0x23, 0x12, 0x05, 0x52, 0x4D, 0x05}},
      {"5F 01 01",
       [](ScenarioAssembler& a) { a.Op(0x5F, 0x01).F(1).N(0x01).F(2); },
       {0x5F, 0x01, 0x01, 0x01, 0x02}},
      {"5F 01 02",
       [](ScenarioAssembler& a) { a.Op(0x5F, 0x01).F(1).N(0x02).F(2).F(3); },
       {0x5F, 0x01, 0x01, 0x02, 0x02, 0x03}},
      {"5F 01 11",
       [](ScenarioAssembler& a) { a.Op(0x5F, 0x01).F(1).N(0x11).B(2); },
       {0x5F, 0x01, 0x01, 0x11, 0x02}},
      // An unknown kind ends the instruction behind its kind byte.
      {"5F 01 05",
       [](ScenarioAssembler& a) { a.Op(0x5F, 0x01).F(0x123).N(0x05).Op(0x01); },
       {0x5F, 0x01, 0x44, 0x23, 0x05, 0x01}},
      {"5F 10",
       [](ScenarioAssembler& a) { a.Op(0x5F, 0x10).F(1).V(100).V(3); },
       {0x5F, 0x10, 0x01, 0x41, 0x24, 0x03}},
      {"5F 20",
       [](ScenarioAssembler& a) { a.Op(0x5F, 0x20).N(3).F(1).F(2).V(1).V(2).V(3).Op(0x01); },
       {0x5F, 0x20, 0x01}},
      {"5F 30", [](ScenarioAssembler& a) { a.Op(0x5F, 0x30).Op(0x01); }, {0x5F, 0x30, 0x01}},
  });
}

// Operands follow the opcode and sub-opcode in the output. 59 06 reads three values and 59 08
// reads two, yet both write only the first. The key wait behind 59 09 shows that it has a single
// operand.
TEST(RulesConstStrings, FirstValueBeforeTheSubOpcode) {
  CheckCases({
      {"59 02",
       [](ScenarioAssembler& a) { a.Op(0x59, 0x02).F(1).At(0x123); },
       {0x59, 0x02, 0x01, 0x44, 0x23}},
      {"59 03",
       [](ScenarioAssembler& a) { a.Op(0x59, 0x03).F(1).At(2).At(3); },
       {0x59, 0x03, 0x01, 0x02, 0x03}},
      {"59 04",
       [](ScenarioAssembler& a) { a.Op(0x59, 0x04).At(1).At(2); },
       {0x59, 0x04, 0x01, 0x02}},
      {"59 05",
       [](ScenarioAssembler& a) { a.Op(0x59, 0x05).At(1).At(64); },
       {0x59, 0x05, 0x01, 0x41, 0x00}},
      {"59 06",
       [](ScenarioAssembler& a) { a.Op(0x59, 0x06).V(0x123).V(5).V(0x12345); },
       {0x59, 0x06, 0x44, 0x23}},
      {"59 07", [](ScenarioAssembler& a) { a.Op(0x59, 0x07).At(7); }, {0x59, 0x07, 0x07}},
      {"59 08", [](ScenarioAssembler& a) { a.Op(0x59, 0x08).V(1).V(2); }, {0x59, 0x08, 0x01}},
      {"59 09",
       [](ScenarioAssembler& a) { a.Op(0x59, 0x09).V(0x123).Op(0x01); },
       {0x59, 0x09, 0x44, 0x23, 0x01}},
  });
}

TEST(RulesConstStrings, PictureNameOf5901) {
  // A number above 255 is chosen so that both bytes matter: 564 is 0x0234 and must appear as 0x02
  // 0x34.
  const std::string name = PictureName(564);
  Converted c;
  EXPECT_EQ(Out([&](ScenarioAssembler& a) { a.Op(0x59, 0x01).At(3).T(name); }, {}, &c),
            Padded({0x59, 0x01, 0x03, 0x02, 0x34}));
  EXPECT_TRUE(c.messages.empty());
  // Not a picture: 0 and the message; "?" silently.
  EXPECT_EQ(Out([](ScenarioAssembler& a) { a.Op(0x59, 0x01).At(3).T("NOSUCH"); }, {}, &c),
            Padded({0x59, 0x01, 0x03, 0x00, 0x00}));
  // Out replaces the whole result on each call, so this counts the messages of the last conversion
  // alone and not a running total.
  EXPECT_EQ(c.messages.size(), 1u);
  EXPECT_EQ(Out([](ScenarioAssembler& a) { a.Op(0x59, 0x01).At(3).T("?"); }, {}, &c),
            Padded({0x59, 0x01, 0x03, 0x00, 0x00}));
  EXPECT_TRUE(c.messages.empty());
  // The text is a plain text: a leading 0x40 is part of the name.
  EXPECT_EQ(Out([](ScenarioAssembler& a) { a.Op(0x59, 0x01).At(3).T("@BG001"); }, {}, &c),
            Padded({0x59, 0x01, 0x03, 0x00, 0x00}));
  EXPECT_EQ(c.messages, std::vector<std::string>{UnknownPictureMessage("@BG001")});
}

// --- Pictures, music, text colour and timers ---

TEST(RulesPictures, ByName) {
  // These sub-opcodes write the picture's number in two bytes and drop the value behind the name.
  // The result in `c` is replaced by every conversion, so each check of the messages belongs to
  // the call just before it.
  Converted c;
  EXPECT_EQ(Out([](ScenarioAssembler& a) { a.Op(0x0B, 0x01).S("BG001").V(0x12345); }, {}, &c),
            (Bytes{0x0B, 0x01, 0x00, 0x02}));
  EXPECT_EQ(Out([](ScenarioAssembler& a) { a.Op(0x0B, 0x03).S("fgka11").V(1); }, {}, &c),
            (Bytes{0x0B, 0x03, 0x03, 0x06}));  // 774, behind its marker letter
  EXPECT_TRUE(c.messages.empty());
  // A constant-string reference where a name is expected is looked up by its
  // reference text and names no picture.
  EXPECT_EQ(Out([](ScenarioAssembler& a) { a.Op(0x0B, 0x05).SRef(0x21).V(1); }, {}, &c),
            (Bytes{0x0B, 0x05, 0x00, 0x00}));
  EXPECT_EQ(c.messages, std::vector<std::string>{UnknownPictureMessage("@0021")});
  // The reference text has at least four hexadecimal digits but is not cut to four: 0x21 gives
  // @0021 and 0x12345 gives @12345.
  EXPECT_EQ(Out([](ScenarioAssembler& a) { a.Op(0x0B, 0x05).SRef(0x12345).V(1); }, {}, &c),
            (Bytes{0x0B, 0x05, 0x00, 0x00}));
  EXPECT_EQ(c.messages, std::vector<std::string>{UnknownPictureMessage("@12345")});
}

TEST(RulesPictures, NameLongerThanTheTextBufferIsCut) {
  // The message shows where the cut happens, because it quotes the name after it was shortened to
  // 255 bytes.
  const std::string name(300, 'Q');
  Converted c;
  EXPECT_EQ(Out([&](ScenarioAssembler& a) { a.Op(0x0B, 0x01).S(name).V(1); }, {}, &c),
            (Bytes{0x0B, 0x01, 0x00, 0x00}));
  EXPECT_EQ(c.messages, std::vector<std::string>{UnknownPictureMessage(name.substr(0, 255))});
}

// Here a constant string is a real alternative to a name. Both share two bytes: a picture number
// stands there as it is, and a constant string has its index with the top bit set, so 0x21 becomes
// 0x80 0x21. The value behind is kept, unlike for sub-opcodes 0x01, 0x03 and 0x05.
TEST(RulesPictures, ByNameOrConstantString) {
  Converted c;
  EXPECT_EQ(Out(
                [](ScenarioAssembler& a) {
                  // The reference spelled out in bytes: the 0x40 marks it, and 0x21 0x02 is the
                  // index 0x21 in a two-byte form.
                  a.Op(0x0B, 0x10).Raw({0x40, 0x21, 0x02}).V(0x123);
                },
                {}, &c),
            Padded({0x0B, 0x10, 0x80, 0x21, 0x44, 0x23}));
  EXPECT_TRUE(c.issues.ok());
  EXPECT_EQ(Out([](ScenarioAssembler& a) { a.Op(0x0B, 0x10).S("BG001").V(0); }, {}, &c),
            Padded({0x0B, 0x10, 0x00, 0x02, 0x00}));
  // 0x7FFF is the largest index that leaves the top bit free, and it fills both bytes with 0xFF.
  EXPECT_EQ(Out([](ScenarioAssembler& a) { a.Op(0x0B, 0x10).SRef(0x7FFF).V(0); }, {}, &c),
            Padded({0x0B, 0x10, 0xFF, 0xFF, 0x00}));
  EXPECT_TRUE(c.issues.ok());
}

TEST(RulesPictures, ConstantStringIndexTooLargeStopsTheConversion) {
  Converted c;
  ScenarioAssembler a;
  a.Op(0x01);
  // One more than the largest index that fits beside the top bit. This instruction stands at 1 in
  // the code, behind the 0x01.
  a.Op(0x0B, 0x10).SRef(0x8000).V(0);
  // A second index that is too large, to show that it does not overwrite the recorded index and
  // offset of the first.
  a.Op(0x0B, 0x22).N(0).SRef(0x9000).V(0);
  c = ConvertFile(a.Finish());
  EXPECT_FALSE(c.issues.ok());
  EXPECT_TRUE(c.issues.picture_string_overflow);
  EXPECT_EQ(c.issues.overflow_index, 0x8000u);  // the first one
  // The offset is not relative to the code: 0x63 is added to the instruction's position 1.
  EXPECT_EQ(c.issues.overflow_offset, 0x63u + 1);
  // The lengths stay those of pass 2.
  EXPECT_EQ(c.length, 1u + 5 + 5 + 1);
}

// An item list keeps its item count and the kind byte of each item. Kind 0x02 adds its picture's
// number, while the names and values of the other kinds are read and dropped. The head differs by
// sub-opcode: 0x22 writes a picture, 0x24 has two values that leave nothing.
TEST(RulesPictures, ItemLists) {
  // Positions 2 and 10 are the numbers expected in the output, as 0x00 0x02 and 0x00 0x0A.
  const std::string p = PictureName(2);
  const std::string q = PictureName(10);
  auto items = [&](ScenarioAssembler& a) {
    // "X" serves as a name in the kinds that are not looked up. A lookup would add a message and
    // break the check for empty messages below.
    a.N(0x01).S("X");
    a.N(0x02).S(q).V(0x123);
    a.N(0x03).S("X").Vs({1, 2, 3, 4, 5, 6});
    a.N(0x04).S("X").Vs({1, 2, 3, 4, 5, 6, 7});
  };
  Converted c;
  EXPECT_EQ(Out(
                [&](ScenarioAssembler& a) {
                  a.Op(0x0B, 0x22).N(4).S(p).V(9);
                  items(a);
                },
                {}, &c),
            Padded({0x0B, 0x22, 0x04, 0x00, 0x02, 0x01, 0x02, 0x00, 0x0A, 0x03, 0x04}));
  EXPECT_TRUE(c.messages.empty());  // only the head and kind 0x02 names are looked up
  EXPECT_EQ(Out([&](ScenarioAssembler& a) {
              a.Op(0x0B, 0x24).N(4).V(9).V(0x12345);
              items(a);
            }),
            Padded({0x0B, 0x24, 0x04, 0x01, 0x02, 0x00, 0x0A, 0x03, 0x04}));
  // k = 0; an unknown item kind is its byte alone and still counts.
  EXPECT_EQ(Out([&](ScenarioAssembler& a) { a.Op(0x0B, 0x22).N(0).SRef(5).V(1); }),
            Padded({0x0B, 0x22, 0x00, 0x80, 0x05}));
  EXPECT_EQ(Out(
                [&](ScenarioAssembler& a) {
                  // The unknown 0x07 uses up one of the two items, so 0x02 is the last. Inside an
                  // item a constant-string reference is treated as a name that matches no picture,
                  // whereas the head of 0x22 accepts it and sets the top bit.
                  a.Op(0x0B, 0x24).N(2).V(1).V(2).N(0x07).N(0x02).SRef(3).V(4);
                },
                {}, &c),
            Padded({0x0B, 0x24, 0x02, 0x07, 0x02, 0x00, 0x00}));
  EXPECT_EQ(c.messages, std::vector<std::string>{UnknownPictureMessage("@0003")});
}

// The operands of 0x02, 0x23 and 0x31 must be read although nothing of them is written. For 0x50
// and 0x07 the byte behind the sub-opcode is already the next opcode.
TEST(RulesPictures, OtherSubOpcodesWriteTwoBytes) {
  CheckCases({
      {"0B 02",
       [](ScenarioAssembler& a) {
         a.Op(0x0B, 0x02).S("BG001").Vs({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15});
       },
       {0x0B, 0x02}},
      {"0B 23", [](ScenarioAssembler& a) { a.Op(0x0B, 0x23).N(5).V(0x123); }, {0x0B, 0x23}},
      {"0B 31", [](ScenarioAssembler& a) { a.Op(0x0B, 0x31).V(0x123); }, {0x0B, 0x31}},
      {"0B 50", [](ScenarioAssembler& a) { a.Op(0x0B, 0x50).Op(0x01); }, {0x0B, 0x50, 0x01}},
      {"0B 07", [](ScenarioAssembler& a) { a.Op(0x0B, 0x07).Op(0x01); }, {0x0B, 0x07, 0x01}},
  });
}

TEST(RulesMusic, NumberFromTheDigitsAtTheEnd) {
  // The number is the run of digits at the very end, cut to its low byte: 300 - 256 = 44, "1x2"
  // gives 2, and "12x" gives 0 because it does not end in a digit. The long one ends in 0xFF, as
  // 10^11 is a multiple of 256 and the text is one less.
  const std::pair<const char*, uint8_t> cases[] = {
      {"123", 0x7B},
      {"12", 12},
      {"300", 44},
      {"1x2", 2},
      {"12x", 0},
      {"", 0},
      {"BGM", 0},
      {"BGM07", 7},
      {"99999999999", static_cast<uint8_t>(99999999999ull % 4294967296ull)},
  };
  for (const auto& [text, n] : cases) {
    for (const uint8_t sub : std::initializer_list<uint8_t>{0x01, 0x02, 0x03, 0x05, 0x06, 0x07}) {
      EXPECT_EQ(Out([&, name = text](ScenarioAssembler& a) { a.Op(0x0E, sub).S(name); }),
                Padded({0x0E, sub, n}))
          << text;
    }
  }
  // Only the first 255 bytes of the text count.
  const std::string cut = "1" + std::string(253, 'A') + "5" + "7";
  EXPECT_EQ(Out([&](ScenarioAssembler& a) { a.Op(0x0E, 0x01).S(cut); }), Padded({0x0E, 0x01, 5}));
  // A constant-string reference spells no number.
  EXPECT_EQ(Out([](ScenarioAssembler& a) { a.Op(0x0E, 0x01).SRef(0x123); }),
            Padded({0x0E, 0x01, 0}));
}

// Sub-opcode 0x10 writes a plain low byte, 0x1A5 becoming 0xA5, and not the encoding in groups of
// six bits. For the dropped ones even the opcode is missing from the output, and where nothing
// else follows the output is empty, without a pad.
TEST(RulesMusic, ValueAndDroppedSubOpcodes) {
  CheckCases({
      {"0E 10", [](ScenarioAssembler& a) { a.Op(0x0E, 0x10).V(0x1A5); }, {0x0E, 0x10, 0xA5}},
      {"0E 30", [](ScenarioAssembler& a) { a.Op(0x0E, 0x30).S("SE01"); }, {}},
      {"0E 50",
       [](ScenarioAssembler& a) {
         a.Op(0x0E, 0x50).T("MOVIE").Vs({1, 2, 3, 4});
       },
       {}},
      {"0E 60", [](ScenarioAssembler& a) { a.Op(0x0E, 0x60); }, {}},
      {"0E 78", [](ScenarioAssembler& a) { a.Op(0x0E, 0x78).Op(0x01); }, {0x01}},
      {"0E 04", [](ScenarioAssembler& a) { a.Op(0x0E, 0x04).Op(0x01); }, {0x01}},
  });
}

// Operands are written in input order behind the sub-opcode, and the values 0x123 and 64 check
// that they are encoded again. Sub-opcode 0x20 reads no operands, as the key wait behind it shows.
TEST(RulesTiming, TextColourAndTimers) {
  CheckCases({
      {"18 01", [](ScenarioAssembler& a) { a.Op(0x18, 0x01).V(0x123); }, {0x18, 0x01, 0x44, 0x23}},
      {"18 02", [](ScenarioAssembler& a) { a.Op(0x18, 0x02); }, {0x18, 0x02}},
      {"19 01", [](ScenarioAssembler& a) { a.Op(0x19, 0x01).V(5); }, {0x19, 0x01, 0x05}},
      {"19 02",
       [](ScenarioAssembler& a) { a.Op(0x19, 0x02).V(5).F(0x123); },
       {0x19, 0x02, 0x05, 0x44, 0x23}},
      {"19 03", [](ScenarioAssembler& a) { a.Op(0x19, 0x03); }, {0x19, 0x03}},
      {"19 04", [](ScenarioAssembler& a) { a.Op(0x19, 0x04).V(64); }, {0x19, 0x04, 0x41, 0x00}},
      {"19 05", [](ScenarioAssembler& a) { a.Op(0x19, 0x05).V(1).F(2); }, {0x19, 0x05, 0x01, 0x02}},
      {"19 06", [](ScenarioAssembler& a) { a.Op(0x19, 0x06).F(3); }, {0x19, 0x06, 0x03}},
      {"19 10", [](ScenarioAssembler& a) { a.Op(0x19, 0x10); }, {0x19, 0x10}},
      {"19 13", [](ScenarioAssembler& a) { a.Op(0x19, 0x13); }, {0x19, 0x13}},
      {"19 20", [](ScenarioAssembler& a) { a.Op(0x19, 0x20).Op(0x01); }, {0x19, 0x20, 0x01}},
  });
}

// --- Dropped and unknown instructions ---

TEST(RulesDropped, ReadInFullAndWriteNothing) {
  CheckCases({
      {"02", [](ScenarioAssembler& a) { a.Op(0x02).N(0x01).Op(0x01); }, {0x01}},
      {"05", [](ScenarioAssembler& a) { a.Op(0x05).V(0x12345).Op(0x01); }, {0x01}},
      {"0C 11",
       [](ScenarioAssembler& a) { a.Op(0x0C, 0x11).S("BG001").V(1).V(2).N(0).Op(0x01); },
       {0x01}},
      {"13 04",
       [](ScenarioAssembler& a) {
         a.Op(0x13, 0x04).Vs({1, 2, 3, 4}).Op(0x01);
       },
       {0x01}},
      {"17 01", [](ScenarioAssembler& a) { a.Op(0x17, 0x01).V(1).Op(0x01); }, {0x01}},
      {"20 03", [](ScenarioAssembler& a) { a.Op(0x20, 0x03).Op(0x01); }, {0x01}},
      {"2C 01", [](ScenarioAssembler& a) { a.Op(0x2C, 0x01).V(1).Op(0x01); }, {0x01}},
      {"60 04",
       [](ScenarioAssembler& a) {
         a.Op(0x60, 0x04).Raw({0x01, 0x41, 0x00, 0x02, 0x42, 0x00, 0x00}).Op(0x01);
       },
       {0x01}},
      {"63 01",
       [](ScenarioAssembler& a) {
         a.Op(0x63, 0x01).Vs({1, 2, 3, 4, 5}).Op(0x01);
       },
       {0x01}},
      {"64 02",
       [](ScenarioAssembler& a) {
         a.Op(0x64, 0x02).Vs({1, 2, 3, 4, 5, 6, 7, 8}).Op(0x01);
       },
       {0x01}},
      {"67 22",
       [](ScenarioAssembler& a) {
         a.Op(0x67, 0x22)
             .Vs({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18})
             .Op(0x01);
       },
       {0x01}},
      {"68 10",
       [](ScenarioAssembler& a) {
         a.Op(0x68, 0x10).Vs({1, 2, 3, 4, 5}).Op(0x01);
       },
       {0x01}},
      {"69",
       [](ScenarioAssembler& a) {
         a.Op(0x69).Vs({1, 2, 3, 4, 5, 6}).Op(0x01);
       },
       {0x01}},
      {"6A 10",
       [](ScenarioAssembler& a) {
         a.Op(0x6A, 0x10).N(1).N(1).Vs({1, 2, 3}).T("X").V(1).Op(0x01);
       },
       {0x01}},
      {"6D 01",
       [](ScenarioAssembler& a) {
         a.Op(0x6D, 0x01).Vs({1, 2, 3}).Op(0x01);
       },
       {0x01}},
      {"70 04", [](ScenarioAssembler& a) { a.Op(0x70, 0x04).V(1).Op(0x01); }, {0x01}},
      {"73 30", [](ScenarioAssembler& a) { a.Op(0x73, 0x30).F(1).Op(0x01); }, {0x01}},
      {"74 03", [](ScenarioAssembler& a) { a.Op(0x74, 0x03).V(1).V(2).Op(0x01); }, {0x01}},
      {"75 21", [](ScenarioAssembler& a) { a.Op(0x75, 0x21).V(1).Op(0x01); }, {0x01}},
      {"76", [](ScenarioAssembler& a) { a.Op(0x76).V(0x123).Op(0x01); }, {0x01}},
      {"64 unknown sub", [](ScenarioAssembler& a) { a.Op(0x64, 0x03).Op(0x01); }, {0x01}},
  });
}

// An unknown opcode is stepped over alone, without a guess at its operands, so the next byte
// counts as an opcode. 0xFC and 0xFD are in the list because they exist in the output only; the
// conversion makes them from 0xFE and 0xFF with a key wait.
TEST(RulesUnknown, OneByteAndNothingWritten) {
  // 0x10 (known to the listing only), 0x00 before the last byte, 0x03 and the
  // unlisted opcodes, each followed by a key wait.
  for (const uint8_t op : std::initializer_list<uint8_t>{
           0x00, 0x03, 0x07, 0x0A, 0x0D, 0x0F, 0x10, 0x11, 0x12, 0x14, 0x1A, 0x1F, 0x21,
           0x2B, 0x2D, 0x36, 0x38, 0x3A, 0x44, 0x48, 0x52, 0x55, 0x5A, 0x5E, 0x61, 0x62,
           0x65, 0x66, 0x6B, 0x6C, 0x6E, 0x6F, 0x71, 0x72, 0x77, 0x80, 0xC0, 0xFC, 0xFD}) {
    EXPECT_EQ(Out([&](ScenarioAssembler& a) { a.Op(op).Op(0x01); }), Padded({0x01}))
        << static_cast<int>(op);
  }
}

// The writer against the output table: one input instruction for every row
// and sub-opcode row of the table (and for the sub-opcodes without a row where
// the table writes them), each written by the rules and read back by the
// table-driven reader as one instruction of the row's opcode, to its end.
TEST(RulesAgainstTheOutputTable, EveryRowIsWrittenAndReadsBackWhole) {
  struct TableCase {
    const char* what;
    void (*build)(ScenarioAssembler&);
    uint8_t opcode;                    // of the one output instruction
    // Without a value the reader must not ask for a length at all. This is different from 0, which
    // stands for an empty list that is still asked for.
    std::optional<size_t> list;        // the 0x5B list length
    // The output holds only the number of texts, not the entries between them, so the reader needs
    // this from outside.
    std::optional<ChoiceShape> shape;  // the choice's shape
  };
  // One element per entry: true stands for a text, false for another entry with its kind byte,
  // such as 0x02.
  const ChoiceShape one_text{false, {{true, 0}}};
  const ChoiceShape text_and_number{false, {{true, 0}, {false, 0x02}}};
  const TableCase cases[] = {
      {"01", [](ScenarioAssembler& a) { a.Op(0x01); }, 0x01, {}, {}},
      {"0B 01", [](ScenarioAssembler& a) { a.Op(0x0B, 0x01).S("BG001").V(1); }, 0x0B, {}, {}},
      {"0B 03", [](ScenarioAssembler& a) { a.Op(0x0B, 0x03).S("BG001").V(1); }, 0x0B, {}, {}},
      {"0B 05", [](ScenarioAssembler& a) { a.Op(0x0B, 0x05).S("BG001").V(1); }, 0x0B, {}, {}},
      {"0B 10", [](ScenarioAssembler& a) { a.Op(0x0B, 0x10).SRef(3).V(1); }, 0x0B, {}, {}},
      {"0B 22",
       [](ScenarioAssembler& a) {
         a.Op(0x0B, 0x22).N(2).S("BG001").V(9).N(0x02).S("BG002").V(1).N(0x01).S("X");
       },
       0x0B,
       {},
       {}},
      {"0B 24",
       [](ScenarioAssembler& a) { a.Op(0x0B, 0x24).N(1).V(9).V(1).N(0x02).S("BG002").V(1); },
       0x0B,
       {},
       {}},
      {"0B 31", [](ScenarioAssembler& a) { a.Op(0x0B, 0x31).V(1); }, 0x0B, {}, {}},
      {"0E 01", [](ScenarioAssembler& a) { a.Op(0x0E, 0x01).S("BGM01"); }, 0x0E, {}, {}},
      {"0E 07", [](ScenarioAssembler& a) { a.Op(0x0E, 0x07).S("BGM02"); }, 0x0E, {}, {}},
      {"0E 10", [](ScenarioAssembler& a) { a.Op(0x0E, 0x10).V(3); }, 0x0E, {}, {}},
      {"15",
       [](ScenarioAssembler& a) {
         a.Op(0x15).Raw({0x28, 0x3B}).F(1).V(2).N(0x29).A(0);
       },
       0x15,
       {},
       {}},
      {"16", [](ScenarioAssembler& a) { a.Op(0x16, 0x01).V(163); }, 0x16, {}, {}},
      {"18 01", [](ScenarioAssembler& a) { a.Op(0x18, 0x01).V(5); }, 0x18, {}, {}},
      {"18 02", [](ScenarioAssembler& a) { a.Op(0x18, 0x02); }, 0x18, {}, {}},
      {"19 01", [](ScenarioAssembler& a) { a.Op(0x19, 0x01).V(5); }, 0x19, {}, {}},
      {"19 02", [](ScenarioAssembler& a) { a.Op(0x19, 0x02).V(5).F(1); }, 0x19, {}, {}},
      {"19 03", [](ScenarioAssembler& a) { a.Op(0x19, 0x03); }, 0x19, {}, {}},
      {"19 04", [](ScenarioAssembler& a) { a.Op(0x19, 0x04).V(64); }, 0x19, {}, {}},
      {"19 05", [](ScenarioAssembler& a) { a.Op(0x19, 0x05).V(1).F(2); }, 0x19, {}, {}},
      {"19 06", [](ScenarioAssembler& a) { a.Op(0x19, 0x06).F(3); }, 0x19, {}, {}},
      {"1B", [](ScenarioAssembler& a) { a.Op(0x1B).A(0); }, 0x1B, {}, {}},
      {"1C", [](ScenarioAssembler& a) { a.Op(0x1C).A(0); }, 0x1C, {}, {}},
      {"1D", [](ScenarioAssembler& a) { a.Op(0x1D).N(2).V(1).A(0).A(0); }, 0x1D, {}, {}},
      {"1E", [](ScenarioAssembler& a) { a.Op(0x1E).N(1).V(1).A(0); }, 0x1E, {}, {}},
      {"37", [](ScenarioAssembler& a) { a.Op(0x37).B(64).V(0); }, 0x37, {}, {}},
      {"39", [](ScenarioAssembler& a) { a.Op(0x39).B(1).B(2); }, 0x39, {}, {}},
      {"40", [](ScenarioAssembler& a) { a.Op(0x40).F(1).V(0x12345); }, 0x40, {}, {}},
      {"4F", [](ScenarioAssembler& a) { a.Op(0x4F).F(1).F(2); }, 0x4F, {}, {}},
      {"56", [](ScenarioAssembler& a) { a.Op(0x56).V(0x1000); }, 0x56, {}, {}},
      {"57", [](ScenarioAssembler& a) { a.Op(0x57).V(5).V(0x123).V(0x12345); }, 0x57, {}, {}},
      {"58 01",
       [](ScenarioAssembler& a) {
         a.Op(0x58, 0x01).F(5).N(0x22).N(0xFF).T("A").N(0x10).N(0x02).V(5).V(0x12345).N(0x23);
       },
       0x58,
       {},
       text_and_number},
      {"58 03",
       [](ScenarioAssembler& a) { a.Op(0x58, 0x03).F(5).V(0x123).N(0xFF).T("A").N(0x23); },
       0x58,
       {},
       one_text},
      {"59 01", [](ScenarioAssembler& a) { a.Op(0x59, 0x01).At(3).T("BG001"); }, 0x59, {}, {}},
      {"59 02", [](ScenarioAssembler& a) { a.Op(0x59, 0x02).F(1).At(0x123); }, 0x59, {}, {}},
      {"59 03", [](ScenarioAssembler& a) { a.Op(0x59, 0x03).F(1).At(2).At(3); }, 0x59, {}, {}},
      {"59 05", [](ScenarioAssembler& a) { a.Op(0x59, 0x05).At(1).At(64); }, 0x59, {}, {}},
      {"59 06", [](ScenarioAssembler& a) { a.Op(0x59, 0x06).V(0x123).V(5).V(1); }, 0x59, {}, {}},
      {"5B 01",
       [](ScenarioAssembler& a) { a.Op(0x5B, 0x01).F(0x123).V(5).V(0x12345).N(0); },
       0x5B,
       2,
       {}},
      {"5B 02", [](ScenarioAssembler& a) { a.Op(0x5B, 0x02).B(1).N(0); }, 0x5B, 0, {}},
      {"5B 03", [](ScenarioAssembler& a) { a.Op(0x5B, 0x03); }, 0x5B, {}, {}},
      {"5C 01", [](ScenarioAssembler& a) { a.Op(0x5C, 0x01).F(1).F(2).V(0x123); }, 0x5C, {}, {}},
      {"5D 02", [](ScenarioAssembler& a) { a.Op(0x5D, 0x02).B(1).B(2).V(3); }, 0x5D, {}, {}},
      {"5F 01",
       [](ScenarioAssembler& a) { a.Op(0x5F, 0x01).F(0x123).N(0x12).B(5).B(0x12345); },
       0x5F,
       {},
       {}},
      {"5F 10", [](ScenarioAssembler& a) { a.Op(0x5F, 0x10).F(1).V(100).V(3); }, 0x5F, {}, {}},
      {"5F 20",
       [](ScenarioAssembler& a) { a.Op(0x5F, 0x20).N(2).F(1).F(2).V(1).V(2); },
       0x5F,
       {},
       {}},
      {"FC", [](ScenarioAssembler& a) { a.Op(0xFE).T("A").Op(0x01); }, 0xFC, {}, {}},
      {"FD", [](ScenarioAssembler& a) { a.Op(0xFF).X(0).T("A").Op(0x01); }, 0xFD, {}, {}},
      {"FE", [](ScenarioAssembler& a) { a.Op(0xFE).T("A"); }, 0xFE, {}, {}},
      {"FF", [](ScenarioAssembler& a) { a.Op(0xFF).X(0).T("A"); }, 0xFF, {}, {}},
  };
  // Every row of the table, and every sub-opcode row (-1: a sub-opcode without a row).
  std::set<std::pair<const seendb::OutRow*, int>> rows;
  for (const seendb::OutRow& row : seendb::kOutputInstructions) {
    // The -1 entry is for a row without sub-opcodes, or for one that has a layout of its own
    // beside its sub-opcode rows and so covers sub-opcodes without a row.
    if (!row.has_sub || row.layout != nullptr) rows.insert({&row, -1});
    for (size_t i = 0; i < row.subs.size(); ++i) rows.insert({&row, static_cast<int>(i)});
  }
  for (const TableCase& c : cases) {
    SCOPED_TRACE(c.what);
    ScenarioAssembler a;
    c.build(a);
    // "A" is the message or choice text in these cases, so it is given to each conversion as a
    // known text.
    const Converted converted = ConvertFile(a.Finish(), {"A"});
    const Bytes& code = converted.code;
    OutputDecodeOptions options;
    bool list_asked = false;
    bool shape_asked = false;
    // The flags record whether the reader asked, so that a question it should not need is noticed
    // as well as a missing one.
    options.list_length = [&]() -> std::optional<size_t> {
      list_asked = true;
      return c.list;
    };
    options.choice_shape = [&]() -> std::optional<ChoiceShape> {
      shape_asked = true;
      return c.shape;
    };
    // The spans point into `converted`, which has to live until the decoded result has been
    // checked. The whole code is passed as a single record.
    const std::array<std::span<const uint8_t>, 1> records{code};
    const DecodedFile out = DecodeOutputFile(records, options);
    ASSERT_TRUE(out.ok()) << out.error << " at " << out.error_offset;
    // Also holds for the FC and FD cases, where two input instructions become one. The assertion
    // guards the access to the first element.
    ASSERT_EQ(out.instructions.size(), 1u);
    const OutInstruction& ins = out.instructions[0];
    EXPECT_EQ(ins.opcode, c.opcode);
    // The instruction and the pads together must cover the code. Bytes left over would mean that
    // the rules wrote more than the table describes.
    EXPECT_EQ(ins.size + out.pads.size(), code.size());
    EXPECT_EQ(list_asked, c.list.has_value());
    EXPECT_EQ(shape_asked, c.shape.has_value());
    const seendb::OutRow* row = seendb::OutputRowFor(c.opcode);
    ASSERT_NE(row, nullptr);
    // Stays -1 when the opcode has no sub-opcodes or when no sub-opcode row fits, matching the
    // entries made above.
    int sub_row = -1;
    for (size_t i = 0; row->has_sub && i < row->subs.size(); ++i) {
      // The code holds one instruction that starts at 0, so its sub-opcode is the second byte. A
      // sub-opcode row covers a range, with both ends included.
      if (code.at(1) >= row->subs[i].first && code.at(1) <= row->subs[i].last) {
        sub_row = static_cast<int>(i);
      }
    }
    // Several cases may reach the same row; erasing a pair that is already gone does nothing.
    rows.erase({row, sub_row});
  }
  // What is left was written by no case. A row added to the table therefore fails here until a
  // case for it exists.
  for (const auto& [row, sub] : rows) {
    ADD_FAILURE() << "no case writes " << row->mnemonic << " (opcode " << int{row->first}
                  << (sub < 0 ? ", a sub-opcode without a row"
                              : ", sub-opcode row " + std::to_string(sub))
                  << ")";
  }
}

TEST(RulesHelpers, MusicNumberAndConstantStringNames) {
  EXPECT_EQ(MusicNumber("123"), 123u);
  EXPECT_EQ(MusicNumber("a1b23"), 23u);
  // Holds the longest result, which is the 0x40 character and eight hexadecimal digits, with room
  // for a terminator.
  char buf[12];
  EXPECT_EQ(ConstStringName(0x12, buf), "@0012");
  EXPECT_EQ(ConstStringName(0, buf), "@0000");
  // Digits are lower case, and four is a minimum filled with zeros, not a limit.
  EXPECT_EQ(ConstStringName(0xABCDE, buf), "@abcde");
  EXPECT_EQ(ConstStringName(0xFFFFFFFF, buf), "@ffffffff");
}

}  // namespace
}  // namespace zodader::testing
